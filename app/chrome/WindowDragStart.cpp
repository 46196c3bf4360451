/*
 * Tells a click from a window drag. Callers feed it presses and moves, and call startSystemMove
 * after moved returned true, since only then does m_moveFrom hold the pressed point.
 */
#include "app/chrome/WindowDragStart.h"

#include "platform/window/WindowMove.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace quillmark {

bool WindowDragStart::press(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  m_pressed = event.globalPosition();
  return true;
}

bool WindowDragStart::moved(const QMouseEvent& event) {
  if (!m_pressed) return false;
  if (!event.buttons().testFlag(Qt::LeftButton)) {
    // The release went elsewhere.
    m_pressed.reset();
    return false;
  }
  // Both axes are added: with a threshold of 10, 6 right and 4 down starts the move.
  if ((event.globalPosition() - *m_pressed).manhattanLength() < QApplication::startDragDistance())
    return false;
  m_moveFrom = *m_pressed;
  m_pressed.reset();
  return true;
}

void WindowDragStart::startSystemMove(QWidget& widget) const {
  if (QWidget* top = widget.window()) {
    if (QWindow* handle = top->windowHandle()) startWindowMove(*handle, m_moveFrom);
  }
}

}  // namespace quillmark
