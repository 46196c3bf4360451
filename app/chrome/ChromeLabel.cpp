#include "app/chrome/ChromeLabel.h"

#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "platform/appearance/AppearanceManager.h"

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
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText,
                   m_color.resolve(AppearanceManager::shared().effectiveAppearance(this)));
  setPalette(palette);
}

bool ChromeLabel::event(QEvent* event) {
  if (isAppearanceChange(event) || event->type() == QEvent::ParentChange) applyColor();
  if (isAppearanceChange(event)) return true;
  return QLabel::event(event);
}

}  // namespace quillmark
