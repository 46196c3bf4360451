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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  SelectionView* m_contentView = nullptr;
};

}  // namespace quillmark
