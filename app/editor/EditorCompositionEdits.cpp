// The composition sidebar's side of the controller: building and refreshing
// the sidebar, and turning each of its edits into a change of the document
// and of the stored composition defaults. Every change but padding is one
// undo step whose undo restores both, and whose closure calls the same
// routine so that the redo comes back under the same name. Slider drags
// change the document without undo and register one step when they end.

#include "app/automation/commands/CompositionSettings.h"
#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/chrome/EditorSectionSurface.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/panels/CompositionSidebar.h"
#include "app/editor/panels/CompositionSwatches.h"
#include "app/model/BackgroundBorderDesign.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/settings/AppSettings.h"

#include <QGridLayout>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// The fields a backdrop or frame change owns: backdrop and frame always,
// padding and border width only when the change set them.
void copyBackgroundAndBorder(Composition& target, const Composition& source,
                             EditorWindowController::BackdropExtras extras) {
  target.background = source.background;
  target.borderEnabled = source.borderEnabled;
  target.borderStyle = source.borderStyle;
  if (extras.padding) target.padding = source.padding;
  if (extras.borderWidth) target.borderWidth = source.borderWidth;
}

bool sameBackgroundAndBorder(const Composition& a, const Composition& b,
                             EditorWindowController::BackdropExtras extras) {
  return a.background == b.background && a.borderEnabled == b.borderEnabled &&
         a.borderStyle == b.borderStyle && (!extras.padding || a.padding == b.padding) &&
         (!extras.borderWidth || a.borderWidth == b.borderWidth);
}

// An unset inner radius differs from one set to the value it is drawn with, so fixing the inner
// radius counts as a change.
bool sameRadii(const Composition& a, const Composition& b) {
  return a.cornerRadius == b.cornerRadius && a.innerCornerRadius == b.innerCornerRadius;
}

// Rounding and shadow sliders move in whole tens.
double toTens(double value, double maximum) {
  // Halves round away from zero: 44 becomes 40, 45 becomes 50. Clamping comes after rounding, so
  // 187 with a maximum of 100 gives 100; NaN and infinity give 0.
  if (!std::isfinite(value)) return 0;
  return std::clamp(std::round(value / 10) * 10, 0.0, maximum);
}

}  // namespace

// --- Building ---

CompositionSidebarState EditorWindowController::sidebarState() const {
  // The tracking flags tell the sidebar which of these sliders is being dragged. They follow from
  // the stored drag starts, so a drag routine has to clear its start before it refreshes, or the
  // control would still count as dragged.
  CompositionSidebarState state(m_document->snapshot());
  state.exporting = m_exporting;
  state.roundingTracking = m_roundingTrackingStart.has_value();
  state.floatingShadowTracking = m_floatingShadowTrackingStart.has_value();
  state.borderWidthTracking = m_borderWidthTrackingStart.has_value();
  return state;
}

// Created without a parent. It gets one when ensureBackgroundSettings or rebuildBackgroundSettings
// puts it into the inspector's grid.
CompositionSidebar* EditorWindowController::buildCompositionSidebar() {
  auto* sidebar = new CompositionSidebar(sidebarState(), m_backgroundsExpanded, m_bordersExpanded);
  wireCompositionSidebar(*sidebar);
  return sidebar;
}

// Each callback holds a weak pointer, so one that fires after the controller is gone does nothing.
// They have to be set again for each new sidebar, which is why buildCompositionSidebar calls this.
void EditorWindowController::wireCompositionSidebar(CompositionSidebar& sidebar) {
  QPointer<EditorWindowController> weak(this);
  sidebar.onPresentation = [weak](int tag) {
    if (weak) weak->presentationChanged(tag);
  };
  sidebar.onBackground = [weak](int tag) {
    if (weak) weak->backgroundChanged(tag);
  };
  sidebar.onImageBorder = [weak](ImageBorderStyle style) {
    if (weak) weak->imageBorderChanged(style);
  };
  sidebar.onImageBorderNone = [weak] {
    if (weak) weak->imageBorderNoneChanged();
  };
  sidebar.onBackgroundGalleryToggled = [weak] {
    if (weak) weak->backgroundGalleryToggled();
  };
  sidebar.onBorderGalleryToggled = [weak] {
    if (weak) weak->borderGalleryToggled();
  };
  sidebar.onPadding = [weak](double value) {
    if (weak) weak->paddingChanged(value);
  };
  sidebar.onRounding = [weak](double value, bool inner) {
    if (weak) weak->roundingChanged(value, inner);
  };
  sidebar.onCrop = [weak](double value) {
    if (weak) weak->cropChanged(value);
  };
  sidebar.onWidescreen = [weak](double value) {
    if (weak) weak->widescreenChanged(value);
  };
  sidebar.onWidescreenAlignment = [weak](int segment) {
    if (weak) weak->widescreenAlignmentChanged(segment);
  };
  sidebar.onBorderWidth = [weak](double value) {
    if (weak) weak->borderWidthChanged(value);
  };
  sidebar.onFloatingShadow = [weak](double value) {
    if (weak) weak->floatingShadowChanged(value);
  };
  sidebar.onReset = [weak] {
    if (weak) weak->resetBackgroundSettings();
  };
  // A drag comes as began true, then value changes through the callbacks above, then began false.
  // While the start is held, the value handlers register no undo step; the end registers one for
  // the whole drag.
  sidebar.onRoundingTracking = [weak](bool began, bool inner) {
    if (weak) weak->roundingTracking(began, inner);
  };
  sidebar.onCropTracking = [weak](bool began) {
    if (weak) weak->cropTracking(began);
  };
  sidebar.onWidescreenTracking = [weak](bool began) {
    if (weak) weak->widescreenTracking(began);
  };
  sidebar.onBorderWidthTracking = [weak](bool began) {
    if (weak) weak->borderWidthTracking(began);
  };
  sidebar.onFloatingShadowTracking = [weak](bool began) {
    if (weak) weak->floatingShadowTracking(began);
  };
}

// Builds the sidebar on first need and does nothing later. Until then the refresh routines and
// rebuildBackgroundSettings return early, as there is nothing to update.
void EditorWindowController::ensureBackgroundSettings() {
  if (m_backgroundSettings) return;
  m_backgroundSettings = buildCompositionSidebar();
  m_backgroundSettings->setVisible(m_showingBorders);
  if (auto* grid = qobject_cast<QGridLayout*>(m_inspector->layout()))
    grid->addWidget(m_backgroundSettings, 0, 0);
}

// Swaps in a newly built sidebar where the existing one cannot show the state. Running drags are
// ended first, which writes their values and registers their steps. Rounding is ended with inner
// false, since that skips the check for a missing frame and so reaches the end of the drag in any
// mode.
void EditorWindowController::rebuildBackgroundSettings(bool keepScroll) {
  // Not built yet: it is built from the current state when first shown.
  if (!m_backgroundSettings) return;
  CompositionSidebar* old = m_backgroundSettings;
  const int scroll = old ? old->scrollPosition() : 0;
  // A drag of a slider that goes away ends here, so its step is not lost.
  if (m_roundingTrackingStart) roundingTracking(false, false);
  if (m_cropTrackingStart) cropTracking(false);
  if (m_widescreenTrackingStart) widescreenTracking(false);
  if (m_borderWidthTrackingStart) borderWidthTracking(false);
  if (m_floatingShadowTrackingStart) floatingShadowTracking(false);
  // Built after the drags have ended, so that its state holds the final values and no tracking
  // flags.
  m_backgroundSettings = buildCompositionSidebar();
  if (old) {
    // The old sidebar may be the sender of the action that got here: it
    // goes once that action has returned, telling nobody anything more.
    old->detach();
    if (auto* grid = m_inspector ? qobject_cast<QGridLayout*>(m_inspector->layout()) : nullptr) {
      // The new sidebar takes over the old one's grid cell. The layout neither hides nor deletes
      // the widget it lets go, so both are done below.
      grid->replaceWidget(old, m_backgroundSettings);
    }
    old->hide();
    old->deleteLater();
  }
  updatePanelVisibility();
  // Restored last, once the new sidebar is in place and its visibility is settled.
  if (keepScroll) m_backgroundSettings->setScrollPosition(scroll);
}

// --- Refreshing ---

void EditorWindowController::refreshCompositionControls() {
  if (!m_backgroundSettings) return;
  // refresh returns false if the existing controls cannot show the new state; the sidebar is then
  // rebuilt at the same scroll position. That path also ends a running drag, so the slider
  // handlers refresh just their own control.
  if (!m_backgroundSettings->refresh(sidebarState())) rebuildBackgroundSettings(true);
}

void EditorWindowController::refreshPresentationButtons() {
  if (m_backgroundSettings) m_backgroundSettings->refreshPresentationButtons(sidebarState());
}

void EditorWindowController::refreshPaddingControl() {
  if (m_backgroundSettings) m_backgroundSettings->refreshPaddingControl(sidebarState());
}

void EditorWindowController::refreshRoundingControls() {
  if (m_backgroundSettings) m_backgroundSettings->refreshRoundingControls(sidebarState());
}

void EditorWindowController::refreshCropControl() {
  if (m_backgroundSettings) m_backgroundSettings->refreshCropControl(sidebarState());
}

void EditorWindowController::refreshWidescreenControls() {
  if (m_backgroundSettings) m_backgroundSettings->refreshWidescreenControls(sidebarState());
}

void EditorWindowController::refreshFloatingShadowControl() {
  if (m_backgroundSettings) m_backgroundSettings->refreshFloatingShadowControl(sidebarState());
}

void EditorWindowController::refreshBorderWidthControl() {
  if (m_backgroundSettings) m_backgroundSettings->refreshBorderWidthControl(sidebarState());
}

// --- Shared steps ---

void EditorWindowController::commitCanvasText() { m_canvas->commitTextEditing(); }

// Reads the stored defaults anew, lets the change edit the copy and writes the whole back. A
// change should set just the fields it owns; the rest then keep what is stored at that moment.
void EditorWindowController::writeDefaults(const std::function<void(Composition&)>& change) {
  Composition defaults = m_settings.compositionDefaults();
  change(defaults);
  m_settings.setCompositionDefaults(defaults);
}

// The same for the document. setComposition runs even if the change left the copy as it was, so
// callers that want no needless write compare beforehand.
void EditorWindowController::writeDocument(const std::function<void(Composition&)>& change) {
  Composition composition = m_document->composition();
  change(composition);
  m_document->setComposition(composition);
}

// Registers one named step on the document's undo manager. The closure should carry the old values
// by copy, since it runs long after the caller has returned. It holds the controller weakly,
// because the stored step can outlive it and then does nothing.
void EditorWindowController::registerStep(const std::string& name,
                                          std::function<void(EditorWindowController&)> undo) {
  CaptureUndoManager& manager = m_document->undo();
  // A group is opened just if none is open; otherwise the step joins the enclosing one, and
  // closing that is left to whoever opened it.
  const bool opened = manager.groupingLevel() == 0;
  if (opened) manager.beginUndoGrouping();
  QPointer<EditorWindowController> weak(this);
  manager.registerUndo([weak, undo = std::move(undo)] {
    if (weak) undo(*weak);
  });
  manager.setActionName(name);
  if (opened) manager.endUndoGrouping();
  refreshUndoState();
}

// --- Presentation ---

void EditorWindowController::presentationChanged(int tag) {
  if (m_exporting) return;
  // The tag is a position in the order of allCases. A tag outside it changes nothing, but the
  // buttons are refreshed to show the mode in force.
  const auto modes = allCases<ScreenshotPresentationMode>();
  if (tag < 0 || tag >= int(modes.size())) {
    refreshPresentationButtons();
    return;
  }
  // Finishes running interactions before applyPresentation reads the composition, so that the
  // captured old state includes their results.
  finishInteractions();
  applyPresentation(modes[std::size_t(tag)], std::nullopt, std::nullopt, std::nullopt);
}

// Without a saved mode the new mode is stored as the default too; without border values each side
// keeps its own. Undo passes all four values, because document and defaults may differ: if the
// document was framed and the default floating, choosing floating and undoing it gives framed for
// the document and leaves floating as the default.
void EditorWindowController::applyPresentation(ScreenshotPresentationMode mode,
                                               std::optional<ScreenshotPresentationMode> savedMode,
                                               std::optional<bool> border,
                                               std::optional<bool> savedBorder) {
  const Composition document = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  const ScreenshotPresentationMode targetSaved = savedMode.value_or(mode);
  const bool targetBorder = border.value_or(document.borderEnabled);
  const bool targetSavedBorder = savedBorder.value_or(defaults.borderEnabled);
  // All four values have to match before the call counts as no change; a differing default alone
  // is still a step.
  if (document.presentationMode == mode && defaults.presentationMode == targetSaved &&
      document.borderEnabled == targetBorder && defaults.borderEnabled == targetSavedBorder) {
    refreshPresentationButtons();
    return;
  }
  // Captures the compositions read above, before either is written, but hands back just the mode
  // and the border flag. Other fields changed since then are left alone on undo.
  registerStep("Screenshot Presentation", [document, defaults](EditorWindowController& c) {
    c.applyPresentation(document.presentationMode, defaults.presentationMode,
                        document.borderEnabled, defaults.borderEnabled);
  });
  writeDefaults([&](Composition& c) {
    c.presentationMode = targetSaved;
    c.borderEnabled = targetSavedBorder;
  });
  writeDocument([&](Composition& c) {
    c.presentationMode = mode;
    c.borderEnabled = targetBorder;
  });
  refreshCompositionControls();
  refreshUndoState();
}

// --- Backdrop and frame ---

void EditorWindowController::backgroundChanged(int tag) {
  // The control may have changed its look on the click, so a refused edit still refreshes it.
  if (m_exporting) {
    refreshCompositionControls();
    return;
  }
  commitCanvasText();
  // A tag that is no Background value falls back to the background with raw value 0.
  const Background background =
      isRawValue<Background>(tag) ? static_cast<Background>(tag) : Background(0);
  applyBackground(background);
}

void EditorWindowController::applyBackground(Background background) {
  const Composition document = m_document->composition();
  // A paired frame comes only with another backdrop that has a design, the
  // standard padding only at padding 0; otherwise the stored padding and
  // width stay what the user chose for the next document.
  const BackdropExtras extras{
      .padding = background != Background::transparent && document.padding == 0,
      .borderWidth = background != document.background && borderDesign(background).has_value(),
  };
  // The same target serves document and defaults, and the extras limit what is copied into both.
  // At padding 0, a backdrop that isn't transparent writes the target's padding to both; at
  // padding 40 neither padding is touched.
  const Composition target = AutomationCatalog::compositionSelectingBackground(background, document);
  restoreBackgroundAndBorder(target, target, "Background", extras);
}

// Frame styles apply in framed mode alone; in another mode the controls are refreshed and nothing
// changes.
void EditorWindowController::imageBorderChanged(ImageBorderStyle style) {
  if (m_exporting ||
      m_document->composition().presentationMode != ScreenshotPresentationMode::framed) {
    refreshCompositionControls();
    return;
  }
  commitCanvasText();
  // Read after the text is committed, so that the target starts from the document as the commit
  // left it.
  const Composition document = m_document->composition();
  const Composition target = AutomationCatalog::compositionSelectingBorder(style, document);
  Composition saved = m_settings.compositionDefaults();
  saved.borderEnabled = true;
  saved.borderStyle = style;
  // The document's backdrop is stored along with the style, so that the defaults keep the pair as
  // seen here. The empty extras leave padding and border width alone on both sides, whatever the
  // target holds.
  saved.background = document.background;
  restoreBackgroundAndBorder(target, saved, "Image Border Style", {});
}

// Unlike choosing a style, this is accepted in any presentation mode.
void EditorWindowController::imageBorderNoneChanged() {
  if (m_exporting) {
    refreshCompositionControls();
    return;
  }
  commitCanvasText();
  const Composition document = m_document->composition();
  Composition target = document;
  target.borderEnabled = false;
  Composition saved = m_settings.compositionDefaults();
  saved.borderEnabled = false;
  saved.background = document.background;
  // The style is stored although the frame is off, so the defaults still name the document's style
  // if the frame is turned on again.
  saved.borderStyle = document.borderStyle;
  restoreBackgroundAndBorder(target, saved, "Remove Image Border", {});
}

// Shared by the three frame and backdrop edits and by their undo. Whether anything changed is
// judged by the document alone: if it already matches, the defaults are not written and no step is
// registered.
void EditorWindowController::restoreBackgroundAndBorder(const Composition& document,
                                                        const Composition& saved,
                                                        const std::string& name,
                                                        BackdropExtras extras) {
  const Composition current = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  if (sameBackgroundAndBorder(current, document, extras)) {
    // The toggle swatch flipped itself on the click: show the truth again.
    refreshCompositionControls();
    return;
  }
  // The extras travel with the step, so that undo and redo touch exactly the fields the edit
  // wrote. If the edit left the padding out, a padding set afterwards survives its undo.
  registerStep(name, [current, defaults, name, extras](EditorWindowController& c) {
    c.restoreBackgroundAndBorder(current, defaults, name, extras);
  });
  writeDefaults([&](Composition& c) { copyBackgroundAndBorder(c, saved, extras); });
  writeDocument([&](Composition& c) { copyBackgroundAndBorder(c, document, extras); });
  refreshCompositionControls();
  refreshUndoState();
}

// --- Padding: no undo step; the whole document framing becomes the default ---

void EditorWindowController::paddingChanged(double value) {
  if (m_exporting) {
    refreshPaddingControl();
    return;
  }
  commitCanvasText();
  // Whole numbers from 0 to the maximum: 12.6 becomes 13, -3 becomes 0, and NaN or infinity
  // becomes 0.
  const double padding =
      std::isfinite(value) ? std::clamp(std::round(value), 0.0, Composition::maximumPadding) : 0;
  // An unchanged padding skips the document's write, but the defaults below are stored in either
  // case.
  Composition composition = m_document->composition();
  if (composition.padding != padding) {
    composition.padding = padding;
    m_document->setComposition(composition);
  }
  // The stored defaults never hold a crop (see AppSettings).
  m_settings.setCompositionDefaults(m_document->composition());
  refreshPaddingControl();
}

// --- Rounding ---

void EditorWindowController::roundingChanged(double value, bool inner) {
  if (m_exporting) {
    refreshRoundingControls();
    return;
  }
  const Composition document = m_document->composition();
  // In framed mode without a frame there is no inner border to round, so the slider is set back to
  // the document's value.
  if (inner && document.presentationMode == ScreenshotPresentationMode::framed &&
      !document.borderEnabled) {
    refreshRoundingControls();
    return;
  }
  commitCanvasText();
  const double maximum = inner ? Composition::maximumInnerCornerRadius
                               : Composition::maximumCornerRadius;
  const double radius = toTens(value, maximum);
  // Run once on the document and once on the defaults, so each keeps its own inner radius. The
  // effective inner radius has to be taken before the outer one changes: moving the outer from 20
  // to 50 fixes the inner at what it was for 20, not for 50.
  const auto target = [&](Composition c) {
    if (inner) {
      c.innerCornerRadius = radius;
    } else {
      // An unset inner radius follows the outer one; fix it where it is drawn.
      if (!c.innerCornerRadius) c.innerCornerRadius = c.effectiveInnerCornerRadius();
      c.cornerRadius = radius;
    }
    return c;
  };
  // During a drag no step is registered here; roundingTracking does it at the end.
  applyCornerRadii(target(document), target(m_settings.compositionDefaults()), inner,
                   !m_roundingTrackingStart);
}

// Takes just the two radii from its arguments and lays them over the current compositions. Undo
// can therefore pass whole captured compositions without bringing back their other fields.
void EditorWindowController::applyCornerRadii(const Composition& document,
                                              const Composition& saved, bool inner,
                                              bool registersUndo) {
  const Composition current = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  const bool tracking = m_roundingTrackingStart.has_value();
  Composition newDocument = current;
  newDocument.cornerRadius = document.cornerRadius;
  newDocument.innerCornerRadius = document.innerCornerRadius;
  Composition newDefaults = defaults;
  newDefaults.cornerRadius = saved.cornerRadius;
  newDefaults.innerCornerRadius = saved.innerCornerRadius;
  const bool documentSame = sameRadii(current, newDocument);
  // A drag does not write the defaults, so during one a difference in them is no reason to go on.
  if (documentSame && (tracking || sameRadii(defaults, newDefaults))) {
    refreshRoundingControls();
    return;
  }
  if (registersUndo) registerCornerRadiiUndo(current, defaults, inner);
  // Held back during a drag and written once by roundingTracking when it ends.
  if (!tracking) m_settings.setCompositionDefaults(newDefaults);
  if (!documentSame) m_document->setComposition(newDocument);
  refreshRoundingControls();
  refreshUndoState();
}

// The inner flag chooses the step's name and is passed on, so that the redo gets the same name.
void EditorWindowController::registerCornerRadiiUndo(const Composition& document,
                                                     const Composition& saved, bool inner) {
  registerStep(inner ? "Inner Border Rounding" : "Outer Border Rounding",
               [document, saved, inner](EditorWindowController& c) {
                 c.applyCornerRadii(document, saved, inner, true);
               });
}

void EditorWindowController::roundingTracking(bool began, bool inner) {
  // An export keeps a drag from beginning but not from ending, so a drag already open can still be
  // closed.
  if (m_exporting && began) return;
  const Composition document = m_document->composition();
  if (inner && document.presentationMode == ScreenshotPresentationMode::framed &&
      !document.borderEnabled)
    return;
  if (began) {
    // A second begin is ignored: it would replace the start values and open another gesture.
    if (m_roundingTrackingStart) return;
    m_document->beginGesture();
    m_roundingTrackingStart.emplace(document, m_settings.compositionDefaults());
    return;
  }
  if (!m_roundingTrackingStart) return;
  // Copied out before the reset, since the step needs both starts. The reset comes before the
  // refresh below, which then reports the slider as no longer dragged.
  const auto [startDocument, startDefaults] = *m_roundingTrackingStart;
  m_roundingTrackingStart.reset();
  if (!sameRadii(document, startDocument)) {
    Composition defaults = m_settings.compositionDefaults();
    // The values the drag kept out of the defaults are stored now, taken from the document's final
    // radii.
    if (!sameRadii(defaults, document)) {
      defaults.cornerRadius = document.cornerRadius;
      defaults.innerCornerRadius = document.innerCornerRadius;
      m_settings.setCompositionDefaults(defaults);
    }
    m_container->base().endGeometryPreviewTracking();
    invalidateDragCache();
  }
  // Checked after the defaults are written. With an inner radius already set, dragging the outer
  // from 20 to 50 and back to 20 leaves both sides as they were and registers nothing.
  if (m_document->composition() != startDocument ||
      m_settings.compositionDefaults() != startDefaults)
    registerCornerRadiiUndo(startDocument, startDefaults, inner);
  refreshRoundingControls();
  m_document->endGesture();
}

// --- Floating shadow ---

void EditorWindowController::floatingShadowChanged(double value) {
  // The shadow belongs to floating mode; in another mode the edit is refused and the slider
  // refreshed.
  if (m_exporting ||
      m_document->composition().presentationMode != ScreenshotPresentationMode::floating) {
    refreshFloatingShadowControl();
    return;
  }
  commitCanvasText();
  const double shadow = toTens(value, Composition::maximumFloatingShadow);
  applyFloatingShadow(shadow, shadow, !m_floatingShadowTrackingStart);
}

// The values are optional so that undo can put back an unset shadow instead of a number. In a drag
// from 30 to 60 each change writes the document alone; floatingShadowTracking then stores 60 as
// the default and registers one step holding 30 and the old default.
void EditorWindowController::applyFloatingShadow(std::optional<double> value,
                                                 std::optional<double> saved,
                                                 bool registersUndo) {
  const Composition current = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  const bool tracking = m_floatingShadowTrackingStart.has_value();
  const bool documentSame = current.floatingShadow == value;
  // As with the radii, the defaults don't count while a drag runs, because they are not written
  // until it ends.
  if (documentSame && (tracking || defaults.floatingShadow == saved)) {
    refreshFloatingShadowControl();
    return;
  }
  if (registersUndo) {
    registerStep("Floating Shadow", [old = current.floatingShadow,
                                     oldSaved = defaults.floatingShadow](EditorWindowController& c) {
      c.applyFloatingShadow(old, oldSaved, true);
    });
  }
  if (!tracking) writeDefaults([&](Composition& c) { c.floatingShadow = saved; });
  if (!documentSame) writeDocument([&](Composition& c) { c.floatingShadow = value; });
  refreshFloatingShadowControl();
  refreshUndoState();
}

void EditorWindowController::floatingShadowTracking(bool began) {
  if (began) {
    // Checked on begin alone, so that an end during an export still closes the gesture.
    if (m_exporting || m_floatingShadowTrackingStart) return;
    m_document->beginGesture();
    m_floatingShadowTrackingStart.emplace(m_document->composition().floatingShadow,
                                          m_settings.compositionDefaults().floatingShadow);
    return;
  }
  if (!m_floatingShadowTrackingStart) return;
  const auto [start, startSaved] = *m_floatingShadowTrackingStart;
  m_floatingShadowTrackingStart.reset();
  const std::optional<double> value = m_document->composition().floatingShadow;
  // If the drag came back to its start, the defaults were not touched and there is no preview or
  // cache to renew.
  if (value != start) {
    if (m_settings.compositionDefaults().floatingShadow != value)
      writeDefaults([&](Composition& c) { c.floatingShadow = value; });
    m_container->base().endGeometryPreviewTracking();
    invalidateDragCache();
  }
  // The defaults are read again here because the branch above may have written them.
  if (value != start || m_settings.compositionDefaults().floatingShadow != startSaved) {
    registerStep("Floating Shadow", [start, startSaved](EditorWindowController& c) {
      c.applyFloatingShadow(start, startSaved, true);
    });
  }
  refreshFloatingShadowControl();
  // Closed after the step is registered, so that the step falls within the gesture.
  m_document->endGesture();
}

// --- Widescreen ---

void EditorWindowController::widescreenChanged(double value) {
  // A value that is not finite is refused here, not turned into 0 as for rounding and shadow. A
  // transparent background takes no widescreen level either.
  if (m_exporting || !std::isfinite(value) ||
      m_document->composition().background == Background::transparent) {
    refreshWidescreenControls();
    return;
  }
  commitCanvasText();
  // Rounded and clamped as a double before the cast, so the integer is in range: 2.4 becomes 2 and
  // -1 becomes 0.
  const auto level = static_cast<std::int64_t>(
      std::clamp(std::round(value), 0.0, double(Composition::maximumWidescreenLevel)));
  applyWidescreenLevel(level, level, !m_widescreenTrackingStart);
}

// Unlike the shadow, this writes the defaults during a drag as well. Each side is written if it
// differs, and the step is registered before either write with the values read at the top.
void EditorWindowController::applyWidescreenLevel(std::optional<std::int64_t> level,
                                                  std::optional<std::int64_t> saved,
                                                  bool registersUndo) {
  const Composition current = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  if (registersUndo && (current.widescreenLevel != level || defaults.widescreenLevel != saved)) {
    registerStep("Widescreen", [old = current.widescreenLevel,
                                oldSaved = defaults.widescreenLevel](EditorWindowController& c) {
      c.applyWidescreenLevel(old, oldSaved, true);
    });
  }
  if (current.widescreenLevel != level) writeDocument([&](Composition& c) { c.widescreenLevel = level; });
  if (defaults.widescreenLevel != saved) writeDefaults([&](Composition& c) { c.widescreenLevel = saved; });
  refreshWidescreenControls();
  refreshUndoState();
}

void EditorWindowController::widescreenTracking(bool began) {
  if (began) {
    if (m_exporting || m_widescreenTrackingStart) return;
    m_document->beginGesture();
    m_widescreenTrackingStart.emplace(m_document->composition().widescreenLevel,
                                      m_settings.compositionDefaults().widescreenLevel);
    return;
  }
  if (!m_widescreenTrackingStart) return;
  const auto [start, startSaved] = *m_widescreenTrackingStart;
  m_widescreenTrackingStart.reset();
  // The defaults were kept up to date by each change, so nothing is left to write; either side
  // differing from its start makes the step.
  if (m_document->composition().widescreenLevel != start ||
      m_settings.compositionDefaults().widescreenLevel != startSaved) {
    registerStep("Widescreen", [start, startSaved](EditorWindowController& c) {
      c.applyWidescreenLevel(start, startSaved, true);
    });
  }
  m_document->endGesture();
}

void EditorWindowController::widescreenAlignmentChanged(int segment) {
  const Composition document = m_document->composition();
  // The segment counts just if the control exists and is enabled, whatever the document says.
  const bool enabled = m_backgroundSettings && m_backgroundSettings->widescreenAlignmentControl &&
                       m_backgroundSettings->widescreenAlignmentControl->isEnabled();
  if (m_exporting || !enabled || !document.hasWidescreen() ||
      !isRawValue<WidescreenAlignment>(segment)) {
    refreshWidescreenControls();
    return;
  }
  const auto alignment = static_cast<WidescreenAlignment>(segment);
  // Compared with the effective alignment: picking the one an unset value already stands for
  // stores nothing.
  if (alignment == document.effectiveWidescreenAlignment()) return;
  commitCanvasText();
  applyWidescreenAlignment(alignment, alignment);
}

// Undo passes the old optionals back, so an alignment that was unset becomes unset again. If
// either side differs, both are written and one step covers them.
void EditorWindowController::applyWidescreenAlignment(std::optional<WidescreenAlignment> alignment,
                                                      std::optional<WidescreenAlignment> saved) {
  const Composition current = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  if (current.widescreenAlignment == alignment && defaults.widescreenAlignment == saved) return;
  registerStep("Align Widescreen Image",
               [old = current.widescreenAlignment,
                oldSaved = defaults.widescreenAlignment](EditorWindowController& c) {
                 c.applyWidescreenAlignment(old, oldSaved);
               });
  writeDefaults([&](Composition& c) { c.widescreenAlignment = saved; });
  writeDocument([&](Composition& c) { c.widescreenAlignment = alignment; });
  refreshWidescreenControls();
  refreshUndoState();
}

// --- Border width ---

void EditorWindowController::borderWidthChanged(double value) {
  if (m_exporting ||
      m_document->composition().presentationMode != ScreenshotPresentationMode::framed ||
      !std::isfinite(value)) {
    refreshBorderWidthControl();
    return;
  }
  commitCanvasText();
  double minimum = Composition::minimumBorderWidth;
  // The limit used while there is no slider to ask. With one, its present range decides: 80.4
  // rounds to 80 and becomes 72 without a slider, but stays 80 if the slider reaches that far.
  double maximum = 72;
  if (m_backgroundSettings && m_backgroundSettings->borderWidthSlider) {
    minimum = m_backgroundSettings->borderWidthSlider->minimum();
    maximum = m_backgroundSettings->borderWidthSlider->maximum();
  }
  const double width = std::clamp(std::round(value), minimum, maximum);
  applyBorderWidth(width, width, !m_borderWidthTrackingStart);
}

// Works like the widescreen level: both sides follow the slider during a drag, and the step is
// left to borderWidthTracking. An unset width can be put back by undo.
void EditorWindowController::applyBorderWidth(std::optional<double> width,
                                              std::optional<double> saved, bool registersUndo) {
  const Composition current = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  if (registersUndo && (current.borderWidth != width || defaults.borderWidth != saved)) {
    registerStep("Border Width", [old = current.borderWidth,
                                  oldSaved = defaults.borderWidth](EditorWindowController& c) {
      c.applyBorderWidth(old, oldSaved, true);
    });
  }
  if (current.borderWidth != width) writeDocument([&](Composition& c) { c.borderWidth = width; });
  if (defaults.borderWidth != saved) writeDefaults([&](Composition& c) { c.borderWidth = saved; });
  refreshBorderWidthControl();
  refreshUndoState();
}

void EditorWindowController::borderWidthTracking(bool began) {
  if (began) {
    if (m_exporting || m_borderWidthTrackingStart) return;
    m_document->beginGesture();
    m_borderWidthTrackingStart.emplace(m_document->composition().borderWidth,
                                       m_settings.compositionDefaults().borderWidth);
    return;
  }
  if (!m_borderWidthTrackingStart) return;
  const auto [start, startSaved] = *m_borderWidthTrackingStart;
  m_borderWidthTrackingStart.reset();
  // Judged against both starts, so a drag that ends where it began leaves no step.
  if (m_document->composition().borderWidth != start ||
      m_settings.compositionDefaults().borderWidth != startSaved) {
    registerStep("Border Width", [start, startSaved](EditorWindowController& c) {
      c.applyBorderWidth(start, startSaved, true);
    });
  }
  refreshBorderWidthControl();
  m_document->endGesture();
}

// --- Crop: never a default ---

void EditorWindowController::cropChanged(double value) {
  if (m_exporting) {
    refreshCropControl();
    return;
  }
  commitCanvasText();
  // A fraction from 0 to 1, not rounded: 0.37 stays 0.37, 1.2 becomes 1, and NaN becomes 0.
  const double crop = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0;
  applyCrop(!m_cropTrackingStart, crop);
}

// Writes the document alone. The comparison and the undo both use the effective crop, so undo
// stores that number explicitly.
void EditorWindowController::applyCrop(bool registersUndo, double crop) {
  const double current = m_document->composition().effectiveCrop();
  if (current == crop) {
    refreshCropControl();
    return;
  }
  if (registersUndo) registerCropUndo(current);
  writeDocument([&](Composition& c) { c.crop = crop; });
  refreshCropControl();
  refreshUndoState();
}

// The closure calls applyCrop with registration on, which registers the opposite step with the
// crop in force at that time.
void EditorWindowController::registerCropUndo(double crop) {
  registerStep("Crop", [crop](EditorWindowController& c) { c.applyCrop(true, crop); });
}

void EditorWindowController::cropTracking(bool began) {
  if (began) {
    if (m_exporting || m_cropTrackingStart) return;
    m_document->beginGesture();
    m_cropTrackingStart = m_document->composition().effectiveCrop();
    return;
  }
  if (!m_cropTrackingStart) return;
  // Takes the start and clears it in one go, so that a later edit is no longer treated as part of
  // the drag.
  const double start = *std::exchange(m_cropTrackingStart, std::nullopt);
  if (m_document->composition().effectiveCrop() != start) registerCropUndo(start);
  m_document->endGesture();
}

// --- Reset ---

void EditorWindowController::resetBackgroundSettings() {
  if (m_exporting) return;
  // Open edits and drags are finished first, so their results belong to the state that undo brings
  // back.
  finishInteractions();
  applyCompositionReset(Composition::defaults(), Composition::defaults());
}

// Also the undo routine, with the two old compositions as arguments. The watermark and spotlight
// fields come from the composition in force on each side, so undo does not turn them back either.
void EditorWindowController::applyCompositionReset(const Composition& document,
                                                   const Composition& saved) {
  const Composition current = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  // The reset is the framing's: the watermark and the spotlight stay.
  const auto keepOwn = [](Composition target, const Composition& own) {
    target.customWatermark = own.customWatermark;
    target.watermarkIntensity = own.watermarkIntensity;
    target.watermarkStyle = own.watermarkStyle;
    target.spotlightDimBackground = own.spotlightDimBackground;
    return target;
  };
  const Composition newDocument = keepOwn(document, current);
  Composition newDefaults = keepOwn(saved, defaults);
  // Cleared in the defaults alone. The document's target keeps its crop, so undoing a reset brings
  // the document's crop back.
  newDefaults.crop = 0;
  newDefaults.cropOffset = Point{0, 0};
  if (current == newDocument && defaults == newDefaults) return;
  registerStep("Reset Background and Borders", [current, defaults](EditorWindowController& c) {
    c.applyCompositionReset(current, defaults);
  });
  m_settings.setCompositionDefaults(newDefaults);
  // The document is written just if it changed; differing defaults alone still make a step.
  if (current != newDocument) m_document->setComposition(newDocument);
  refreshCompositionControls();
  refreshUndoState();
}

// --- Galleries ---

void EditorWindowController::backgroundGalleryToggled() {
  if (m_exporting) return;
  // Flipped before the rebuild, which passes the flag to the new sidebar. The state is stored in
  // the settings and is no undo step.
  m_backgroundsExpanded = !m_backgroundsExpanded;
  m_settings.setGallerySectionExpanded(AppSettings::GallerySection::backgrounds, 0,
                                       m_backgroundsExpanded);
  rebuildBackgroundSettings(true);
  // The rebuild replaced the button that was pressed, so the focus is moved to its successor;
  // without this, keyboard use would lose its place.
  if (m_backgroundSettings && m_backgroundSettings->backgroundDisclosure)
    m_backgroundSettings->backgroundDisclosure->setFocus();
}

void EditorWindowController::borderGalleryToggled() {
  if (m_exporting) return;
  // The same order as for the backgrounds: flip, store, rebuild, then focus the new disclosure
  // button.
  m_bordersExpanded = !m_bordersExpanded;
  m_settings.setGallerySectionExpanded(AppSettings::GallerySection::borders, 0, m_bordersExpanded);
  rebuildBackgroundSettings(true);
  if (m_backgroundSettings && m_backgroundSettings->borderDisclosure)
    m_backgroundSettings->borderDisclosure->setFocus();
}

}  // namespace quillmark
