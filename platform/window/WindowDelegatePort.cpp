/*
 * Turns Qt events, queued callbacks and raw X11 notices for one window into delegate callbacks.
 * The widget's events drive moves, resizes, minimising and the attachment to its QWindow, while
 * the QWindow's events bring exposure and the states the window system reports. A native event
 * filter, installed once the X window exists, adds covering and frame extents. These sources
 * update cached flags, and most callbacks fire only when a flag really changes. Full-screen
 * requests stay pending until a report or a timeout ends them.
 */
#include "platform/window/WindowDelegatePort.h"

#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quillmark {

namespace {

// The server's visibility notices for one X window, and the window
// manager's reports of its frame's extents.
class VisibilityFilter : public QAbstractNativeEventFilter {
 public:
  // The callbacks run inside native event dispatch, before Qt has handled the same event. A
  // frameExtents of zero turns the extents reports off.
  VisibilityFilter(xcb_window_t window, xcb_atom_t frameExtents,
                   std::function<void(bool)> onObscured, std::function<void()> onFrameExtents)
      : m_window(window),
        m_frameExtents(frameExtents),
        m_onObscured(std::move(onObscured)),
        m_onFrameExtents(std::move(onFrameExtents)) {}

  // Returns false on every path, so Qt still processes each event itself.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events made by another client's SendEvent. Masking it lets both kinds
    // match: 0x8F and 0x0F both give 15, a visibility notice.
    const auto kind = event->response_type & 0x7F;
    if (kind == XCB_VISIBILITY_NOTIFY) {
      const auto* notice = static_cast<const xcb_visibility_notify_event_t*>(message);
      if (notice->window == m_window) m_onObscured(notice->state == XCB_VISIBILITY_FULLY_OBSCURED);
    } else if (kind == XCB_PROPERTY_NOTIFY) {
      const auto* notice = static_cast<const xcb_property_notify_event_t*>(message);
      // A deleted property also raises this notice, so only a new value counts as a report.
      if (notice->window == m_window && m_frameExtents && notice->atom == m_frameExtents &&
          notice->state == XCB_PROPERTY_NEW_VALUE)
        m_onFrameExtents();
    }
    return false;
  }

 private:
  xcb_window_t m_window;
  xcb_atom_t m_frameExtents;
  std::function<void(bool)> m_onObscured;
  std::function<void()> m_onFrameExtents;
};

// Asks for zero bytes, since the reply's type alone tells whether the property exists. A failed
// request counts as absent.
bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  if (!property) return false;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 0), nullptr);
  const bool present = reply && reply->type != XCB_NONE;
  std::free(reply);
  return present;
}

}  // namespace

// The port is a child of the window and is destroyed with it. The cached states start from what Qt
// holds now, so no callback announces the state the window already had.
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
  // A decorated window on X11 waits for its window manager's frame, when
  // there is a window manager to frame it.
  xcb_connection_t* connection = x11::applicationConnection();
  // The check property on the root window is how an EWMH window manager shows that it is running.
  // Without one no extents would be reported, so the frame keeps its default of settled.
  if (connection &&
      hasProperty(connection, x11::rootWindow(connection),
                  x11::atom(connection, "_NET_SUPPORTING_WM_CHECK")) &&
      window.isWindow() && !window.windowFlags().testFlag(Qt::FramelessWindowHint) &&
      !window.windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) {
    m_frameExtentsKnown = false;
    m_frameSettled = false;
  }
  // The QWindow may not exist yet; the Show and WinIdChange events try again.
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
  // The application keeps a plain pointer to the filter, so it is taken off before the filter is
  // destroyed, provided the application object still exists.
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

// Can be called repeatedly: it does nothing while the QWindow is the same, and when it was
// replaced moves the event filter and the screen connection to the new one.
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
  // Setting the event mask replaces this client's whole selection, so Qt's current mask is merged
  // in; without it Qt would stop receiving its own events for the window.
  const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                             XCB_EVENT_MASK_PROPERTY_CHANGE;
  std::free(attributes);
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
  const xcb_atom_t frameExtents = x11::atom(connection, "_NET_FRAME_EXTENTS");
  m_visibilityFilter = std::make_unique<VisibilityFilter>(
      window, frameExtents, [this](bool obscured) { obscuredReported(obscured); },
      [this] { frameExtentsReported(); });
  QCoreApplication::instance()->installNativeEventFilter(m_visibilityFilter.get());
  // The window manager may have reported the extents before we listened.
  if (!m_frameExtentsKnown && hasProperty(connection, window, frameExtents)) frameExtentsReported();
}

// A false value marks the frame unsettled again until a later report. A true value only schedules
// the check, and settling still depends on visibility and position.
void WindowDelegatePort::frameExtentsReported(bool known) {
  m_frameExtentsKnown = known;
  if (!known) {
    m_frameSettled = false;
    return;
  }
  // Queued: Qt takes the new extents in from the same notice after us.
  QMetaObject::invokeMethod(
      this, [this] { settleFrame(); }, Qt::QueuedConnection);
}

// Runs after an extents report and on each move of the visible window. When a condition fails it
// simply returns, and a later move tries again.
void WindowDelegatePort::settleFrame() {
  if (m_frameSettled || !m_window.isVisible()) return;
  // Qt found the X frame on its own (a window manager that never reports it).
  if (!m_frameExtentsKnown && x11::applicationConnection() && m_handle &&
      !m_handle->frameMargins().isNull())
    m_frameExtentsKnown = true;
  if (!m_frameExtentsKnown) return;
  if (!clientPositionCurrent()) return;
  // Set before the callback, so a move made inside the callback does not announce the frame a
  // second time.
  m_frameSettled = true;
  call(didSettleFrame);
}

// Answers true when there is no connection, no native window or a failed reply, so a position that
// cannot be checked does not hold up settling.
bool WindowDelegatePort::clientPositionCurrent() const {
  xcb_connection_t* connection = x11::applicationConnection();
  if (!connection || !m_handle || !m_handle->handle()) return true;
  const auto window = xcb_window_t(m_handle->winId());
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  if (!geometry) return true;
  const xcb_window_t root = geometry->root;
  std::free(geometry);
  // The window's own origin is translated to the root, because after reparenting its geometry is
  // relative to the frame and not to the screen.
  xcb_translate_coordinates_reply_t* translated = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
  if (!translated) return true;
  const QPoint server(translated->dst_x, translated->dst_y);
  std::free(translated);
  // The server counts device pixels and Qt logical ones. At a ratio of 1.5 a client position of
  // (101, 40) becomes (152, 60) after rounding, and that must equal the server's answer exactly.
  const qreal ratio = m_handle->devicePixelRatio();
  const QPoint client = m_window.geometry().topLeft();
  return QPoint(qRound(client.x() * ratio), qRound(client.y() * ratio)) == server;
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
        // Moves and resizes of a hidden window are not passed on to the delegate.
        if (m_window.isVisible()) {
          settleFrame();
          call(didMove);
        }
        break;
      case QEvent::Resize:
        if (m_window.isVisible()) {
          call(didResize);
          // Each resize starts the wait anew: with resizes at 0, 100 and 250 ms the end is
          // announced once, at about 550 ms.
          m_liveResize.start(liveResizeSettle, TimerMode::singleShot,
                             [this] { call(didEndLiveResize); });
        }
        break;
      case QEvent::Show:
      case QEvent::WinIdChange:
        // The order matters: watching visibility needs the QWindow attached here, and occlusion
        // reads its exposure.
        attachWindowHandle();
        watchVisibility();
        updateOcclusion();
        break;
      case QEvent::Hide:
        // The server reports visibility afresh when the window is mapped again.
        m_obscured = false;
        // The argument forces the result to not visible, whatever Qt's own flags say during the
        // event.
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

// Recomputes visibility from all its inputs and announces only a flip, so callers may run it after
// any event that could matter.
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

// Pending is set before the "will" callback, so a request made inside it is ignored. The timeout
// starts before the state is set, so even an immediate report can stop it.
void WindowDelegatePort::requestFullScreen(bool enter) {
  if (m_pending != Pending::none || enter == m_fullScreen) return;
  m_pending = enter ? Pending::entering : Pending::exiting;
  call(enter ? willEnterFullScreen : willExitFullScreen);
  m_fullScreenTimeout.start(fullScreenConfirmation, TimerMode::singleShot,
                            [this] { fullScreenTimedOut(); });
  Qt::WindowStates states = m_window.windowState();
  // Only the full-screen flag changes; a maximised window keeps its maximised flag throughout.
  states.setFlag(Qt::WindowFullScreen, enter);
  m_window.setWindowState(states);
}

// A repeated state is dropped. While a request is pending, any change is the one asked for, since
// requests for the current state are refused.
void WindowDelegatePort::fullScreenReported(bool fullScreen) {
  if (fullScreen == m_fullScreen) return;
  m_fullScreen = fullScreen;
  const Pending confirmed = fullScreen ? Pending::entering : Pending::exiting;
  if (m_pending == confirmed) {
    // Cleared before the "did" callback, which may therefore request the next transition at once.
    m_pending = Pending::none;
    m_fullScreenTimeout.stop();
  } else {
    // The window manager changed it on its own.
    call(fullScreen ? willEnterFullScreen : willExitFullScreen);
  }
  call(fullScreen ? didEnterFullScreen : didExitFullScreen);
}

void WindowDelegatePort::statesReported(Qt::WindowStates states) {
  // Stored before the full-screen report, so its callbacks already see the new minimised and
  // maximised values.
  m_reportedMinimized = states.testFlag(Qt::WindowMinimized);
  m_reportedMaximized = states.testFlag(Qt::WindowMaximized);
  fullScreenReported(states.testFlag(Qt::WindowFullScreen));
}

// The direction is saved before pending is cleared, as the failure callback depends on it. If
// entering gets no report, m_fullScreen is still false, so the flag is removed and the failure to
// enter is announced.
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
