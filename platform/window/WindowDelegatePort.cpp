#include "platform/window/WindowDelegatePort.h"

#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quillmark {

namespace {

// The server's visibility notices for one X window.
class VisibilityFilter : public QAbstractNativeEventFilter {
 public:
  VisibilityFilter(xcb_window_t window, std::function<void(bool)> onObscured)
      : m_window(window), m_onObscured(std::move(onObscured)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY) return false;
    const auto* notice = static_cast<const xcb_visibility_notify_event_t*>(message);
    if (notice->window == m_window) m_onObscured(notice->state == XCB_VISIBILITY_FULLY_OBSCURED);
    return false;
  }

 private:
  xcb_window_t m_window;
  std::function<void(bool)> m_onObscured;
};

}  // namespace

WindowDelegatePort::WindowDelegatePort(QWidget& window, Clock& clock)
    : QObject(&window),
      m_window(window),
      m_liveResize(clock),
      m_fullScreenTimeout(clock),
      m_fullScreen(window.isFullScreen()),
      m_miniaturized(window.isMinimized()),
      m_reportedMinimized(window.isMinimized()),
      m_reportedMaximized(window.isMaximized()) {
  window.installEventFilter(this);
  attachWindowHandle();
  if (qGuiApp) {
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
      watchScreen(screen);
      call(screenParametersChanged);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this,
            [this](QScreen*) { call(screenParametersChanged); });
  }
}

WindowDelegatePort::~WindowDelegatePort() {
  if (m_visibilityFilter && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(m_visibilityFilter.get());
}

void WindowDelegatePort::call(const std::function<void()>& message) {
  if (message) message();
}

void WindowDelegatePort::watchScreen(QScreen* screen) {
  const auto changed = [this] { call(screenParametersChanged); };
  connect(screen, &QScreen::geometryChanged, this, changed);
  connect(screen, &QScreen::availableGeometryChanged, this, changed);
}

void WindowDelegatePort::attachWindowHandle() {
  QWindow* handle = m_window.windowHandle();
  if (!handle || handle == m_handle) return;
  if (m_handle) {
    m_handle->removeEventFilter(this);
    disconnect(m_handle, nullptr, this, nullptr);
  }
  m_handle = handle;
  handle->installEventFilter(this);
  connect(handle, &QWindow::screenChanged, this, [this](QScreen*) { call(didChangeScreen); });
}

void WindowDelegatePort::watchVisibility() {
  // Once the native window exists; only on X11.
  if (m_visibilityFilter || !m_handle || !m_handle->handle()) return;
  xcb_connection_t* connection = x11::applicationConnection();
  if (!connection) return;
  const auto window = xcb_window_t(m_handle->winId());
  // Our events are selected per client: add visibility to Qt's selection.
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr);
  if (!attributes) return;
  const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  std::free(attributes);
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
  m_visibilityFilter = std::make_unique<VisibilityFilter>(
      window, [this](bool obscured) { obscuredReported(obscured); });
  QCoreApplication::instance()->installNativeEventFilter(m_visibilityFilter.get());
}

void WindowDelegatePort::obscuredReported(bool obscured) {
  m_obscured = obscured;
  updateOcclusion();
}

bool WindowDelegatePort::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_window) {
    switch (event->type()) {
      case QEvent::WindowActivate:
        call(didBecomeKey);
        break;
      case QEvent::Move:
        if (m_window.isVisible()) call(didMove);
        break;
      case QEvent::Resize:
        if (m_window.isVisible()) {
          call(didResize);
          m_liveResize.start(liveResizeSettle, TimerMode::singleShot,
                             [this] { call(didEndLiveResize); });
        }
        break;
      case QEvent::Show:
      case QEvent::WinIdChange:
        attachWindowHandle();
        watchVisibility();
        updateOcclusion();
        break;
      case QEvent::Hide:
        // The server reports visibility afresh when the window is mapped again.
        m_obscured = false;
        updateOcclusion(true);
        break;
      case QEvent::WindowStateChange:
        updateMiniaturized();
        updateOcclusion();
        break;
      default:
        break;
    }
  } else if (watched == m_handle) {
    // Qt updates the window's exposure and state before it sends these.
    if (event->type() == QEvent::Expose) {
      updateOcclusion();
    } else if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
      statesReported(m_handle->windowStates());
    }
  }
  return QObject::eventFilter(watched, event);
}

void WindowDelegatePort::updateOcclusion(bool hiding) {
  const bool visible = !hiding && !m_obscured && m_window.isVisible() && !m_window.isMinimized() &&
                       m_handle && m_handle->isExposed();
  if (visible == m_occlusionVisible) return;
  m_occlusionVisible = visible;
  call(didChangeOcclusionState);
}

void WindowDelegatePort::updateMiniaturized() {
  const bool miniaturized = m_window.isMinimized();
  if (miniaturized == m_miniaturized) return;
  m_miniaturized = miniaturized;
  call(miniaturized ? didMiniaturize : didDeminiaturize);
}

// --- Full screen ---

void WindowDelegatePort::enterFullScreen() {
  requestFullScreen(true);
}

void WindowDelegatePort::exitFullScreen() {
  requestFullScreen(false);
}

void WindowDelegatePort::toggleFullScreen() {
  requestFullScreen(!m_fullScreen);
}

void WindowDelegatePort::requestFullScreen(bool enter) {
  if (m_pending != Pending::none || enter == m_fullScreen) return;
  m_pending = enter ? Pending::entering : Pending::exiting;
  call(enter ? willEnterFullScreen : willExitFullScreen);
  m_fullScreenTimeout.start(fullScreenConfirmation, TimerMode::singleShot,
                            [this] { fullScreenTimedOut(); });
  Qt::WindowStates states = m_window.windowState();
  states.setFlag(Qt::WindowFullScreen, enter);
  m_window.setWindowState(states);
}

void WindowDelegatePort::fullScreenReported(bool fullScreen) {
  if (fullScreen == m_fullScreen) return;
  m_fullScreen = fullScreen;
  const Pending confirmed = fullScreen ? Pending::entering : Pending::exiting;
  if (m_pending == confirmed) {
    m_pending = Pending::none;
    m_fullScreenTimeout.stop();
  } else {
    // The window manager changed it on its own.
    call(fullScreen ? willEnterFullScreen : willExitFullScreen);
  }
  call(fullScreen ? didEnterFullScreen : didExitFullScreen);
}

void WindowDelegatePort::statesReported(Qt::WindowStates states) {
  m_reportedMinimized = states.testFlag(Qt::WindowMinimized);
  m_reportedMaximized = states.testFlag(Qt::WindowMaximized);
  fullScreenReported(states.testFlag(Qt::WindowFullScreen));
}

void WindowDelegatePort::fullScreenTimedOut() {
  const bool entering = m_pending == Pending::entering;
  m_pending = Pending::none;
  // Qt still holds the requested state: back to what the window system shows.
  Qt::WindowStates states = m_window.windowState();
  states.setFlag(Qt::WindowFullScreen, m_fullScreen);
  m_window.setWindowState(states);
  call(entering ? didFailToEnterFullScreen : didFailToExitFullScreen);
}

}  // namespace quillmark
