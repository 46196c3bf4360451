#pragma once

// The cell of a primary action button: a blue gradient pill with a soft
// shadow. The button titled "Copy + Close" gets a look of its own: a
// diagonal blue-violet gradient in the light appearance, a neon rim with a
// halo in the dark one.

#include "app/chrome/ButtonCell.h"

#include <QString>

namespace quillmark {

class EditorPrimaryButtonCell : public ButtonCell {
 public:
  enum class Look { copyCloseLight, copyCloseDark, standard };

  static const QString& copyCloseTitle();
  // Which look a title gets in an appearance.
  static Look look(const QString& title, bool dark);
  // The corner radius of a look.
  static double cornerRadius(Look look);

  void drawBezel(QPainter& painter, const QRectF& frame) override;
  void drawInterior(QPainter& painter, const QRectF& frame) override;

 private:
  bool isHovered() const;
};

}  // namespace quillmark
