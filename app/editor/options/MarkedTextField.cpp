#include "app/editor/options/MarkedTextField.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace quillmark {

MarkedTextField::MarkedTextField(QWidget* parent) : QLineEdit(parent) {
  // The menu bar's Edit menu routes Undo to fields with a history of their
  // own; this property tells it when this one has none.
  setProperty("recordsOwnUndo", true);
}

void MarkedTextField::setRecordsOwnUndo(bool records) {
  m_recordsOwnUndo = records;
  setProperty("recordsOwnUndo", records);
}

void MarkedTextField::inputMethodEvent(QInputMethodEvent* event) {
  const QString before = m_markedText;
  // A commit ends the composition; an event without a commit carries the
  // whole preedit string (empty when the composition was cancelled).
  m_markedText = event->preeditString();
  QLineEdit::inputMethodEvent(event);
  if (before != m_markedText) emit markedTextChanged();
}

void MarkedTextField::keyPressEvent(QKeyEvent* event) {
  if (!m_recordsOwnUndo) {
    if (event->matches(QKeySequence::Undo)) {
      if (onUndo) onUndo();
      event->accept();
      return;
    }
    if (event->matches(QKeySequence::Redo)) {
      if (onRedo) onRedo();
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void MarkedTextField::focusOutEvent(QFocusEvent* event) {
  // Leaving the field ends any composition with it.
  if (!m_markedText.isEmpty()) {
    m_markedText.clear();
    emit markedTextChanged();
  }
  QLineEdit::focusOutEvent(event);
}

}  // namespace quillmark
