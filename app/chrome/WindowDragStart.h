#pragma once

// A press on a window's background that becomes a move of the window only
// once the pointer has travelled the platform's drag distance with the left
// button held. Asked for on the press, the window manager's move would wait
// for a release that, after a quick click or a touchpad's tap, has already
// come, and leave the window following the pointer until the next click.

#include <QPointF>

#include <optional>

class QMouseEvent;
class QWidget;

namespace quillmark {

class WindowDragStart {
 public:
  // A left-button press that may become a move; true when it was one.
  bool press(const QMouseEvent& event);
  // True once the pointer, the left button still held, has gone far enough
  // from the press: the move is to start now. The press is used up then.
  bool moved(const QMouseEvent& event);
  void release() { m_pressed.reset(); }
  bool pending() const { return m_pressed.has_value(); }

  // Hands the move of the widget's window to the window manager, from the
  // point that was pressed: it stays under the pointer.
  void startSystemMove(QWidget& widget) const;

 private:
  std::optional<QPointF> m_pressed;
  // The press that the last move started from.
  QPointF m_moveFrom;
};

}  // namespace quillmark
