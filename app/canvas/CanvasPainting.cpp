/*
 * Shapes and texts take separate paths to the widget. paintInViewCoordinates hands the caller's
 * callback an off-screen context and an empty text list, blits the resulting image, then paints
 * the collected texts directly with the widget's painter, so they lie above the shapes. Both
 * viewContext overloads end in viewContextOver, which sets up the mapping from view to device
 * coordinates.
 */
#include "app/canvas/CanvasPainting.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace quillmark {

namespace CanvasColors {

// The desktop's purple and pink have no entry in the shared colour table;
// these are the usual light and dark values.
QColor purple() {
  // The light and dark pair is built once, but resolved again on each call, so callers should not
  // keep the result.
  static const DynamicColor color = dynamicColor(0xAF52DE, 0xBF5AF2);
  return color.resolved();
}

QColor pink() {
  static const DynamicColor color = dynamicColor(0xFF2D55, 0xFF375F);
  return color.resolved();
}

QColor plainHintFill() {
  static const DynamicColor color = dynamicColor(0xF1EAFE, 0x302341);
  return color.resolved();
}

QColor plainHintText() {
  static const DynamicColor color = dynamicColor(0x624293, 0xDDC9FF);
  return color.resolved();
}

QColor accent() {
  return EditorPalette::accent().resolved();
}

}  // namespace CanvasColors

Color toColor(const QColor& color, double alpha) {
  // The two opacities multiply: a colour at 0.5 with alpha 0.5 comes out at 0.25.
  return Color::fromQColor(color).withAlpha(color.alphaF() * alpha);
}

QFont canvasFont(double size, QFont::Weight weight) {
  return systemFont(size, weight);
}

GraphicsContext viewContext(QSize devicePixels, QPointF viewOrigin, double devicePixelRatio) {
  return viewContext(QImage(devicePixels, QImage::Format_ARGB32_Premultiplied), viewOrigin,
                     devicePixelRatio);
}

GraphicsContext viewContext(QImage image, QPointF viewOrigin, double devicePixelRatio) {
  image.fill(Qt::transparent);
  return viewContextOver(std::move(image), viewOrigin, devicePixelRatio);
}

GraphicsContext viewContextOver(QImage image, QPointF viewOrigin, double devicePixelRatio) {
  // Read before the move below, which gives the image away.
  const int height = image.height();
  image.setDevicePixelRatio(1);
  GraphicsContext context(std::move(image));
  // The context's device space is y up from the bottom-left corner.
  context.translateBy(0, height);
  // With height 100, ratio 2 and origin (10, 20), view point (15, 30) becomes (5, 10), then (10,
  // -20), then (10, 80): 20 pixels below the top edge.
  context.scaleBy(devicePixelRatio, -devicePixelRatio);
  context.translateBy(-viewOrigin.x(), -viewOrigin.y());
  return context;
}

std::array<Point, 4> cornersOf(const Rect& rect) {
  return {Point{rect.minX(), rect.minY()}, Point{rect.maxX(), rect.minY()},
          Point{rect.maxX(), rect.maxY()}, Point{rect.minX(), rect.maxY()}};
}

void drawTexts(QPainter& painter, const std::vector<CanvasText>& texts) {
  for (const CanvasText& text : texts) {
    painter.save();
    painter.setFont(text.font);
    painter.setPen(text.color);
    QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WordWrap);
    painter.drawText(text.rect, text.text, option);
    painter.restore();
  }
}

void paintInViewCoordinates(
    QPainter& painter, const QRect& rect, double devicePixelRatio,
    const std::function<void(GraphicsContext&, std::vector<CanvasText>&)>& draw) {
  if (rect.isEmpty()) return;
  // Rounding up keeps a partly covered last pixel: 101 units at 1.25 need 126.25, so 127.
  const QSize pixels(int(std::ceil(rect.width() * devicePixelRatio)),
                     int(std::ceil(rect.height() * devicePixelRatio)));
  GraphicsContext context = viewContext(pixels, rect.topLeft(), devicePixelRatio);
  std::vector<CanvasText> texts;
  draw(context, texts);
  QImage image = context.image();
  // Makes the painter draw the image at view size; at ratio 2 it would otherwise appear twice as
  // large.
  image.setDevicePixelRatio(devicePixelRatio);
  painter.drawImage(rect.topLeft(), image);
  drawTexts(painter, texts);
}

}  // namespace quillmark
