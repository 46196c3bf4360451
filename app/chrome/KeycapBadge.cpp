/*
 * Paints a small key cap as a shadowed rounded tile with a hairline edge and the key's text
 * centred on top. Colours are resolved on each draw from the badge's flags, so only the font is
 * kept between calls.
 */
#include "app/chrome/KeycapBadge.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/SystemColors.h"

#include <QPainter>

namespace quillmark {

using namespace chrome;

const QFont& KeycapBadge::font() {
  static const QFont font = systemFont(8.5, QFont::Bold);
  return font;
}

void KeycapBadge::draw(QPainter& painter, const KeycapBadge& badge, const QRectF& rect) {
  // The quarter-point inset keeps the 0.5-point edge stroke, which straddles the path, inside the
  // rect.
  const QPainterPath path = roundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 3.5);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor fill = !badge.selected ? SystemColors::controlBackground().resolved(0.85)
                      : badge.enabled ? EditorPalette::accent().resolved(0.85)
                                      : EditorPalette::accent().resolved(0.3);
  fillWithShadow(painter, path, fill, Shadow{rgb(0, 0, 0, 0.12), 0.5, {0, -0.5}});
  painter.strokePath(path, QPen(SystemColors::label().resolved(0.12), 0.5));
  // Disabled is tested first: a selected but disabled badge gets the disabled text colour over the
  // faint accent fill.
  const QColor text = !badge.enabled   ? SystemColors::disabledControlText().resolved()
                      : badge.selected ? QColor(Qt::white)
                                       : SystemColors::secondaryLabel().resolved();
  const QSizeF measured = measureText(badge.key, font());
  drawText(painter, badge.key, font(), text,
           rect.center() - QPointF(measured.width() / 2, measured.height() / 2));
  painter.restore();
}

}  // namespace quillmark
