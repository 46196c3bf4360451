#include "app/capture/SelectionWindow.h"

#include "app/capture/SelectionView.h"
#include "platform/x11/X11Connection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quillmark {

SelectionWindow::SelectionWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint) {
  setWindowTitle("Capture Screen Area");
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SelectionWindow::setContentView(SelectionView* view) {
  if (m_contentView && m_contentView != view) {
    m_contentView->hide();
    m_contentView->deleteLater();
  }
  m_contentView = view;
  if (view) {
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
  }
}

void SelectionWindow::takeKeyboard() {
  m_wantsKeyboard = true;
  m_grabAttempts = 0;
  tryKeyboardGrab();
}

void SelectionWindow::tryKeyboardGrab() {
  // Only X has keyboard grabs; other platforms (offscreen tests) give focus as it is.
  if (!m_wantsKeyboard || m_hasKeyboard || QGuiApplication::platformName() != "xcb") return;
  if (isVisible() && windowHandle() && windowHandle()->setKeyboardGrabEnabled(true)) {
    m_hasKeyboard = true;
    return;
  }
  // The grab fails until the window is viewable: try again for about a second.
  if (++m_grabAttempts < 50) QTimer::singleShot(20, this, [this] { tryKeyboardGrab(); });
}

void SelectionWindow::releaseKeyboardGrab() {
  m_wantsKeyboard = false;
  if (m_hasKeyboard && windowHandle()) windowHandle()->setKeyboardGrabEnabled(false);
  m_hasKeyboard = false;
}

namespace {

// The first keysym the server's keyboard map gives `keycode`.
xcb_keysym_t keysymOf(xcb_connection_t* connection, xcb_keycode_t keycode) {
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, keycode, 1), nullptr);
  if (!mapping) return 0;
  const xcb_keysym_t keysym = xcb_get_keyboard_mapping_keysyms_length(mapping) > 0
                                  ? xcb_get_keyboard_mapping_keysyms(mapping)[0]
                                  : 0;
  std::free(mapping);
  return keysym;
}

constexpr xcb_keysym_t escapeKeysym = 0xff1b;

}  // namespace

bool SelectionWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  // Qt hands each key to the window it holds focused, not to the one the
  // event names. No window manager focuses an override-redirect window, and
  // a focus change it makes as our other windows hide can leave another of
  // ours focused: the keys our grab brings here would go there. Escape, the
  // one key the selection takes, is passed to it here then.
  if (m_hasKeyboard && m_contentView && eventType == "xcb_generic_event_t" &&
      QGuiApplication::focusWindow() != windowHandle()) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_connection_t* connection = x11::applicationConnection();
    if (connection && (event->response_type & 0x7f) == XCB_KEY_PRESS) {
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      if (keysymOf(connection, key->detail) == escapeKeysym) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(m_contentView, &escape);
        return true;
      }
    }
  }
  return QWidget::nativeEvent(eventType, message, result);
}

void SelectionWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_contentView) m_contentView->setGeometry(rect());
}

}  // namespace quillmark
