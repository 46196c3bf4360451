// The window's state on a real display under openbox: the taskbar hint that
// follows the activation policy, read back from the X server; the editor
// minimised and restored by xdotool; full screen entered by the window
// manager on another client's request and left on ours; covered by another
// window and uncovered. With
// QUILLMARK_SCREENSHOT_DIR set it saves the editor in full screen and after.

#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/PasteboardTracking.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/window/ActivationPolicy.h"
#include "platform/window/TaskbarHint.h"
#include "platform/window/WindowDelegatePort.h"
#include "platform/x11/X11Connection.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::waitFor;

void saveScreenshot(QWidget& window, const QString& name) {
  const QString folder = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  window.grab().save(folder + "/" + name + ".png");
}

// Whether the window manager is done with `window`'s withdrawal: out of its
// frame, and its state property, the last it takes away, gone.
bool withdrawn(QWidget& window) {
  xcb_connection_t* connection = x11::applicationConnection();
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      connection, xcb_query_tree(connection, xcb_window_t(window.winId())), nullptr);
  const bool unframed = tree && tree->parent == tree->root;
  std::free(tree);
  if (!unframed) return false;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, xcb_window_t(window.winId()),
                       x11::atom(connection, "WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
      nullptr);
  const bool gone = reply && reply->type == XCB_NONE;
  std::free(reply);
  return gone;
}

// A busy machine's window manager can take seconds to answer.
constexpr int windowManagerBound = 20000;

TEST(WindowStateEndToEnd, TaskbarHintFollowsThePolicyOnShownAndNewWindows) {
  QUILLMARK_REQUIRE_DISPLAY();
  ActivationPolicyPort port;
  port.setPolicy(ActivationPolicy::regular);
  QWidget first;
  first.resize(300, 200);
  first.show();
  ASSERT_TRUE(waitFor([&] { return first.windowHandle() && first.windowHandle()->isExposed(); },
                      windowManagerBound));
  test::settle();
  EXPECT_FALSE(skipsTaskbar(first));

  // The window manager changes a mapped window's state when asked.
  port.setPolicy(ActivationPolicy::accessory);
  EXPECT_TRUE(waitFor([&] { return skipsTaskbar(first); }, windowManagerBound));
  // A window shown under the policy has the hint from its first mapping.
  QWidget second;
  second.resize(200, 100);
  second.show();
  ASSERT_TRUE(waitFor([&] { return second.windowHandle()->isExposed(); }, windowManagerBound));
  EXPECT_TRUE(skipsTaskbar(second));

  port.setPolicy(ActivationPolicy::regular);
  EXPECT_TRUE(
      waitFor([&] { return !skipsTaskbar(first) && !skipsTaskbar(second); }, windowManagerBound));
  // Shown again after hiding (the window manager drops the state on withdrawal).
  port.setPolicy(ActivationPolicy::prohibited);
  second.hide();
  // Shown before the window manager has done with the withdrawal, the window
  // would have its new state taken away with the old.
  ASSERT_TRUE(waitFor([&] { return withdrawn(second); }, windowManagerBound));
  second.show();
  EXPECT_TRUE(waitFor([&] { return second.windowHandle()->isExposed() && skipsTaskbar(second); },
                      windowManagerBound));
}

// Asks the window manager, as a pager or a key binding would, to put the
// window in full screen.
void requestFullScreenFromOutside(QWidget& window) {
  xcb_connection_t* connection = x11::applicationConnection();
  ASSERT_NE(connection, nullptr);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = xcb_window_t(window.winId());
  message.type = x11::atom(connection, "_NET_WM_STATE");
  message.data.data32[0] = 1;  // add
  message.data.data32[1] = x11::atom(connection, "_NET_WM_STATE_FULLSCREEN");
  message.data.data32[3] = 2;  // a pager
  xcb_send_event(connection, 0, x11::rootWindow(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

TEST(WindowStateEndToEnd, MinimisedRestoredAndFullScreenByTheWindowManager) {
  QUILLMARK_REQUIRE_DISPLAY();
  UserDefaults defaults("window-state-e2e");
  AppSettings settings(defaults);
  QImage image(800, 500, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 90, 160));
  EditorWindowController editor(
      CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))}), settings);
  EditorWindow& window = *editor.window();
  WindowDelegatePort& port = editor.windowPort();
  editor.present();
  ASSERT_TRUE(waitFor([&] { return window.isActiveWindow() && port.isOcclusionVisible(); }));
  EXPECT_TRUE(editor.pasteTracking().isMonitoring());

  const QString id = QString::number(window.winId());
  ASSERT_TRUE(test::xdotool({"windowminimize", id}));
  EXPECT_TRUE(waitFor([&] { return port.isMiniaturized(); }));
  EXPECT_FALSE(port.isOcclusionVisible());
  EXPECT_FALSE(editor.pasteTracking().isMonitoring());
  ASSERT_TRUE(test::xdotool({"windowactivate", id}));
  EXPECT_TRUE(waitFor([&] { return !port.isMiniaturized() && port.isOcclusionVisible(); }));
  EXPECT_TRUE(editor.pasteTracking().isMonitoring());

  // Wholly covered by another window: occluded, so no polling; uncovered again.
  {
    window.setDropTargetActive(true);
    QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
    cover.setGeometry(window.frameGeometry().adjusted(-20, -20, 20, 20));
    cover.show();
    cover.raise();
    EXPECT_TRUE(waitFor([&] { return !port.isOcclusionVisible(); }));
    EXPECT_FALSE(editor.pasteTracking().isMonitoring());
    EXPECT_FALSE(window.isDropTargetActive());
    cover.move(cover.pos() + QPoint(0, 600));
    EXPECT_TRUE(waitFor([&] { return port.isOcclusionVisible(); }));
    EXPECT_TRUE(editor.pasteTracking().isMonitoring());
  }

  // The window manager on its own: will, then did, and nothing pending after.
  std::vector<std::string> messages;
  const auto previousWill = port.willEnterFullScreen;
  port.willEnterFullScreen = [&] {
    messages.push_back("will");
    previousWill();
  };
  const auto previousDid = port.didEnterFullScreen;
  port.didEnterFullScreen = [&] {
    messages.push_back("did");
    previousDid();
  };
  requestFullScreenFromOutside(window);
  EXPECT_TRUE(waitFor([&] { return port.isFullScreen(); }));
  EXPECT_EQ(messages, (std::vector<std::string>{"will", "did"}));
  EXPECT_FALSE(editor.automationFullscreenTransition());
  EXPECT_TRUE(waitFor([&] { return window.geometry() == window.screen()->geometry(); }));
  test::settle();
  saveScreenshot(window, "editor-full-screen");

  // Our own request: the flag holds until the window manager confirms.
  port.exitFullScreen();
  EXPECT_TRUE(editor.automationFullscreenTransition());
  EXPECT_TRUE(waitFor([&] { return !port.isFullScreen(); }));
  EXPECT_FALSE(editor.automationFullscreenTransition());
  test::settle(500);
  EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
  saveScreenshot(window, "editor-after-full-screen");
  if (qEnvironmentVariableIsSet("QUILLMARK_SCREENSHOT_DIR")) {
    settings.setAppearance(1);
    test::settle();
    saveScreenshot(window, "editor-after-full-screen-dark");
  }
  editor.closeEditor();
}

}  // namespace
}  // namespace quillmark
