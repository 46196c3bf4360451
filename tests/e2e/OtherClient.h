#pragma once

// Another program on the same display, for the e2e tests: it types through
// XTEST, holds keys as a hand does, and can hold key grabs of its own.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

namespace quillmark::test {

class OtherClient {
 public:
  OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(m_connection)) return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
  }
  ~OtherClient() {
    if (m_symbols) xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
  }

  bool connected() const { return m_symbols != nullptr; }

  xcb_keycode_t keycode(xcb_keysym_t keysym) const {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
  }

  // Presses the keys in order and releases them in reverse order.
  void type(std::initializer_list<xcb_keycode_t> keys) {
    for (xcb_keycode_t key : keys) fake(XCB_KEY_PRESS, key);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) fake(XCB_KEY_RELEASE, *key);
    sync();
  }

  bool grab(xcb_keycode_t key, std::uint16_t modifiers) {
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, key,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
  }

  void ungrab(xcb_keycode_t key, std::uint16_t modifiers) {
    xcb_ungrab_key(m_connection, key, m_root, modifiers);
    sync();
  }

  // Presses the keys in order and keeps them down, as a hand holding them.
  void press(std::initializer_list<xcb_keycode_t> keys) {
    for (xcb_keycode_t key : keys) fake(XCB_KEY_PRESS, key);
    sync();
  }
  // Releases the keys in reverse order.
  void release(std::initializer_list<xcb_keycode_t> keys) {
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) fake(XCB_KEY_RELEASE, *key);
    sync();
  }

  // A client message to `window` carrying `serial`, after everything this
  // client sent before: the server delivers the events it made of the keys
  // typed so far to their clients before this one.
  void sendMarker(xcb_window_t window, std::uint32_t serial) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = XCB_ATOM_INTEGER;
    message.data.data32[0] = serial;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    sync();
  }

  // A round trip: everything sent before has been handled by the server.
  void sync() {
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
  }

 private:
  void fake(std::uint8_t type, xcb_keycode_t key) {
    xcb_test_fake_input(m_connection, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  xcb_connection_t* m_connection;
  xcb_window_t m_root = 0;
  xcb_key_symbols_t* m_symbols = nullptr;
};

}  // namespace quillmark::test
