#include "app/render/PngEncoder.h"

#include "platform/graphics/ImageScaling.h"

#include <QColorSpace>
#include <QImage>
#include <QPixelFormat>
#include <QtEndian>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quillmark {
namespace {

constexpr int compressionLevel = 6;
// Larger than libpng's 8 KiB default: fewer IDAT chunks, fewer zlib calls.
constexpr std::size_t idatChunkSize = 65536;
constexpr int sampledRows = 64;
// Share of sampled pixels that repeat their left or upper neighbour at which
// an image counts as screen content.
constexpr double screenRepeatShare = 0.5;

// Where a format the encoder reads directly keeps its channels. Indices count
// channels of `bytesPerChannel` bytes from the start of a pixel.
struct SourceLayout {
  int bytesPerPixel = 4;
  int bytesPerChannel = 1;
  int red = 0;
  int green = 1;
  int blue = 2;
  int alpha = -1;  // none
  bool premultiplied = false;
  bool gray = false;
};

// QImage's 32-bit ARGB formats are native-endian words 0xAARRGGBB.
constexpr SourceLayout argb32Layout(bool alpha, bool premultiplied) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  return {4, 1, 2, 1, 0, alpha ? 3 : -1, premultiplied, false};
#else
  return {4, 1, 1, 2, 3, alpha ? 0 : -1, premultiplied, false};
#endif
}

std::optional<SourceLayout> readableLayout(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGB32:
      return argb32Layout(false, false);
    case QImage::Format_ARGB32:
      return argb32Layout(true, false);
    case QImage::Format_ARGB32_Premultiplied:
      return argb32Layout(true, true);
    case QImage::Format_RGBX8888:
      return SourceLayout{4, 1, 0, 1, 2, -1, false, false};
    case QImage::Format_RGBA8888:
      return SourceLayout{4, 1, 0, 1, 2, 3, false, false};
    case QImage::Format_RGBA8888_Premultiplied:
      return SourceLayout{4, 1, 0, 1, 2, 3, true, false};
    case QImage::Format_RGB888:
      return SourceLayout{3, 1, 0, 1, 2, -1, false, false};
    case QImage::Format_Grayscale8:
      return SourceLayout{1, 1, 0, 0, 0, -1, false, true};
    case QImage::Format_Grayscale16:
      return SourceLayout{2, 2, 0, 0, 0, -1, false, true};
    // Halfword-ordered R, G, B, A on either byte order.
    case QImage::Format_RGBX64:
      return SourceLayout{8, 2, 0, 1, 2, -1, false, false};
    case QImage::Format_RGBA64:
      return SourceLayout{8, 2, 0, 1, 2, 3, false, false};
    case QImage::Format_RGBA64_Premultiplied:
      return SourceLayout{8, 2, 0, 1, 2, 3, true, false};
    default:
      return std::nullopt;
  }
}

bool hasDeepChannels(QImage::Format format) {
  switch (format) {
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
      return true;
    default:
      return QImage::toPixelFormat(format).bitsPerPixel() > 32;
  }
}

// The readable format closest to one the encoder does not read: deep formats
// keep 16 bits per channel, premultiplied ones stay premultiplied so that
// un-premultiplying is done once, here.
QImage::Format conversionTarget(const QImage& image) {
  const QImage::Format format = image.format();
  const bool premultiplied =
      QImage::toPixelFormat(format).premultiplied() == QPixelFormat::Premultiplied;
  if (hasDeepChannels(format)) {
    if (!image.hasAlphaChannel()) return QImage::Format_RGBX64;
    return premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
  }
  if (!image.hasAlphaChannel()) return QImage::Format_RGB32;
  return premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
}

bool fullyOpaque(const QImage& image, const SourceLayout& layout) {
  if (layout.alpha < 0) return true;
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    if (layout.bytesPerChannel == 1) {
      for (int x = 0; x < width; ++x) {
        if (row[x * layout.bytesPerPixel + layout.alpha] != 0xff) return false;
      }
    } else {
      const auto* channels = reinterpret_cast<const quint16*>(row);
      for (int x = 0; x < width; ++x) {
        if (channels[x * 4 + layout.alpha] != 0xffff) return false;
      }
    }
  }
  return true;
}

PngRowFilter sampleRowFilter(const QImage& image, int bytesPerPixel) {
  const int width = image.width();
  const int height = image.height();
  if (width <= 0 || height <= 0) return PngRowFilter::none;
  const int rows = std::min(height, sampledRows);
  std::uint64_t repeats = 0;
  std::uint64_t samples = 0;
  for (int index = 0; index < rows; ++index) {
    const int y = int((2 * std::int64_t{index} + 1) * height / (2 * std::int64_t{rows}));
    const uchar* row = image.constScanLine(y);
    const uchar* above = y > 0 ? image.constScanLine(y - 1) : nullptr;
    for (int x = 0; x < width; ++x) {
      const uchar* pixel = row + std::size_t(x) * bytesPerPixel;
      const bool sameAsLeft =
          x > 0 && std::memcmp(pixel, pixel - bytesPerPixel, bytesPerPixel) == 0;
      const bool sameAsAbove =
          above && std::memcmp(pixel, above + std::size_t(x) * bytesPerPixel, bytesPerPixel) == 0;
      repeats += (sameAsLeft || sameAsAbove) ? 1 : 0;
    }
    samples += std::uint64_t(width);
  }
  return double(repeats) >= screenRepeatShare * double(samples) ? PngRowFilter::none
                                                                : PngRowFilter::adaptive;
}

enum class OutputChannels { gray, rgb, rgba };

struct EncodePlan {
  const QImage* image = nullptr;  // in a readable format
  SourceLayout layout;
  OutputChannels channels = OutputChannels::rgb;
  PngRowFilter filter = PngRowFilter::none;
  bool direct = false;  // rows go to libpng as the image stores them
  uchar* rowBuffer = nullptr;
  const QByteArray* iccProfile = nullptr;  // written instead of the sRGB chunk when set
};

inline uchar unpremultiply8(unsigned value, unsigned alpha) {
  if (alpha == 0) return 0;
  return uchar(std::min(255u, (value * 255u + alpha / 2) / alpha));
}

inline quint16 unpremultiply16(std::uint32_t value, std::uint32_t alpha) {
  if (alpha == 0) return 0;
  const std::uint64_t straight = (std::uint64_t{value} * 65535u + alpha / 2) / alpha;
  return quint16(std::min<std::uint64_t>(65535u, straight));
}

void convertRow8(const EncodePlan& plan, const uchar* source, uchar* target, int width) {
  const SourceLayout& layout = plan.layout;
  const int step = layout.bytesPerPixel;
  if (plan.channels == OutputChannels::rgb) {
    for (int x = 0; x < width; ++x, source += step, target += 3) {
      target[0] = source[layout.red];
      target[1] = source[layout.green];
      target[2] = source[layout.blue];
    }
    return;
  }
  for (int x = 0; x < width; ++x, source += step, target += 4) {
    const unsigned alpha = source[layout.alpha];
    unsigned red = source[layout.red];
    unsigned green = source[layout.green];
    unsigned blue = source[layout.blue];
    if (layout.premultiplied && alpha != 0xff) {
      red = unpremultiply8(red, alpha);
      green = unpremultiply8(green, alpha);
      blue = unpremultiply8(blue, alpha);
    }
    target[0] = uchar(red);
    target[1] = uchar(green);
    target[2] = uchar(blue);
    target[3] = uchar(alpha);
  }
}

// 16-bit PNG samples are big-endian.
void convertRow16(const EncodePlan& plan, const uchar* sourceBytes, uchar* target, int width) {
  const SourceLayout& layout = plan.layout;
  const auto* source = reinterpret_cast<const quint16*>(sourceBytes);
  if (plan.channels == OutputChannels::gray) {
    for (int x = 0; x < width; ++x, target += 2) qToBigEndian<quint16>(source[x], target);
    return;
  }
  const bool withAlpha = plan.channels == OutputChannels::rgba;
  for (int x = 0; x < width; ++x, source += 4) {
    quint16 red = source[layout.red];
    quint16 green = source[layout.green];
    quint16 blue = source[layout.blue];
    if (withAlpha) {
      const quint16 alpha = source[layout.alpha];
      if (layout.premultiplied && alpha != 0xffff) {
        red = unpremultiply16(red, alpha);
        green = unpremultiply16(green, alpha);
        blue = unpremultiply16(blue, alpha);
      }
      qToBigEndian<quint16>(red, target);
      qToBigEndian<quint16>(green, target + 2);
      qToBigEndian<quint16>(blue, target + 4);
      qToBigEndian<quint16>(alpha, target + 6);
      target += 8;
    } else {
      qToBigEndian<quint16>(red, target);
      qToBigEndian<quint16>(green, target + 2);
      qToBigEndian<quint16>(blue, target + 4);
      target += 6;
    }
  }
}

const uchar* outputRow(const EncodePlan& plan, int y) {
  const uchar* source = plan.image->constScanLine(y);
  if (plan.direct) return source;
  if (plan.layout.bytesPerChannel == 1) {
    convertRow8(plan, source, plan.rowBuffer, plan.image->width());
  } else {
    convertRow16(plan, source, plan.rowBuffer, plan.image->width());
  }
  return plan.rowBuffer;
}

// libpng reports failures by longjmp. The frames it unwinds (these callbacks,
// runWriter and what it calls) hold no objects with destructors.
[[noreturn]] void raiseError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

void appendData(png_structp png, png_bytep data, size_t length) {
  auto* output = static_cast<QByteArray*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    output->append(reinterpret_cast<const char*>(data), qsizetype(length));
  } catch (...) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

void configure(png_structp png, png_infop info, const EncodePlan& plan) {
  int colorType = PNG_COLOR_TYPE_RGB;
  if (plan.channels == OutputChannels::gray) colorType = PNG_COLOR_TYPE_GRAY;
  if (plan.channels == OutputChannels::rgba) colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, png_uint_32(plan.image->width()), png_uint_32(plan.image->height()),
               plan.layout.bytesPerChannel * 8, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (plan.iccProfile) {
    png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(plan.iccProfile->constData()),
                 png_uint_32(plan.iccProfile->size()));
  } else {
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  }
  png_set_compression_level(png, compressionLevel);
  png_set_compression_buffer_size(png, idatChunkSize);
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 plan.filter == PngRowFilter::none ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
}

void writeRows(png_structp png, const EncodePlan& plan) {
  for (int y = 0; y < plan.image->height(); ++y) png_write_row(png, outputRow(plan, y));
}

bool runWriter(png_structp png, png_infop info, const EncodePlan& plan) {
  if (setjmp(png_jmpbuf(png))) return false;
  configure(png, info, plan);
  png_write_info(png, info);
  writeRows(png, plan);
  png_write_end(png, info);
  return true;
}

bool writePng(const EncodePlan& plan, QByteArray& output) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, raiseError, ignoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A colour profile libpng finds fault with is left out, not fatal.
  png_set_benign_errors(png, 1);
  // libpng's default limit of a million pixels a side is meant for reading.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_write_fn(png, &output, appendData, flushNothing);
  const bool written = runWriter(png, info, plan);
  png_destroy_write_struct(&png, &info);
  return written;
}

bool isSrgb(const QColorSpace& space) {
  return !space.isValid() || space == QColorSpace(QColorSpace::SRgb);
}

Expected<QByteArray, RenderError> encodeWith(const QImage& image,
                                             std::optional<PngRowFilter> requestedFilter) {
  if (image.isNull()) return unexpected(RenderError::encoding);
  QImage readable = image;
  std::optional<SourceLayout> layout = readableLayout(image.format());
  if (!layout) {
    readable = convertedImage(image, conversionTarget(image));
    layout = readableLayout(readable.format());
    if (readable.isNull() || !layout) return unexpected(RenderError::encoding);
  }

  EncodePlan plan;
  plan.image = &readable;
  plan.layout = *layout;
  if (layout->gray) {
    plan.channels = OutputChannels::gray;
  } else {
    plan.channels = fullyOpaque(readable, *layout) ? OutputChannels::rgb : OutputChannels::rgba;
  }
  plan.filter =
      requestedFilter ? *requestedFilter : sampleRowFilter(readable, layout->bytesPerPixel);
  const QImage::Format format = readable.format();
  plan.direct = format == QImage::Format_Grayscale8 ||
                (format == QImage::Format_RGB888 && plan.channels == OutputChannels::rgb) ||
                (format == QImage::Format_RGBA8888 && plan.channels == OutputChannels::rgba);

  const int channelCount = plan.channels == OutputChannels::gray  ? 1
                           : plan.channels == OutputChannels::rgb ? 3
                                                                  : 4;
  std::vector<uchar> rowBuffer;
  if (!plan.direct) {
    rowBuffer.resize(std::size_t(readable.width()) * channelCount * layout->bytesPerChannel);
    plan.rowBuffer = rowBuffer.data();
  }

  QByteArray iccProfile;
  if (!isSrgb(readable.colorSpace())) {
    iccProfile = readable.colorSpace().iccProfile();
    if (!iccProfile.isEmpty()) plan.iccProfile = &iccProfile;
  }

  QByteArray output;
  if (!writePng(plan, output)) return unexpected(RenderError::encoding);
  return output;
}

}  // namespace

namespace PngEncoder {

PngRowFilter chooseRowFilter(const QImage& image) {
  if (image.isNull() || image.depth() < 8) return PngRowFilter::none;
  return sampleRowFilter(image, image.depth() / 8);
}

Expected<QByteArray, RenderError> encode(const QImage& image) {
  return encodeWith(image, std::nullopt);
}

Expected<QByteArray, RenderError> encode(const QImage& image, PngRowFilter filter) {
  return encodeWith(image, filter);
}

}  // namespace PngEncoder

}  // namespace quillmark
