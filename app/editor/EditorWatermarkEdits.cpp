// The watermark page's side of the controller: the switch, the text field
// with its typing undo on the document's history, the intensity slider and
// the style edits of the panel, each written into the document and into the
// stored composition defaults.

#include "app/canvas/AnnotationCanvas.h"
#include "app/chrome/EditorSectionSurface.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/panels/EditorWatermarkOptionsView.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/settings/AppSettings.h"

#include <QGridLayout>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

QString defaultWatermarkText() {
  return QString::fromUtf8(WatermarkStyle::defaultText.data(),
                           qsizetype(WatermarkStyle::defaultText.size()));
}

// The first `limit` user-perceived characters of the text.
QString firstCharacters(const QString& text, int limit) {
  // Counts grapheme clusters, not QChars, so an emoji made of several code units is one character
  // and is not cut in half. toNextBoundary returns -1 once no boundary is left, so a text of three
  // characters with a limit of five comes back whole.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (count < limit) {
    if (finder.toNextBoundary() < 0) return text;
    ++count;
  }
  const qsizetype end = finder.position();
  return end < 0 ? text : text.left(end);
}

}  // namespace

bool EditorWindowController::watermarkFieldsEqual(const Composition& a, const Composition& b) {
  return a.customWatermark == b.customWatermark &&
         a.effectiveWatermarkIntensity() == b.effectiveWatermarkIntensity() &&
         a.watermarkStyle == b.watermarkStyle;
}

void EditorWindowController::ensureWatermarkOptions() {
  if (m_watermarkOptions) return;
  m_watermarkOptions = new EditorWatermarkOptionsView();
  m_watermarkOptions->setVisible(m_showingWatermark);
  if (auto* grid = qobject_cast<QGridLayout*>(m_inspector->layout()))
    grid->addWidget(m_watermarkOptions, 0, 0);
  configureWatermarkOptions();
}

void EditorWindowController::configureWatermarkOptions() {
  // Until the panel is first shown the document alone holds its state.
  if (!m_watermarkOptions) return;
  EditorWatermarkOptionsView& panel = *m_watermarkOptions;
  MarkedTextField& field = *panel.content();
  // This method can run again to refresh the panel, so signals and observers are connected on the
  // first pass only; a second set would handle each click and each undo twice.
  if (!m_watermarkWired) {
    m_watermarkWired = true;
    // The callbacks stored in the panel and in the undo manager are plain closures that Qt does
    // not disconnect, so they hold a QPointer that becomes null when the controller is destroyed.
    QPointer<EditorWindowController> weak(this);
    connect(panel.enabled(), &QAbstractButton::clicked, this, [weak](bool on) {
      if (weak) weak->watermarkToggled(on);
    });
    // The field's own history is off: its typing is recorded on the
    // document's, so Ctrl+Z in it and Edit ▸ Undo undo the same steps.
    field.setRecordsOwnUndo(false);
    field.onUndo = [weak] {
      if (weak) weak->watermarkFieldUndo(true);
    };
    field.onRedo = [weak] {
      if (weak) weak->watermarkFieldUndo(false);
    };
    // textEdited reports the user's edits and not setText, so the calls to setText in this code do
    // not come back as typing.
    connect(&field, &QLineEdit::textEdited, this, [weak](const QString&) {
      if (weak) weak->applyWatermarkText();
    });
    connect(&field, &QLineEdit::editingFinished, this, [weak] {
      if (weak) {
        weak->m_typingStepCount.reset();
        weak->applyWatermarkText();
      }
    });
    connect(&field, &QLineEdit::returnPressed, this, [weak] {
      if (weak) weak->watermarkSubmitted();
    });
    connect(&field, &MarkedTextField::markedTextChanged, this, [weak] {
      if (weak) weak->applyWatermarkText();
    });
    connect(panel.opacity(), &MagnitudeSlider::triggered, this, [weak] {
      if (weak) weak->watermarkIntensityChanged(weak->m_watermarkOptions->opacity()->value());
    });
    panel.opacity()->onTracking = [weak](bool began) {
      if (!weak) return;
      // The end of a drag is passed on before the guards below, so an export or an emptied
      // watermark cannot keep a started drag open.
      if (!began) {
        weak->endWatermarkTracking();
        return;
      }
      if (weak->m_exporting || weak->m_document->composition().customWatermark.isEmpty()) return;
      weak->commitCanvasText();
      weak->beginWatermarkIntensityTracking();
    };
    panel.onChange = [weak](const WatermarkStyle& style) {
      if (!weak) return;
      if (weak->m_exporting || weak->m_document->composition().customWatermark.isEmpty()) {
        weak->refreshWatermarkControls();
        return;
      }
      weak->commitCanvasText();
      weak->applyWatermarkStyle(style, std::nullopt, false);
    };
    panel.onTracking = [weak](bool began) {
      if (!weak) return;
      if (!began) {
        weak->endWatermarkTracking();
        return;
      }
      if (weak->m_exporting || weak->m_document->composition().customWatermark.isEmpty()) return;
      weak->beginWatermarkStyleTracking();
    };
    panel.onReset = [weak] {
      if (weak) weak->watermarkResetClicked();
    };
    const auto observer = [weak] {
      if (weak) weak->watermarkUndoChanged();
    };
    m_observers.push_back(m_document->undo().observe(UndoManager::Change::didUndo, observer));
    m_observers.push_back(m_document->undo().observe(UndoManager::Change::didRedo, observer));
  }
  field.setText(m_document->composition().customWatermark);
  refreshWatermarkControls();
}

void EditorWindowController::refreshWatermarkControls() {
  if (!m_watermarkOptions) return;
  const Composition composition = m_document->composition();
  m_watermarkOptions->update(composition, m_exporting);
  m_watermarkOptions->content()->setEnabled(!m_exporting);
}

// --- The switch ---

void EditorWindowController::watermarkToggled(bool on) {
  const Composition document = m_document->composition();
  if (m_exporting) {
    // The click has already flipped the switch, so it is set back to match the document.
    // setChecked does not emit clicked, so this does not call the method again.
    if (m_watermarkOptions)
      m_watermarkOptions->enabled()->setChecked(!document.customWatermark.isEmpty());
    return;
  }
  finishInteractions();
  Composition target = document;
  if (on) {
    // Default style and intensity are filled in only when there is neither text nor style and the
    // remembered text is still the default. With Draft remembered, the switch brings back Draft
    // and leaves style and intensity alone.
    if (document.customWatermark.isEmpty() && !document.watermarkStyle &&
        m_savedWatermark == defaultWatermarkText()) {
      target.watermarkStyle = WatermarkStyle::defaultStyle;
      target.watermarkIntensity = 0.3;
    }
    target.customWatermark = m_savedWatermark.isEmpty() ? defaultWatermarkText() : m_savedWatermark;
  } else {
    // Only the text is cleared; it is remembered for the next switch-on, while intensity and style
    // stay in the document.
    if (!document.customWatermark.isEmpty()) m_savedWatermark = document.customWatermark;
    target.customWatermark.clear();
  }
  applyWatermarkChange(target, target, std::nullopt, "Watermark");
}

void EditorWindowController::applyWatermarkChange(const Composition& document,
                                                  const Composition& saved,
                                                  const std::optional<QString>& remembered,
                                                  const std::string& name) {
  // The old values are read before anything is written, because the undo action restores them.
  // That action calls this method again, which registers the opposite step, so undo and redo share
  // one path.
  const Composition current = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  const QString oldSaved = m_savedWatermark;
  CaptureUndoManager& manager = m_document->undo();
  // A group is opened only when none is open, and the call that opened it closes it; inside a
  // caller's group the change joins that step.
  const bool opened = manager.groupingLevel() == 0;
  if (opened) manager.beginUndoGrouping();
  QPointer<EditorWindowController> weak(this);
  manager.registerUndo([weak, current, defaults, oldSaved, name] {
    if (weak) weak->applyWatermarkChange(current, defaults, oldSaved, name);
  });
  manager.setActionName(name);
  // Copying just the three watermark fields leaves the rest of each composition as it is now, so
  // an undo does not revert unrelated settings.
  writeDefaults([&](Composition& c) {
    c.customWatermark = saved.customWatermark;
    c.watermarkIntensity = saved.watermarkIntensity;
    c.watermarkStyle = saved.watermarkStyle;
  });
  writeDocument([&](Composition& c) {
    c.customWatermark = document.customWatermark;
    c.watermarkIntensity = document.watermarkIntensity;
    c.watermarkStyle = document.watermarkStyle;
  });
  if (m_watermarkOptions) m_watermarkOptions->content()->setText(document.customWatermark);
  // Undo and reset pass the remembered text explicitly. Otherwise a non-empty text becomes the
  // remembered one, and an empty one leaves it alone, so switching off does not lose it.
  if (remembered) {
    m_savedWatermark = *remembered;
  } else if (!document.customWatermark.isEmpty()) {
    m_savedWatermark = document.customWatermark;
  }
  if (opened) manager.endUndoGrouping();
  refreshWatermarkControls();
  refreshUndoState();
}

void EditorWindowController::watermarkResetClicked() {
  if (m_exporting) return;
  finishInteractions();
  endWatermarkTracking();
  Composition target = m_document->composition();
  target.customWatermark = defaultWatermarkText();
  target.watermarkIntensity = 0.3;
  target.watermarkStyle = WatermarkStyle::defaultStyle;
  // A reset that would change nothing leaves no undo step. All three places must match; when just
  // the stored defaults differ, the reset still runs.
  if (watermarkFieldsEqual(m_document->composition(), target) &&
      watermarkFieldsEqual(m_settings.compositionDefaults(), target) &&
      m_savedWatermark == defaultWatermarkText())
    return;
  applyWatermarkChange(target, target, defaultWatermarkText(), "Reset Watermark");
}

// --- Intensity ---

void EditorWindowController::watermarkIntensityChanged(double value) {
  if (m_exporting || m_document->composition().customWatermark.isEmpty()) {
    refreshWatermarkControls();
    return;
  }
  commitCanvasText();
  // While m_watermarkIntensityTrackingStart holds a value, the writes register no undo, so a drag
  // does not leave one step for each slider movement.
  applyWatermarkIntensity(value, std::nullopt, !m_watermarkIntensityTrackingStart);
}

void EditorWindowController::applyWatermarkIntensity(double intensity,
                                                     std::optional<double> saved,
                                                     bool registersUndo) {
  // std::clamp would let NaN through, so non-finite values take the default instead; 1.4 becomes 1
  // and -0.2 becomes 0.
  const auto clean = [](double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0)
                                : Composition::defaultWatermarkIntensity;
  };
  const double value = clean(intensity);
  const double savedValue = saved ? clean(*saved) : value;
  const double current = m_document->composition().effectiveWatermarkIntensity();
  const double currentSaved = m_settings.compositionDefaults().effectiveWatermarkIntensity();
  // Document and defaults may differ: with 0.3 in the document and 0.5 in the defaults, choosing
  // 0.3 still registers a step because the defaults change.
  if (registersUndo && (value != current || savedValue != currentSaved))
    registerWatermarkIntensityUndo(current, currentSaved);
  writeDocument([&](Composition& c) { c.watermarkIntensity = value; });
  writeDefaults([&](Composition& c) { c.watermarkIntensity = savedValue; });
  refreshWatermarkControls();
}

// --- Style ---

void EditorWindowController::applyWatermarkStyle(const std::optional<WatermarkStyle>& style,
                                                 const std::optional<WatermarkStyle>& savedStyle,
                                                 bool fromUndo) {
  std::optional<WatermarkStyle> documentStyle;
  if (style) documentStyle = style->normalized();
  // On undo an empty savedStyle means that the defaults had no style and must lose it again; from
  // the panel it means nothing was given, and the defaults follow the document. The flag tells the
  // two apart.
  const std::optional<WatermarkStyle> defaultStyle = fromUndo ? savedStyle : documentStyle;
  const std::optional<WatermarkStyle> current = m_document->composition().watermarkStyle;
  const std::optional<WatermarkStyle> currentSaved = m_settings.compositionDefaults().watermarkStyle;
  if (current == documentStyle && currentSaved == defaultStyle) {
    refreshWatermarkControls();
    return;
  }
  registerStep("Watermark Style", [current, currentSaved](EditorWindowController& c) {
    c.applyWatermarkStyle(current, currentSaved, true);
  });
  writeDefaults([&](Composition& c) { c.watermarkStyle = defaultStyle; });
  writeDocument([&](Composition& c) { c.watermarkStyle = documentStyle; });
  refreshWatermarkControls();
  refreshUndoState();
}

// --- The text field ---

void EditorWindowController::applyWatermarkText() {
  if (!m_watermarkOptions) return;
  MarkedTextField& field = *m_watermarkOptions->content();
  const Composition document = m_document->composition();
  if (m_exporting) {
    field.setText(document.customWatermark);
    return;
  }
  const QString full = field.text();
  QString text = full;
  // Text that is already the document's (an assistant's may be longer than
  // the field allows) stays whole until the user edits it.
  if (full != document.customWatermark) {
    text = firstCharacters(full, watermarkTextLimit);
    // An input method may still be composing, and setText would break that off, so the field keeps
    // the long text for now while the document already gets the cut one. A later call trims the
    // field.
    if (text.size() < full.size() && !field.hasMarkedText()) {
      const int cursor = std::min<int>(field.cursorPosition(), int(text.size()));
      field.setText(text);
      field.setCursorPosition(cursor);
      field.deselect();
    }
  }
  if (document.customWatermark != text) {
    // The history entry has to precede setComposition, since it takes its snapshots from the
    // document as it stands. During an undo or redo nothing is recorded, as the step being
    // replayed registers its own opposite.
    if (!m_document->undo().isUndoing() && !m_document->undo().isRedoing())
      recordWatermarkTyping(document.customWatermark);
    Composition composition = document;
    if (!text.isEmpty() && document.customWatermark.isEmpty() && !document.watermarkStyle &&
        m_savedWatermark == defaultWatermarkText()) {
      composition.watermarkStyle = WatermarkStyle::defaultStyle;
      composition.watermarkIntensity = 0.3;
    }
    composition.customWatermark = text;
    // The document goes first because the defaults are then read back from it, as a whole
    // composition and not just the three watermark fields.
    m_document->setComposition(composition);
    // The stored defaults never hold a crop (see AppSettings).
    m_settings.setCompositionDefaults(m_document->composition());
  }
  if (!text.isEmpty()) m_savedWatermark = text;
  // Emptying the field switches the watermark off, yet m_savedWatermark keeps the last non-empty
  // text for the switch to bring back.
  m_watermarkOptions->enabled()->setChecked(!text.isEmpty());
  refreshWatermarkControls();
}

void EditorWindowController::recordWatermarkTyping(const QString& before) {
  CaptureUndoManager& manager = m_document->undo();
  // A run of typing is one step as long as nothing else was recorded since.
  if (m_typingStepCount && *m_typingStepCount == manager.undoStepCount() && manager.canUndo() &&
      manager.undoActionName() == "Typing")
    return;
  const Composition document = m_document->composition();
  const Composition defaults = m_settings.compositionDefaults();
  // The closure registers the way back before it writes the given values, and calls itself through
  // the shared pointer, so each undo leaves a redo and each redo an undo.
  const auto restore = std::make_shared<std::function<void(EditorWindowController&, Composition,
                                                           Composition)>>();
  *restore = [restore](EditorWindowController& c, Composition document, Composition saved) {
    const Composition current = c.m_document->composition();
    const Composition currentSaved = c.m_settings.compositionDefaults();
    c.registerStep("Typing", [restore, current, currentSaved](EditorWindowController& next) {
      (*restore)(next, current, currentSaved);
    });
    c.m_typingStepCount.reset();
    c.writeDefaults([&](Composition& s) {
      s.customWatermark = saved.customWatermark;
      s.watermarkIntensity = saved.watermarkIntensity;
      s.watermarkStyle = saved.watermarkStyle;
    });
    c.writeDocument([&](Composition& d) {
      d.customWatermark = document.customWatermark;
      d.watermarkIntensity = document.watermarkIntensity;
      d.watermarkStyle = document.watermarkStyle;
    });
  };
  Composition savedBefore = defaults;
  // Both snapshots take the earlier text but keep their own intensity and style, so undoing the
  // first typing also removes the default style that applyWatermarkText added with it.
  savedBefore.customWatermark = before;
  Composition documentBefore = document;
  documentBefore.customWatermark = before;
  registerStep("Typing", [restore, documentBefore, savedBefore](EditorWindowController& c) {
    (*restore)(c, documentBefore, savedBefore);
  });
  m_typingStepCount = manager.undoStepCount();
}

void EditorWindowController::watermarkFieldUndo(bool undo) {
  if (m_exporting) return;
  m_typingStepCount.reset();
  if (undo) {
    // The field is not touched here; the undo observers call watermarkUndoChanged, which copies
    // the restored text into it.
    m_document->undo().undo();
  } else {
    m_document->undo().redo();
  }
  refreshUndoState();
}

void EditorWindowController::watermarkUndoChanged() {
  m_typingStepCount.reset();
  if (!m_watermarkOptions) return;
  MarkedTextField& field = *m_watermarkOptions->content();
  const QString text = m_document->composition().customWatermark;
  if (field.text() == text) return;
  const int cursor = field.cursorPosition();
  field.setText(text);
  field.setCursorPosition(std::min<int>(cursor, int(text.size())));
  if (!text.isEmpty()) m_savedWatermark = text;
  refreshWatermarkControls();
}

// On Enter, editingFinished follows and applies the text once more, but by then there is nothing
// left to write.
void EditorWindowController::watermarkSubmitted() {
  m_typingStepCount.reset();
  applyWatermarkText();
  if (m_window) m_canvas->setFocus();
}

}  // namespace quillmark
