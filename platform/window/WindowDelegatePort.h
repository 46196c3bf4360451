#pragma once

// The messages a top-level window sends its delegate, made from Qt's events
// for that window: activation, moves and resizes, the end of a live resize,
// a change of screen or of the screen configuration, full-screen transitions,
// occlusion and minimising. Main thread only.
//
// Occlusion: the window is visible while it is shown, not minimised, exposed
// and, on X11, not wholly covered by other windows (the server's visibility
// notices).
//
// X11 has no notion of a live resize: its end is the end of a burst of resize
// events, when no further resize follows within `liveResizeSettle`.
//
// Frame: on X11 a decorated window has no frame until the window manager
// reparents it and reports the frame's extents; until then Qt gives the
// client's position as the frame's, and once the extents are known its client
// position can still be the one from before the reparenting. The frame is
// settled once the extents were reported and Qt's client position is the
// server's; off X11 and for undecorated windows it is settled at once.
//
// Full screen: a transition that this side requests announces "will" at once
// and "did" when the window system reports the new state; no report within
// `fullScreenConfirmation` is a failure, and the window's state is put back
// to what the window system shows. A transition the window manager makes on
// its own is announced as "will" then "did" when it is reported.

#include "platform/tasks/Clock.h"
#include "platform/tasks/Timer.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QAbstractNativeEventFilter;
class QScreen;
class QWidget;
class QWindow;

namespace quillmark {

class WindowDelegatePort : public QObject {
 public:
  static constexpr auto liveResizeSettle = std::chrono::milliseconds(300);
  static constexpr auto fullScreenConfirmation = std::chrono::milliseconds(2000);

  explicit WindowDelegatePort(QWidget& window, Clock& clock = Clock::current());
  ~WindowDelegatePort() override;

  // --- The delegate's messages; unset ones are skipped ---
  std::function<void()> didBecomeKey;
  std::function<void()> didMove;
  std::function<void()> didResize;
  std::function<void()> didEndLiveResize;
  std::function<void()> didChangeScreen;
  std::function<void()> willEnterFullScreen;
  std::function<void()> didEnterFullScreen;
  std::function<void()> didFailToEnterFullScreen;
  std::function<void()> willExitFullScreen;
  std::function<void()> didExitFullScreen;
  std::function<void()> didFailToExitFullScreen;
  std::function<void()> didChangeOcclusionState;
  std::function<void()> didMiniaturize;
  std::function<void()> didDeminiaturize;
  // The frame became settled (see above); sent once, before the move that
  // settled it, if any.
  std::function<void()> didSettleFrame;
  // Screens added or removed, or a screen's geometry changed.
  std::function<void()> screenParametersChanged;

  // --- Requests ---
  // Ignored while a transition runs or when the window is already there.
  void enterFullScreen();
  void exitFullScreen();
  void toggleFullScreen();

  // --- State as the window system last reported it ---
  bool isFullScreen() const { return m_fullScreen; }
  bool isFullScreenTransitionPending() const { return m_pending != Pending::none; }
  // Shown, not minimised, exposed and not wholly covered.
  bool isOcclusionVisible() const { return m_occlusionVisible; }
  bool isMiniaturized() const { return m_miniaturized; }
  // Minimised and maximised as the window system last reported them (WM_STATE
  // and _NET_WM_STATE); a request shows here only once the window manager
  // has carried it out, and never without one.
  bool isReportedMinimized() const { return m_reportedMinimized; }
  bool isReportedMaximized() const { return m_reportedMaximized; }

  // The window system reported the window's full-screen state (Qt's
  // spontaneous state changes arrive here).
  void fullScreenReported(bool fullScreen);
  // The window system reported the window's states (full screen included).
  void statesReported(Qt::WindowStates states);
  // Whether the window's frame geometry can be trusted yet.
  bool isFrameSettled() const { return m_frameSettled; }
  // The window manager reported (or, false, has yet to report) the frame's
  // extents; the frame settles once Qt has taken them in.
  void frameExtentsReported(bool known = true);
  // The X server reported whether other windows cover the window wholly.
  void obscuredReported(bool obscured);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Pending { none, entering, exiting };

  void attachWindowHandle();
  void watchVisibility();
  void watchScreen(QScreen* screen);
  void requestFullScreen(bool enter);
  void fullScreenTimedOut();
  void updateOcclusion(bool hiding = false);
  void updateMiniaturized();
  void settleFrame();
  bool clientPositionCurrent() const;
  static void call(const std::function<void()>& message);

  QWidget& m_window;
  QPointer<QWindow> m_handle;
  std::unique_ptr<QAbstractNativeEventFilter> m_visibilityFilter;
  Timer m_liveResize;
  Timer m_fullScreenTimeout;
  Pending m_pending = Pending::none;
  bool m_fullScreen = false;
  bool m_occlusionVisible = false;
  bool m_miniaturized = false;
  bool m_reportedMinimized = false;
  bool m_reportedMaximized = false;
  bool m_obscured = false;
  bool m_frameExtentsKnown = true;
  bool m_frameSettled = true;
};

}  // namespace quillmark
