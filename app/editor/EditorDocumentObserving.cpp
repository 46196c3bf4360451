// How the editor follows its document: every change is classified against
// the last snapshot seen, so slider drags of the geometry and crop panning
// touch only the canvas while any other change refreshes the editor.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/chrome/StoredAppearance.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/editor/panels/CompositionSidebar.h"
#include "app/editor/panels/EditorWatermarkOptionsView.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/settings/AppSettings.h"

namespace quillmark {

void EditorWindowController::documentDidChange() {
  const CaptureSnapshot current = m_document->snapshot();
  const std::optional<CaptureSnapshot> previous = std::exchange(m_lastObservedSnapshot, current);
  switch (classifyDocumentChange(previous, current)) {
    case DocumentChangeKind::geometryOnly: {
      // Slider drags of the radii and the shadow only preview the geometry.
      const bool tracking = m_roundingTrackingStart || m_floatingShadowTrackingStart;
      m_container->previewGeometry(current, tracking);
      refreshRoundingControls();
      refreshFloatingShadowControl();
      refreshUndoState();
      if (!tracking) invalidateDragCache();
      return;
    }
    case DocumentChangeKind::cropPanOnly:
      m_container->updateSnapshot(current);
      refreshUndoState();
      invalidateDragCache();
      return;
    case DocumentChangeKind::general:
      break;
  }
  // A new image (capture, paste, PDF page, replacement or its undo) starts
  // without a selection and at magnification 1.
  const std::optional<CaptureSnapshot>& shown = m_container->base().snapshot();
  const bool imageChanged =
      !shown || shown->image != current.image || shown->density != current.density;
  refreshCompositionControls();
  refreshWatermarkControls();
  if (imageChanged) {
    m_canvas->clearSelection();
    if (!m_container->isInteracting()) {
      m_container->setZoom(1.0);
    }
    // A new image brings its own watermark text.
    const QString& watermark = current.composition.customWatermark;
    if (m_watermarkOptions) m_watermarkOptions->content()->setText(watermark);
    if (!watermark.isEmpty()) m_savedWatermark = watermark;
    refreshWatermarkControls();
  } else if (m_watermarkOptions && !m_watermarkOptions->content()->hasFocus() &&
             !m_watermarkOptions->content()->hasMarkedText() &&
             m_watermarkOptions->content()->text() != current.composition.customWatermark) {
    // A change from elsewhere (an assistant, a reset) while nobody types.
    m_watermarkOptions->content()->setText(current.composition.customWatermark);
  }
  refreshWindowTitle();
  m_container->refresh();
  // Undo or an assistant may turn a selected rectangle into a circle: the
  // options follow the shape.
  if (const std::optional<Annotation> selected = m_canvas->selectedAnnotation()) {
    if (isShape(selected->tool) && m_canvas->activeTool() != selected->tool)
      selectTool(selected->tool, false, false);
  }
  refreshUndoState();
  refreshToolOptions();
  invalidateDragCache();
}

void EditorWindowController::selectionDidChange() {
  if (const std::optional<Annotation> selected = m_canvas->selectedAnnotation()) {
    selectTool(selected->tool, false, false);
    return;
  }
  if (m_showingBorders || m_showingWatermark) {
    refreshToolOptions();
    return;
  }
  const Tool drawing = m_canvas->drawingTool();
  selectTool(isShape(drawing) ? m_settings.shapeKind() : drawing, false, false);
}

void EditorWindowController::appearanceChanged() {
  if (m_window) assignWindowAppearance(*m_window, m_settings.windowAppearance());
}

void EditorWindowController::refreshUndoState() {
  // The toolbar's history control comes with the toolbar; the canvas and
  // the dock show the new state now.
  m_container->updateControls();
  refreshHistoryControl();
}

void EditorWindowController::dismissFromCanvas() {
  if (!m_exporting) m_window->close();
}

}  // namespace quillmark
