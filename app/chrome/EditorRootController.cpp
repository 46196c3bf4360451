/*
 * Watches the content view through an event filter and passes its width to onLayout when it has
 * really changed.
 */
#include "app/chrome/EditorRootController.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

namespace quillmark {

EditorRootController::EditorRootController(QObject* parent) : QObject(parent) {}

// The QPointer is null if a parent widget already deleted the view, and deleting null does
// nothing.
EditorRootController::~EditorRootController() {
  delete m_view;
}

QWidget* EditorRootController::view() {
  if (!m_view) {
    m_view = new QWidget();
    m_view->installEventFilter(this);
  }
  return m_view;
}

void EditorRootController::viewDidLayout() {
  if (m_view) layoutDidReachWidth(m_view->width());
}

void EditorRootController::layoutDidReachWidth(double width) {
  // Compares with the last reported width, so small steps add up: after 800, a width of 800.4 is
  // ignored but 800.6 is reported.
  if (!std::isfinite(width) || std::abs(width - m_lastWidth) <= 0.5) return;
  // Stored before the callback, so a layout it triggers at the same width does not report again.
  m_lastWidth = width;
  if (onLayout) onLayout(EditorMetrics{width});
}

bool EditorRootController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    viewDidLayout();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quillmark
