#include "platform/text/GlyphImage.h"

#include "platform/text/TextAttributes.h"
#include "platform/text/TextFrame.h"

#include <QColor>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

constexpr double maximumSide = 4096;

float unit(double component) {
  return std::isfinite(component) ? static_cast<float>(std::clamp(component, 0.0, 1.0)) : 0.0F;
}

// Where the glyph may paint, in pixels about its origin, y down. Bitmap
// glyphs report no bounds, so the line's metrics and the advance with a
// margin of a quarter em stand in for them.
QRectF paintableArea(const QRawFont& font, quint32 glyph) {
  const double em = font.pixelSize();
  const QList<QPointF> advances = font.advancesForGlyphIndexes(QList<quint32>{glyph});
  const double advance = advances.isEmpty() ? em : std::max(advances.front().x(), em);
  QRectF area(QPointF(-0.25 * em, -font.ascent() - 0.25 * em),
              QPointF(advance + 0.25 * em, font.descent() + 0.25 * em));
  const QRectF bounds = font.boundingRect(glyph);
  if (!bounds.isEmpty()) area = area.united(bounds);
  return area;
}

// The smallest part of the image with any coverage; null when there is none.
QRect paintedBounds(const QImage& image) {
  int left = image.width();
  int right = -1;
  int top = image.height();
  int bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

std::optional<GlyphImage> glyphImage(const TextGlyphRun& run, std::size_t index, double scale,
                                     const TextColor& color) {
  if (index >= run.glyphs.size() || index >= run.positions.size()) return std::nullopt;
  if (!std::isfinite(scale) || !(scale > 0)) return std::nullopt;
  const QRawFont base = run.font.rawFont();
  if (!base.isValid() || !(base.pixelSize() > 0)) return std::nullopt;
  const quint32 glyph = run.glyphs[index];

  const QRectF unscaled = paintableArea(base, glyph);
  const double largest = std::max(unscaled.width(), unscaled.height());
  if (!std::isfinite(largest) || !(largest > 0)) return std::nullopt;
  scale = std::min(scale, maximumSide / largest);

  // A font at the device size draws the glyph crisply; scaling a painter
  // would turn bitmap glyphs into blurry or empty outlines.
  QRawFont font = base;
  font.setPixelSize(base.pixelSize() * scale);
  const QRectF area = paintableArea(font, glyph);
  const double left = std::floor(area.left());
  const double top = std::floor(area.top());
  const double right = std::ceil(area.right());
  const double bottom = std::ceil(area.bottom());
  if (!(right - left >= 1) || !(bottom - top >= 1) || right - left > maximumSide + 2 ||
      bottom - top > maximumSide + 2) {
    return std::nullopt;
  }

  QImage canvas(static_cast<int>(right - left), static_cast<int>(bottom - top),
                QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return std::nullopt;
  canvas.fill(Qt::transparent);
  {
    QGlyphRun glyphs;
    glyphs.setRawFont(font);
    glyphs.setGlyphIndexes({glyph});
    glyphs.setPositions({QPointF(-left, -top)});
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor::fromRgbF(unit(color.r), unit(color.g), unit(color.b), unit(color.a)));
    painter.drawGlyphRun(QPointF(0, 0), glyphs);
  }
  // Spaces and other empty glyphs paint nothing.
  const QRect painted = paintedBounds(canvas);
  if (painted.isNull()) return std::nullopt;

  const Point position = run.positions[index];
  const double x = left + painted.left();
  const double y = top + painted.top();
  GlyphImage result;
  result.image = canvas.copy(painted);
  result.rect = Rect(position.x + x / scale, position.y - (y + painted.height()) / scale,
                     painted.width() / scale, painted.height() / scale);
  return result;
}

}  // namespace quillmark
