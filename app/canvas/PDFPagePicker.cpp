#include "app/canvas/PDFPagePicker.h"

namespace quillmark {

PDFPagePicker::PDFPagePicker(QWidget* parent) : HandCursorPopUpButton(parent) {
  setRepeatsHoverPulse(true);
  setContentsMargins(0, 0, 0, 0);
}

}  // namespace quillmark
