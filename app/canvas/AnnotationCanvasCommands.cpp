// Keys, undo, delete and cancel; selection commands and style application.

#include "app/canvas/AnnotationCanvas.h"

#include "app/canvas/AnnotationTextView.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/AnnotationLimit.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/ToolStyleChange.h"
#include "platform/hotkeys/CarbonKeyCodes.h"
#include "shared/automation/AutomationFailure.h"

#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

namespace KeyCode {
constexpr std::uint32_t deleteKey = 51;
constexpr std::uint32_t escape = 53;
constexpr std::uint32_t forwardDelete = 117;
// The four arrow codes run without a gap from 123 to 126. keyDown tests them as one range and uses
// the distance from leftArrow as a table index, so their values and order must match its
// directions table.
constexpr std::uint32_t leftArrow = 123;
constexpr std::uint32_t rightArrow = 124;
constexpr std::uint32_t downArrow = 125;
constexpr std::uint32_t upArrow = 126;
}  // namespace KeyCode

// The classic key code of the event: from the X keycode when the event came
// from the server, else from the Qt key (synthesised events).
std::optional<std::uint32_t> keyCode(const QKeyEvent& event) {
  // A nonzero scan code settles the result alone. The Qt key is read only when the scan code is
  // zero.
  if (event.nativeScanCode() != 0) return carbonKeyCodeForXKeycode(event.nativeScanCode());
  switch (event.key()) {
    case Qt::Key_Backspace:
      return KeyCode::deleteKey;
    case Qt::Key_Delete:
      return KeyCode::forwardDelete;
    case Qt::Key_Escape:
      return KeyCode::escape;
    case Qt::Key_Left:
      return KeyCode::leftArrow;
    case Qt::Key_Right:
      return KeyCode::rightArrow;
    case Qt::Key_Down:
      return KeyCode::downArrow;
    case Qt::Key_Up:
      return KeyCode::upArrow;
    default:
      return std::nullopt;
  }
}

// The typed text without modifiers read as a whole decimal integer.
std::optional<int> typedNumber(const QKeyEvent& event) {
  // A digit key is read from its key value, because held modifiers can leave the event's text
  // empty or turn it into a control character. Qt::Key_3, for instance, gives '0' + 3, the text
  // "3". Other keys keep the text they typed.
  QString text = event.text();
  if (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9) {
    text = QString(QChar('0' + (event.key() - Qt::Key_0)));
  }
  // Empty text, as a pure modifier key gives, fails here because at least one digit is required.
  // The pattern is static so that it is compiled once and not at each key press.
  static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
  if (!number.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok);
  // Digits that pass the pattern can still exceed the range of int. toInt then clears ok and the
  // key counts as no number.
  return ok ? std::optional<int>(value) : std::nullopt;
}

// Joins the parts without adding spaces, so a prefix must bring its own, as "Move " does. The
// title is passed with its length and needs no terminating null.
QString titled(const char* prefix, Tool tool, const char* suffix = "") {
  return QString::fromUtf8(prefix) + QString::fromUtf8(title(tool).data(), title(tool).size()) +
         QString::fromUtf8(suffix);
}

QString trimmed(const QString& text) {
  return text.trimmed();
}

}  // namespace

// --- Keys ---

void AnnotationCanvas::keyPressEvent(QKeyEvent* event) {
  // Accepting the event keeps it from the parent widget. The base class ignores a key it has no
  // use for, which lets Qt offer it to the parent.
  if (keyDown(*event)) {
    event->accept();
  } else {
    QWidget::keyPressEvent(event);
  }
}

bool AnnotationCanvas::keyDown(const QKeyEvent& event) {
  // While frozen, the canvas reports every key as handled, so even keys it has no use for do not
  // reach the parent.
  if (isFrozen()) return true;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const bool shift = modifiers & Qt::ShiftModifier;
  // These names follow the Mac keyboard: command stands for Qt's ControlModifier and control for
  // its MetaModifier.
  const bool command = modifiers & Qt::ControlModifier;
  const bool option = modifiers & Qt::AltModifier;
  const bool control = modifiers & Qt::MetaModifier;
  const std::optional<std::uint32_t> code = keyCode(event);

  // With a modifier held or nothing selected, an arrow key matches none of the branches and is
  // passed on.
  if (code && *code >= KeyCode::leftArrow && *code <= KeyCode::upArrow && selectedAnnotation() &&
      !shift && !command && !option && !control) {
    // Rows follow the key codes: left, right, down, up. Code 125 gives index 2 and so {0, 1}: down
    // raises y.
    static constexpr int directions[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    const int* direction = directions[*code - KeyCode::leftArrow];
    nudgeSelection(direction[0], direction[1]);
    return true;
  }
  // Shift is left out of the test, so Shift-Delete deletes too. The key is swallowed even when
  // nothing is selected.
  if (code && (*code == KeyCode::deleteKey || *code == KeyCode::forwardDelete) && !command &&
      !option && !control) {
    deleteSelection();
    return true;
  }
  if (code && *code == KeyCode::escape) {
    cancelInteraction();
    return true;
  }
  // A number that names no tool, or one typed with a modifier, falls through to the final false,
  // so a combination such as Ctrl-1 stays free for the parent. A plain tool number is swallowed
  // even when onTool is not set.
  if (const std::optional<int> number = typedNumber(event)) {
    if (const std::optional<Tool> tool = toolForShortcutNumber(*number);
        tool && !shift && !command && !option && !control) {
      if (onTool) onTool(*tool);
      return true;
    }
  }
  return false;
}

void AnnotationCanvas::undo() {
  // Open text and running gestures are closed before the undo manager runs, so that it does not
  // change the document underneath them. redo keeps the same order.
  finishInteraction();
  m_document->undo().undo();
}

void AnnotationCanvas::redo() {
  finishInteraction();
  m_document->undo().redo();
}

// Moves the selected annotation one step in the given direction. The move is worked out on the
// normalised annotation, and only the resulting offset is applied to the stored one. An annotation
// that is selected but not yet in the document is left alone.
void AnnotationCanvas::nudgeSelection(int dx, int dy) {
  if (onInteractionChanged) onInteractionChanged();
  finishPendingGestures();
  if (!m_selectedID) return;
  const auto& annotations = m_document->annotations();
  const auto stored = std::ranges::find(annotations, *m_selectedID, &Annotation::id);
  if (stored == annotations.end()) return;
  const CaptureSnapshot snapshot = m_document->snapshot();
  const Size canvas = snapshot.canvasSize();
  // The step is one hundredth of the longer canvas side and the same on both axes: a canvas of
  // 1600 by 900 gives 16 points, also for up and down.
  const double step = 0.01 * std::max(canvas.width, canvas.height);
  const Annotation visible = snapshot.normalizedAnnotation(*stored);
  const Annotation moved = AnnotationInteraction::moved(visible, {dx * step, dy * step},
                                                        snapshot.annotationOutset(visible),
                                                        snapshot.canvasBounds(), snapshot.density);
  // The bounds passed to moved can alter the position on either axis. Only the axis of the pressed
  // key is taken over, so a horizontal nudge cannot shift the annotation vertically.
  const Point offset{dx != 0 ? moved.start.x - visible.start.x : 0,
                     dy != 0 ? moved.start.y - visible.start.y : 0};
  // When the bounds leave no room to move, the method returns before updateAnnotation, so the
  // document is not updated for a move of nothing.
  if (std::hypot(offset.x, offset.y) <= 0.000001) return;
  Annotation shifted = *stored;
  // Both ends take the same offset, which keeps the size and direction of the stored annotation.
  shifted.start = {shifted.start.x + offset.x, shifted.start.y + offset.y};
  shifted.end = {shifted.end.x + offset.x, shifted.end.y + offset.y};
  m_document->updateAnnotation(shifted, titled("Move ", shifted.tool));
  markForDisplay();
  invalidateCursorRects();
}

void AnnotationCanvas::deleteSelection() {
  if (isFrozen() || !m_selectedID) return;
  // The id is copied because setSelectedID below clears the member it comes from.
  const Uuid id = *m_selectedID;
  m_movement.reset();
  m_draft.reset();
  // The selection is cleared before the annotation is deleted, so that m_selectedID does not name
  // an annotation the document has already lost.
  setSelectedID(std::nullopt);
  m_document->deleteAnnotation(id);
  markForDisplay();
  invalidateCursorRects();
}

// Drops a running move, highlight resize or drawing without writing it, but commits open text. It
// also takes the keyboard back to the canvas.
void AnnotationCanvas::cancelInteraction() {
  if (isFrozen()) return;
  if (m_draggingCrop) endCropDrag();
  m_movement.reset();
  m_highlightResize.reset();
  if (m_textResize) {
    // A draft's resize has changed a box that exists only here. The original goes back first, so
    // that commitTextEditing below works from the box as it was before the resize.
    if (m_textResize->isDraft) m_textDraft = m_textResize->original;
    m_textResize.reset();
  }
  m_draft.reset();
  commitTextEditing();
  setSelectedID(std::nullopt);
  m_hoverPoint.reset();
  makeFirstResponder();
  markForDisplay();
  invalidateCursorRects();
}

// Brings the canvas to rest before a command works on the document. Committing text can change the
// selection and the annotation list, so callers must look both up again afterwards. It makes no
// isFrozen test of its own.
void AnnotationCanvas::finishInteraction() {
  if (m_draggingCrop) endCropDrag();
  commitTextEditing();
  finishPendingGestures();
  m_draft.reset();
  markForDisplay();
}

// --- Selection ---

bool AnnotationCanvas::hasVisibleText(const Annotation& annotation) {
  // Text of nothing but white space counts as empty. The title counts only when the banner style
  // has one, so blank text with the title "Note" is visible in such a style and not in others.
  if (!trimmed(annotation.text).isEmpty()) return true;
  if (!hasTitle(annotation.resolvedTextBanner())) return false;
  return !trimmed(annotation.resolvedBannerTitle()).isEmpty();
}

void AnnotationCanvas::clearSelection() {
  finishInteraction();
  setSelectedID(std::nullopt);
}

void AnnotationCanvas::automationSelect(const std::optional<Uuid>& id) {
  if (hasActiveInteraction() || m_externallyFrozen || m_document->isAutomationCommitting()) {
    throw AutomationFailure("DOCUMENT_BUSY",
                            "Finish the active native interaction before changing selection.",
                            Committed::no, Retryable::no);
  }
  if (!id) {
    setSelectedID(std::nullopt);
    return;
  }
  // All checks come before setSelectedID, so a call that throws leaves the selection as it was.
  if (std::ranges::find(m_document->annotations(), *id, &Annotation::id) ==
      m_document->annotations().end()) {
    throw AutomationFailure::invalid("The selected annotation is unavailable.");
  }
  setSelectedID(*id);
}

void AnnotationCanvas::registerSelectionUndo(std::optional<Uuid> selected,
                                             std::optional<Uuid> previous) {
  // The undo manager belongs to the document, which is shared and can outlive this canvas. The
  // guarded pointer turns the step into nothing once the canvas is gone.
  QPointer<AnnotationCanvas> canvas(this);
  // For a change from A to B, selected is B and previous is A. Undoing selects A and registers the
  // pair the other way round, so redo selects B.
  m_document->undo().registerUndo([canvas, selected, previous] {
    if (!canvas) return;
    // Registered while undoing, this becomes the matching redo (and back).
    canvas->registerSelectionUndo(previous, selected);
    canvas->setSelectedID(previous);
  });
}

void AnnotationCanvas::selectWithUndo(const Uuid& id) {
  // The callers open a group and pass a known annotation; a call outside a
  // group still makes one step, and an unknown one changes nothing.
  if (std::ranges::find(m_document->annotations(), id, &Annotation::id) ==
      m_document->annotations().end()) {
    return;
  }
  CaptureUndoManager& undo = m_document->undo();
  // Only a group opened here is closed here. Inside a caller's group the step joins the caller's.
  const bool opened = undo.groupingLevel() == 0;
  if (opened) undo.beginUndoGrouping();
  // Read before setSelectedID overwrites it, since undo needs the old value.
  const std::optional<Uuid> previous = m_selectedID;
  registerSelectionUndo(id, previous);
  setSelectedID(id);
  if (opened) undo.endUndoGrouping();
}

void AnnotationCanvas::deleteSelectedAnnotation() {
  if (!editingAllowed() || !selectedAnnotation()) return;
  finishInteraction();
  deleteSelection();
  makeFirstResponder();
}

bool AnnotationCanvas::canDuplicateSelection() const {
  if (!editingAllowed()) return false;
  const std::optional<Annotation> selected = selectedAnnotation();
  if (!selected) return false;
  return selected->tool != Tool::text || hasVisibleText(*selected);
}

void AnnotationCanvas::duplicateSelection() {
  if (!canDuplicateSelection()) return;
  finishInteraction();
  // The selection is read again, and its annotation looked up, because finishInteraction may have
  // changed either.
  if (!m_selectedID) return;
  const Uuid source = *m_selectedID;
  if (std::ranges::find(m_document->annotations(), source, &Annotation::id) ==
      m_document->annotations().end()) {
    return;
  }
  // The count is taken after finishInteraction, so an annotation added by committing open text is
  // included.
  if (m_document->annotations().size() >= AnnotationLimit::maximumAnnotations) {
    if (onAnnotationLimit) onAnnotationLimit();
    return;
  }
  CaptureUndoManager& undo = m_document->undo();
  const bool opened = undo.groupingLevel() == 0;
  if (opened) undo.beginUndoGrouping();
  // The copy and the change of selection share one group, so a single undo removes the copy and
  // selects the source again.
  if (const std::optional<Annotation> copy = m_document->duplicateAnnotation(source)) {
    registerSelectionUndo(copy->id, source);
    setSelectedID(copy->id);
  }
  if (opened) undo.endUndoGrouping();
  makeFirstResponder();
  markForDisplay();
  invalidateCursorRects();
}

bool AnnotationCanvas::canBringSelectionToFront() const {
  if (!editingAllowed() || !m_selectedID) return false;
  const auto& annotations = m_document->annotations();
  const auto found = std::ranges::find(annotations, *m_selectedID, &Annotation::id);
  // The list runs from back to front, so the last annotation has nowhere to go. A text draft not
  // yet in the document is not found and gives false.
  return found != annotations.end() && found + 1 != annotations.end();
}

bool AnnotationCanvas::canSendSelectionToBack() const {
  if (!editingAllowed()) return false;
  const std::optional<Annotation> selected = selectedAnnotation();
  if (!selected) return false;
  const auto& annotations = m_document->annotations();
  const auto found = std::ranges::find(annotations, selected->id, &Annotation::id);
  // A stored annotation can go back unless it is already first. A draft not yet stored can do so
  // when it has visible text and there is at least one annotation to go behind.
  if (found != annotations.end()) return found != annotations.begin();
  return !annotations.empty() && hasVisibleText(*selected);
}

void AnnotationCanvas::orderSelection(bool toFront) {
  if (!editingAllowed() || !m_selectedID) return;
  // Kept from before finishInteraction, which can change the selection while it commits text.
  const Uuid id = *m_selectedID;
  finishInteraction();
  if (toFront) {
    m_document->bringAnnotationToFront(id);
  } else {
    m_document->sendAnnotationToBack(id);
  }
  makeFirstResponder();
  markForDisplay();
  invalidateCursorRects();
}

void AnnotationCanvas::reconcileWithDocument() {
  startHighlightRecognition();
  // The document may have lost the selected annotation, for example through an undo. A selection
  // that no longer resolves is dropped.
  if (m_selectedID && !selectedAnnotation()) setSelectedID(std::nullopt);
  invalidateCursorRects();
}

// Applies the changes to the selected annotation, or to the text being edited. Editing is closed
// first and, for changes that affect text layout, reopened afterwards with the caret where it was.
// With an update callback, its changes and the restyling form one undo step.
void AnnotationCanvas::applyStyleChanges(std::span<const ToolStyleChange> changes,
                                         const std::optional<QString>& actionName,
                                         const Callback& update) {
  using Kind = ToolStyleChange::Kind;
  // Only these kinds carry the open text over and reopen its editor. With other kinds the text is
  // committed and the editor is not reopened here.
  static constexpr Kind textLayoutKinds[] = {Kind::bannerColors,
                                             Kind::bannerTitleColor,
                                             Kind::bannerIconColor,
                                             Kind::bannerIcon,
                                             Kind::bannerIconVisible,
                                             Kind::bannerBorderColor,
                                             Kind::textBackdrop,
                                             Kind::textBackdropRounding,
                                             Kind::handwritingWeight,
                                             Kind::shadow,
                                             Kind::banner,
                                             Kind::textAlignment,
                                             Kind::bannerGradient,
                                             Kind::textRotation};
  std::optional<Annotation> liveDraft;
  const bool touchesTextLayout = std::ranges::any_of(changes, [](const ToolStyleChange& change) {
    return std::ranges::find(textLayoutKinds, change.kind()) != std::end(textLayoutKinds);
  });
  if (touchesTextLayout && m_textDraft) {
    liveDraft = m_textDraft;
    if (m_textEditor) {
      // The editor holds the text as typed so far, so it replaces the text of the copied draft.
      liveDraft->text = m_textEditor->string();
      if (const std::optional<QString> title = m_textEditor->titleText()) {
        liveDraft->bannerTitle = *title;
      }
    }
  }
  // The caret (or the focus on the title line) comes back when editing reopens.
  const bool titleWasActive =
      m_textEditor && m_textEditor->titleEditor && m_activeTextArea == m_textEditor->titleEditor;
  // Must be read before finishInteraction, which ends the editing these positions belong to. It
  // stays empty when no editor was open, and then none is reopened below.
  std::optional<std::pair<int, int>> range;
  if (liveDraft && m_textEditor) {
    const AnnotationTextView* view = titleWasActive ? m_textEditor->titleEditor : m_textEditor;
    range = std::pair(view->selectionLocation(), view->selectionLength());
  }

  finishInteraction();

  CaptureUndoManager& undo = m_document->undo();
  bool opened = false;
  if (update) {
    if (undo.groupingLevel() == 0) {
      undo.beginUndoGrouping();
      opened = true;
    }
    update();
  }
  const auto inDocument = [&](const Uuid& id) {
    return std::ranges::find(m_document->annotations(), id, &Annotation::id) !=
           m_document->annotations().end();
  };
  // Committing may have changed the selection. It returns to the edited text if that is now in the
  // document; otherwise the copied draft serves as the target below.
  if (liveDraft && inDocument(liveDraft->id)) setSelectedID(liveDraft->id);

  std::optional<Annotation> target = selectedAnnotation();
  if (!target) target = liveDraft;
  if (target) {
    std::optional<Annotation> stored;
    const auto found = std::ranges::find(m_document->annotations(), target->id, &Annotation::id);
    if (found != m_document->annotations().end()) stored = *found;
    const Annotation restyled = AnnotationStyleEditing::applying(
        changes, *target, stored ? &*stored : nullptr, m_document->snapshot(),
        styleEditingContext(), AnnotationStyleEditing::TextBoxFit::refit);
    m_document->updateAnnotation(restyled, actionName.value_or(titled("Style ", restyled.tool)));
    if (range) {
      beginTextEditing(restyled, inDocument(restyled.id));
      AnnotationTextView* view = m_textEditor;
      if (view && titleWasActive && view->titleEditor) view = view->titleEditor;
      if (view) {
        view->setFocus(Qt::OtherFocusReason);
        m_activeTextArea = view;
        const int size = int(view->string().size());
        // The restored range is cut to the text now in the editor. With 10 characters, a caret at
        // 8 with 5 selected becomes 8 and 2.
        const int location = std::min(range->first, size);
        view->setSelectedRange(location, std::min(range->second, size - location));
      }
    }
    markForDisplay();
    invalidateCursorRects();
  }
  if (update) {
    // The name is set last, so it covers the whole group even when no annotation was restyled.
    // Without a given name, the active tool supplies it.
    undo.setActionName(actionName.value_or(titled("Style ", m_activeTool)).toStdString());
    if (opened) undo.endUndoGrouping();
  }
}

}  // namespace quillmark
