#pragma once

// The look the first-run windows share: their headings and paragraphs, the
// application's mark, and the window painted in its own appearance.

#include <QWidget>

class QLabel;

namespace quillmark {

QLabel* firstRunHeading(const QString& text, double pointSize);
QLabel* firstRunParagraph(const QString& text);

// The window's labels and buttons in its own appearance, whatever the widget
// style would pick; then its background. Call from paintEvent.
void paintFirstRunWindow(QWidget& window);

// The application's icon, drawn at a fixed size.
class BrandMark : public QWidget {
 public:
  explicit BrandMark(int side, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillmark
