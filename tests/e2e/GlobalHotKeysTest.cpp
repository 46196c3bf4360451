// The capture hot keys on a real X server: presses made with XTEST reach the
// right handler, and a combination another client holds is reported as in use
// without leaving half a pair registered.

#include "app/automation/native/AutomationNative.h"
#include "app/capture/CaptureService.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/ShortcutManager.h"
#include "tests/e2e/OtherClient.h"
#include "platform/defaults/UserDefaults.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace quillmark {
namespace {

// A window of the application's that another client's messages reach: the
// events of one connection come in the order the server made them, so once
// a message sent after some keys has come, so has every event of those keys.
class Marker final : public QAbstractNativeEventFilter {
 public:
  Marker() {
    m_window.create();
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~Marker() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  Marker(const Marker&) = delete;
  Marker& operator=(const Marker&) = delete;

  xcb_window_t window() const { return static_cast<xcb_window_t>(m_window.winId()); }
  std::uint32_t next() { return ++m_sent; }
  bool received(std::uint32_t serial) const { return m_received >= serial; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->window != window() || client->type != XCB_ATOM_INTEGER) return false;
    m_received = std::max(m_received, client->data.data32[0]);
    return true;
  }

 private:
  QWindow m_window;
  std::uint32_t m_sent = 0;
  std::uint32_t m_received = 0;
};

class GlobalHotKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    ASSERT_TRUE(other.connected());
    shiftKey = other.keycode(XK_Shift_L);
    controlKey = other.keycode(XK_Control_L);
    capsLockKey = other.keycode(XK_Caps_Lock);
    ASSERT_NE(shiftKey, 0);
    ASSERT_NE(controlKey, 0);
    ASSERT_NE(capsLockKey, 0);
    manager.onCapture = [this](bool area) { captures.push_back(area); };
    ASSERT_TRUE(manager.hasHandler());
  }

  using Clock = std::chrono::steady_clock;

  // Lets the application handle what the server sent it: until `count`
  // captures arrived, then until the marker sent after the keys, so that a
  // second, unwanted call would show.
  void settle(std::size_t count) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (captures.size() < count && Clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settleWithoutCapture();
  }

  // For presses that must call nothing: every event the server made of them
  // reaches the application before the marker.
  void settleWithoutCapture() {
    const std::uint32_t serial = marker.next();
    other.sendMarker(marker.window(), serial);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!marker.received(serial) && Clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(marker.received(serial)) << "the marker did not arrive";
  }

  // The positions of the keys "1" and "2" on the main row.
  static constexpr xcb_keycode_t oneKey = 10;
  static constexpr xcb_keycode_t twoKey = 11;
  static constexpr std::uint16_t shiftControl = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;

  test::OtherClient other;
  Marker marker;
  ShortcutManager manager;
  std::vector<bool> captures;
  xcb_keycode_t shiftKey = 0;
  xcb_keycode_t controlKey = 0;
  xcb_keycode_t capsLockKey = 0;
};

TEST_F(GlobalHotKeys, EachDefaultShortcutCallsItsHandlerOnce) {
  ASSERT_TRUE(
      manager.registerShortcuts(CaptureShortcut::defaultArea, CaptureShortcut::defaultFullScreen));

  other.type({shiftKey, controlKey, twoKey});
  settle(1);
  EXPECT_EQ(captures, std::vector<bool>{true});

  other.type({shiftKey, controlKey, oneKey});
  settle(2);
  EXPECT_EQ(captures, (std::vector<bool>{true, false}));

  // Caps Lock on does not disable the hot keys.
  other.type({capsLockKey});
  other.type({shiftKey, controlKey, twoKey});
  other.type({capsLockKey});
  settle(3);
  EXPECT_EQ(captures, (std::vector<bool>{true, false, true}));

  // Other modifiers are another combination.
  other.type({controlKey, twoKey});
  settleWithoutCapture();
  EXPECT_EQ(captures.size(), 3u);

  manager.unregisterAll();
  other.type({shiftKey, controlKey, twoKey});
  settleWithoutCapture();
  EXPECT_EQ(captures.size(), 3u);
}

TEST_F(GlobalHotKeys, ACombinationAnotherClientHoldsIsAlreadyInUse) {
  ASSERT_TRUE(other.grab(twoKey, shiftControl));
  auto result =
      manager.registerShortcuts(CaptureShortcut::defaultArea, CaptureShortcut::defaultFullScreen);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, -9878);
  EXPECT_EQ(result.error().message,
            "Ctrl+Shift+2 is already in use. Choose another shortcut in Settings.");
  EXPECT_TRUE(manager.refs().empty());
  other.ungrab(twoKey, shiftControl);

  // Once the other client lets go, the same pair registers.
  EXPECT_TRUE(
      manager.registerShortcuts(CaptureShortcut::defaultArea, CaptureShortcut::defaultFullScreen));
}

TEST_F(GlobalHotKeys, AFailedRegistrationLeavesNoHotKeyBehind) {
  ASSERT_TRUE(other.grab(oneKey, shiftControl));
  auto result =
      manager.registerShortcuts(CaptureShortcut::defaultArea, CaptureShortcut::defaultFullScreen);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Ctrl+Shift+1 is already in use. Choose another shortcut in Settings.");
  EXPECT_TRUE(manager.refs().empty());

  // The area key that had been grabbed first is free again: pressing it calls
  // nothing, and another client can take it.
  other.type({shiftKey, controlKey, twoKey});
  settleWithoutCapture();
  EXPECT_TRUE(captures.empty());
  EXPECT_TRUE(other.grab(twoKey, shiftControl));
  EXPECT_TRUE(other.grab(twoKey, shiftControl | XCB_MOD_MASK_LOCK));
}

// An assistant's new capture shortcut that another client holds: the change
// is refused and the stored pair is registered again.
TEST_F(GlobalHotKeys, AShortcutChangeTheServerRefusesKeepsTheOldPair) {
  UserDefaults defaults("com.torvanel.quillmark.e2e.shortcut-change");
  defaults.removeObject("areaShortcut");
  defaults.removeObject("fullShortcut");
  AppSettings settings(defaults);
  CaptureService service;
  AutomationNative native(service, settings);
  native.loginStatus = [] { return LoginItemStatus::notRegistered; };
  native.registerShortcuts = [this](const CaptureShortcut& area, const CaptureShortcut& full) {
    auto registered = manager.registerShortcuts(area, full);
    if (!registered) throw std::runtime_error(registered.error().message);
  };
  ASSERT_TRUE(
      manager.registerShortcuts(CaptureShortcut::defaultArea, CaptureShortcut::defaultFullScreen));

  const xcb_keycode_t qKey = other.keycode(XK_q);
  ASSERT_TRUE(other.grab(qKey, shiftControl));
  const AutomationValue::Object changes{
      {"area_shortcut", AutomationValue::Object{
                            {"key", "q"}, {"modifiers", AutomationValue::Array{"command", "shift"}}}}};
  try {
    native.updatePreferences(changes, native.preferencesVersion(), false);
    ADD_FAILURE() << "the taken shortcut was accepted";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "SETTINGS_FAILED");
  }
  EXPECT_EQ(settings.areaShortcut(), CaptureShortcut::defaultArea);
  EXPECT_EQ(manager.refs().size(), 2u);
  other.ungrab(qKey, shiftControl);

  // The old area shortcut still starts an area capture.
  other.type({shiftKey, controlKey, twoKey});
  settle(1);
  EXPECT_EQ(captures, std::vector<bool>{true});
}

}  // namespace
}  // namespace quillmark
