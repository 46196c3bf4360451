#pragma once

// The editor toolbar's view from which the screenshot is dragged out. The
// output side gives it its behaviour; the toolbar host only recognises it.

#include <QWidget>

namespace quillmark {

class ImageDragHandle : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
};

}  // namespace quillmark
