/*
 * Draws the arrow inspector's small pictures as vectors and wraps them as control images. Each
 * draw function maps a fixed design box onto the rectangle it is given and restores the painter
 * afterwards, so it works at different sizes. The tail and head images are built on first request
 * and then returned by reference from function-local statics. Head icons take their outlines from
 * the renderer's own arrow path, so they follow the shape of real arrows. Curvature icons are made
 * anew for each call and pick their colour while drawing.
 */
#include "app/editor/options/ArrowOptionIcons.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowPath.h"
#include "platform/appearance/SystemColors.h"

#include <QLinearGradient>
#include <QPainter>

#include <array>

namespace quillmark::ArrowOptionIcons {

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

constexpr int headCount = EnumerationRange<ArrowHeadStyle>::count;

}  // namespace

void drawTailIcon(QPainter& painter, const QRectF& rect, bool solid) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  // Designed in 36 × 18.
  painter.scale(rect.width() / 36, rect.height() / 18);
  QPainterPath capsule;
  capsule.addRoundedRect(QRectF(2, 6, 32, 6), 3, 3);
  // The clip gives the bar its rounded ends; both fills below are plain rectangles.
  painter.setClipPath(capsule);
  if (solid) {
    painter.fillRect(QRectF(2, 6, 32, 6), Qt::black);
  } else {
    QLinearGradient gradient(QPointF(2, 9), QPointF(34, 9));
    gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.08f));
    // The fade is complete at 80 % of the 32-unit bar, at x = 27.6, and the rest stays solid.
    gradient.setColorAt(0.8, QColor::fromRgbF(0, 0, 0, 1));
    gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, 1));
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(QRectF(2, 6, 32, 6), gradient);
  }
  painter.restore();
}

const ControlImage& image(ArrowOptionIcon icon) {
  static const std::array<ControlImage, 2> images = [] {
    std::array<ControlImage, 2> made;
    for (int i = 0; i < 2; ++i) {
      const bool solid = ArrowOptionIcon(i) == ArrowOptionIcon::solid;
      made[std::size_t(i)] =
          ControlImage::drawn(QSizeF(32, 14), [solid](QPainter& painter, const QRectF& rect) {
            drawTailIcon(painter, rect, solid);
          }).asTemplate(true);
    }
    return made;
  }();
  // The raw value is the index, so the enum's values must stay 0 and 1 to match the two images.
  return images[std::size_t(icon)];
}

const std::pair<QPainterPath, QPainterPath>& headIconPaths(ArrowHeadStyle style) {
  static const std::array<std::pair<QPainterPath, QPainterPath>, headCount> paths = [] {
    std::array<std::pair<QPainterPath, QPainterPath>, headCount> made;
    for (int raw = 0; raw < headCount; ++raw) {
      // A level sample arrow, centred in the 24 × 16 box that drawHeadIcon scales from.
      Annotation arrow(Tool::arrow, Point{2, 8}, Point{22, 8});
      arrow.arrowWidth = 1.6;
      arrow.arrowHead = ArrowHeadStyle(raw);
      const CompositionRenderer::ArrowPaths outline = CompositionRenderer::arrowPath(arrow);
      made[std::size_t(raw)] = {outline.body, outline.head};
    }
    return made;
  }();
  // An out-of-range style is clamped to the nearest valid one, so the lookup stays inside the
  // array.
  return paths[std::size_t(std::clamp(int(style), 0, headCount - 1))];
}

void drawHeadIcon(QPainter& painter, ArrowHeadStyle style, const QColor& color,
                  const QRectF& rect) {
  const auto& [body, head] = headIconPaths(style);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 24, rect.height() / 16);
  QPainterPath first = body;
  // Winding fill keeps areas solid where an outline overlaps itself in the same direction; the
  // default odd-even rule would leave holes there.
  first.setFillRule(Qt::WindingFill);
  QPainterPath second = head;
  second.setFillRule(Qt::WindingFill);
  painter.fillPath(first, color);
  painter.fillPath(second, color);
  painter.restore();
}

const ControlImage& headIconImage(ArrowHeadStyle style) {
  static const std::array<ControlImage, headCount> images = [] {
    std::array<ControlImage, headCount> made;
    for (int raw = 0; raw < headCount; ++raw) {
      const auto headStyle = ArrowHeadStyle(raw);
      ControlImage picture =
          ControlImage::drawn(QSizeF(24, 16), [headStyle](QPainter& painter, const QRectF& rect) {
            drawHeadIcon(painter, headStyle, Qt::black, rect);
          }).asTemplate(true);
      picture.setAccessibilityDescription(text(title(headStyle)));
      made[std::size_t(raw)] = picture;
    }
    return made;
  }();
  return images[std::size_t(std::clamp(int(style), 0, headCount - 1))];
}

void drawCurvatureIcon(QPainter& painter, const QRectF& rect, int direction) {
  const double d = direction;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 34, rect.height() / 17);
  QPainterPath path;
  path.moveTo(3, 8);
  // Both control points sit at y = 0, 8 or 16 for directions −1, 0 and 1, so the curve rises,
  // stays level or sags between fixed ends.
  path.cubicTo(QPointF(10, 8 * d + 8), QPointF(23, 8 * d + 8), QPointF(30, 8));
  // The barbs shift by 3 units towards the side the curve arrives from, so the head follows its
  // slope. For direction 1 they start at y = 7 and 15, around a tip at 8.
  path.moveTo(25, 3 * d + 4);
  path.lineTo(30, 8);
  path.lineTo(25, 3 * d + 12);
  QPen pen(SystemColors::secondaryLabel().resolved(), 1.3);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

ControlImage curvatureIcon(int direction) {
  return ControlImage::drawn(QSizeF(34, 17), [direction](QPainter& painter, const QRectF& rect) {
    drawCurvatureIcon(painter, rect, direction);
  });
}

}  // namespace quillmark::ArrowOptionIcons
