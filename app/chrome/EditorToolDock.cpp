/*
 * Stacks tool buttons in a transparent column of fixed width. Each added button raises the minimum
 * height and triggers a new layout, and the frames depend on the button's index alone, not on the
 * dock's size.
 */
#include "app/chrome/EditorToolDock.h"

#include "app/chrome/EditorActionButton.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace quillmark {

EditorToolDock::EditorToolDock(QWidget* parent) : EditorSurface(parent) {
  setColor(DynamicColor::fixed(Qt::transparent));
  setFlippedCoordinates(true);
  setAccessibleName(QStringLiteral("Annotation tools and screenshot borders"));
  setMinimumHeight(16);
}

// Null is ignored. The dock becomes the button's parent, and show() is needed because Qt hides a
// widget when its parent changes.
void EditorToolDock::addButton(EditorActionButton* button) {
  if (!button) return;
  button->setIsTool(true);
  button->setRepeatsHoverPulse(true);
  button->setAnimatesOnHover(true);
  m_buttons.push_back(button);
  button->setParent(this);
  button->show();
  const double count = static_cast<double>(m_buttons.size());
  // Three buttons need 16 + 168 + 12 = 196. That matches buttonFrame: the third starts at 8 + 2 ×
  // 62 = 132, ends at 188 and leaves 8 below.
  m_contentHeight = 16 + buttonHeight * count + buttonSpacing * std::max(count - 1, 0.0);
  setMinimumHeight(static_cast<int>(std::ceil(m_contentHeight)));
  updateGeometry();
  layoutButtons();
}

QRectF EditorToolDock::buttonFrame(int index) {
  return QRectF(6, 8 + (buttonHeight + buttonSpacing) * index, dockWidth - 12, buttonHeight);
}

QSize EditorToolDock::sizeHint() const {
  return QSize(static_cast<int>(dockWidth), static_cast<int>(std::ceil(m_contentHeight)));
}

QSize EditorToolDock::minimumSizeHint() const {
  return sizeHint();
}

void EditorToolDock::resizeEvent(QResizeEvent* event) {
  EditorSurface::resizeEvent(event);
  layoutButtons();
}

void EditorToolDock::layoutButtons() {
  for (std::size_t index = 0; index < m_buttons.size(); ++index) {
    m_buttons[index]->setGeometry(buttonFrame(static_cast<int>(index)).toRect());
  }
}

}  // namespace quillmark
