// The editor as assistants see and steer it: what it shows, and changes of
// tool, selection, zoom, scroll position, inspector and window, all checked
// before any is made.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasContainer.h"
#include "app/editor/EditorViewRequest.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/InitialWindowPlacement.h"
#include "app/model/CaptureDocument.h"
#include "platform/window/ActivationPolicy.h"
#include "platform/window/SplitView.h"
#include "platform/window/WindowDelegatePort.h"
#include "shared/automation/AutomationFailure.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

namespace quillmark {
namespace {

// Both conversions, toDesktop in viewState and fromDesktop in placeWindowFrame, take this height,
// so a frame that was read can be requested again unchanged. It is 0 without a primary screen.
double primaryHeight() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry().height() : 0;
}

Rect rectOf(const QRectF& rect) {
  return Rect(rect.x(), rect.y(), rect.width(), rect.height());
}

bool fullScreenProhibited() {
  return ActivationPolicyPort::shared().policy() == ActivationPolicy::prohibited;
}

// Clears just the minimized bit: a window that is minimized and maximized comes back maximized.
void deminiaturize(QWidget& window) {
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

}  // namespace

// The window's fields keep their initial values while there is no window; the canvas and the
// container are needed in either case.
EditorViewState EditorWindowController::viewState() const {
  EditorViewState state;
  state.activeTool = m_canvas->activeTool();
  state.zoom = m_container->magnification();
  const QPointF centre = m_container->viewportCenter();
  state.viewportCenter = Point{centre.x(), centre.y()};
  state.selectedAnnotation = m_canvas->selectedID();
  // The watermark flag is tested first and wins if both flags are set; with neither set the
  // annotation inspector is the one showing.
  state.inspector = m_showingWatermark ? EditorInspector::watermark
                    : m_showingBorders ? EditorInspector::composition
                                       : EditorInspector::annotation;
  state.transitioning = m_automationFullscreenTransition;
  if (m_window) {
    // The outer frame, decorations included, which is also what placeWindowFrame expects.
    state.windowFrame = rectOf(
        InitialWindowPlacement::toDesktop(QRectF(m_window->frameGeometry()), primaryHeight()));
    state.fullScreen = m_window->isFullScreen();
    state.visible = m_window->isVisible();
    // As the window system reported them: Qt shows a request at once, even
    // one no window manager will ever carry out.
    state.minimized = m_windowPort ? m_windowPort->isReportedMinimized() : m_window->isMinimized();
    state.zoomed = m_windowPort ? m_windowPort->isReportedMaximized() : m_window->isMaximized();
  }
  return state;
}

AutomationValue EditorWindowController::inspectView() const {
  return viewState().value();
}

// Validates the whole request against the facts gathered here, then applies its parts in a fixed
// order: tool, selection, zoom, inspector, layout, scroll position, frame, window state. The
// result is read back straight afterwards, so a full screen change that has just begun is returned
// as transitioning.
AutomationValue EditorWindowController::applyView(const AutomationValue& arguments) {
  EditorWindowFacts facts;
  facts.fullScreen = m_window && m_window->isFullScreen();
  facts.miniaturized = m_window && m_window->isMinimized();
  facts.fullScreenProhibited = fullScreenProhibited();
  const EditorViewRequest request =
      EditorViewRequest::validate(arguments, isBusy(), m_document->annotations(), facts);

  // The canvas's own refusals below are passed on; what ran before stays.
  if (request.tool) {
    selectTool(*request.tool, true, true);
    m_canvas->setFocus();
  }
  if (request.selection) m_canvas->automationSelect(*request.selection);
  if (request.zoom) m_container->setZoom(*request.zoom);
  if (request.inspector) {
    switch (*request.inspector) {
      case EditorInspector::composition:
        showBackgroundSettings();
        break;
      case EditorInspector::watermark:
        showWatermarkSettings();
        break;
      // Leaves the other two inspectors by hand: flags and their buttons go off, the active tool's
      // button comes back on, and the canvas returns from crop panning to drawing. The flags are
      // cleared before the panels are updated.
      case EditorInspector::annotation:
        m_showingBorders = false;
        m_showingWatermark = false;
        setButtonOn(m_bordersButton, false);
        setButtonOn(m_watermarkButton, false);
        for (const auto& [tool, button] : m_controls) {
          // The buttons are keyed by dock tool, so the active tool is mapped through dockTool
          // before it is compared.
          setButtonOn(button, tool == dockTool(m_canvas->activeTool()));
        }
        m_canvas->setCropPanningEnabled(false);
        m_canvas->setDrawingEnabled(true);
        updatePanelVisibility();
        m_split->setCollapsed(false);
        break;
    }
  }
  // The scroll position is worked out on the laid-out canvas.
  if (m_window && m_window->layout()) m_window->layout()->activate();
  // Activating the window's layout leaves requests posted by nested widgets pending. A null
  // receiver delivers them for every widget, so that pan works with the viewport size that follows
  // an inspector change.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (request.viewportCenter) {
    m_container->pan(QPointF(request.viewportCenter->x, request.viewportCenter->y));
  }
  if (request.windowFrame && m_window) placeWindowFrame(*request.windowFrame);
  // Comes after the frame because placing the frame lifts a minimized state, which would undo a
  // minimize done earlier.
  if (request.windowState && m_window) applyWindowState(*request.windowState);
  return inspectView();
}

// Takes an outer frame in desktop coordinates, lets placeRequestedFrame fit it to the screens and
// the minimum size, and converts the result back to Qt's coordinates. m_window must exist.
void EditorWindowController::placeWindowFrame(const Rect& requested) {
  QWidget& window = *m_window;
  deminiaturize(window);
  const QSize decorations = window.frameGeometry().size() - window.geometry().size();
  // The widget's minimum excludes the decorations while the requested frame includes them, so they
  // are added before the two are compared.
  const QSize minimum = window.minimumSize() + decorations;
  std::vector<Rect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    screens.push_back(rectOf(InitialWindowPlacement::visibleFrame(*screen)));
  }
  // Stays empty if the window has no screen.
  std::optional<Rect> own;
  if (const QScreen* screen = window.screen()) {
    own = rectOf(InitialWindowPlacement::visibleFrame(*screen));
  }
  const Rect placed = placeRequestedFrame(
      requested, Size{double(minimum.width()), double(minimum.height())}, screens, own);
  const QRect frame =
      InitialWindowPlacement::fromDesktop(
          QRectF(placed.origin.x, placed.origin.y, placed.size.width, placed.size.height),
          primaryHeight())
          .toRect();
  // resize takes the size without decorations, move the corner with them: a frame of 800 by 628
  // with a title bar of 28 is resized to 800 by 600 and moved to the frame's own corner.
  window.resize(frame.size() - decorations);
  window.move(frame.topLeft());
  window.update();
}

void EditorWindowController::applyWindowState(EditorWindowState state) {
  QWidget& window = *m_window;
  const bool fullScreen = window.isFullScreen();
  if ((state == EditorWindowState::fullscreen) != fullScreen) {
    // The policy may have changed since the request was checked.
    if (fullScreenProhibited()) {
      throw AutomationFailure("UNSUPPORTED_OPERATION",
                              "Fullscreen requires an interactive native app session.",
                              Committed::no, Retryable::no);
    }
    // Busy until the window reports the transition's end. Leaving full
    // screen is all another state asks of a window in full screen.
    setAutomationFullscreenTransition(true);
    // The transition flag is set before the toggle, so that an end reported during this call finds
    // it set.
    windowPort().toggleFullScreen();
    return;
  }
  switch (state) {
    // Reached just when the window is in full screen already, since a difference was handled
    // above.
    case EditorWindowState::fullscreen:
      break;
    case EditorWindowState::minimized:
      // The bit is added to the present state, so a maximized window stays maximized underneath.
      if (!window.isMinimized()) window.setWindowState(window.windowState() | Qt::WindowMinimized);
      break;
    case EditorWindowState::normal:
      // Two steps, because a window can be minimized and maximized at once and has to lose both.
      deminiaturize(window);
      if (window.isMaximized()) window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
      break;
    case EditorWindowState::maximized:
      deminiaturize(window);
      if (!window.isMaximized()) window.setWindowState(window.windowState() | Qt::WindowMaximized);
      break;
  }
}

}  // namespace quillmark
