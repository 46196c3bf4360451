#pragma once

// The window manager's hint that keeps a top-level window out of the taskbar
// and the pager (the EWMH states _NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER). Nothing happens outside the xcb platform or for
// a window that has no native window yet.

class QWidget;

namespace quillmark {

// `mapped`: the window is on screen, so the window manager is asked to change
// its state; otherwise the state is written before the window is mapped.
void setSkipsTaskbar(QWidget& window, bool skip, bool mapped);

// Whether the window shows the hint now, as the X server holds it; false
// outside X11.
bool skipsTaskbar(const QWidget& window);

// Windows that take the hint: top-level windows and dialogs that the window
// manager manages (not menus, tool tips or bypassing windows).
bool takesTaskbarHint(const QWidget& window);

}  // namespace quillmark
