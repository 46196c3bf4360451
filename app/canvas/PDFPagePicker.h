#pragma once

// The pop-up that lists the pages of the shown PDF, between the previous and
// next page buttons; it pulses while the pointer is over it.

#include "app/chrome/HandCursorPopUpButton.h"

namespace quillmark {

class PDFPagePicker : public HandCursorPopUpButton {
 public:
  explicit PDFPagePicker(QWidget* parent = nullptr);
};

}  // namespace quillmark
