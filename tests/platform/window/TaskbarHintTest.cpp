/*
 * Checks which widgets take a taskbar hint, going by window flags and parentage, and that setting
 * one has no effect without X11.
 */
#include "platform/window/TaskbarHint.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace quillmark {
namespace {

TEST(TaskbarHint, OnlyManagedTopLevelWindowsTakeIt) {
  struct Case {
    const char* name;
    Qt::WindowFlags flags;
    bool takes;
  };
  const Case cases[] = {
      {"window", Qt::Window, true},
      {"dialog", Qt::Dialog, true},
      {"popup menu", Qt::Popup, false},
      {"tool tip", Qt::ToolTip, false},
      {"bypassing the window manager", Qt::Window | Qt::X11BypassWindowManagerHint, false},
      {"splash screen", Qt::SplashScreen, false},
  };
  for (const Case& row : cases) {
    QWidget window(nullptr, row.flags);
    EXPECT_EQ(takesTaskbarHint(window), row.takes) << row.name;
  }
  // Without a window flag, a widget with a parent is embedded in it, so it is no top-level window
  // and has no taskbar entry that could be skipped.
  QWidget parent;
  QWidget child(&parent);
  EXPECT_FALSE(takesTaskbarHint(child));
}

TEST(TaskbarHint, DoesNothingOutsideX11) {
  QWidget window;
  window.show();
  setSkipsTaskbar(window, true, true);
  setSkipsTaskbar(window, true, false);
  EXPECT_FALSE(skipsTaskbar(window));
}

}  // namespace
}  // namespace quillmark
