#pragma once

// A label whose text colour is a dynamic colour, resolved against its own
// window's appearance whenever it paints.

#include "platform/appearance/DynamicColor.h"

#include <QLabel>

namespace quillmark {

class ChromeLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ChromeLabel(const QString& text, QWidget* parent = nullptr);
  DynamicColor textColor() const { return m_color; }
  void setTextColor(const DynamicColor& color);

 protected:
  bool event(QEvent* event) override;

 private:
  void applyColor();
  DynamicColor m_color;
};

}  // namespace quillmark
