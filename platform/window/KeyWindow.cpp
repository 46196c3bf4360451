#include "platform/window/KeyWindow.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowList.h"

#include <QApplication>
#include <QWidget>

namespace quillmark {

QWidget* keyWindow() {
  if (xcb_connection_t* connection = x11::applicationConnection()) {
    if (const std::optional<std::uint32_t> active = x11::activeWindow(connection)) {
      // internalWinId: a window not yet made native is not the active one.
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->internalWinId() == WId(*active)) return window;
      }
    }
  }
  return QApplication::activeWindow();
}

}  // namespace quillmark
