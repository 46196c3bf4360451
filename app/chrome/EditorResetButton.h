#pragma once

// The button that restores the defaults of the panel it sits in: a raised
// pill with an accent symbol and title that breathes while the pointer is
// over it.

#include "app/chrome/SidebarChoiceButton.h"

namespace quillmark {

class EditorResetButtonCell : public ButtonCell {
 public:
  // The raised panel over the whole button, whatever frame it is given.
  void drawBezel(QPainter& painter, const QRectF& frame) override;
  void drawInterior(QPainter& painter, const QRectF& frame) override;
  // Where the 18-point symbol and the title go for a title of `titleSize`
  // in `bounds`: the slot and the gap are kept even without a symbol.
  static QRectF imageRect(const QRectF& bounds, QSizeF titleSize);
  static QPointF titleOrigin(const QRectF& bounds, QSizeF titleSize);
};

class EditorResetButton : public SidebarChoiceButton {
  Q_OBJECT

 public:
  explicit EditorResetButton(QWidget* parent = nullptr);
};

}  // namespace quillmark
