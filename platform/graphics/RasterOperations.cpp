#include "platform/graphics/RasterOperations.h"

#include "platform/geometry/Rect.h"
#include "platform/graphics/BlurredCoverage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/ImageScaling.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/graphics/PathCoverage.h"
#include "platform/graphics/WideVectors.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRgba64>
#include <QTransform>

#include <immintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace quillmark::raster {

namespace {

constexpr double edgeLimit = 268435456.0;  // 2^28

int heldEdge(double value) {
  return static_cast<int>(std::clamp(value, -edgeLimit, edgeLimit));
}

// The pixels of an image about to be written, copied first if shared.
// Unlike bits(), which counts every call in the image, this leaves a
// detached image alone, so that bands of it may be written at once.
uchar* writablePixels(QImage& image) {
  if (!image.isDetached()) image.detach();
  return const_cast<uchar*>(std::as_const(image).constBits());
}

int channelOf(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// Premultiplied colour per coverage value, so a tint is one look-up a pixel.
struct TintTable {
  std::uint32_t entries[256];
  // The colour's own channels.
  int a, r, g, b;

  explicit TintTable(const Color& color)
      : a(channelOf(color.a)), r(channelOf(color.r)), g(channelOf(color.g)), b(channelOf(color.b)) {
    for (int coverage = 0; coverage < 256; ++coverage) {
      const int pixelAlpha = (coverage * a + 127) / 255;
      entries[coverage] = qRgba((r * pixelAlpha + 127) / 255, (g * pixelAlpha + 127) / 255,
                                (b * pixelAlpha + 127) / 255, pixelAlpha);
    }
  }
};

// The arithmetic of Qt's raster compositing, so that compositing here leaves
// what QPainter would.
inline std::uint32_t byteMultiply(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = x + ((x >> 8) & 0xff00ff) + 0x800080;
  x &= 0xff00ff00;
  return x | t;
}

inline std::uint32_t divide255(std::uint32_t x) {
  return (x + (x >> 8) + 0x80) >> 8;
}

inline std::uint32_t sourceOver(std::uint32_t s, std::uint32_t d) {
  if (s >= 0xff000000u) return s;
  return s + byteMultiply(d, 255 - (s >> 24));
}

inline std::uint32_t multiply(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t sa = s >> 24, da = d >> 24;
  auto channel = [&](int shift) {
    const std::uint32_t sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff;
    return divide255(sc * dc + sc * (255 - da) + dc * (255 - sa));
  };
  const std::uint32_t a = 255 - divide255((255 - sa) * (255 - da));
  return (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// What blendThroughMask makes of `drawn` over `under` at mask value `m`.
inline std::uint32_t throughMask(std::uint32_t drawn, std::uint32_t under, std::uint32_t m) {
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t sc = (drawn >> shift) & 0xff, dc = (under >> shift) & 0xff;
    result |= ((sc * m + dc * (255 - m) + 127) / 255) << shift;
  }
  return result;
}

inline std::uint32_t destinationOut(std::uint32_t s, std::uint32_t d) {
  return byteMultiply(d, 255 - (s >> 24));
}

inline std::uint32_t sourceAtop(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t sa = s >> 24, da = d >> 24;
  auto channel = [&](int shift) {
    const std::uint32_t sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff;
    return divide255(sc * da + dc * (255 - sa));
  };
  return (da << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

inline std::uint32_t screen(std::uint32_t s, std::uint32_t d) {
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff;
    result |= (sc + dc - divide255(sc * dc)) << shift;
  }
  return result;
}

// a × w + b × (255 − w), per channel.
inline std::uint32_t interpolate(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  return byteMultiply(a, w) + byteMultiply(b, 255 - w);
}

inline std::uint32_t plus(std::uint32_t s, std::uint32_t d) {
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t sum = ((s >> shift) & 0xff) + ((d >> shift) & 0xff);
    result |= std::min<std::uint32_t>(sum, 255) << shift;
  }
  return result;
}

using PixelOperation = std::uint32_t (*)(std::uint32_t, std::uint32_t);
// The operation of a composition mode done here; none for the others.
PixelOperation imageOperation(QPainter::CompositionMode mode);
// The tint's entries for the `count` values, into `out`.
void tintRow(std::uint32_t* out, const std::uint8_t* values, int count, const TintTable& tint);
// Rows of source pixels over or multiplied onto rows of destination pixels.
void imageOverRow(std::uint32_t* target, const std::uint32_t* source, int count);
void imageMultiplyRow(std::uint32_t* target, const std::uint32_t* source, int count);

// The tint at each coverage value composited through the mask's values.
template <std::uint32_t (*Operation)(std::uint32_t, std::uint32_t)>
void compositeMaskedSpan(std::uint32_t* target, const std::uint8_t* coverage,
                         const std::uint8_t* mask, int count, const TintTable& tint) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t value = coverage[i];
    const std::uint32_t m = mask[i];
    if (value == 0 || m == 0) continue;
    const std::uint32_t drawn = Operation(tint.entries[value], target[i]);
    target[i] = m == 255 ? drawn : throughMask(drawn, target[i], m);
  }
}

}  // namespace

QPainter::CompositionMode compositionMode(BlendMode mode) {
  switch (mode) {
    case BlendMode::normal:
      return QPainter::CompositionMode_SourceOver;
    case BlendMode::multiply:
      return QPainter::CompositionMode_Multiply;
    case BlendMode::screen:
      return QPainter::CompositionMode_Screen;
    case BlendMode::overlay:
      return QPainter::CompositionMode_Overlay;
    case BlendMode::darken:
      return QPainter::CompositionMode_Darken;
    case BlendMode::lighten:
      return QPainter::CompositionMode_Lighten;
    case BlendMode::colorDodge:
      return QPainter::CompositionMode_ColorDodge;
    case BlendMode::colorBurn:
      return QPainter::CompositionMode_ColorBurn;
    case BlendMode::softLight:
      return QPainter::CompositionMode_SoftLight;
    case BlendMode::hardLight:
      return QPainter::CompositionMode_HardLight;
    case BlendMode::difference:
      return QPainter::CompositionMode_Difference;
    case BlendMode::exclusion:
      return QPainter::CompositionMode_Exclusion;
    case BlendMode::clear:
      return QPainter::CompositionMode_Clear;
    case BlendMode::copy:
      return QPainter::CompositionMode_Source;
    case BlendMode::sourceIn:
      return QPainter::CompositionMode_SourceIn;
    case BlendMode::sourceOut:
      return QPainter::CompositionMode_SourceOut;
    case BlendMode::sourceAtop:
      return QPainter::CompositionMode_SourceAtop;
    case BlendMode::destinationOver:
      return QPainter::CompositionMode_DestinationOver;
    case BlendMode::destinationIn:
      return QPainter::CompositionMode_DestinationIn;
    case BlendMode::destinationOut:
      return QPainter::CompositionMode_DestinationOut;
    case BlendMode::destinationAtop:
      return QPainter::CompositionMode_DestinationAtop;
    case BlendMode::exclusiveOr:
      return QPainter::CompositionMode_Xor;
    case BlendMode::plusLighter:
      return QPainter::CompositionMode_Plus;
  }
  return QPainter::CompositionMode_SourceOver;
}

bool keepsDestinationUnderTransparency(QPainter::CompositionMode mode) {
  switch (mode) {
    case QPainter::CompositionMode_Clear:
    case QPainter::CompositionMode_Source:
    case QPainter::CompositionMode_SourceIn:
    case QPainter::CompositionMode_SourceOut:
    case QPainter::CompositionMode_DestinationIn:
    case QPainter::CompositionMode_DestinationAtop:
      return false;
    default:
      return mode <= QPainter::CompositionMode_Exclusion;
  }
}

QRect coveringRect(const QRectF& rect) {
  const double left = rect.left(), top = rect.top();
  const double right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
      !std::isfinite(bottom) || !(right > left) || !(bottom > top)) {
    return {};
  }
  const int x0 = heldEdge(std::floor(left)), y0 = heldEdge(std::floor(top));
  const int x1 = heldEdge(std::ceil(right)), y1 = heldEdge(std::ceil(bottom));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<QRect> wholePixelRectangle(const QPainterPath& path) {
  const int count = path.elementCount();
  if (count < 4 || count > 5) return std::nullopt;
  std::vector<QPointF> points;
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    if ((i == 0) != (element.type == QPainterPath::MoveToElement)) return std::nullopt;
    if (i > 0 && element.type != QPainterPath::LineToElement) return std::nullopt;
    points.emplace_back(element.x, element.y);
  }
  if (points.size() == 5) {
    if (points.back() != points.front()) return std::nullopt;
    points.pop_back();
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const QPointF& a = points[i];
    const QPointF& b = points[(i + 1) % 4];
    if (a.x() != b.x() && a.y() != b.y()) return std::nullopt;
  }
  // Consecutive edges must turn, or the four points do not make a rectangle.
  const bool firstHorizontal = points[0].y() == points[1].y();
  for (std::size_t i = 0; i < 4; ++i) {
    const bool horizontal = points[i].y() == points[(i + 1) % 4].y();
    const bool vertical = points[i].x() == points[(i + 1) % 4].x();
    const bool expectHorizontal = (i % 2 == 0) == firstHorizontal;
    if (expectHorizontal ? !horizontal : !vertical) return std::nullopt;
  }
  double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
  for (const QPointF& point : points) {
    minX = std::min(minX, point.x());
    maxX = std::max(maxX, point.x());
    minY = std::min(minY, point.y());
    maxY = std::max(maxY, point.y());
  }
  for (double edge : {minX, maxX, minY, maxY}) {
    if (!std::isfinite(edge)) {
      if (std::isinf(edge)) continue;
      return std::nullopt;
    }
    if (std::abs(edge) < edgeLimit && std::abs(edge - std::round(edge)) > 1e-6) return std::nullopt;
  }
  const int x0 = heldEdge(std::round(minX)), x1 = heldEdge(std::round(maxX));
  const int y0 = heldEdge(std::round(minY)), y1 = heldEdge(std::round(maxY));
  return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

QTransform imageToUser(const Rect& rect, const QSize& imageSize) {
  const Rect r = rect.standardized();
  return {r.width() / imageSize.width(),    0,        0,
          -r.height() / imageSize.height(), r.minX(), r.maxY()};
}

QImage coverageOf(const QImage& image) {
  if (image.hasAlphaChannel()) return convertedImage(image, QImage::Format_Alpha8);
  const QImage gray = convertedImage(image, QImage::Format_Grayscale8);
  QImage coverage(gray.size(), QImage::Format_Alpha8);
  if (coverage.isNull()) return coverage;
  for (int y = 0; y < gray.height(); ++y) {
    std::copy_n(gray.constScanLine(y), gray.width(), coverage.scanLine(y));
  }
  return coverage;
}

void multiplyCoverage(QImage& mask, const MaskView& other, const QPoint& otherOffset) {
  const int width = mask.width(), height = mask.height();
  const int otherWidth = other.mask->width(), otherHeight = other.mask->height();
  constexpr int tile = CoverageTiles::size;
  uchar* const bits = writablePixels(mask);
  const qsizetype bytesPerLine = mask.bytesPerLine();
  const auto multiplyRows = [&](int top, int bottom) {
    for (int y = top; y <= bottom; ++y) {
      std::uint8_t* row = bits + y * bytesPerLine;
      const int otherY = y - otherOffset.y();
      if (otherY < 0 || otherY >= otherHeight) {
        std::fill_n(row, width, 0);
        continue;
      }
      const std::uint8_t* otherRow = other.mask->constScanLine(otherY);
      // Outside the other mask nothing passes.
      const int start = std::clamp(otherOffset.x(), 0, width);
      const int end = std::clamp(otherOffset.x() + otherWidth, start, width);
      std::fill(row, row + start, 0);
      std::fill(row + end, row + width, 0);
      for (int x = start; x < end;) {
        const int otherX = x - otherOffset.x();
        const int next = std::min(end, x + tile - otherX % tile);
        const CoverageTiles::Kind kind =
            other.tiles ? other.tiles->at(otherX / tile, otherY / tile) : CoverageTiles::partial;
        if (kind == CoverageTiles::empty) {
          std::fill(row + x, row + next, 0);
        } else if (kind == CoverageTiles::partial) {
          const std::uint8_t* values = otherRow + otherX;
          for (int i = 0; i < next - x; ++i) {
            row[x + i] = static_cast<std::uint8_t>((row[x + i] * values[i] + 127) / 255);
          }
        }
        x = next;
      }
    }
  };
  forEachBandOf(QRect(0, 0, width, height),
                [&](const QRect& part) { multiplyRows(part.top(), part.bottom()); });
}

void blendThroughMask(QImage& target, const QPoint& targetOffset, const QImage& source,
                      const QImage& mask, const QPoint& maskOffset) {
  const int width = source.width(), height = source.height();
  for (int y = 0; y < height; ++y) {
    auto* targetRow =
        reinterpret_cast<std::uint32_t*>(target.scanLine(targetOffset.y() + y)) + targetOffset.x();
    const auto* sourceRow = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
    const std::uint8_t* maskRow = mask.constScanLine(maskOffset.y() + y) + maskOffset.x();
    for (int x = 0; x < width; ++x) {
      const std::uint32_t coverage = maskRow[x];
      if (coverage == 0) continue;
      if (coverage == 255) {
        targetRow[x] = sourceRow[x];
        continue;
      }
      const std::uint32_t s = sourceRow[x], d = targetRow[x];
      std::uint32_t result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff;
        const std::uint32_t mixed = (sc * coverage + dc * (255 - coverage) + 127) / 255;
        result |= mixed << shift;
      }
      targetRow[x] = result;
    }
  }
}

void mixThroughMask(QImage& target, const QPoint& targetOffset, const QImage& before,
                    const QImage& mask, const QPoint& maskOffset) {
  const int width = before.width(), height = before.height();
  for (int y = 0; y < height; ++y) {
    auto* targetRow =
        reinterpret_cast<std::uint32_t*>(target.scanLine(targetOffset.y() + y)) + targetOffset.x();
    const auto* beforeRow = reinterpret_cast<const std::uint32_t*>(before.constScanLine(y));
    const std::uint8_t* maskRow = mask.constScanLine(maskOffset.y() + y) + maskOffset.x();
    for (int x = 0; x < width; ++x) {
      const std::uint32_t m = maskRow[x];
      if (m == 255) continue;
      targetRow[x] = m == 0 ? beforeRow[x] : throughMask(targetRow[x], beforeRow[x], m);
    }
  }
}

int leastVisibleCoverage(const Color& color) {
  // A tint's alpha, (coverage × a + 127) / 255, is first 1 at this coverage.
  const int a = channelOf(color.a);
  return a > 0 ? (128 + a - 1) / a : 256;
}

QImage tintedCoverage(const QImage& alpha, const Color& color) {
  QImage result(alpha.size(), QImage::Format_ARGB32_Premultiplied);
  if (result.isNull()) return result;
  const TintTable tint(color);
  const int width = alpha.width(), height = alpha.height();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = alpha.constScanLine(y);
    auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
    for (int x = 0; x < width; ++x) out[x] = tint.entries[in[x]];
  }
  return result;
}

QImage tintedCoverage(const BlurredCoverage& coverage, const QRect& area, const Color& color) {
  QImage result(area.size(), QImage::Format_ARGB32_Premultiplied);
  if (result.isNull()) return result;
  const TintTable tint(color);
  const QPoint local = area.topLeft() - coverage.area().topLeft();
  std::vector<std::uint8_t> buffer(area.width());
  for (int y = 0; y < area.height(); ++y) {
    const std::uint8_t* in = coverage.row(local.y() + y, local.x(), area.width(), buffer.data());
    auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
    for (int x = 0; x < area.width(); ++x) out[x] = tint.entries[in[x]];
  }
  return result;
}

bool compositesCoverage(QPainter::CompositionMode mode) {
  return mode == QPainter::CompositionMode_SourceOver || mode == QPainter::CompositionMode_Multiply;
}

void compositeCoverage(QImage& target, const QPoint& targetOrigin, const QRect& area,
                       const BlurredCoverage& coverage, const Color& color,
                       QPainter::CompositionMode mode, const MaskView& mask,
                       Underneath underneath) {
  if (area.isEmpty() || coverage.isNull()) return;
  const bool over = mode == QPainter::CompositionMode_SourceOver;
  // Over nothing, source-over leaves the source: s + d × (1 − αs) with d 0.
  const bool copies = over && !mask.mask && underneath == Underneath::nothing;
  const auto masked = over ? compositeMaskedSpan<sourceOver> : compositeMaskedSpan<multiply>;
  const TintTable tint(color);
  const QPoint local = -coverage.area().topLeft();
  std::vector<std::uint8_t> buffer(area.width());
  // The tint of a run, then composited four pixels at a time.
  std::vector<std::uint32_t> tinted(area.width());
  auto plain = [&](std::uint32_t* pixels, const std::uint8_t* values, int count) {
    if (copies) {
      tintRow(pixels, values, count, tint);
      return;
    }
    tintRow(tinted.data(), values, count, tint);
    if (over) {
      imageOverRow(pixels, tinted.data(), count);
    } else {
      imageMultiplyRow(pixels, tinted.data(), count);
    }
  };
  uchar* const bits = writablePixels(target);
  const qsizetype bytesPerLine = target.bytesPerLine();
  constexpr int tile = CoverageTiles::size;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bits + (y - targetOrigin.y()) * bytesPerLine) -
                targetOrigin.x();
    const std::uint8_t* values =
        coverage.row(y + local.y(), area.left() + local.x(), area.width(), buffer.data()) -
        area.left();
    if (!mask.mask) {
      plain(row + area.left(), values + area.left(), area.width());
      continue;
    }
    const int maskRow = y - mask.origin.y();
    const std::uint8_t* maskLine = mask.mask->constScanLine(maskRow) - mask.origin.x();
    for (int x = area.left(); x <= area.right();) {
      const int column = (x - mask.origin.x()) / tile;
      int end = std::min(area.right() + 1, mask.origin.x() + (column + 1) * tile);
      const CoverageTiles::Kind kind = mask.tiles->at(column, maskRow / tile);
      // Whole tiles side by side go as one run.
      while (kind == CoverageTiles::full && end <= area.right() &&
             mask.tiles->at((end - mask.origin.x()) / tile, maskRow / tile) ==
                 CoverageTiles::full) {
        end = std::min(area.right() + 1, end + tile);
      }
      if (kind == CoverageTiles::full) {
        plain(row + x, values + x, end - x);
      } else if (kind == CoverageTiles::partial) {
        masked(row + x, values + x, maskLine + x, end - x, tint);
      }
      x = end;
    }
  }
}

int endOfRun(std::uint8_t value, const std::uint8_t* values, int from, int count) {
  const std::uint64_t repeated = std::uint64_t{value} * 0x0101010101010101u;
  int end = from;
  for (std::uint64_t eight; end + 8 <= count; end += 8) {
    std::memcpy(&eight, values + end, 8);
    if (eight != repeated) break;
  }
  while (end < count && values[end] == value) ++end;
  return end;
}

int endOfFullRun(const std::uint8_t* values, int from, int count) {
  return endOfRun(255, values, from, count);
}

bool leavesClearDestinationClear(QPainter::CompositionMode mode) {
  switch (mode) {
    case QPainter::CompositionMode_Clear:
    case QPainter::CompositionMode_Destination:
    case QPainter::CompositionMode_SourceIn:
    case QPainter::CompositionMode_SourceAtop:
    case QPainter::CompositionMode_DestinationIn:
    case QPainter::CompositionMode_DestinationOut:
      return true;
    default:
      return false;
  }
}

std::array<QRect, 4> aroundHole(const QRect& area, const QRect& hole) {
  return {QRect(area.topLeft(), QPoint(area.right(), hole.top() - 1)),
          QRect(QPoint(area.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom())),
          QRect(QPoint(hole.right() + 1, hole.top()), QPoint(area.right(), hole.bottom())),
          QRect(QPoint(area.left(), hole.bottom() + 1), area.bottomRight())};
}

bool SolidFill::does(QPainter::CompositionMode mode) {
  // Destination-in clears what a fill leaves out, which rows of coverage
  // cannot say: QPainter does it.
  return mode != QPainter::CompositionMode_DestinationIn && imageOperation(mode) != nullptr;
}

SolidFill::SolidFill(std::uint32_t premultipliedColor, QPainter::CompositionMode mode) {
  for (std::uint32_t coverage = 0; coverage < 256; ++coverage) {
    m_scaled[coverage] = byteMultiply(premultipliedColor, coverage);
  }
  const PixelOperation operation = does(mode) ? imageOperation(mode) : nullptr;
  m_operation = operation ? operation : sourceOver;
  m_opaqueOver = mode == QPainter::CompositionMode_SourceOver && premultipliedColor >= 0xff000000u;
  m_opaqueOut =
      mode == QPainter::CompositionMode_DestinationOut && premultipliedColor >= 0xff000000u;
}

namespace {

// Each channel of four pixels times a factor out of 255, with Qt's
// rounding: `factor` holds each pixel's factor in both of its 16-bit lanes.
inline __m128i byteMultiplyFour(__m128i pixels, __m128i factor) {
  const __m128i redBlue = _mm_set1_epi32(0x00ff00ff);
  const __m128i half = _mm_set1_epi16(0x80);
  __m128i alphaGreen = _mm_mullo_epi16(_mm_srli_epi16(pixels, 8), factor);
  __m128i rb = _mm_mullo_epi16(_mm_and_si128(pixels, redBlue), factor);
  rb = _mm_add_epi16(rb, _mm_srli_epi16(rb, 8));
  alphaGreen = _mm_add_epi16(alphaGreen, _mm_srli_epi16(alphaGreen, 8));
  rb = _mm_srli_epi16(_mm_add_epi16(rb, half), 8);
  alphaGreen = _mm_andnot_si128(redBlue, _mm_add_epi16(alphaGreen, half));
  return _mm_or_si128(alphaGreen, rb);
}

// 255 less each of four pixels' alpha, in both 16-bit lanes of its pixel,
// as byteMultiplyFour takes it.
inline __m128i inverseAlphas(__m128i pixels) {
  const __m128i inverse = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(pixels, 24));
  return _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
}

// Four source pixels over four destination pixels at full opacity.
inline __m128i overFour(__m128i s, __m128i d) {
  return _mm_add_epi32(s, byteMultiplyFour(d, inverseAlphas(s)));
}

// `color` added to `count` pixels scaled by `inverse`, four at a time:
// Qt's byte arithmetic on 16-bit lanes. With `inverse` 255 − the colour's
// alpha, that paints the colour over them.
void paintOver(std::uint32_t* target, int count, std::uint32_t color, std::uint32_t inverse) {
  int i = 0;
  const __m128i factor = _mm_set1_epi16(short(inverse));
  const __m128i source = _mm_set1_epi32(int(color));
  for (; i + 4 <= count; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i),
                     _mm_add_epi32(source, byteMultiplyFour(d, factor)));
  }
  for (; i < count; ++i) target[i] = color + byteMultiply(target[i], inverse);
}

}  // namespace

void SolidFill::paint(std::uint32_t* target, const std::uint8_t* coverage, const std::uint8_t* mask,
                      int count) const {
  const std::uint32_t full = m_scaled[255];
  const bool over = m_operation == sourceOver;
  if (m_operation == multiply && !mask) {
    // The colour at each pixel's coverage, multiplied on a run at a time.
    constexpr int run = 64;
    std::uint32_t colors[run];
    for (int i = 0; i < count; i += run) {
      const int n = std::min(run, count - i);
      for (int k = 0; k < n; ++k) colors[k] = coverage ? m_scaled[coverage[i + k]] : full;
      imageMultiplyRow(target + i, colors, n);
    }
    return;
  }
  for (int i = 0; i < count;) {
    std::uint32_t value = coverage ? coverage[i] : 255;
    if (!mask && value == 255 && (over || m_operation == destinationOut)) {
      // A run inside the shape: one colour throughout.
      const int end = coverage ? endOfFullRun(coverage, i, count) : count;
      if (m_opaqueOver) {
        std::fill(target + i, target + end, full);
      } else if (m_opaqueOut) {
        std::fill(target + i, target + end, 0u);
      } else {
        paintOver(target + i, end - i, over ? full : 0, 255 - (full >> 24));
      }
      i = end;
      continue;
    }
    if (value == 0) {
      // Between a shape's edges (the inside of a ring) nothing is painted.
      i = endOfRun(0, coverage, i, count);
      continue;
    }
    if (coverage && !mask && (over || m_operation == destinationOut) && i + 4 <= count) {
      // Along an edge, four pixels at a time, whatever their coverage: none
      // leaves a pixel as it was and full the colour, as above.
      alignas(16) std::uint32_t colors[4];
      for (int k = 0; k < 4; ++k) colors[k] = m_scaled[coverage[i + k]];
      const __m128i source = _mm_load_si128(reinterpret_cast<const __m128i*>(colors));
      const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(target + i),
          over ? overFour(source, under) : byteMultiplyFour(under, inverseAlphas(source)));
      i += 4;
      continue;
    }
    if (mask) value = (value * mask[i] + 127) / 255;
    if (value != 0) {
      const std::uint32_t s = m_scaled[value];
      if (over) {
        target[i] = s + byteMultiply(target[i], 255 - (s >> 24));
      } else if (m_operation == plus) {
        target[i] = interpolate(plus(m_scaled[255], target[i]), target[i], value);
      } else {
        target[i] = m_operation(s, target[i]);
      }
    }
    ++i;
  }
}

namespace {

inline std::uint32_t destinationIn(std::uint32_t s, std::uint32_t d) {
  return byteMultiply(d, s >> 24);
}

// Eight channels (two pixels, 16 bits each) of multiply: with A the
// backdrop's 255 − alpha plus its channel and B the source's 255 − alpha,
// each channel is (s·A + d·B) / 255, alpha included.
inline __m128i multiplyHalf(__m128i s, __m128i d) {
  const __m128i full = _mm_set1_epi16(255);
  const __m128i sourceAlpha =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i backdropAlpha =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(d, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i a = _mm_add_epi16(d, _mm_sub_epi16(full, backdropAlpha));
  const __m128i b = _mm_sub_epi16(full, sourceAlpha);
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(s, d), _mm_unpacklo_epi16(a, b));
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(s, d), _mm_unpackhi_epi16(a, b));
  const __m128i half = _mm_set1_epi32(0x80);
  auto divide = [&](__m128i x) {
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), half), 8);
  };
  const __m128i channels = _mm_packs_epi32(divide(low), divide(high));
  // Alpha as the scalar form (and Qt) rounds it: 255 − (255 − sa)(255 − da) / 255.
  __m128i product = _mm_mullo_epi16(b, _mm_sub_epi16(full, backdropAlpha));
  product = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), _mm_set1_epi16(0x80)), 8);
  const __m128i alpha = _mm_sub_epi16(full, product);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  return _mm_or_si128(_mm_andnot_si128(alphaLanes, channels), _mm_and_si128(alphaLanes, alpha));
}

#if defined(QUILLMARK_WIDE_VECTORS)
// The two-pixel forms above on each 128-bit half of eight pixels' channels.
QUILLMARK_WIDE_VECTORS inline __m256i byteMultiplyEight(__m256i pixels, __m256i factor) {
  const __m256i redBlue = _mm256_set1_epi32(0x00ff00ff);
  const __m256i half = _mm256_set1_epi16(0x80);
  __m256i alphaGreen = _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), factor);
  __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(pixels, redBlue), factor);
  rb = _mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8));
  alphaGreen = _mm256_add_epi16(alphaGreen, _mm256_srli_epi16(alphaGreen, 8));
  rb = _mm256_srli_epi16(_mm256_add_epi16(rb, half), 8);
  alphaGreen = _mm256_andnot_si256(redBlue, _mm256_add_epi16(alphaGreen, half));
  return _mm256_or_si256(alphaGreen, rb);
}

// Eight source pixels over eight destination pixels at full opacity.
QUILLMARK_WIDE_VECTORS inline __m256i overEight(__m256i s, __m256i d) {
  __m256i inverse = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(s, 24));
  inverse = _mm256_or_si256(inverse, _mm256_slli_epi32(inverse, 16));
  return _mm256_add_epi32(s, byteMultiplyEight(d, inverse));
}

QUILLMARK_WIDE_VECTORS inline __m256i multiplyHalves(__m256i s, __m256i d) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i sourceAlpha = _mm256_shufflehi_epi16(
      _mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  const __m256i backdropAlpha = _mm256_shufflehi_epi16(
      _mm256_shufflelo_epi16(d, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  const __m256i a = _mm256_add_epi16(d, _mm256_sub_epi16(full, backdropAlpha));
  const __m256i b = _mm256_sub_epi16(full, sourceAlpha);
  const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(s, d), _mm256_unpacklo_epi16(a, b));
  const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(s, d), _mm256_unpackhi_epi16(a, b));
  const __m256i halfUnit = _mm256_set1_epi32(0x80);
  auto divide = [&](__m256i x) QUILLMARK_WIDE_VECTORS {
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 8)), halfUnit), 8);
  };
  const __m256i channels = _mm256_packs_epi32(divide(low), divide(high));
  __m256i product = _mm256_mullo_epi16(b, _mm256_sub_epi16(full, backdropAlpha));
  product =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(product, _mm256_srli_epi16(product, 8)),
                                         _mm256_set1_epi16(0x80)),
                        8);
  const __m256i alpha = _mm256_sub_epi16(full, product);
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  return _mm256_or_si256(_mm256_andnot_si256(alphaLanes, channels),
                         _mm256_and_si256(alphaLanes, alpha));
}

// Eight pixels at a time from `i` while eight are left; returns where it stopped.
QUILLMARK_WIDE_VECTORS int imageMultiplyEights(std::uint32_t* target, const std::uint32_t* source,
                                               int i, int count) {
  const __m256i zero = _mm256_setzero_si256();
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    if (_mm256_testz_si256(s, s)) continue;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
    const __m256i low =
        multiplyHalves(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
    const __m256i high =
        multiplyHalves(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_packus_epi16(low, high));
  }
  return i;
}

QUILLMARK_WIDE_VECTORS int imageOverEights(std::uint32_t* target, const std::uint32_t* source,
                                           int i, int count) {
  const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    if (_mm256_testz_si256(s, s)) continue;
    const __m256i alphas = _mm256_and_si256(s, opaque);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, opaque)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), s);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), overEight(s, d));
  }
  return i;
}

// The tint's entries for sixteen coverage values at a time, worked out as
// the table works them out (x / 255 rounded down is x · 0x8081 / 2^23 for
// every 16-bit x), from `i` while sixteen are left; returns where it stopped.
QUILLMARK_WIDE_VECTORS int tintSixteens(std::uint32_t* out, const std::uint8_t* values, int i,
                                        int count, const TintTable& tint) {
  const __m256i a = _mm256_set1_epi16(short(tint.a)), r = _mm256_set1_epi16(short(tint.r)),
                g = _mm256_set1_epi16(short(tint.g)), b = _mm256_set1_epi16(short(tint.b));
  const __m256i half = _mm256_set1_epi16(127);
  const __m256i reciprocal = _mm256_set1_epi16(short(0x8081));
  const auto rounded = [&](__m256i product) QUILLMARK_WIDE_VECTORS {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(product, half), reciprocal), 7);
  };
  for (; i + 16 <= count; i += 16) {
    const __m256i v =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)));
    const __m256i alpha = rounded(_mm256_mullo_epi16(v, a));
    const __m256i red = rounded(_mm256_mullo_epi16(alpha, r));
    const __m256i green = rounded(_mm256_mullo_epi16(alpha, g));
    const __m256i blue = rounded(_mm256_mullo_epi16(alpha, b));
    // Blue and green in each pixel's low half, red and alpha in its high.
    const __m256i low = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
    const __m256i high = _mm256_or_si256(red, _mm256_slli_epi16(alpha, 8));
    // Pixels 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i first = _mm256_unpacklo_epi16(low, high);
    const __m256i second = _mm256_unpackhi_epi16(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8),
                        _mm256_permute2x128_si256(first, second, 0x31));
  }
  return i;
}

QUILLMARK_WIDE_VECTORS int imageOverAtAlphaEights(std::uint32_t* target,
                                                  const std::uint32_t* source, int i, int count,
                                                  std::uint32_t constantAlpha) {
  const __m256i alpha = _mm256_set1_epi16(short(constantAlpha));
  for (; i + 8 <= count; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    if (_mm256_testz_si256(s, s)) continue;
    s = byteMultiplyEight(s, alpha);
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), overEight(s, d));
  }
  return i;
}
#endif

void tintRow(std::uint32_t* out, const std::uint8_t* values, int count, const TintTable& tint) {
  int i = 0;
#if defined(QUILLMARK_WIDE_VECTORS)
  if (hasWideVectors()) i = tintSixteens(out, values, i, count, tint);
#endif
  for (; i < count; ++i) out[i] = tint.entries[values[i]];
}

void imageMultiplyRow(std::uint32_t* target, const std::uint32_t* source, int count) {
  int i = 0;
#if defined(QUILLMARK_WIDE_VECTORS)
  if (hasWideVectors()) i = imageMultiplyEights(target, source, i, count);
#endif
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
    const __m128i low = multiplyHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i high = multiplyHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(low, high));
  }
  for (; i < count; ++i) {
    if (source[i] != 0) target[i] = multiply(source[i], target[i]);
  }
}

// Each destination pixel scaled by its source pixel's alpha (destination-in)
// or by what that alpha leaves (destination-out), four at a time.
template <bool Out>
void imageScaleRow(std::uint32_t* target, const std::uint32_t* source, int count) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    // A clear source leaves (out) or clears (in) the destination outright.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) {
      if (!Out) _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), zero);
      continue;
    }
    __m128i factor = _mm_srli_epi32(s, 24);
    if (Out) factor = _mm_sub_epi32(_mm_set1_epi32(255), factor);
    factor = _mm_or_si128(factor, _mm_slli_epi32(factor, 16));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), byteMultiplyFour(d, factor));
  }
  for (; i < count; ++i) {
    const std::uint32_t a = source[i] >> 24;
    target[i] = byteMultiply(target[i], Out ? 255 - a : a);
  }
}

void imageOverRow(std::uint32_t* target, const std::uint32_t* source, int count) {
  int i = 0;
#if defined(QUILLMARK_WIDE_VECTORS)
  if (hasWideVectors()) i = imageOverEights(target, source, i, count);
#endif
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i alphas = _mm_and_si128(s, opaque);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, opaque)) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), overFour(s, d));
  }
  for (; i < count; ++i) target[i] = sourceOver(source[i], target[i]);
}

// The source at a constant alpha over the destination, four at a time.
void imageOverRowAtAlpha(std::uint32_t* target, const std::uint32_t* source, int count,
                         std::uint32_t constantAlpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set1_epi16(short(constantAlpha));
  int i = 0;
#if defined(QUILLMARK_WIDE_VECTORS)
  if (hasWideVectors()) i = imageOverAtAlphaEights(target, source, i, count, constantAlpha);
#endif
  for (; i + 4 <= count; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
    s = byteMultiplyFour(s, alpha);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), overFour(s, d));
  }
  for (; i < count; ++i) {
    if (source[i] != 0) target[i] = sourceOver(byteMultiply(source[i], constantAlpha), target[i]);
  }
}

PixelOperation imageOperation(QPainter::CompositionMode mode) {
  switch (mode) {
    case QPainter::CompositionMode_SourceOver:
      return sourceOver;
    case QPainter::CompositionMode_Multiply:
      return multiply;
    case QPainter::CompositionMode_DestinationOut:
      return destinationOut;
    case QPainter::CompositionMode_DestinationIn:
      return destinationIn;
    case QPainter::CompositionMode_SourceAtop:
      return sourceAtop;
    case QPainter::CompositionMode_Screen:
      return screen;
    case QPainter::CompositionMode_Plus:
      return plus;
    default:
      return nullptr;
  }
}

// One run of pixels at one constant alpha (0...255), through the mask's
// values when given.
void compositeImageRun(std::uint32_t* target, const std::uint32_t* source, const std::uint8_t* mask,
                       int count, std::uint32_t constantAlpha, PixelOperation operation) {
  if (!mask && constantAlpha == 255) {
    if (operation == sourceOver) {
      imageOverRow(target, source, count);
      return;
    }
    if (operation == multiply) {
      imageMultiplyRow(target, source, count);
      return;
    }
    if (operation == destinationIn) {
      imageScaleRow<false>(target, source, count);
      return;
    }
    if (operation == destinationOut) {
      imageScaleRow<true>(target, source, count);
      return;
    }
    for (int i = 0; i < count; ++i) target[i] = operation(source[i], target[i]);
    return;
  }
  if (!mask && operation == sourceOver) {
    imageOverRowAtAlpha(target, source, count, constantAlpha);
    return;
  }
  // Where the source's weight is partial, the destination keeps the rest:
  // for the modes a transparent pixel leaves alone, that is the source
  // scaled down; destination-in instead keeps (1 − weight) of what was there.
  // The modes with a row of their own take the scaled source a stretch at
  // a time (a source scaled to nothing leaves the destination alone).
  using Row = void (*)(std::uint32_t*, const std::uint32_t*, int);
  const Row row = operation == sourceOver       ? imageOverRow
                  : operation == multiply       ? imageMultiplyRow
                  : operation == destinationOut ? imageScaleRow<true>
                                                : nullptr;
  if (row) {
    constexpr int stretch = 64;
    std::uint32_t scaled[stretch];
    for (int from = 0; from < count; from += stretch) {
      const int length = std::min(stretch, count - from);
      for (int i = 0; i < length; ++i) {
        const std::uint32_t weight =
            mask ? (constantAlpha * mask[from + i] + 127) / 255 : constantAlpha;
        scaled[i] = byteMultiply(source[from + i], weight);
      }
      row(target + from, scaled, length);
    }
    return;
  }
  const bool keepsRest = operation == destinationIn;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t weight = mask ? (constantAlpha * mask[i] + 127) / 255 : constantAlpha;
    if (weight == 0) continue;
    if (keepsRest) {
      const std::uint32_t a = divide255((source[i] >> 24) * weight) + 255 - weight;
      target[i] = byteMultiply(target[i], a);
    } else if (operation == plus) {
      // A sum clamped at full is not linear in the source: the weight mixes the results.
      target[i] = interpolate(plus(source[i], target[i]), target[i], weight);
    } else {
      target[i] = operation(byteMultiply(source[i], weight), target[i]);
    }
  }
}

}  // namespace

AlikeEnds alikeAlphaEnds(const std::uint32_t* table, int tableSize) {
  AlikeEnds ends;
  if (tableSize < 1) return ends;
  const auto alpha = [&](int index) { return table[index] >> 24; };
  while (ends.first < tableSize && alpha(ends.first) == alpha(0)) ++ends.first;
  while (ends.last < tableSize && alpha(tableSize - 1 - ends.last) == alpha(tableSize - 1)) {
    ++ends.last;
  }
  return ends;
}

void keepByGradient(std::uint32_t* target, int count, const std::uint32_t* table, int tableSize,
                    std::int64_t place, std::int64_t step, const AlikeEnds& ends) {
  const auto alphaAt = [&](std::int64_t at) {
    return table[std::size_t(std::clamp<std::int64_t>(at >> 16, 0, tableSize - 1))] >> 24;
  };
  const __m128i zero = _mm_setzero_si128();
  // Pixels kept by one alpha: all of them, none, or each scaled alike.
  const auto keepAlike = [&](int from, int to, std::uint32_t alpha) {
    if (alpha == 255 || from >= to) return;
    if (alpha == 0) {
      std::fill(target + from, target + to, 0u);
      return;
    }
    const __m128i factor = _mm_set1_epi32(int(alpha | (alpha << 16)));
    int i = from;
    for (; i + 4 <= to; i += 4) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), byteMultiplyFour(d, factor));
    }
    for (; i < to; ++i) target[i] = byteMultiply(target[i], alpha);
  };
  // Before the places reach the entries whose alphas differ from the ends'
  // and after they leave them, every pixel takes an end's alpha.
  const std::int64_t firstEnd = std::int64_t(std::clamp(ends.first, 1, tableSize)) << 16;
  const std::int64_t lastStart =
      std::max(firstEnd, std::int64_t(tableSize - std::clamp(ends.last, 1, tableSize)) << 16);
  if (step == 0) {
    keepAlike(0, count, alphaAt(place));
    return;
  }
  // How many leading places lie before `bound`: below it rising, at or
  // above it falling.
  const auto leading = [&](std::int64_t bound) {
    const std::int64_t n = step > 0 ? (place >= bound ? 0 : (bound - place + step - 1) / step)
                                    : (place < bound ? 0 : (place - bound) / -step + 1);
    return int(std::min<std::int64_t>(n, count));
  };
  const std::int64_t enter = step > 0 ? firstEnd : lastStart;
  const std::int64_t leave = step > 0 ? lastStart : firstEnd;
  const int from = leading(enter);
  const int to = std::max(from, leading(leave));
  keepAlike(0, from, alphaAt(enter - (step > 0 ? 1 : 0)));
  keepAlike(to, count, alphaAt(leave - (step > 0 ? 0 : 1)));
  place += std::int64_t(from) * step;
  // In between, every place lies inside the table.
  const auto alphaInside = [&](std::int64_t at) { return table[std::size_t(at >> 16)] >> 24; };
  int i = from;
  for (; i + 4 <= to; i += 4) {
    alignas(16) std::uint32_t alphas[4];
    for (std::uint32_t& alpha : alphas) {
      alpha = alphaInside(place);
      place += step;
    }
    __m128i factor = _mm_load_si128(reinterpret_cast<const __m128i*>(alphas));
    // Where the gradient is clear the destination is cleared outright, and
    // where it is opaque left as it is.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(factor, zero)) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), zero);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(factor, _mm_set1_epi32(255))) == 0xffff) continue;
    factor = _mm_or_si128(factor, _mm_slli_epi32(factor, 16));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), byteMultiplyFour(d, factor));
  }
  for (; i < to; ++i, place += step) target[i] = byteMultiply(target[i], alphaInside(place));
}

void compositePixels(std::uint32_t* target, const std::uint32_t* source,
                     const std::uint8_t* weights, int count, QPainter::CompositionMode mode) {
  const PixelOperation operation = imageOperation(mode);
  if (operation) compositeImageRun(target, source, weights, count, 255, operation);
}

bool compositesImage(QPainter::CompositionMode mode) {
  return imageOperation(mode) != nullptr;
}

void compositeImage(QImage& target, const QPoint& targetOrigin, const QRect& area,
                    const QImage& source, const QPoint& sourceOrigin,
                    QPainter::CompositionMode mode, double opacity, const MaskView& mask) {
  const ImageLayer layer{&source, sourceOrigin, area};
  compositeImages(target, targetOrigin, std::span(&layer, 1), mode, opacity, mask);
}

void compositeImages(QImage& target, const QPoint& targetOrigin, std::span<const ImageLayer> layers,
                     QPainter::CompositionMode mode, double opacity, const MaskView& mask) {
  const PixelOperation operation = imageOperation(mode);
  QRect all;
  for (const ImageLayer& layer : layers) all |= layer.area;
  if (!operation || all.isEmpty()) return;
  const auto constantAlpha = std::uint32_t(
      std::lround(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0) * 255));
  if (constantAlpha == 0 && operation != destinationIn) return;
  uchar* const bits = writablePixels(target);
  const qsizetype bytesPerLine = target.bytesPerLine();
  constexpr int tile = CoverageTiles::size;
  // One row of one layer's area.
  const auto compositeRow = [&](std::uint32_t* row, const ImageLayer& layer, int y) {
    const QRect& area = layer.area;
    const auto* in =
        reinterpret_cast<const std::uint32_t*>(layer.pixels->constScanLine(y - layer.origin.y())) -
        layer.origin.x();
    if (!mask.mask) {
      compositeImageRun(row + area.left(), in + area.left(), nullptr, area.width(), constantAlpha,
                        operation);
      return;
    }
    const int maskRow = y - mask.origin.y();
    const std::uint8_t* maskLine = mask.mask->constScanLine(maskRow) - mask.origin.x();
    auto kindAt = [&](int x) {
      return mask.tiles ? mask.tiles->at((x - mask.origin.x()) / tile, maskRow / tile)
                        : CoverageTiles::partial;
    };
    for (int x = area.left(); x <= area.right();) {
      const int column = (x - mask.origin.x()) / tile;
      int end = std::min(area.right() + 1, mask.origin.x() + (column + 1) * tile);
      const CoverageTiles::Kind kind = kindAt(x);
      // Whole tiles side by side go as one run.
      while (kind == CoverageTiles::full && end <= area.right() &&
             kindAt(end) == CoverageTiles::full) {
        end = std::min(area.right() + 1, end + tile);
      }
      if (kind == CoverageTiles::full) {
        compositeImageRun(row + x, in + x, nullptr, end - x, constantAlpha, operation);
      } else if (kind == CoverageTiles::partial) {
        compositeImageRun(row + x, in + x, maskLine + x, end - x, constantAlpha, operation);
      }
      x = end;
    }
  };
  // Row by row, each row through every layer in turn while it is at hand.
  forEachBandOf(all, [&](const QRect& part) {
    for (int y = part.top(); y <= part.bottom(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(bits + (y - targetOrigin.y()) * bytesPerLine) -
                  targetOrigin.x();
      for (const ImageLayer& layer : layers) {
        if (y >= layer.area.top() && y <= layer.area.bottom()) compositeRow(row, layer, y);
      }
    }
  });
}

void scaledAlpha(const std::uint32_t* pixels, int count, std::uint32_t alpha, std::uint8_t* out) {
  int i = 0;
  // Sixteen alphas at a time, shifted down to 16-bit lanes, scaled there
  // (x / 255 is (x + (x >> 8) + 1) >> 8 for every x that can arise) and
  // packed to bytes.
  const __m128i factor = _mm_set1_epi16(short(alpha));
  const __m128i half = _mm_set1_epi16(127);
  const __m128i one = _mm_set1_epi16(1);
  auto scaled = [&](__m128i values) {
    if (alpha == 255) return values;
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(values, factor), half);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), one), 8);
  };
  for (; i + 16 <= count; i += 16) {
    __m128i quarters[4];
    for (int k = 0; k < 4; ++k) {
      quarters[k] =
          _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i + 4 * k)), 24);
    }
    const __m128i low = scaled(_mm_packs_epi32(quarters[0], quarters[1]));
    const __m128i high = scaled(_mm_packs_epi32(quarters[2], quarters[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
  for (; i < count; ++i) out[i] = std::uint8_t(((pixels[i] >> 24) * alpha + 127) / 255);
}

std::uint32_t premultipliedSolid(const QColor& color, double opacity) {
  const QRgba64 rgba = color.rgba64();
  const int alpha256 = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
  std::uint32_t premultiplied = 0;
  premultipliedAtOpacity(&rgba, 1, alpha256, &premultiplied);
  return premultiplied;
}

// Each colour as QRgba64 puts it, in steps of 32 bits the compiler widens:
// the alpha scaled, each channel premultiplied to 16 bits rounded, then all
// four narrowed to 8.
#if defined(__x86_64__)
QUILLMARK_CLONED_FOR_WIDE_VECTORS
#endif
void premultipliedAtOpacity(const QRgba64* colors, int count, int alpha256, std::uint32_t* out) {
  const auto scale = std::uint32_t(std::clamp(alpha256, 0, 256));
  const auto* words = reinterpret_cast<const std::uint64_t*>(colors);
  for (int i = 0; i < count; ++i) {
    const std::uint64_t word = words[i];
    const std::uint32_t a = ((std::uint32_t(word >> 48) & 0xffff) * scale) >> 8;
    const auto channel = [&](int shift) {
      const std::uint32_t value = (std::uint32_t(word >> shift) & 0xffff) * a;
      return (value + (value >> 16) + 0x8000) >> 16;
    };
    const auto narrowed = [](std::uint32_t value) {
      value += 128;
      return (value - (value >> 8)) >> 8;
    };
    out[i] = narrowed(a) << 24 | narrowed(channel(0)) << 16 | narrowed(channel(16)) << 8 |
             narrowed(channel(32));
  }
}

CoverageTiles CoverageTiles::of(const QImage& mask) {
  CoverageTiles tiles;
  tiles.columns = (mask.width() + size - 1) / size;
  tiles.rows = (mask.height() + size - 1) / size;
  tiles.kinds.assign(std::size_t(tiles.columns) * tiles.rows, empty);
  const int width = mask.width();
  // Whole tiles are read as two 16-value halves: per tile, the OR of every
  // value (anything let through) and their AND (all of it let through).
  const int wholeColumns = width / size;
  struct Seen {
    __m128i any;
    __m128i all;
  };
  const auto classifyRows = [&](int firstRow, int lastRow) {
    std::vector<Seen> seen(std::size_t(tiles.columns) + 1);
    for (int row = firstRow; row <= lastRow; ++row) {
      std::fill(seen.begin(), seen.end(), Seen{_mm_setzero_si128(), _mm_set1_epi8(char(0xff))});
      const int last = std::min(mask.height(), (row + 1) * size);
      std::uint8_t tailAny = 0, tailAll = 0xff;
      for (int y = row * size; y < last; ++y) {
        const std::uint8_t* line = mask.constScanLine(y);
        for (int column = 0; column < wholeColumns; ++column) {
          const __m128i* values = reinterpret_cast<const __m128i*>(line + column * size);
          const __m128i first = _mm_loadu_si128(values);
          const __m128i second = _mm_loadu_si128(values + 1);
          seen[column].any = _mm_or_si128(seen[column].any, _mm_or_si128(first, second));
          seen[column].all = _mm_and_si128(seen[column].all, _mm_and_si128(first, second));
        }
        for (int x = wholeColumns * size; x < width; ++x) {
          tailAny |= line[x];
          tailAll &= line[x];
        }
      }
      auto kindOf = [](bool anything, bool everything) {
        return everything ? full : (anything ? partial : empty);
      };
      for (int column = 0; column < wholeColumns; ++column) {
        const __m128i zero = _mm_setzero_si128();
        const bool anything = _mm_movemask_epi8(_mm_cmpeq_epi8(seen[column].any, zero)) != 0xffff;
        const bool everything = _mm_movemask_epi8(_mm_cmpeq_epi8(
                                    seen[column].all, _mm_set1_epi8(char(0xff)))) == 0xffff;
        tiles.kinds[std::size_t(row) * tiles.columns + column] = kindOf(anything, everything);
      }
      if (wholeColumns < tiles.columns) {
        tiles.kinds[std::size_t(row) * tiles.columns + wholeColumns] =
            kindOf(tailAny != 0, tailAll == 0xff);
      }
    }
  };
  // Bands of whole tile rows, each its own.
  const QRect tileRows(0, 0, width, tiles.rows * size);
  const int bands = std::min(bandCount(tileRows), tiles.rows);
  forEachBand(bands, [&](int index) {
    const int firstRow = int((long long)tiles.rows * index / bands);
    const int endRow = int((long long)tiles.rows * (index + 1) / bands);
    if (endRow > firstRow) classifyRows(firstRow, endRow - 1);
  });
  return tiles;
}

QRect hiddenMiddle(const MaskView& mask, const QRect& area) {
  if (!mask.mask || !mask.tiles || area.isEmpty()) return {};
  constexpr int tile = CoverageTiles::size;
  const QRect local = area.translated(-mask.origin) & QRect(QPoint(0, 0), mask.mask->size());
  if (local.isEmpty()) return {};
  // Whole tiles inside the area only.
  const int firstColumn = (local.left() + tile - 1) / tile;
  const int lastColumn = (local.right() + 1) / tile - 1;
  const int firstRow = (local.top() + tile - 1) / tile;
  const int lastRow = (local.bottom() + 1) / tile - 1;
  if (lastColumn < firstColumn || lastRow < firstRow) return {};
  const CoverageTiles& tiles = *mask.tiles;
  auto empty = [&](int column, int row) { return tiles.at(column, row) == CoverageTiles::empty; };
  // The longest hidden run across the middle row, then as far up and down
  // as that run stays hidden.
  const int middle = (firstRow + lastRow) / 2;
  int bestStart = 0, bestLength = 0;
  for (int column = firstColumn; column <= lastColumn;) {
    if (!empty(column, middle)) {
      ++column;
      continue;
    }
    const int start = column;
    while (column <= lastColumn && empty(column, middle)) ++column;
    if (column - start > bestLength) {
      bestStart = start;
      bestLength = column - start;
    }
  }
  if (bestLength == 0) return {};
  const int bestEnd = bestStart + bestLength - 1;
  auto rowHidden = [&](int row) {
    for (int column = bestStart; column <= bestEnd; ++column) {
      if (!empty(column, row)) return false;
    }
    return true;
  };
  int top = middle, bottom = middle;
  while (top > firstRow && rowHidden(top - 1)) --top;
  while (bottom < lastRow && rowHidden(bottom + 1)) ++bottom;
  return QRect(QPoint(bestStart * tile, top * tile),
               QPoint(bestEnd * tile + tile - 1, bottom * tile + tile - 1))
             .translated(mask.origin) &
         area;
}

MaskSplit splitByMask(const QRect& area, const MaskView& mask) {
  MaskSplit split;
  if (area.isEmpty() || !mask.mask || !mask.tiles) return split;
  constexpr int tile = CoverageTiles::size;
  // Partial runs this close are drawn as one: a few whole or hidden tiles
  // more cost less than another pass of the drawing.
  constexpr int joinedGap = 3;
  const QRect local = area.translated(-mask.origin);
  const int firstColumn = local.left() / tile, lastColumn = local.right() / tile;
  const int firstRow = local.top() / tile, lastRow = local.bottom() / tile;
  // A run extends the rectangle above it when that one spans the same
  // columns and reached the row before.
  struct Runs {
    std::vector<QRect>& list;
    std::vector<std::size_t> open;
    std::vector<std::size_t> next;

    void add(const QRect& rect) {
      for (std::size_t index : open) {
        QRect& above = list[index];
        if (above.left() == rect.left() && above.right() == rect.right()) {
          above.setBottom(rect.bottom());
          next.push_back(index);
          return;
        }
      }
      next.push_back(list.size());
      list.push_back(rect);
    }
    void endRow() {
      open.swap(next);
      next.clear();
    }
  };
  Runs whole{split.whole, {}, {}};
  Runs partial{split.partial, {}, {}};
  for (int row = firstRow; row <= lastRow; ++row) {
    auto rect = [&](int from, int to) {
      return QRect(QPoint(from * tile, row * tile),
                   QPoint(to * tile + tile - 1, row * tile + tile - 1)) &
             local;
    };
    int column = firstColumn;
    while (column <= lastColumn) {
      const CoverageTiles::Kind kind = mask.tiles->at(column, row);
      int end = column;
      if (kind == CoverageTiles::full) {
        while (end < lastColumn && mask.tiles->at(end + 1, row) == CoverageTiles::full) ++end;
        whole.add(rect(column, end));
      } else if (kind == CoverageTiles::partial) {
        for (int next = end + 1; next <= lastColumn && next <= end + joinedGap + 1; ++next) {
          if (mask.tiles->at(next, row) == CoverageTiles::partial) end = next;
        }
        partial.add(rect(column, end));
      }
      column = end + 1;
    }
    whole.endRow();
    partial.endRow();
  }
  for (QRect& rect : split.whole) rect.translate(mask.origin);
  for (QRect& rect : split.partial) rect.translate(mask.origin);
  return split;
}

namespace {

// Memory of layers and planes released on this thread, for the next ones:
// a drawing opens and closes layers by the hundred, and fresh pages from the
// system each cost a fault, far more than clearing a block already had. Each
// pool is listed, so that what the threads keep can be given back at once
// when drawing is over; its lock is only ever contended then.
class BlockPool {
 public:
  BlockPool() {
    std::lock_guard lock(registry().mutex);
    registry().pools.push_back(this);
  }
  ~BlockPool() {
    {
      std::lock_guard lock(registry().mutex);
      std::erase(registry().pools, this);
    }
    release();
  }

  static BlockPool& local() {
    thread_local BlockPool pool;
    return pool;
  }

  static void releaseAll() {
    std::lock_guard lock(registry().mutex);
    for (BlockPool* pool : registry().pools) pool->release();
  }

  static std::size_t heldByAll() {
    std::lock_guard lock(registry().mutex);
    std::size_t held = 0;
    for (BlockPool* pool : registry().pools) {
      std::lock_guard poolLock(pool->m_mutex);
      held += pool->m_held;
    }
    return held;
  }

  // A block of at least `bytes`, zeroed unless `cleared` is given; then
  // `cleared` tells whether it is zero all the same.
  void* take(std::size_t bytes, bool* cleared) {
    void* reused = nullptr;
    {
      std::lock_guard lock(m_mutex);
      for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block block = m_blocks[i];
        // Not much larger than asked for, so one large block does not serve
        // every small plane and stay out of use.
        if (block.bytes >= bytes && block.bytes <= 2 * bytes) {
          m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(i));
          m_held -= block.bytes;
          reused = block.data;
          break;
        }
      }
    }
    if (reused) {
      if (cleared) {
        *cleared = false;
      } else {
        std::memset(reused, 0, bytes);
      }
      return reused;
    }
    // A caller that clears what it draws on is spared clearing it all.
    if (cleared) {
      *cleared = false;
      return std::malloc(bytes);
    }
    return std::calloc(bytes, 1);
  }

  void give(void* data, std::size_t bytes) {
    if (bytes > maximumHeld) {
      std::free(data);
      return;
    }
    std::vector<Block> dropped;
    {
      std::lock_guard lock(m_mutex);
      while (!m_blocks.empty() &&
             (m_blocks.size() >= maximumBlocks || m_held + bytes > maximumHeld)) {
        dropped.push_back(m_blocks.front());
        m_held -= m_blocks.front().bytes;
        m_blocks.erase(m_blocks.begin());
      }
      m_blocks.push_back({data, bytes});
      m_held += bytes;
    }
    for (const Block& block : dropped) std::free(block.data);
  }

 private:
  struct Block {
    void* data;
    std::size_t bytes;
  };
  struct Registry {
    std::mutex mutex;
    std::vector<BlockPool*> pools;
  };
  static constexpr std::size_t maximumBlocks = 8;
  static constexpr std::size_t maximumHeld = std::size_t{32} << 20;

  // Never destroyed: pools of threads that end after the statics go still
  // take themselves off the list.
  static Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
  }

  void release() {
    std::vector<Block> blocks;
    {
      std::lock_guard lock(m_mutex);
      blocks.swap(m_blocks);
      m_held = 0;
    }
    for (const Block& block : blocks) std::free(block.data);
  }

  std::mutex m_mutex;
  std::vector<Block> m_blocks;
  std::size_t m_held = 0;
};

struct PooledBlock {
  void* data;
  std::size_t bytes;
};

void givePooledBlock(void* info) {
  auto* block = static_cast<PooledBlock*>(info);
  BlockPool::local().give(block->data, block->bytes);
  delete block;
}

struct MappedBlock {
  void* data;
  std::size_t bytes;
};

// Large mappings released, kept for the next bitmap of about their size on
// any thread: pages mapped afresh cost a fault and a clearing each as they
// are first touched, and pages given back stop every core running the
// program to forget them.
class MappingCache {
 public:
  // Never destroyed: bitmaps held in statics are released after it.
  static MappingCache& shared() {
    static MappingCache* cache = new MappingCache;
    return *cache;
  }

  // A kept mapping of at least `bytes`, not much more, or none.
  MappedBlock* take(std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
      MappedBlock* block = *it;
      if (block->bytes >= bytes && block->bytes - bytes <= bytes / 4) {
        m_blocks.erase(it);
        m_held -= block->bytes;
        return block;
      }
    }
    return nullptr;
  }

  void release() {
    std::vector<MappedBlock*> dropped;
    {
      std::lock_guard lock(m_mutex);
      dropped.swap(m_blocks);
      m_held = 0;
    }
    for (MappedBlock* old : dropped) {
      munmap(old->data, old->bytes);
      delete old;
    }
  }

  std::size_t held() {
    std::lock_guard lock(m_mutex);
    return m_held;
  }

  void give(MappedBlock* block) {
    std::vector<MappedBlock*> dropped;
    {
      std::lock_guard lock(m_mutex);
      if (block->bytes > maximumHeld) {
        dropped.push_back(block);
      } else {
        while (!m_blocks.empty() &&
               (m_blocks.size() >= maximumBlocks || m_held + block->bytes > maximumHeld)) {
          dropped.push_back(m_blocks.front());
          m_held -= m_blocks.front()->bytes;
          m_blocks.erase(m_blocks.begin());
        }
        m_blocks.push_back(block);
        m_held += block->bytes;
      }
    }
    for (MappedBlock* old : dropped) {
      munmap(old->data, old->bytes);
      delete old;
    }
  }

 private:
  // About two bitmaps of a large screen and their layers.
  static constexpr std::size_t maximumBlocks = 4;
  static constexpr std::size_t maximumHeld = std::size_t{96} << 20;

  std::mutex m_mutex;
  std::vector<MappedBlock*> m_blocks;
  std::size_t m_held = 0;
};

void releaseMappedBlock(void* info) {
  MappingCache::shared().give(static_cast<MappedBlock*>(info));
}

// Large bitmaps get pages of their own, zeroed by the system as they are
// first touched; huge pages where the system offers them, which it clears
// at about the speed of writing, where small ones cost a fault every 4 KiB.
// A heap block that large would be cleared in a pass of its own first.
constexpr std::size_t mappedFrom = std::size_t{8} << 20;

// A bitmap on pages of its own: a kept mapping where there is one, cleared
// on several cores unless `cleared` is given (it then tells whether the
// bitmap is clear).
QImage mappedImage(const QSize& size, qsizetype bytesPerLine, QImage::Format format,
                   bool* cleared) {
  const std::size_t bytes = std::size_t(bytesPerLine) * size.height();
  MappedBlock* block = MappingCache::shared().take(bytes);
  if (block) {
    if (cleared) {
      *cleared = false;
    } else {
      auto* const bits = static_cast<uchar*>(block->data);
      forEachBandOf(QRect(QPoint(0, 0), size), [&](const QRect& part) {
        std::memset(bits + qsizetype(part.top()) * bytesPerLine, 0,
                    std::size_t(part.height()) * std::size_t(bytesPerLine));
      });
    }
  } else {
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return {};
    madvise(data, bytes, MADV_HUGEPAGE);
    block = new MappedBlock{data, bytes};
    if (cleared) *cleared = true;
  }
  QImage image(static_cast<uchar*>(block->data), size.width(), size.height(), bytesPerLine, format,
               releaseMappedBlock, block);
  if (image.isNull()) releaseMappedBlock(block);
  return image;
}

}  // namespace

QImage scratchImage(const QSize& size, QImage::Format format, bool* cleared) {
  if (size.isEmpty()) return {};
  const int depth = format == QImage::Format_Alpha8 ? 1 : 4;
  const qsizetype bytesPerLine = (qsizetype(size.width()) * depth + 3) / 4 * 4;
  const std::size_t bytes = std::size_t(bytesPerLine) * size.height();
  // A layer over much of a large bitmap usually has little drawn in it:
  // fresh mapped pages cost only what is drawn, and a kept mapping is
  // handed on uncleared where the caller clears what it draws on.
  if (bytes >= mappedFrom) return mappedImage(size, bytesPerLine, format, cleared);
  void* data = BlockPool::local().take(bytes, cleared);
  if (!data) return {};
  auto* block = new PooledBlock{data, bytes};
  QImage image(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, format,
               givePooledBlock, block);
  if (image.isNull()) givePooledBlock(block);
  return image;
}

void releaseKeptMemory() {
  MappingCache::shared().release();
  BlockPool::releaseAll();
  releaseKeptCoverageScratch();
}

std::size_t keptMemoryBytes() {
  return MappingCache::shared().held() + BlockPool::heldByAll();
}

QImage transparentImage(const QSize& size, QImage::Format format) {
  if (size.isEmpty()) return {};
  const int depth = format == QImage::Format_Alpha8 ? 1 : 4;
  const qsizetype bytesPerLine = (qsizetype(size.width()) * depth + 3) / 4 * 4;
  if (std::size_t(bytesPerLine) * size.height() >= mappedFrom) {
    return mappedImage(size, bytesPerLine, format, nullptr);
  }
  void* data = std::calloc(std::size_t(bytesPerLine) * size.height(), 1);
  if (!data) return {};
  QImage image(
      static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, format,
      [](void* pixels) { std::free(pixels); }, data);
  if (image.isNull()) std::free(data);
  return image;
}

}  // namespace quillmark::raster
