/*
 * Drives a port that turns Qt window events and reports of full screen and occlusion into
 * messages, and checks which messages come and in what order. The fixture's callbacks append names
 * to one list. Tests read that list directly for what is sent within a call, or through take() for
 * what comes once the event queue has run. Time comes from a TestClock, so a full-screen request
 * times out and a live resize settles when the test advances the clock, not by waiting.
 */
#include "platform/tasks/TestClock.h"
#include "platform/window/WindowDelegatePort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

namespace quillmark {
namespace {

// A shown window whose port writes every message it sends into a log.
class WindowDelegatePortTest : public testing::Test {
 protected:
  void SetUp() override {
    window.setGeometry(100, 100, 300, 200);
    // Makes a callback that keeps only the pointer to its name, which is enough because the names
    // are string literals and live as long as the program.
    const auto log = [this](const char* name) {
      return [this, name] { messages.push_back(name); };
    };
    port.didBecomeKey = log("key");
    port.didMove = log("move");
    port.didResize = log("resize");
    port.didEndLiveResize = log("endLiveResize");
    port.didChangeScreen = log("screen");
    port.willEnterFullScreen = log("willEnter");
    port.didEnterFullScreen = log("didEnter");
    port.didFailToEnterFullScreen = log("failEnter");
    port.willExitFullScreen = log("willExit");
    port.didExitFullScreen = log("didExit");
    port.didFailToExitFullScreen = log("failExit");
    port.didChangeOcclusionState = log("occlusion");
    port.didMiniaturize = log("miniaturize");
    port.didDeminiaturize = log("deminiaturize");
    port.screenParametersChanged = log("screens");
  }

  // Showing the window sends messages of its own, such as occlusion. They are dropped here so that
  // later checks see only what the test causes.
  void showAndSettle() {
    window.show();
    QApplication::processEvents();
    messages.clear();
  }

  // Events run first so that messages still queued are included. The exchange empties the log, so
  // no message is reported by two calls.
  std::vector<std::string> take() {
    QApplication::processEvents();
    return std::exchange(messages, {});
  }

  // The port is built from the window and the clock, so both are declared before it and destroyed
  // after it.
  TestClock clock;
  QWidget window;
  WindowDelegatePort port{window, clock};
  std::vector<std::string> messages;
};

using Log = std::vector<std::string>;

TEST_F(WindowDelegatePortTest, RequestedFullScreenAnnouncesAtOnceAndCompletesWhenReported) {
  showAndSettle();
  port.enterFullScreen();
  // "will" before the window manager has seen anything.
  EXPECT_EQ(messages, Log{"willEnter"});
  EXPECT_TRUE(port.isFullScreenTransitionPending());
  port.enterFullScreen();  // one transition at a time
  EXPECT_EQ(messages, Log{"willEnter"});
  QApplication::processEvents();
  EXPECT_TRUE(port.isFullScreen());
  EXPECT_FALSE(port.isFullScreenTransitionPending());
  // Counted instead of comparing the whole log, because a real change to full screen may also
  // bring resize and other messages.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "didEnter"), 1);
  messages.clear();
  // Going past the time limit after success shows that the pending failure was called off with the
  // confirmation.
  clock.advance(WindowDelegatePort::fullScreenConfirmation * 2);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "failEnter"), 0);

  messages.clear();
  port.toggleFullScreen();
  EXPECT_EQ(messages, Log{"willExit"});
  QApplication::processEvents();
  EXPECT_FALSE(port.isFullScreen());
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "didExit"), 1);
  port.exitFullScreen();  // already there
  EXPECT_FALSE(port.isFullScreenTransitionPending());
}

// A window manager that ignores requests: the window system's reports of
// state changes never reach the port (a filter installed later runs first).
class IgnoringWindowManager : public QObject {
 protected:
  // Returning true swallows the event. Spontaneous events come from the window system; state
  // changes sent from within the application still pass.
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::WindowStateChange && event->spontaneous();
  }
};

TEST_F(WindowDelegatePortTest, UnconfirmedRequestFailsAndPutsTheStateBack) {
  showAndSettle();
  // The attempt and its undoing may also move, resize or activate the window. Without these
  // callbacks the log can be compared exactly.
  port.didResize = port.didMove = port.didEndLiveResize = port.didBecomeKey = nullptr;
  IgnoringWindowManager ignoring;
  // windowHandle() is null until the native window exists, so this has to come after
  // showAndSettle().
  window.windowHandle()->installEventFilter(&ignoring);
  port.enterFullScreen();
  EXPECT_EQ(take(), Log{"willEnter"});
  // One millisecond short of the limit nothing has failed yet. The next millisecond reaches the
  // limit exactly, and that already counts as expired.
  clock.advance(WindowDelegatePort::fullScreenConfirmation - std::chrono::milliseconds(1));
  EXPECT_EQ(take(), Log{});
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(take(), Log{"failEnter"});
  EXPECT_FALSE(port.isFullScreenTransitionPending());
  EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
  // A later request starts afresh.
  port.enterFullScreen();
  EXPECT_EQ(take(), Log{"willEnter"});
}

TEST_F(WindowDelegatePortTest, TransitionsOfTheWindowManagerAreAnnouncedWillThenDid) {
  showAndSettle();
  // No request is pending here, so the report itself has to produce both messages, within the call
  // and without waiting for events.
  port.fullScreenReported(true);
  EXPECT_EQ(messages, (Log{"willEnter", "didEnter"}));
  messages.clear();
  port.fullScreenReported(true);  // no change
  EXPECT_EQ(messages, Log{});
  port.fullScreenReported(false);
  EXPECT_EQ(messages, (Log{"willExit", "didExit"}));
  EXPECT_FALSE(port.isFullScreenTransitionPending());
}

TEST_F(WindowDelegatePortTest, LiveResizeEndsWhenABurstOfResizesSettles) {
  showAndSettle();
  // Widths of 310, 320 and 330 come half a settle time apart. That is one and a half settle times
  // in all, yet no end is logged until a further whole one has passed.
  for (int step = 1; step <= 3; ++step) {
    window.resize(300 + 10 * step, 200);
    clock.advance(WindowDelegatePort::liveResizeSettle / 2);
  }
  EXPECT_EQ(take(), (Log{"resize", "resize", "resize"}));
  clock.advance(WindowDelegatePort::liveResizeSettle);
  EXPECT_EQ(take(), Log{"endLiveResize"});
  window.move(120, 130);
  clock.advance(WindowDelegatePort::liveResizeSettle * 2);
  EXPECT_EQ(take(), Log{"move"});  // a move alone is no resize
}

TEST_F(WindowDelegatePortTest, OcclusionAndMinimisingFollowTheWindow) {
  // Showing the window may activate it as well. Without this callback the first log holds the
  // occlusion message alone.
  port.didBecomeKey = nullptr;
  window.show();
  EXPECT_EQ(take(), Log{"occlusion"});
  EXPECT_TRUE(port.isOcclusionVisible());
  // Wholly covered by other windows, then uncovered.
  port.obscuredReported(true);
  EXPECT_EQ(take(), Log{"occlusion"});
  EXPECT_FALSE(port.isOcclusionVisible());
  port.obscuredReported(false);
  EXPECT_EQ(take(), Log{"occlusion"});
  EXPECT_TRUE(port.isOcclusionVisible());
  window.showMinimized();
  // Minimising changes two states, and its own message comes before the occlusion one. Restoring
  // keeps the same order.
  EXPECT_EQ(take(), (Log{"miniaturize", "occlusion"}));
  EXPECT_TRUE(port.isMiniaturized());
  EXPECT_FALSE(port.isOcclusionVisible());
  window.showNormal();
  EXPECT_EQ(take(), (Log{"deminiaturize", "occlusion"}));
  window.hide();
  EXPECT_EQ(take(), Log{"occlusion"});
  EXPECT_FALSE(port.isOcclusionVisible());
}

TEST_F(WindowDelegatePortTest, ActivationScreenAndScreenConfigurationChanges) {
  showAndSettle();
  QEvent activate(QEvent::WindowActivate);
  // The event is delivered at once and both signals are emitted by hand, so the expected order is
  // simply that of these statements, whatever the window system does.
  QApplication::sendEvent(&window, &activate);
  QScreen* screen = QGuiApplication::primaryScreen();
  emit window.windowHandle()->screenChanged(screen);
  emit screen->availableGeometryChanged(screen->availableGeometry());
  EXPECT_EQ(take(), (Log{"key", "screen", "screens"}));
}

}  // namespace
}  // namespace quillmark
