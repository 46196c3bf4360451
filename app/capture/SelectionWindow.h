#pragma once

// A borderless window over one whole screen, above everything (override
// redirect, so no window manager moves, frames or stacks it), that can take
// the keyboard. Its one child is the SelectionView.

#include <QWidget>

namespace quillmark {

class SelectionView;

class SelectionWindow final : public QWidget {
 public:
  SelectionWindow();

  SelectionView* contentView() const { return m_contentView; }
  // Takes the view as the window's content, filling it; null removes it.
  void setContentView(SelectionView* view);

  // Grabs the keyboard, so Escape arrives although no window manager gives an
  // override-redirect window focus; retried until the server maps the window.
  void takeKeyboard();
  void releaseKeyboardGrab();
  bool hasKeyboard() const { return m_hasKeyboard; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void tryKeyboardGrab();

  SelectionView* m_contentView = nullptr;
  bool m_wantsKeyboard = false;
  bool m_hasKeyboard = false;
  int m_grabAttempts = 0;
};

}  // namespace quillmark
