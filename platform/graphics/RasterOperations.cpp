#include "platform/graphics/RasterOperations.h"

#include "platform/geometry/Rect.h"
#include "platform/graphics/Color.h"

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmark::raster {

namespace {

constexpr double edgeLimit = 268435456.0;  // 2^28

int heldEdge(double value) {
  return static_cast<int>(std::clamp(value, -edgeLimit, edgeLimit));
}

int channelOf(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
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
  if (image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_Alpha8);
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  QImage coverage(gray.size(), QImage::Format_Alpha8);
  if (coverage.isNull()) return coverage;
  for (int y = 0; y < gray.height(); ++y) {
    std::copy_n(gray.constScanLine(y), gray.width(), coverage.scanLine(y));
  }
  return coverage;
}

void multiplyCoverage(QImage& mask, const QImage& other, const QPoint& otherOffset) {
  const int width = mask.width(), height = mask.height();
  const int otherWidth = other.width(), otherHeight = other.height();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = mask.scanLine(y);
    const int otherY = y - otherOffset.y();
    if (otherY < 0 || otherY >= otherHeight) {
      std::fill_n(row, width, 0);
      continue;
    }
    const std::uint8_t* otherRow = other.constScanLine(otherY);
    for (int x = 0; x < width; ++x) {
      const int otherX = x - otherOffset.x();
      const int value = (otherX < 0 || otherX >= otherWidth) ? 0 : otherRow[otherX];
      row[x] = static_cast<std::uint8_t>((row[x] * value + 127) / 255);
    }
  }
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

QImage tintedCoverage(const QImage& alpha, const Color& color) {
  QImage result(alpha.size(), QImage::Format_ARGB32_Premultiplied);
  if (result.isNull()) return result;
  const int a = channelOf(color.a), r = channelOf(color.r), g = channelOf(color.g),
            b = channelOf(color.b);
  // Premultiplied colour per coverage value, so the loop is one look-up a pixel.
  std::uint32_t table[256];
  for (int coverage = 0; coverage < 256; ++coverage) {
    const int pixelAlpha = (coverage * a + 127) / 255;
    table[coverage] = qRgba((r * pixelAlpha + 127) / 255, (g * pixelAlpha + 127) / 255,
                            (b * pixelAlpha + 127) / 255, pixelAlpha);
  }
  const int width = alpha.width(), height = alpha.height();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = alpha.constScanLine(y);
    auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
    for (int x = 0; x < width; ++x) out[x] = table[in[x]];
  }
  return result;
}

}  // namespace quillmark::raster
