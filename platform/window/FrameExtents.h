#pragma once

// The window manager's decorations around a top-level window of ours, as it
// reported them for the window (_NET_FRAME_EXTENTS) or, for one it has yet
// to map, as it estimates them when asked (_NET_REQUEST_FRAME_EXTENTS). A
// window placed by its frame before it is first mapped needs them: until
// the window manager frames it, Qt takes the client's place for the frame's.

#include <QMargins>

#include <chrono>
#include <optional>

class QWidget;

namespace quillmark {

// How long a window manager that said it answers such a request is waited
// for; the last answer is kept, so a later window rarely waits at all.
inline constexpr std::chrono::milliseconds frameExtentsAnswerBound{500};

// None off X11, without a window manager that frames windows or says, and
// for a window that keeps the window manager out. The window gets its
// native window if it had none.
std::optional<QMargins> frameExtents(QWidget& window);

}  // namespace quillmark
