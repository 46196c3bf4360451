// The controller as its window's delegate: fitting the window to its screen,
// remembering its placement, full-screen transitions, occlusion and
// minimising, and the end of watermark tracking.

#include "app/canvas/AnnotationCanvas.h"
#include "app/chrome/InitialWindowPlacement.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/EditorWindowPlacement.h"
#include "app/editor/PasteboardTracking.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/settings/AppSettings.h"
#include "platform/log/Logger.h"
#include "platform/window/WindowDelegatePort.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace quillmark {

void EditorWindowController::installWindowDelegate() {
  m_window->setProperty(InitialWindowPlacement::fitsOwnFrameProperty, true);
  m_windowPort = new WindowDelegatePort(*m_window);
  WindowDelegatePort& port = *m_windowPort;
  // The port's callbacks hold this guarded pointer instead of `this`: it turns null when the
  // controller is destroyed, and a late event then does nothing.
  QPointer<EditorWindowController> weak(this);
  const auto forward = [weak](void (EditorWindowController::*method)()) {
    return [weak, method] {
      if (weak) (weak.data()->*method)();
    };
  };
  const auto transition = [weak](bool on) {
    return [weak, on] {
      if (weak) weak->setAutomationFullscreenTransition(on);
    };
  };
  port.didBecomeKey = forward(&EditorWindowController::windowDidBecomeKey);
  port.didChangeScreen = forward(&EditorWindowController::fitToScreen);
  port.didEndLiveResize = forward(&EditorWindowController::fitToScreen);
  port.didMove = forward(&EditorWindowController::savePlacement);
  port.didResize = forward(&EditorWindowController::savePlacement);
  port.willEnterFullScreen = [weak] {
    if (!weak) return;
    // Still the windowed frame.
    weak->savePlacement();
    weak->setAutomationFullscreenTransition(true);
  };
  port.didEnterFullScreen = transition(false);
  port.willExitFullScreen = transition(true);
  // constrainToScreen() leaves the geometry alone in full screen, so a change of screen made
  // meanwhile is caught up with here.
  port.didExitFullScreen = [weak] {
    if (!weak) return;
    weak->setAutomationFullscreenTransition(false);
    weak->fitToScreen();
  };
  // The flag raised by a "will" event is lowered by the matching "did" event or, when the
  // transition fails, by these two. Without them it would stay on.
  port.didFailToEnterFullScreen = transition(false);
  port.didFailToExitFullScreen = transition(false);
  port.didChangeOcclusionState = forward(&EditorWindowController::windowDidChangeOcclusionState);
  port.didMiniaturize = forward(&EditorWindowController::windowDidMiniaturize);
  port.didDeminiaturize = forward(&EditorWindowController::startPasteboardMonitoring);
  port.screenParametersChanged = forward(&EditorWindowController::fitToScreen);
  // What was skipped while the frame was unsettled, now with the real frame.
  port.didSettleFrame = [weak] {
    if (!weak) return;
    weak->fitToScreen();
    // Fitting can move the window and run other handlers, so the controller is checked again. It
    // comes first so that the fitted placement is the one saved.
    if (weak) weak->savePlacement();
  };
}

void EditorWindowController::windowDidBecomeKey() {
  QPointer<EditorWindowController> weak(this);
  if (onBecameKey) onBecameKey();
  // The callback belongs to the owner and may destroy this controller; no member may be touched
  // before this check.
  if (!weak) return;
  fitToScreen();
  m_pasteTracking->refresh(true);
  startPasteboardMonitoring();
}

void EditorWindowController::windowDidChangeOcclusionState() {
  // Only a hidden window drops its target, while the monitoring call below is made for both
  // states.
  if (!m_windowPort->isOcclusionVisible()) clearDropTarget();
  startPasteboardMonitoring();
}

void EditorWindowController::windowDidMiniaturize() {
  clearDropTarget();
  startPasteboardMonitoring();
}

void EditorWindowController::startPasteboardMonitoring() {
  m_pasteTracking->startMonitoring();
}

void EditorWindowController::clearDropTarget() {
  if (m_window) m_window->endDropTarget();
}

// --- Fitting and placement ---

bool EditorWindowController::frameUnsettled() const {
  // A shown window whose frame the window manager has yet to report: its
  // frame geometry is the client's, or has the extents on a stale position.
  return m_window && m_window->isVisible() && m_windowPort && !m_windowPort->isFrameSettled();
}

void EditorWindowController::fitToScreen() {
  // A fit skipped here for an unsettled frame is made up for by the didSettleFrame handler.
  if (!m_window || frameUnsettled()) return;
  // The frame's centre picks the screen. With two 1920 wide screens side by side, a frame from x
  // 1800 to 2600 has its centre near 2200 and is fitted to the second. A centre outside every
  // screen falls back to the preferred one.
  QScreen* screen = QGuiApplication::screenAt(m_window->frameGeometry().center());
  if (!screen) screen = InitialWindowPlacement::preferredScreen();
  if (!screen) return;
  constrainToScreen(screen->availableGeometry(), screen->geometry().width());
}

void EditorWindowController::constrainToScreen(const QRect& visibleFrame, int screenWidth) {
  if (!m_window || frameUnsettled() || m_adjustingWindowConstraints || visibleFrame.width() <= 0 ||
      visibleFrame.height() <= 0)
    return;
  // Setting the minimum size or geometry below can send move and resize events straight back here.
  // While the flag is up, a nested fit returns at once and savePlacement() stores no half-adjusted
  // frame.
  m_adjustingWindowConstraints = true;
  // Minimum sizes are the content's; the frame (decorations included) is
  // what has to fit inside the visible frame, also before it is first shown.
  const QRect content = m_window->geometry();
  const QMargins decorations = EditorWindowPlacement::decorations(*m_window);
  const QRect frame = content.marginsAdded(decorations);
  const int decorationWidth = decorations.left() + decorations.right();
  const int decorationHeight = decorations.top() + decorations.bottom();
  // A fifth of the screen's width, rounded up, unless minimumContentWidth is larger: a 3840 wide
  // screen asks for 768. The visible width less the decorations caps it below.
  const int wideEnough = std::max(int(std::ceil(screenWidth * 0.2)), int(minimumContentWidth));
  const QSize minimum(
      std::max(0, std::min(visibleFrame.width() - decorationWidth, wideEnough)),
      std::max(0, std::min(visibleFrame.height(), int(minimumContentHeight)) - decorationHeight));
  // Set before the geometry, because Qt holds a widget to its minimum size: a larger minimum left
  // from another screen would stop the window shrinking to fit. It is also set in full screen,
  // where the frame is left alone.
  m_window->setMinimumSize(minimum);
  if (!m_window->isFullScreen()) {
    using namespace InitialWindowPlacement;
    // One height serves the flip to desktop space and the flip back; two different values would
    // shift the window vertically.
    const double primaryHeight = InitialWindowPlacement::primaryHeight();
    const QRectF constrained =
        constrain(toDesktop(QRectF(frame), primaryHeight),
                  QSizeF(minimum.width() + decorationWidth, minimum.height() + decorationHeight),
                  toDesktop(QRectF(visibleFrame), primaryHeight));
    const QRect fitted = fromDesktop(constrained, primaryHeight).toRect();
    // An already fitting frame is left untouched, which avoids needless move events. setGeometry()
    // takes the client, so the decorations come off again: a frame of 808 by 630 with margins of 4
    // left, 4 right and 30 top gives 800 by 600.
    if (fitted != frame) m_window->setGeometry(fitted.marginsRemoved(decorations));
  }
  // An early return added above must lower the flag too, or later fits and saves would be skipped
  // for good.
  m_adjustingWindowConstraints = false;
}

void EditorWindowController::savePlacement() {
  if (!m_remembersWindowPlacement || m_adjustingWindowConstraints || !m_placement) return;
  if (frameUnsettled()) {
    // Saved once it settles, unless the editor closes before.
    Logger("EditorPlacement")
        .info("Placement not saved: the window manager has yet to frame the window");
    return;
  }
  m_placement->save();
}

// --- Watermark tracking ---

void EditorWindowController::beginWatermarkStyleTracking() {
  // Repeated calls during one tracking open a single undo group, which the one endUndoGrouping()
  // in endWatermarkTracking() balances.
  if (m_watermarkStyleTracking) return;
  // Finished before the group opens, so that a step it registers stays outside the watermark's
  // group.
  m_canvas->finishInteraction();
  m_document->undo().beginUndoGrouping();
  m_watermarkStyleTracking = true;
}

void EditorWindowController::beginWatermarkIntensityTracking() {
  if (m_watermarkIntensityTrackingStart) return;
  // Keeps the document's value and the saved default, since undoing puts both back. Holding a
  // value also marks the tracking as running.
  m_watermarkIntensityTrackingStart.emplace(
      m_document->composition().effectiveWatermarkIntensity(),
      m_settings.compositionDefaults().effectiveWatermarkIntensity());
  m_document->beginGesture();
}

void EditorWindowController::endWatermarkTracking() {
  if (m_watermarkStyleTracking) {
    m_watermarkStyleTracking = false;
    m_document->undo().endUndoGrouping();
    refreshUndoState();
  }
  if (!m_watermarkIntensityTrackingStart) return;
  const auto [value, saved] = *m_watermarkIntensityTrackingStart;
  // The binding above is a copy, so it outlives the reset. Binding by reference would leave both
  // names dangling.
  m_watermarkIntensityTrackingStart.reset();
  // A drag from 0.4 to 0.7 and back to 0.4 registers nothing if the saved default is also back at
  // its start. The gesture is ended either way.
  if (m_document->composition().effectiveWatermarkIntensity() != value ||
      m_settings.compositionDefaults().effectiveWatermarkIntensity() != saved)
    registerWatermarkIntensityUndo(value, saved);
  m_document->endGesture();
}

// Takes the values from before the change. They are captured by value, and the controller to act
// on arrives as the step's argument.
void EditorWindowController::registerWatermarkIntensityUndo(double previousIntensity,
                                                            double previousSavedIntensity) {
  // Registered while undoing, the routine registers the redo back.
  registerStep("Watermark Intensity",
               [previousIntensity, previousSavedIntensity](EditorWindowController& c) {
                 c.applyWatermarkIntensity(previousIntensity, previousSavedIntensity, true);
               });
}

void EditorWindowController::finishInteractions() {
  if (m_styleUndoOpen) {
    closeStyleUndoGroup();
    refreshUndoState();
  }
  // Does nothing when no tracking is open, so this method can be called without asking first.
  endWatermarkTracking();
  if (m_window) m_canvas->setFocus();
  m_canvas->finishInteraction();
}

}  // namespace quillmark
