#pragma once

// A one-line text field that knows whether an input method is composing in
// it (marked text). Qt keeps the preedit string out of text(), so owners
// that shorten or rewrite the text can leave the field alone while a
// composition is open and still act on the committed text.
//
// With `setRecordsOwnUndo(false)` the field keeps no undo history of its own:
// the undo and redo keys go to `onUndo` / `onRedo` instead, so an owner can
// record typing on another history (the document's).

#include <QLineEdit>

#include <functional>

namespace quillmark {

class MarkedTextField : public QLineEdit {
  Q_OBJECT
 public:
  explicit MarkedTextField(QWidget* parent = nullptr);

  bool hasMarkedText() const { return !m_markedText.isEmpty(); }
  const QString& markedText() const { return m_markedText; }

  bool recordsOwnUndo() const { return m_recordsOwnUndo; }
  void setRecordsOwnUndo(bool records);
  std::function<void()> onUndo;
  std::function<void()> onRedo;

 signals:
  // The composition began, changed or ended.
  void markedTextChanged();

 protected:
  void inputMethodEvent(QInputMethodEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QString m_markedText;
  bool m_recordsOwnUndo = true;
};

}  // namespace quillmark
