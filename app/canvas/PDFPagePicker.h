#pragma once

// The pop-up that lists the pages of the shown PDF, between the previous and
// next page buttons: no border and no arrow, its title centred; it pulses
// while the pointer is over it. Its rows are
// answered as the list shows them, so a document of any length costs
// nothing up front.

#include "app/chrome/HandCursorPopUpButton.h"

namespace quillmark {

class PDFPageListModel;

class PDFPagePicker : public HandCursorPopUpButton {
 public:
  explicit PDFPagePicker(QWidget* parent = nullptr);

  // Rows "Page 1 of N" to "Page N of N", each with its page number as data.
  void setPageCount(int count);
  int pageCount() const;
  // The width that shows the longest title of the current count whole.
  int widthForTitles() const;

  // The room kept clear on either side of the title.
  static constexpr int titleInset = 10;

 protected:
  void drawRect(QPainter& painter) override;

 private:
  PDFPageListModel* m_pages;
};

}  // namespace quillmark
