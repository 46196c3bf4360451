// The e2e harness gives each test process its own X display with a window
// manager; these checks keep that promise honest.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

TEST(DisplayHarness, RunsOnItsOwnXDisplay) {
  QUILLMARK_REQUIRE_DISPLAY();
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(std::string(display).front(), ':');
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  EXPECT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1920, 1080));
}

TEST(DisplayHarness, ShowsAWindow) {
  QUILLMARK_REQUIRE_DISPLAY();
  QWidget window;
  window.resize(200, 120);
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
