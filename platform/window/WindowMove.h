#pragma once

// A move of a top-level window by the pointer, handed to the window manager
// from the point where the button went down: the window takes up the way the
// pointer has already come, and that point stays under the pointer from then
// on. Qt's own request starts from the latest pointer position, so a move
// that starts only after the drag distance left the window that far behind.

class QPointF;
class QWindow;

namespace quillmark {

// `pressedAt` in Qt's global coordinates; the left button is held.
void startWindowMove(QWindow& window, const QPointF& pressedAt);

}  // namespace quillmark
