// The screen-recording permission guide on a real X display under openbox,
// driven by xdotool: Return follows the state's default button (opening the
// settings, then checking), Escape closes the denied sheet and then means
// "I'll do this later". With QUILLMARK_SCREENSHOT_DIR set it also writes the
// guide in its three presented states at 1080 and 820 points, the denied
// sheet and the three step illustrations, light and dark, as X grabs them.

#include "app/capture/PermissionDeniedView.h"
#include "app/capture/PermissionSettingsIllustration.h"
#include "app/capture/PermissionStepRow.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/capture/ScreenPermissionView.h"
#include "app/chrome/ControlImage.h"
#include "platform/appearance/AppearanceManager.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::settle;
using test::waitFor;
using test::xdotool;

// The order counts: the window must be on the display before xdotool can activate it by its
// identifier, and Qt hears of the activation a little later than xdotool does. The chain stops at
// the first step that fails and returns false.
bool activate(QWidget* window) {
  return waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }) &&
         xdotool({"windowactivate", "--sync", QString::number(window->winId())}) &&
         waitFor([&] { return window->isActiveWindow(); });
}

class PermissionGuideEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    // A skip here leaves out the test body, but TearDown still runs, with a controller that was
    // not made; resetting an empty pointer is harmless.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
      GTEST_SKIP() << "xdotool is not installed";
    }
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
    AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
    // The verification counts its calls and fails with the permission error, so a check in these
    // tests ends in the denied state whatever the machine really allows. The coroutine reaches the
    // fixture through its captured `this`, so the fixture must outlive the controller.
    controller = std::make_unique<ScreenPermissionController>(
        [] { return false; }, [] {},
        [this]() -> Task<Expected<void, CaptureFailure>> {
          ++verifies;
          co_return unexpected(CaptureFailure(CaptureError::permission));
        },
        false);
    // Records the address and reports success, so the guide moves on without a real settings
    // program opening and taking the keyboard.
    controller->openURL = [this](const QUrl& url) {
      opened.push_back(url);
      return true;
    };
    controller->revealApp = [] {};
    controller->onLater = [this] { events.push_back("later"); };
    controller->onExplore = [this] { events.push_back("explore"); };
  }
  void TearDown() override {
    // Goes first, while the lists its callbacks write to still exist.
    controller.reset();
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
    // Deletes the widgets that were left to deleteLater, which would otherwise linger into the
    // next test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void press(const char* key) { ASSERT_TRUE(xdotool({"key", "--clearmodifiers", key})); }

  // Declared ahead of the members its callbacks use, it would by itself be destroyed after them;
  // the reset in TearDown is what ends it in time.
  std::unique_ptr<ScreenPermissionController> controller;
  std::vector<QUrl> opened;
  std::vector<std::string> events;
  int verifies = 0;
};

TEST_F(PermissionGuideEndToEnd, ReturnFollowsTheDefaultButtonAndEscapeMeansLater) {
  controller->showWindow();
  QWidget* window = controller->window();
  ASSERT_TRUE(activate(window));

  // Intro: Return opens the settings.
  press("Return");
  ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
  // Checks the address as well as the call, since the recorder would accept any.
  EXPECT_EQ(opened.front(), ScreenPermissionController::settingsDeepLink());
  EXPECT_EQ(controller->guide->state(), ScreenPermissionState::waiting);

  // Waiting: Return checks; the failure shows the denied sheet.
  press("Return");
  ASSERT_TRUE(waitFor([&] { return controller->deniedAlert() != nullptr; }));
  // Exactly one check for one key press; a Return handled twice would count 2.
  EXPECT_EQ(verifies, 1);
  EXPECT_EQ(controller->guide->state(), ScreenPermissionState::notDetected);
  QWidget* sheet = controller->deniedAlert();
  // The window manager may or may not hand the sheet the keyboard by itself. If the wait runs out,
  // the sheet is activated explicitly, as Escape must not reach the guide beneath.
  ASSERT_TRUE(waitFor([&] { return sheet->isActiveWindow(); }) || activate(sheet));

  // Escape closes the sheet and leaves the guide open.
  press("Escape");
  ASSERT_TRUE(waitFor([&] { return controller->deniedAlert() == nullptr; }));
  EXPECT_TRUE(window->isVisible());
  // Shows that this Escape was spent on the sheet: had the guide received it too, "later" would be
  // here already.
  EXPECT_TRUE(events.empty());

  // Escape on the guide: later.
  ASSERT_TRUE(activate(window));
  press("Escape");
  ASSERT_TRUE(waitFor([&] { return controller->finished(); }));
  // Compares the whole list, so a repeated "later" or a stray "explore" fails too.
  EXPECT_EQ(events, std::vector<std::string>{"later"});
  EXPECT_FALSE(window->isVisible());
}

// Reads the pixels back from the display instead of rendering the widget anew, so the window must
// be exposed. A child at (40, 200) in its window, 300 by 180 in size, gives just that rectangle.
QImage grab(QWidget* widget) {
  QWidget* top = widget->window();
  const QPoint origin = widget->mapTo(top, QPoint(0, 0));
  return top->screen()
      ->grabWindow(top->winId(), origin.x(), origin.y(), widget->width(), widget->height())
      .toImage();
}

TEST_F(PermissionGuideEndToEnd, Screenshots) {
  const QString folder = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  QDir().mkpath(folder);
  controller->showWindow();
  QWidget* window = controller->window();
  ASSERT_TRUE(activate(window));
  ScreenPermissionView& guide = *controller->guide;
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    AppearanceManager::shared().setApplicationAppearance(appearance);
    const QString look = appearance == Appearance::dark ? "dark" : "light";
    for (int width : {1080, 820}) {
      // The wide guide is 1080 by 860, the narrow one 820 by 700.
      window->resize(width, width == 1080 ? 860 : 700);
      for (auto [state, name] : {std::pair{ScreenPermissionState::intro, "intro"},
                                 std::pair{ScreenPermissionState::waiting, "waiting"},
                                 std::pair{ScreenPermissionState::notDetected, "notDetected"}}) {
        guide.present(state, state == ScreenPermissionState::notDetected);
        settle(250);
        // All the arguments go in with one call, so a percent sign in the folder's name isn't
        // taken for a placeholder. The first picture is guide-intro-1080-light.png.
        grab(window).save(QStringLiteral("%1/guide-%2-%3-%4.png")
                              .arg(folder, name, QString::number(width), look));
        if (state == ScreenPermissionState::notDetected) {
          // The activity group with the switch checkbox lies at the page's end.
          QScrollBar* bar = guide.scroll->verticalScrollBar();
          // The range is known only after the layout for this state, hence the settling before it.
          bar->setValue(bar->maximum());
          settle(250);
          grab(window).save(QStringLiteral("%1/guide-%2-%3-%4-end.png")
                                .arg(folder, name, QString::number(width), look));
        }
      }
    }
    // The loop above ends narrow and in the notDetected state, so the size and the intro are
    // restored before the step examples are grabbed.
    window->resize(1080, 860);
    guide.present(ScreenPermissionState::intro, false);
    settle(250);
    for (PermissionStepRow* row : guide.stepRows) {
      grab(row->example)
          .save(QStringLiteral("%1/step%2-%3.png").arg(folder, QString::number(row->number), look));
    }
    controller->showDeniedSheet();
    ASSERT_NE(controller->deniedAlert(), nullptr);
    QWidget* sheet = controller->deniedAlert();
    // Being exposed is enough for a grab; the sheet needs no keyboard here.
    ASSERT_TRUE(
        waitFor([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }));
    settle(300);
    grab(sheet).save(QStringLiteral("%1/denied-%2.png").arg(folder, look));
    // Closed before the next appearance, so that the sheet doesn't cover the guide in the dark
    // pictures.
    controller->dismissDeniedSheet();
  }
}

}  // namespace
}  // namespace quillmark
