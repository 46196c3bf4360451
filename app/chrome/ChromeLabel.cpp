#include "app/chrome/ChromeLabel.h"

#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "platform/appearance/DynamicPalette.h"

namespace quillmark {

ChromeLabel::ChromeLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_color(EditorPalette::primaryText()) {
  // Unset, the role is the parent's: inside a button that is ButtonText, and
  // the colour set here would never be drawn.
  setForegroundRole(QPalette::WindowText);
  applyColor();
}

void ChromeLabel::setTextColor(const DynamicColor& color) {
  m_color = color;
  applyColor();
}

void ChromeLabel::applyColor() {
  setDynamicPaletteColor(*this, QPalette::WindowText, m_color);
}

bool ChromeLabel::event(QEvent* event) {
  // The colour resolves as the label paints; the change only needs a redraw.
  if (redrawOnAppearanceChange(*this, event)) return true;
  return QLabel::event(event);
}

}  // namespace quillmark
