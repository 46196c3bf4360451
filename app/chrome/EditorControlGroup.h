#pragma once

// A capsule that groups controls in a row: a raised panel as round as it is
// high, the controls centred in it 6 points apart.

#include "app/chrome/EditorSurface.h"

#include <QWidget>

class QHBoxLayout;

namespace quillmark {

class EditorControlGroup : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit EditorControlGroup(QWidget* parent = nullptr);
  QHBoxLayout* row() const { return m_row; }
  void addControl(QWidget* control);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* m_row;
};

}  // namespace quillmark
