/*
 * Paints an action button in two halves: the pill in drawBezel, the symbol and title in
 * drawInterior. The button's exact text and the current appearance select one of three looks
 * through look(), and drawBezel switches on that look for its gradients, shadows and rim. Enabled,
 * pressed and hovered are read afresh on every draw, so nothing here has to be kept in step with
 * the button.
 */
#include "app/chrome/EditorPrimaryButtonCell.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/SystemColors.h"

#include <QPainter>

namespace quillmark {

using namespace chrome;

namespace {

GradientStops standardFill() {
  return {{0, rgbF(0, 0.77, 0.95)}, {0.28, rgbF(0, 0.38, 1.0)}, {1, rgbF(0.47, 0.12, 1.0)}};
}
GradientStops lightCopyFill() {
  return {{0, rgbF(0.0784, 0.6196, 0.9216)},
          {0.48, rgbF(0.1961, 0.4118, 0.9294)},
          {1, rgbF(0.4431, 0.2118, 0.9059)}};
}
GradientStops darkCopyFill() {
  return {{0, rgbF(0, 0.69, 0.96)}, {0.4, rgbF(0.055, 0.27, 1.0)}, {1, rgbF(0.39, 0.035, 0.96)}};
}
// Both stops are nearly transparent, because this is laid over an already painted gradient to
// shade it, not to cover it.
GradientStops gloss() {
  return {{0, rgb(0, 0, 0, 0.06)}, {1, rgb(255, 255, 255, 0.1)}};
}

// Runs from the left edge to the right at mid-height. Pad spread holds the end colours beyond the
// bounds, for strokes that reach past the path.
QLinearGradient neonRim(const QRectF& bounds) {
  QLinearGradient gradient = linearGradient(
      QPointF(bounds.left(), bounds.center().y()), QPointF(bounds.right(), bounds.center().y()),
      {{0, rgb(99, 232, 255)}, {0.46, rgb(66, 172, 255)}, {1, rgb(165, 76, 255)}});
  gradient.setSpread(QGradient::PadSpread);
  return gradient;
}

// The highlight line along the visual top, inside the pill.
void topLine(QPainter& painter, const QPainterPath& path, double alpha, double width) {
  // The clip cuts off whatever part of the pen falls outside the rounded path; save and restore
  // keep that clip away from later drawing.
  const QRectF bounds = path.boundingRect();
  painter.save();
  painter.setClipPath(path, Qt::IntersectClip);
  painter.setPen(QPen(rgb(255, 255, 255, alpha), width));
  painter.drawLine(QPointF(bounds.left() + 12, bounds.top() + 0.8),
                   QPointF(bounds.right() - 12, bounds.top() + 0.8));
  painter.restore();
}

}  // namespace

// Made on the first call and shared afterwards. The string is also the switch for the special
// looks: the button's text is compared with it exactly, so a difference in one letter's case gives
// the standard look.
const QString& EditorPrimaryButtonCell::copyCloseTitle() {
  static const QString title = QStringLiteral("Copy + Close");
  return title;
}

EditorPrimaryButtonCell::Look EditorPrimaryButtonCell::look(const QString& title, bool dark) {
  if (title != copyCloseTitle()) return Look::standard;
  return dark ? Look::copyCloseDark : Look::copyCloseLight;
}

double EditorPrimaryButtonCell::cornerRadius(Look look) {
  return look == Look::standard ? 10 : 14;
}

// qobject_cast gives null for a missing view as well as for a button of another class, and both
// count as not hovered.
bool EditorPrimaryButtonCell::isHovered() const {
  const auto* button = qobject_cast<const EditorActionButton*>(controlView());
  return button && button->hovered();
}

void EditorPrimaryButtonCell::drawBezel(QPainter& painter, const QRectF& frame) {
  if (!controlView()) return;
  const Look current = look(controlView()->text(), isDarkEditorAppearance());
  // The 3-point margin on each side leaves room for shadow and halo: a 120 by 40 frame holds a 114
  // by 34 pill.
  const QPainterPath path = roundedRect(frame.adjusted(3, 3, -3, -3), cornerRadius(current));
  const QRectF bounds = path.boundingRect();
  const bool enabled = isEnabled();
  const bool pressed = isHighlighted();
  const bool hovered = isHovered();
  const QColor blue = SystemColors::systemBlue().resolved();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  switch (current) {
    case Look::copyCloseLight: {
      if (enabled) {
        // Pressed is tested before hovered, so a held button gets the tightest shadow although the
        // pointer is still over it.
        const double blur = pressed ? 2 : hovered ? 5 : 4;
        fillWithShadow(
            painter, path, blue,
            Shadow{rgbF(0.14, 0.25, 0.51, 0.16), blur, pressed ? QPointF(0, -1) : QPointF(0, -2)});
        painter.fillPath(path, angledGradient(bounds, -20, lightCopyFill()));
        painter.fillPath(path, angledGradient(bounds, 90, gloss()));
        if (hovered && !pressed) painter.fillPath(path, rgb(255, 255, 255, 0.035));
        if (pressed) painter.fillPath(path, rgb(0, 0, 0, 0.1));
      } else {
        // Disabled is one flat fill without shadow or gradient; the rim and the top line after
        // this branch are drawn either way.
        painter.fillPath(path, dynamicColor(0xDCE5F3, 0x16263F).resolved());
      }
      painter.strokePath(path, QPen(rgb(255, 255, 255, 0.2), 0.75));
      topLine(painter, path, 0.25, 0.5);
      break;
    }
    case Look::copyCloseDark: {
      if (enabled) {
        // Builds the halo from five strokes, widest first. Opacity rises from 0.035 at width 6 to
        // 0.035 + 4 × 0.012 = 0.083 at width 2, so the glow strengthens toward the edge; pressing
        // scales these to 0.014 and about 0.033.
        for (int width = 6; width >= 2; --width) {
          painter.save();
          painter.setOpacity((pressed ? 0.4 : 1.0) * (0.035 + (6 - width) * 0.012));
          painter.fillPath(strokeArea(path, width), neonRim(bounds));
          painter.restore();
        }
        // The blue glow takes a pass of its own, since the fill that follows carries a black
        // shadow; a pressed button goes without the glow.
        if (!pressed) {
          drawShadow(painter, path, Shadow{rgbF(0, 0.55, 1.0, 0.36), 5, {0, 0}});
          painter.fillPath(path, blue);
        }
      }
      fillWithShadow(painter, path, blue,
                     Shadow{rgb(0, 0, 0, enabled ? 0.24 : 0.08), pressed ? 2.0 : 4.0,
                            pressed ? QPointF(0, -1) : QPointF(0, -2)});
      painter.save();
      // The gradient goes over the blue laid down just before, so at 0.4 a disabled button mixes
      // with that blue.
      if (!enabled) painter.setOpacity(0.4);
      painter.fillPath(path, angledGradient(bounds, 0, darkCopyFill()));
      painter.fillPath(path, angledGradient(bounds, 90, gloss()));
      topLine(painter, path, 0.22, 0.6);
      if (hovered && !pressed) painter.fillPath(path, rgb(255, 255, 255, 0.04));
      if (pressed) painter.fillPath(path, rgb(0, 0, 0, 0.14));
      // setOpacity replaces the current value instead of multiplying it, so the disabled rim is
      // drawn at 0.35, not at 0.4 × 0.35 = 0.14. It has to follow the fills above, which use the
      // earlier value.
      painter.setOpacity(enabled ? 1 : 0.35);
      painter.fillPath(strokeArea(path, 0.9), neonRim(bounds));
      painter.restore();
      break;
    }
    case Look::standard: {
      // Hovering changes nothing in this look; only the enabled and pressed states do.
      fillWithShadow(painter, path, blue,
                     Shadow{withAlpha(blue, enabled ? 0.4 : 0.04), 5, {0, -1}});
      painter.save();
      if (!enabled) painter.setOpacity(0.4);
      painter.fillPath(path, angledGradient(bounds, 0, standardFill()));
      if (pressed) painter.fillPath(path, rgb(0, 0, 0, 0.14));
      painter.strokePath(path, QPen(rgb(255, 255, 255, 0.4), 0.75));
      painter.restore();
      break;
    }
  }
  painter.restore();
}

void EditorPrimaryButtonCell::drawInterior(QPainter& painter, const QRectF&) {
  SidebarChoiceButton* button = controlView();
  if (!button) return;
  const QRectF bounds(button->rect());
  // The disabled light copy button has a pale flat fill on which white would hardly show, so its
  // title and symbol use the secondary text colour instead.
  const bool quietCopy =
      button->text() == copyCloseTitle() && !isDarkEditorAppearance() && !isEnabled();
  const QColor content = quietCopy ? EditorPalette::secondaryText().resolved()
                                   : rgb(255, 255, 255, isEnabled() ? 1 : 0.6);
  const QFont font = systemFont(13, QFont::DemiBold);
  const QSizeF size = measureText(button->text(), font);
  const bool hasImage = !button->image().isNull();
  const double slot = hasImage ? 16 : 0;
  const double gap = hasImage ? 8 : 0;
  // Symbol, gap and title are centred as one group. With a symbol and an 80-point title the group
  // is 80 + 16 + 8 = 104 wide; in a 140-point button it starts at 70 − 52 = 18 and the title at
  // 42.
  const double x = bounds.center().x() - (size.width() + slot + gap) / 2;
  if (hasImage) {
    // The symbol stays opaque white even on a disabled button.
    const QColor symbol = quietCopy ? EditorPalette::secondaryText().resolved() : QColor(Qt::white);
    button->image().drawTinted(painter, QRectF(x, bounds.center().y() - 8, 16, 16), symbol);
  }
  drawText(painter, button->text(), font, content,
           QPointF(x + slot + gap, bounds.center().y() - size.height() / 2));
}

}  // namespace quillmark
