/*
 * Filters the application's events for one window and turns keys and drags into calls on hooks
 * that may be unset. eventFilter sees a key twice: as a ShortcutOverride, offered to
 * performKeyEquivalent and then to the menu hook, and as a KeyPress, offered to sendKey;
 * m_consumedShortcut links the two, so a key taken in the first phase is swallowed in the second.
 * Both paths try Escape and the tool letters first. The drag handlers and the two calls used by
 * the header meet in acceptsDrop for the decision and in setDropTargetActive for the overlay.
 */
#include "app/editor/EditorWindow.h"

#include "app/canvas/AnnotationTextView.h"

#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/import/ImageImportSource.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quillmark {

namespace {

// Matched with case, so T does not match t. contains is also true of an empty string, which is why
// handleToolLetter tests the length before it looks here.
const QString toolLetters = QStringLiteral("tabscprhwf");

// Reads the whole string or nothing: 3 and +3 give 3, while an empty string, a lone sign, 3a and a
// number too large for int give no value.
std::optional<int> decimalNumber(const QString& characters) {
  if (characters.isEmpty()) return std::nullopt;
  int index = (characters[0] == u'+' || characters[0] == u'-') ? 1 : 0;
  if (index == characters.size()) return std::nullopt;
  for (int i = index; i < characters.size(); ++i) {
    // isDigit also accepts the digits of other scripts, so the bound keeps the match to ASCII 0 to
    // 9.
    if (!characters[i].isDigit() || characters[i].unicode() > 0x7F) return std::nullopt;
  }
  bool valid = false;
  const int value = characters.toInt(&valid);
  return valid ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

EditorWindow::EditorWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_dropOverlay(new ImageImportDropOverlay(true, this)) {
  setAcceptDrops(true);
  // The controller holds the window in a unique_ptr, so Qt must not delete it on close as well.
  setAttribute(Qt::WA_DeleteOnClose, false);
  textInputResponder = [] { return QApplication::focusWidget(); };
  // Installed on the application, the filter runs before the target widget gets its event;
  // eventFilter then lets pass what belongs to other windows.
  qApp->installEventFilter(this);
}

EditorWindow::~EditorWindow() {
  if (qApp) qApp->removeEventFilter(this);
}

bool EditorWindow::isTextView(const QWidget* widget) {
  // The canvas's own text view edits annotations' text: it is one too.
  return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         dynamic_cast<const AnnotationTextView*>(widget);
}

bool EditorWindow::canSelectToolNow() const {
  if (!selectTool) return false;
  const QWidget* focus = focusWidget();
  if (isTextView(focus)) return false;
  // The window's own focus widget and the widget that receives text now can differ, for instance
  // while another window is active, so both must be free of text entry.
  if (textInputResponder && isTextView(textInputResponder())) return false;
  return !canSelectTool || canSelectTool();
}

bool EditorWindow::focusHasMarkedText() const {
  // The first test matters when nothing has the focus: two null pointers would otherwise compare
  // equal. The QPointer turns null by itself when the widget is destroyed.
  return m_markedTextWidget && m_markedTextWidget == focusWidget();
}

bool EditorWindow::handleEscape(const EditorKeyEvent& event) {
  // Escape cancels the canvas interaction, unless an input method is
  // composing in a text view: then the key is the composition's.
  if (!event.isEscape() || !event.none()) return false;
  const bool composing = isTextView(focusWidget()) && focusHasMarkedText();
  if (composing || !cancelEditing) return false;
  cancelEditing();
  return true;
}

bool EditorWindow::handleToolLetter(const EditorKeyEvent& event) {
  const bool chord = event.has(EditorKeyEvent::control) || event.has(EditorKeyEvent::option) ||
                     event.has(EditorKeyEvent::command);
  if (chord || event.characters.size() != 1 || !toolLetters.contains(event.characters) ||
      !selectLetterTool || !canSelectToolNow())
    return false;
  // A held letter is consumed on its repeats too but acts on the first press alone; otherwise
  // holding it would run the hook again and again.
  if (!event.autoRepeat) selectLetterTool(event.characters);
  return true;
}

bool EditorWindow::sendKey(const EditorKeyEvent& event) {
  if (handleEscape(event) || handleToolLetter(event)) return true;
  if (!event.none() || !canSelectToolNow()) return false;
  const std::optional<int> number = decimalNumber(event.characters);
  if (!number) return false;
  // Tool numbers are tried first, then the three composition numbers. A composition number is
  // consumed even with its hook unset; a number that fits neither goes on to the focused widget.
  if (const std::optional<Tool> tool = toolForShortcutNumber(*number)) {
    if (selectTool) selectTool(*tool);
    return true;
  }
  if (*number == 3 || *number == 9 || *number == 0) {
    if (selectCompositionTool) selectCompositionTool(*number);
    return true;
  }
  return false;
}

bool EditorWindow::performKeyEquivalent(const EditorKeyEvent& event) {
  if (handleEscape(event) || handleToolLetter(event)) return true;
  // Command must be the sole modifier. In a text view, or when no import is possible, the chord is
  // left to the widget and the menus.
  if (event.characters == u"v" && event.modifiers == EditorKeyEvent::command &&
      !isTextView(focusWidget()) && canImportImage && canImportImage()) {
    if (pasteImage) pasteImage();
    return true;
  }
  if (event.characters == u"c" &&
      (event.has(EditorKeyEvent::command) || event.has(EditorKeyEvent::control)) &&
      !event.has(EditorKeyEvent::shift) && !event.has(EditorKeyEvent::option)) {
    if (isTextView(focusWidget())) return false;
    if (copyImage) copyImage();
    return true;
  }
  return false;
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  switch (event->type()) {
    case QEvent::InputMethod: {
      const auto* input = static_cast<QInputMethodEvent*>(event);
      // An empty preedit string means the composition has ended. Returning false lets the widget
      // handle the event as usual.
      m_markedTextWidget = input->preeditString().isEmpty() ? nullptr : widget;
      return false;
    }
    case QEvent::ShortcutOverride: {
      // Chords reach the window before any widget's shortcut; a consumed
      // key is accepted here so no shortcut and no key press follow.
      auto* key = static_cast<QKeyEvent*>(event);
      // The menus hear of a key once, from the widget it is meant for, not
      // again for each parent it travels up to.
      const bool forMenus = performMenuKeyEquivalent &&
                            (widget == focusWidget() || (!focusWidget() && widget == this));
      if (performKeyEquivalent(EditorKeyEvent::from(*key)) ||
          (forMenus && performMenuKeyEquivalent(*key))) {
        key->accept();
        // Qt follows an accepted override with an ordinary KeyPress for the same key. The flag
        // makes that press end in the branch below; without it a tool letter would run a second
        // time in sendKey.
        m_consumedShortcut = true;
        return true;
      }
      return false;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (m_consumedShortcut) {
        m_consumedShortcut = false;
        return true;
      }
      return sendKey(EditorKeyEvent::from(*key));
    }
    default:
      return false;
  }
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  if (onCloseRequested) {
    // Ignoring the event keeps the window up while the hook decides; closeEditor hides it itself.
    event->ignore();
    onCloseRequested();
    return;
  }
  QWidget::closeEvent(event);
}

void EditorWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_dropOverlay->setGeometry(rect());
}

// --- Drops ---

bool EditorWindow::acceptsDrop(const QMimeData& data, bool sourceInWindow, bool offersCopy) const {
  if (!canImportImage || !canImportImage()) return false;
  if (!offersCopy || sourceInWindow) return false;
  return ImageImportSource::clipboardContent(data) != ClipboardContent::none;
}

bool EditorWindow::updateDropTarget(const QMimeData& data) {
  // Drags forwarded by the header come from other applications or files.
  const bool accepted = acceptsDrop(data, false, true);
  setDropTargetActive(accepted);
  return accepted;
}

bool EditorWindow::acceptDrop(const QMimeData& data) {
  endDropTarget();
  if (!acceptsDrop(data, false, true) || !importImage) return false;
  return importImage(data);
}

void EditorWindow::setDropTargetActive(bool active) {
  if (m_dropTargetActive == active) return;
  m_dropTargetActive = active;
  m_dropOverlay->setVisible(active);
  if (active) {
    m_dropOverlay->setGeometry(rect());
    m_dropOverlay->raise();
  }
}

bool EditorWindow::sourceInThisWindow(const QDropEvent& event) const {
  // The source is null for a drag from another application, which therefore counts as outside.
  const auto* source = qobject_cast<const QWidget*>(event.source());
  return source && source->window() == this;
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void EditorWindow::dragMoveEvent(QDragMoveEvent* event) {
  const bool accepted =
      event->mimeData() && acceptsDrop(*event->mimeData(), sourceInThisWindow(*event),
                                       event->possibleActions().testFlag(Qt::CopyAction));
  setDropTargetActive(accepted);
  if (accepted) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void EditorWindow::dragLeaveEvent(QDragLeaveEvent*) {
  endDropTarget();
}

void EditorWindow::dropEvent(QDropEvent* event) {
  endDropTarget();
  const QMimeData* data = event->mimeData();
  // Tested again at the drop: an export may have begun since the last move, and canImportImage
  // would then refuse.
  if (!data ||
      !acceptsDrop(*data, sourceInThisWindow(*event),
                   event->possibleActions().testFlag(Qt::CopyAction)) ||
      !importImage) {
    event->ignore();
    return;
  }
  if (importImage(*data)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace quillmark
