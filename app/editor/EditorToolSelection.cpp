// Choosing tools and the composition panels, and resetting a tool's style.

#include "app/canvas/AnnotationCanvas.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/chrome/EditorActionButton.h"
#include "app/model/Background.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ToolStyleChange.h"
#include "app/settings/AppSettings.h"
#include "platform/window/SplitView.h"

#include <algorithm>

namespace quillmark {

// Accepts null and other widget types: the cast then gives null and the call has no effect.
void EditorWindowController::setButtonOn(QWidget* button, bool on) {
  if (auto* action = dynamic_cast<EditorActionButton*>(button)) action->setState(on);
}

void EditorWindowController::toolClicked(Tool tool) {
  if (m_exporting) {
    // The click flipped the button; put the dock back as it was.
    selectTool(m_canvas->activeTool(), false, false);
    return;
  }
  selectTool(tool, true, false);
}

// Leaves the background and watermark panels and makes the tool active. With asDrawingTool the
// selection is cleared and the tool is set for drawing; without it the selection is kept, as when
// the dock is merely brought back in line. The exact flag stops a rectangle from being replaced by
// the stored shape kind.
void EditorWindowController::selectTool(Tool tool, bool asDrawingTool, bool exact) {
  if (asDrawingTool) {
    // The Shapes entry brings back the shape kind last switched to.
    if (!exact && tool == Tool::rectangle) tool = m_settings.shapeKind();
    m_canvas->clearSelection();
  }
  m_canvas->setCropPanningEnabled(false);
  // Both flags must be cleared before updatePanelVisibility, which derives from them which panel
  // is shown.
  m_showingBorders = false;
  m_showingWatermark = false;
  setButtonOn(m_watermarkButton, false);
  m_canvas->setDrawingEnabled(true);
  setButtonOn(m_bordersButton, false);
  updatePanelVisibility();
  m_split->setCollapsed(false);
  if (asDrawingTool) {
    m_canvas->setDrawingTool(tool);
  } else {
    m_canvas->selectTool(tool);
  }
  // The comparison goes through dockTool because several tools can share one dock entry. The tool
  // may have been replaced above, so this uses its final value.
  for (const auto& [key, button] : m_controls) setButtonOn(button, key == dockTool(tool));
  refreshToolOptions();
}

// Pressing the rectangle key while a shape is already active switches between the kinds. While a
// panel is showing, the same key first returns to the tool.
void EditorWindowController::selectToolFromShortcut(Tool tool) {
  if (m_exporting) return;
  if (tool == Tool::rectangle && isShape(m_canvas->activeTool()) && !m_showingBorders &&
      !m_showingWatermark) {
    switchShapeKind();
    return;
  }
  selectTool(tool, true, false);
}

// A rectangle becomes a circle, and everything else becomes a rectangle. The choice is stored, so
// the Shapes entry brings the same kind back later.
void EditorWindowController::switchShapeKind() {
  const Tool next = m_canvas->activeTool() == Tool::rectangle ? Tool::circle : Tool::rectangle;
  m_settings.setShapeKind(next);
  // A selected shape changes its kind with its style edit; without one the
  // next shape drawn is of the other kind.
  if (const std::optional<Annotation> selected = m_canvas->selectedAnnotation();
      selected && isShape(selected->tool)) {
    selectTool(next, false, false);
  } else {
    // Passing exact keeps the kind just worked out from being looked up again in the settings.
    selectTool(next, true, true);
  }
}

// Maps one lower-case letter to a panel or tool. The letters b and w are handled before the dock's
// keys are searched, and an unknown letter does nothing.
void EditorWindowController::selectLetterTool(const QString& letter) {
  if (m_exporting) return;
  if (letter == u"b") {
    if (m_showingBorders) {
      // Steps through the backgrounds in the gallery's order.
      const auto order = backgroundPickerOrder();
      const Background current = m_document->composition().background;
      const auto found = std::find(order.begin(), order.end(), current);
      // Wraps around at the end: with the order A, B, C, the background after C is A. A background
      // that is not in the gallery also leads to the first one, and that test comes first so that
      // the iterator is not advanced past the end.
      const Background next = found == order.end() || std::next(found) == order.end()
                                  ? order.front()
                                  : *std::next(found);
      applyBackground(next);
    } else {
      showBackgroundSettings();
    }
    return;
  }
  if (letter == u"w") {
    showWatermarkSettings();
    return;
  }
  const auto order = toolDockOrder();
  const auto found = std::find_if(order.begin(), order.end(), [&](Tool tool) {
    const std::string_view key = shortcutKey(tool);
    return letter == QString::fromUtf8(key.data(), qsizetype(key.size()));
  });
  if (found == order.end()) return;
  const Tool tool = *found;
  // A first press selects the tool; a press when it is already in use steps through its variants.
  // Already in use means that no panel is showing and that both the active and the drawing tool
  // belong to this dock entry.
  if (m_showingBorders || m_showingWatermark ||
      dockTool(m_canvas->activeTool()) != dockTool(tool) ||
      dockTool(m_canvas->drawingTool()) != dockTool(tool)) {
    selectTool(tool, true, false);
  } else if (tool == Tool::arrow || tool == Tool::counter || tool == Tool::highlight) {
    m_toolOptions->cycleArrowPreset(tool);
  } else if (isShape(tool)) {
    switchShapeKind();
  }
  m_canvas->setFocus();
}

// Shows one of three panels according to the two flags. The background and watermark panels are
// created on first use, so their pointers may be null until then and are tested.
void EditorWindowController::updatePanelVisibility() {
  if (m_showingBorders) ensureBackgroundSettings();
  if (m_backgroundSettings) m_backgroundSettings->setVisible(m_showingBorders);
  if (m_showingWatermark) ensureWatermarkOptions();
  if (m_watermarkOptions) m_watermarkOptions->setVisible(m_showingWatermark);
  m_toolOptions->setVisible(!m_showingBorders && !m_showingWatermark);
}

// Drawing is switched off and crop panning on, so that dragging on the canvas moves the picture
// instead of adding annotations. Popovers are dismissed because the options they belong to are
// about to be hidden.
void EditorWindowController::showBackgroundSettings() {
  if (m_exporting) return;
  m_canvas->clearSelection();
  m_showingWatermark = false;
  setButtonOn(m_watermarkButton, false);
  m_showingBorders = true;
  m_canvas->setDrawingEnabled(false);
  m_canvas->setCropPanningEnabled(true);
  for (const auto& [tool, button] : m_controls) setButtonOn(button, false);
  setButtonOn(m_bordersButton, true);
  m_toolOptions->dismissPopovers();
  updatePanelVisibility();
  m_split->setCollapsed(false);
  m_canvas->setFocus();
}

// Mirrors showBackgroundSettings, except that crop panning is off as well.
void EditorWindowController::showWatermarkSettings() {
  if (m_exporting) return;
  m_canvas->clearSelection();
  m_showingBorders = false;
  m_showingWatermark = true;
  m_canvas->setDrawingEnabled(false);
  m_canvas->setCropPanningEnabled(false);
  for (const auto& [tool, button] : m_controls) setButtonOn(button, false);
  setButtonOn(m_bordersButton, false);
  setButtonOn(m_watermarkButton, true);
  m_toolOptions->dismissPopovers();
  updatePanelVisibility();
  m_split->setCollapsed(false);
  m_canvas->setFocus();
}

void EditorWindowController::refreshToolOptions() {
  // While the user is changing an option the panel holds the newest value, and configuring it now
  // would interfere with that change.
  if (m_toolOptions->isChanging()) return;
  const Tool tool = m_canvas->activeTool();
  const std::optional<Annotation> selected = m_canvas->selectedAnnotation();
  const Annotation annotation = selected ? *selected : m_settings.defaultAnnotation(tool, 0, 0);
  const CaptureSnapshot snapshot = m_document->snapshot();
  // The selection's id is passed along, so the panel can tell a selected annotation from the
  // tool's defaults.
  m_toolOptions->configure(tool, snapshot.normalizedAnnotation(annotation),
                           snapshot.composition.spotlightDimBackground,
                           selected ? std::optional<Uuid>(selected->id) : std::nullopt,
                           snapshot.imageSize(), snapshot.density);
  m_toolOptions->updateHighlightRecognitionStatus(m_canvas->recognizingHighlightText(),
                                                  !m_canvas->highlightTextLines().empty());
}

// Resets the selected annotation or, without a selection, the tool's stored defaults. An open drag
// group is closed first, so the reset becomes an undo step of its own.
void EditorWindowController::resetTool(Tool tool) {
  if (m_exporting || tool != m_canvas->activeTool()) return;
  closeStyleUndoGroup();
  const std::optional<Annotation> selected = m_canvas->selectedAnnotation();
  if (selected && selected->tool != tool) return;
  const std::vector<ToolStyleChange> changes = selected
                                                   ? ToolStyleChange::resetChanges(tool, *selected)
                                                   : ToolStyleChange::resetChanges(tool);
  const Annotation current = m_settings.defaultAnnotation(tool, 0, 0);
  // The dimmed background counts as reset when it is on both in the document and in the settings.
  // If one of them is off, a spotlight reset still has work to do.
  const bool dimNeedsReset =
      tool == Tool::spotlight &&
      !(m_document->composition().spotlightDimBackground && m_settings.spotlightDimBackground());
  const bool atDefaults = std::all_of(
      changes.begin(), changes.end(),
      [&](const ToolStyleChange& change) { return change.currentValue(current) == change; });
  // Avoids an empty undo step. With a selection the reset goes ahead regardless, because the
  // comparison looks at the stored defaults and not at that annotation.
  if (!selected && !dimNeedsReset && atDefaults) return;

  const std::string name = "Reset " + std::string(title(tool));
  AppSettings* settings = &m_settings;
  CaptureUndoManager* undo = &m_document->undo();
  QPointer<EditorWindowController> weak(this);
  m_canvas->applyStyleChanges(changes, QString::fromStdString(name), [settings, undo, tool, weak] {
    if (isShape(tool)) {
      settings->resetToolDefaults(Tool::rectangle, undo);
      settings->resetToolDefaults(Tool::circle, undo);
    } else {
      settings->resetToolDefaults(tool, undo);
    }
    if (weak && tool == Tool::spotlight)
      weak->applySpotlightDim(true, std::nullopt, "Reset Spotlight");
  });
  refreshToolOptions();
  refreshUndoState();
}

// Sets the dimming in the document and its stored default together. Without storedDefault both get
// the same value. Undo passes the two old values separately: with the document on and the default
// off, turning dimming off registers a call with true and false, which restores exactly that
// state.
void EditorWindowController::applySpotlightDim(bool value, std::optional<bool> storedDefault,
                                               const std::string& name) {
  const bool old = m_document->composition().spotlightDimBackground;
  const bool stored = m_settings.spotlightDimBackground();
  const bool target = storedDefault.value_or(value);
  if (old == value && stored == target) return;
  CaptureUndoManager& undo = m_document->undo();
  // Opens a group when none is open, and otherwise joins the caller's, so a tool reset and its
  // dimming can stay one step. The same flag decides whether the group is closed here.
  const bool opened = undo.groupingLevel() == 0;
  if (opened) undo.beginUndoGrouping();
  QPointer<EditorWindowController> weak(this);
  // Runs this method again with the old values, which in turn registers the opposite step and so
  // provides redo.
  undo.registerUndo([weak, old, stored, name] {
    if (weak) weak->applySpotlightDim(old, stored, name);
  });
  m_settings.setSpotlightDimBackground(target);
  if (old != value) {
    Composition composition = m_document->composition();
    composition.spotlightDimBackground = value;
    m_document->setComposition(composition);
  }
  refreshToolOptions();
  undo.setActionName(name);
  if (opened) undo.endUndoGrouping();
  refreshUndoState();
}

}  // namespace quillmark
