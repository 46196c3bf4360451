#pragma once

// What the canvas and its overlay share for painting: the colours of the
// hints and guides, text drawn over a rendered context, and the step that
// renders a part of a widget through a graphics context in device pixels.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"

#include <array>
#include <functional>
#include <vector>

class QPainter;
class QRect;
class QSize;

namespace quillmark {

class GraphicsContext;
struct Color;

// Text laid out centred in a rectangle of view coordinates, wrapping by words.
struct CanvasText {
  QString text;
  QFont font;
  QColor color;
  QRectF rect;
};

namespace CanvasColors {
QColor purple();
QColor pink();
QColor plainHintFill();
QColor plainHintText();
QColor accent();
}  // namespace CanvasColors

Color toColor(const QColor& color, double alpha = 1);

// The system font at a size in view units.
QFont canvasFont(double size, QFont::Weight weight);

// Renders `rect` of a widget (view coordinates) through a transparent
// premultiplied context of the device pixel ratio whose user space is the
// view's (y down), blits it and then draws the collected texts.
void paintInViewCoordinates(
    QPainter& painter, const QRect& rect, double devicePixelRatio,
    const std::function<void(GraphicsContext&, std::vector<CanvasText>&)>& draw);

// A transparent context of `devicePixels` whose user space is the view's
// (y down), with `viewOrigin` at the image's top-left corner.
GraphicsContext viewContext(QSize devicePixels, QPointF viewOrigin, double devicePixelRatio);
// The same over `image`, which is cleared and drawn into in place.
GraphicsContext viewContext(QImage image, QPointF viewOrigin, double devicePixelRatio);
// The same over what `image` holds, drawn into in place.
GraphicsContext viewContextOver(QImage image, QPointF viewOrigin, double devicePixelRatio);

void drawTexts(QPainter& painter, const std::vector<CanvasText>& texts);

// The corners of a rectangle: top-left, top-right, bottom-right, bottom-left
// (y down), the order in which a highlight's corners are drawn and grabbed.
std::array<Point, 4> cornersOf(const Rect& rect);

}  // namespace quillmark
