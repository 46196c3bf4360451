#pragma once

// The vertical dock of tool buttons at the editor's side: 92 points wide,
// buttons 56 high, 6 apart, 8 from the top.

#include "app/chrome/EditorSurface.h"

#include <vector>

namespace quillmark {

class EditorActionButton;

class EditorToolDock : public EditorSurface {
  Q_OBJECT

 public:
  static constexpr double dockWidth = 92;
  static constexpr double buttonHeight = 56;
  static constexpr double buttonSpacing = 6;

  explicit EditorToolDock(QWidget* parent = nullptr);

  const std::vector<EditorActionButton*>& buttons() const { return m_buttons; }
  // Makes the button a pulsing tool and appends it.
  void addButton(EditorActionButton* button);
  // 16 + 56 n + 6 (n − 1): the least height and the preferred one.
  double contentHeight() const { return m_contentHeight; }
  // The frame of button `index`, top-down.
  static QRectF buttonFrame(int index);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutButtons();

  std::vector<EditorActionButton*> m_buttons;
  double m_contentHeight = 16;
};

}  // namespace quillmark
