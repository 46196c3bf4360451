#include "app/render/RasterExport.h"

#include "app/model/RasterBudget.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "app/render/PngEncoder.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageScaling.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace quillmark {
namespace {

constexpr std::array<char, 8> pngSignature = {char(137), 'P', 'N', 'G', '\r', '\n', char(26), '\n'};

bool isPng(const QByteArray& data) {
  return data.size() >= 8 && std::memcmp(data.constData(), pngSignature.data(), 8) == 0;
}

std::uint32_t readUInt32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

struct PngChunk {
  QByteArray type;
  // The whole chunk: length, type, data and CRC.
  QByteArray bytes;
  QByteArray data;
};

// The chunks after the signature, up to the first that does not fit.
std::vector<PngChunk> pngChunks(const QByteArray& png) {
  std::vector<PngChunk> chunks;
  qsizetype offset = 8;
  while (png.size() - offset >= 12) {
    const std::uint32_t length = readUInt32(png.constData() + offset);
    if (length > std::uint32_t(png.size() - offset - 12)) break;
    const qsizetype total = 12 + qsizetype(length);
    chunks.push_back({png.mid(offset + 4, 4), png.mid(offset, total), png.mid(offset + 8, length)});
    offset += total;
  }
  return chunks;
}

// Textual chunks (description, software, comments…), the modification time
// and Exif data count as metadata; colour information does not.
bool isMetadataChunk(const QByteArray& type) {
  return type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "tIME" || type == "eXIf";
}

bool hasMetadata(const QByteArray& data, const QImageReader& reader) {
  if (!isPng(data)) return !reader.textKeys().isEmpty();
  const std::vector<PngChunk> chunks = pngChunks(data);
  return std::any_of(chunks.begin(), chunks.end(),
                     [](const PngChunk& chunk) { return isMetadataChunk(chunk.type); });
}

// The source's metadata chunks written into `encoded` right after its header,
// where every one of them may stand.
QByteArray withMetadataChunks(const QByteArray& encoded, const QByteArray& source) {
  QByteArray kept;
  for (const PngChunk& chunk : pngChunks(source)) {
    if (isMetadataChunk(chunk.type)) kept += chunk.bytes;
  }
  if (kept.isEmpty() || !isPng(encoded)) return encoded;
  constexpr qsizetype headerEnd = 8 + 12 + 13;  // signature and IHDR
  if (encoded.size() < headerEnd) return encoded;
  QByteArray result = encoded.left(headerEnd);
  result += kept;
  result += encoded.mid(headerEnd);
  return result;
}

// A JPEG carries Exif in an APP1 segment right after its start marker.
QByteArray withExif(const QByteArray& jpeg, const QByteArray& source) {
  if (!isPng(source) || jpeg.size() < 2) return jpeg;
  for (const PngChunk& chunk : pngChunks(source)) {
    if (chunk.type != "eXIf") continue;
    const QByteArray payload = QByteArray("Exif\0\0", 6) + chunk.data;
    if (payload.size() + 2 > 0xffff) return jpeg;
    QByteArray segment("\xff\xe1", 2);
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xff));
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
  }
  return jpeg;
}

long long roundHalfAway(double value) {
  return std::llround(value);
}

}  // namespace

double RasterExportSizing::clampedScale(double scale) {
  if (!std::isfinite(scale)) return 1;
  return std::min(std::max(scale, 0.1), 1.0);
}

int RasterExportSizing::paddingPixels(int width, int height, bool padding) {
  if (!padding) return 0;
  return int(std::max<long long>(roundHalfAway(0.04 * std::min(width, height)), 1));
}

Size RasterExportSizing::outputSize(int width, int height, bool padding, double scale) {
  const int pad = paddingPixels(width, height, padding);
  const double s = clampedScale(scale);
  return {std::max(std::round(s * (double(width) + 2 * pad)), 1.0),
          std::max(std::round(s * (double(height) + 2 * pad)), 1.0)};
}

double clampedJpegQuality(double quality) {
  if (!std::isfinite(quality)) return 0.9;
  return std::min(std::max(quality, 0.1), 1.0);
}

namespace {

// The drawing and encoding once the pixels are decoded; the source PNG and
// its reader carry the metadata that is kept.
Expected<QByteArray, RenderError> encodeDecoded(const QImage& image, RasterExportFormat format,
                                                const RasterExportSizing& sizing, bool removing,
                                                double quality, const QByteArray& png,
                                                QImageReader* reader);

}  // namespace

Expected<QByteArray, RenderError> encodeRaster(const QByteArray& png, RasterExportFormat format,
                                               const RasterExportSizing& sizing,
                                               RasterMetadata metadata, double quality) {
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The input is a rendered PNG; anything else (another format Qt could
  // decode, or bytes without a readable header) must never pass through as
  // a successful export.
  if (!isPng(png) || !reader.canRead() || !reader.size().isValid()) {
    return unexpected(RenderError::encoding);
  }
  const bool carriesMetadata = hasMetadata(png, reader);
  const bool removing = metadata == RasterMetadata::remove;
  if (format == RasterExportFormat::png && RasterExportSizing::clampedScale(sizing.scale) == 1 &&
      !sizing.padding && !(removing && carriesMetadata)) {
    return png;
  }

  const QSize sourceSize = reader.size();
  if (sourceSize.isValid() &&
      !RasterBudget::acceptsSource(sourceSize.width(), sourceSize.height(), 4)) {
    return unexpected(RenderError::allocation);
  }
  const QImage image = reader.read();
  if (image.isNull()) return unexpected(RenderError::encoding);
  return encodeDecoded(image, format, sizing, removing, quality, png, &reader);
}

Expected<QByteArray, RenderError> encodeRasterImage(const QImage& image, RasterExportFormat format,
                                                    const RasterExportSizing& sizing,
                                                    double quality) {
  if (image.isNull()) return unexpected(RenderError::encoding);
  if (!RasterBudget::acceptsSource(image.width(), image.height(), 4)) {
    return unexpected(RenderError::allocation);
  }
  QImage pixels = image;  // drawn by its pixels, as a decoded PNG would be
  pixels.setDevicePixelRatio(1);
  return encodeDecoded(pixels, format, sizing, true, quality, {}, nullptr);
}

namespace {

Expected<QByteArray, RenderError> encodeDecoded(const QImage& image, RasterExportFormat format,
                                                const RasterExportSizing& sizing, bool removing,
                                                double quality, const QByteArray& png,
                                                QImageReader* reader) {
  const Size output = sizing.outputSize(image.width(), image.height());
  const double side = double(RasterBudget::maximumSide);
  if (!(output.width <= side) || !(output.height <= side)) {
    return unexpected(RenderError::allocation);
  }
  Expected<GraphicsContext, RenderError> made = CompositionRenderer::makeBitmapContext(
      std::int64_t(output.width), std::int64_t(output.height));
  if (!made) return unexpected(made.error());
  GraphicsContext& context = *made;
  const int pad = RasterExportSizing::paddingPixels(image.width(), image.height(), sizing.padding);
  if (format == RasterExportFormat::jpeg || sizing.padding) {
    context.setFillColor(Color::gray(1, 1));
    context.fill(Rect(0, 0, output.width, output.height));
  }
  const double sx = output.width / (image.width() + 2.0 * pad);
  const double sy = output.height / (image.height() + 2.0 * pad);
  context.setInterpolationQuality(InterpolationQuality::high);
  context.drawImage(Rect(sx * pad, sy * pad, sx * image.width(), sy * image.height()), image);
  QImage drawn = context.makeImage();
  if (drawn.isNull()) return unexpected(RenderError::allocation);

  if (format == RasterExportFormat::png) {
    if (removing) return PNGCompression::compressedPNGData(drawn);
    Expected<QByteArray, RenderError> encoded = PngEncoder::encode(drawn);
    if (!encoded) return encoded;
    return withMetadataChunks(*encoded, png);
  }

  QImage opaque = convertedImage(drawn, QImage::Format_RGB32);
  if (!removing && reader) {
    for (const QString& key : reader->textKeys()) opaque.setText(key, reader->text(key));
  }
  QByteArray jpeg;
  QBuffer target(&jpeg);
  if (!target.open(QIODevice::WriteOnly)) return unexpected(RenderError::encoding);
  QImageWriter writer(&target, "jpeg");
  writer.setQuality(int(std::lround(clampedJpegQuality(quality) * 100)));
  if (!writer.write(opaque)) return unexpected(RenderError::encoding);
  target.close();
  if (removing) return jpeg;
  return withExif(jpeg, png);
}

}  // namespace

}  // namespace quillmark
