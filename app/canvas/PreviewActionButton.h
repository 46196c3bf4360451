#pragma once

// The buttons that float over the picture (zoom, PDF pages, annotation order,
// duplicate and delete). Inside a control group a button uses the raised
// look; on its own it is a small chip of its own colours.

#include "app/chrome/ButtonCell.h"
#include "app/chrome/SidebarChoiceButton.h"

namespace quillmark {

class PreviewActionButtonCell : public ButtonCell {
 public:
  bool grouped = false;
  void drawBezel(QPainter& painter, const QRectF& frame) override;
};

class PreviewActionButton : public SidebarChoiceButton {
 public:
  explicit PreviewActionButton(QWidget* parent = nullptr);

  bool grouped() const { return m_grouped; }
  void setGrouped(bool grouped);

 protected:
  void viewDidChangeEffectiveAppearance() override;

 private:
  bool m_grouped = false;
};

// The fill of a standalone button by state (pressed wins over enabled).
QColor previewButtonFill(bool dark, bool pressed, bool enabled);

}  // namespace quillmark
