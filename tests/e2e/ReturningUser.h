#pragma once

// The built program as a returning user starts it, for the end-to-end tests
// that drive its captures: the settings it finds, its windows found by name
// and the pictures Copy keeps.

#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/ProgramUnderTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <thread>

namespace quillmark::test {

// A returning user's settings in the folder XDG_CONFIG_HOME names now.
inline void setUpAsReturningUser(bool plainOutput) {
  UserDefaults defaults("com.torvanel.quillmark");
  ASSERT_TRUE(defaults.set("setupWizardCompleted", true));
  // No backdrop: the kept picture is the screen pixel for pixel.
  if (plainOutput) {
    ASSERT_TRUE(defaults.set("background", 6));
  }
  ASSERT_TRUE(defaults.synchronize());
}

// The frame of the visible window whose name matches `pattern`, in root
// pixels, with room for the window manager's decoration; null when none shows.
inline QRect shownWindow(const QString& pattern) {
  QByteArray geometry;
  if (!run("xdotool",
           {"search", "--onlyvisible", "--name", pattern, "getwindowgeometry", "--shell"},
           &geometry)
           .isEmpty())
    return {};
  const QRect window = shellGeometry(geometry);
  if (window.isNull()) return {};
  return window.adjusted(-8, -32, 8, 8);
}

// The first picture kept in the screenshot folder, waited for; empty when
// none came in time.
inline QString keptScreenshot(std::chrono::milliseconds timeout) {
  const QDir screenshots(QDir::homePath() + "/Pictures/Screenshots");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const QStringList kept = screenshots.entryList({"*.png"}, QDir::Files);
    if (!kept.isEmpty()) return screenshots.filePath(kept.front());
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace quillmark::test
