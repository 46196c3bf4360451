#pragma once

// The sheet that asks before "Reset All Settings": a frameless window-modal
// panel over the editor with the reset icon, the question, a note that
// annotations stay and the reset can be undone, and Cancel and Reset.

#include "app/chrome/EditorSurface.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillmark {

// Escape and Ctrl+. call onCancel; nothing else closes it from the keyboard.
class ResetEditsPanel : public QDialog {
 public:
  explicit ResetEditsPanel(QWidget* parent = nullptr);
  std::function<void()> onCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
};

// The sheet's tinted backdrop.
class ResetEditsTint : public RedrawsOnAppearanceChange<QWidget> {
 public:
  explicit ResetEditsTint(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The rounded tile with the counter-clockwise arrow. Without the symbol
// (a missing icon file) the tile is drawn alone.
class ResetEditsIcon : public RedrawsOnAppearanceChange<QWidget> {
 public:
  explicit ResetEditsIcon(QWidget* parent = nullptr);
  bool hasSymbol() const { return !m_symbol.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_symbol;  // a coverage mask, 30 pt at 2 pixels a point
};

class ResetEditsConfirmation : public QObject {
 public:
  ResetEditsConfirmation();
  ~ResetEditsConfirmation() override;

  // Shows the sheet over `parent`; `completion` gets true exactly when the
  // user chose Reset. The confirmation deletes itself once answered.
  void present(QWidget* parent, std::function<void(bool)> completion);

  void cancel() { answer(0); }
  void reset() { answer(1); }
  // Only the first answer counts.
  void answer(int code);
  bool answered() const { return m_answered; }

  ResetEditsPanel* panel() const { return m_panel; }
  QLabel* titleLabel() const { return m_titleLabel; }
  QLabel* detailLabel() const { return m_detailLabel; }
  QLabel* noteLabel() const { return m_noteLabel; }
  QPushButton* cancelButton() const { return m_cancelButton; }
  QPushButton* resetButton() const { return m_resetButton; }

 private:
  QPointer<ResetEditsPanel> m_panel;
  QLabel* m_titleLabel = nullptr;
  QLabel* m_detailLabel = nullptr;
  QLabel* m_noteLabel = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_resetButton = nullptr;
  std::function<void(bool)> m_completion;
  bool m_answered = false;
  bool m_presented = false;
};

}  // namespace quillmark
