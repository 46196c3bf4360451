#include "app/chrome/RedactionPreview.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"

#include <QPainter>

namespace quillmark::RedactionPreview {

using namespace chrome;

ControlImage image(RedactionTreatment treatment) {
  return ControlImage::drawn(QSizeF(54, 24), [treatment](QPainter& painter, const QRectF& rect) {
    draw(painter, treatment, rect);
  });
}

void draw(QPainter& painter, RedactionTreatment treatment, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 54, rect.height() / 24);
  // The tile sits 4 points above the bottom in the artwork's y-up terms;
  // the canvas is symmetric, so it is 4 points from the top here too.
  const QPainterPath tile = roundedRect(QRectF(3, 4, 48, 16), 3);
  painter.fillPath(tile, QColor(Qt::black));
  switch (treatment) {
    case RedactionTreatment::labeled: {
      const QFont font = systemFont(7, QFont::Bold);
      const QString text = QStringLiteral("REDACTED");
      const QSizeF size = measureText(text, font);
      drawText(painter, text, font, Qt::white,
               QPointF(27, 12) - QPointF(size.width(), size.height()) / 2);
      break;
    }
    case RedactionTreatment::pattern: {
      painter.setClipPath(tile, Qt::IntersectClip);
      painter.setPen(QPen(rgb(255, 255, 255, 0.45), 1));
      // Lines rising to the right in y-up artwork: (x, 4) to (x + 16, 20).
      for (int x = -12; x <= 54; x += 6) {
        painter.drawLine(QPointF(x, 24 - 4), QPointF(x + 16, 24 - 20));
      }
      break;
    }
    case RedactionTreatment::solid:
      break;
  }
  painter.restore();
}

}  // namespace quillmark::RedactionPreview
