#include "platform/hotkeys/XcbHotKeyService.h"

#include "platform/hotkeys/CarbonKeyCodes.h"
#include "platform/hotkeys/HotKeyPressTracker.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace quillmark {

namespace {

// Where Alt, Super and Num Lock sit among Mod1...Mod5. These are the usual
// places; the server's modifier map is consulted on every registration.
struct ModifierMasks {
  std::uint16_t alt = XCB_MOD_MASK_1;
  std::uint16_t super = XCB_MOD_MASK_4;
  std::uint16_t numLock = XCB_MOD_MASK_2;
};

// How often a hot key still marked held is checked against the keyboard when
// its release may have gone to another client: short enough that a quick
// second press is not taken for auto-repeat.
constexpr int heldKeyPollMilliseconds = 20;

ModifierMasks readModifierMasks(xcb_connection_t* connection) {
  ModifierMasks masks;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
  xcb_get_modifier_mapping_reply_t* mapping =
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
  if (symbols && mapping) {
    const int perModifier = mapping->keycodes_per_modifier;
    const xcb_keycode_t* mapped = xcb_get_modifier_mapping_keycodes(mapping);
    auto maskOf = [&](std::initializer_list<xcb_keysym_t> keysyms, std::uint16_t fallback) {
      std::vector<xcb_keycode_t> keycodes;
      for (xcb_keysym_t keysym : keysyms) {
        xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, keysym);
        for (xcb_keycode_t* code = list; code && *code != XCB_NO_SYMBOL; ++code) {
          keycodes.push_back(*code);
        }
        std::free(list);
      }
      // Only Mod1...Mod5 can stand for these keys.
      for (int modifier = 3; modifier < 8; ++modifier) {
        for (int index = 0; index < perModifier; ++index) {
          const xcb_keycode_t code = mapped[modifier * perModifier + index];
          if (code != 0 && std::find(keycodes.begin(), keycodes.end(), code) != keycodes.end()) {
            return static_cast<std::uint16_t>(1u << modifier);
          }
        }
      }
      return fallback;
    };
    masks.alt = maskOf({XK_Alt_L, XK_Alt_R}, masks.alt);
    masks.super = maskOf({XK_Super_L, XK_Super_R}, masks.super);
    masks.numLock = maskOf({XK_Num_Lock}, masks.numLock);
  }
  std::free(mapping);
  if (symbols) xcb_key_symbols_free(symbols);
  return masks;
}

std::vector<xcb_window_t> rootWindows(xcb_connection_t* connection) {
  std::vector<xcb_window_t> roots;
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
       xcb_screen_next(&screens)) {
    roots.push_back(screens.data->root);
  }
  return roots;
}

xcb_connection_t* applicationConnection() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!application) return nullptr;
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

HotKeyPressTracker::KeyReading keyHeldOnServer(xcb_keycode_t keycode) {
  xcb_connection_t* connection = applicationConnection();
  if (!connection) return {};
  const xcb_query_keymap_cookie_t cookie = xcb_query_keymap(connection);
  xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, cookie, nullptr);
  if (!keymap) return {false, cookie.sequence};
  const bool held = (keymap->keys[keycode / 8] >> (keycode % 8)) & 1;
  std::free(keymap);
  return {held, cookie.sequence};
}

}  // namespace

class XcbHotKeyService::Implementation : public QAbstractNativeEventFilter {
 public:
  Implementation() : m_tracker(keyHeldOnServer) {
    m_heldKeyPoll.setInterval(heldKeyPollMilliseconds);
    m_heldKeyPoll.callOnTimeout([this] {
      if (!m_tracker.pollHeldKeys()) m_heldKeyPoll.stop();
    });
  }

  ~Implementation() override {
    removeHandler();
    while (!m_registrations.empty()) unregisterHotKey(m_registrations.back().ref);
  }

  bool installHandler(PressHandler handler) {
    if (!applicationConnection()) return false;
    if (!m_filterInstalled) {
      QCoreApplication::instance()->installNativeEventFilter(this);
      m_filterApplication = QCoreApplication::instance();
      m_filterInstalled = true;
    }
    m_handler = std::move(handler);
    return true;
  }

  void removeHandler() {
    if (m_filterInstalled && m_filterApplication) {
      m_filterApplication->removeNativeEventFilter(this);
    }
    m_filterInstalled = false;
    m_handler = nullptr;
  }

  Expected<HotKeyRef, HotKeyStatus> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                   HotKeyIdentifier identifier) {
    const std::optional<std::uint8_t> keycode = xKeycodeForCarbonKeyCode(keyCode);
    xcb_connection_t* connection = applicationConnection();
    if (!keycode || !connection) return unexpected(HotKeyStatus::invalid);

    const ModifierMasks masks = readModifierMasks(connection);
    std::uint16_t state = 0;
    if (modifiers & carbon::commandKey) state |= XCB_MOD_MASK_CONTROL;
    if (modifiers & carbon::shiftKey) state |= XCB_MOD_MASK_SHIFT;
    if (modifiers & carbon::optionKey) state |= masks.alt;
    if (modifiers & carbon::controlKey) state |= masks.super;

    // The server lets a client grab a combination twice, the second grab
    // silently taking over the first; for us that is a clash as well.
    for (const Registration& existing : m_registrations) {
      if (existing.keycode == *keycode && existing.state == state) {
        return unexpected(HotKeyStatus::alreadyInUse);
      }
    }

    Registration registration;
    registration.identifier = identifier;
    registration.keycode = *keycode;
    registration.state = state;
    registration.ignoredLocks = XCB_MOD_MASK_LOCK | masks.numLock;
    registration.connection = connection;
    registration.application = QCoreApplication::instance();
    registration.roots = rootWindows(connection);
    for (std::uint16_t locks : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), masks.numLock,
                                std::uint16_t(XCB_MOD_MASK_LOCK | masks.numLock)}) {
      const std::uint16_t variant = state | locks;
      if (std::find(registration.states.begin(), registration.states.end(), variant) ==
          registration.states.end()) {
        registration.states.push_back(variant);
      }
    }

    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : registration.roots) {
      for (std::uint16_t variant : registration.states) {
        // Not owner_events: every press goes to the root window, also while
        // one of our own windows has the focus.
        cookies.push_back(xcb_grab_key_checked(connection, 0, root, variant, *keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
    HotKeyStatus status = HotKeyStatus::noError;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        if (error->error_code == XCB_ACCESS) {
          status = HotKeyStatus::alreadyInUse;
        } else if (status == HotKeyStatus::noError) {
          status = HotKeyStatus::invalid;
        }
        std::free(error);
      }
    }
    if (status != HotKeyStatus::noError) {
      // Ungrabbing releases only our own grabs; the other client's stay.
      ungrab(registration);
      return unexpected(status);
    }

    registration.ref = HotKeyRef{m_nextRef++};
    m_tracker.add(registration.ref,
                  HotKeyBinding{identifier, registration.keycode, registration.state,
                                registration.ignoredLocks, registration.roots});
    m_registrations.push_back(std::move(registration));
    return m_registrations.back().ref;
  }

  void unregisterHotKey(HotKeyRef ref) {
    auto found = std::find_if(m_registrations.begin(), m_registrations.end(),
                              [&](const Registration& entry) { return entry.ref == ref; });
    if (found == m_registrations.end()) return;
    ungrab(*found);
    m_tracker.remove(ref);
    m_registrations.erase(found);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const HotKeyPressTracker::Outcome outcome =
        m_tracker.handle(*static_cast<xcb_generic_event_t*>(message));
    if (m_tracker.anyHeld() && !m_heldKeyPoll.isActive()) m_heldKeyPoll.start();
    // The handler may register or unregister hot keys: the tracker is done
    // with the event before it runs.
    if (outcome.pressed && m_handler) {
      PressHandler handler = m_handler;
      handler(*outcome.pressed);
    }
    return outcome.consumed;
  }

 private:
  struct Registration {
    HotKeyRef ref;
    HotKeyIdentifier identifier;
    xcb_keycode_t keycode = 0;
    std::uint16_t state = 0;         // the modifiers that must be held
    std::uint16_t ignoredLocks = 0;  // Caps Lock and Num Lock
    std::vector<std::uint16_t> states;
    std::vector<xcb_window_t> roots;
    xcb_connection_t* connection = nullptr;
    QPointer<QCoreApplication> application;
  };

  static void ungrab(const Registration& registration) {
    // After the application object is gone, so is its connection and every
    // grab made on it.
    if (!registration.application || applicationConnection() != registration.connection) return;
    for (xcb_window_t root : registration.roots) {
      for (std::uint16_t variant : registration.states) {
        xcb_ungrab_key(registration.connection, registration.keycode, root, variant);
      }
    }
    xcb_flush(registration.connection);
  }

  PressHandler m_handler;
  std::vector<Registration> m_registrations;
  HotKeyPressTracker m_tracker;
  QTimer m_heldKeyPoll;
  std::uint64_t m_nextRef = 1;
  bool m_filterInstalled = false;
  QPointer<QCoreApplication> m_filterApplication;
};

XcbHotKeyService::XcbHotKeyService() : m_implementation(std::make_unique<Implementation>()) {}

XcbHotKeyService::~XcbHotKeyService() = default;

bool XcbHotKeyService::installHandler(PressHandler handler) {
  return m_implementation->installHandler(std::move(handler));
}

void XcbHotKeyService::removeHandler() {
  m_implementation->removeHandler();
}

Expected<HotKeyRef, HotKeyStatus> XcbHotKeyService::registerHotKey(std::uint32_t keyCode,
                                                                   std::uint32_t modifiers,
                                                                   HotKeyIdentifier identifier) {
  return m_implementation->registerHotKey(keyCode, modifiers, identifier);
}

void XcbHotKeyService::unregisterHotKey(HotKeyRef ref) {
  m_implementation->unregisterHotKey(ref);
}

std::unique_ptr<HotKeyService> makeSystemHotKeyService() {
  return std::make_unique<XcbHotKeyService>();
}

}  // namespace quillmark
