#pragma once

// Our own on/off switch: a capsule track, accent when on, with a round white
// knob; the pointing-hand cursor while enabled. A click flips it and emits
// `toggled`.

#include "app/chrome/CursorRects.h"
#include "app/chrome/EditorSurface.h"

#include <QAbstractButton>

namespace quillmark {

class HandCursorSwitch : public RedrawsOnAppearanceChange<QAbstractButton> {
  Q_OBJECT

 public:
  explicit HandCursorSwitch(QWidget* parent = nullptr);

  virtual void resetCursorRects();
  CursorRects& cursorRects() { return m_cursorRects; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  CursorRects m_cursorRects;
};

}  // namespace quillmark
