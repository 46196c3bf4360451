#pragma once

// The window of ours that takes the user's keys: the one the window manager
// made active, as it says now. Qt's own account (QApplication::activeWindow)
// follows the focus events it has taken in so far, and on a busy machine can
// still name the window that was active before.

class QWidget;

namespace quillmark {

// Without a window manager that says, or with another program's window
// active, Qt's account.
QWidget* keyWindow();

}  // namespace quillmark
