#pragma once

// The flat rounded view most panels sit on: a fill, optional rounded
// corners and an optional hairline along its visual bottom. A draggable
// surface moves its window when dragged past the drag distance (a click
// alone moves nothing); otherwise a click goes on to the view below.

#include "app/chrome/WindowDragStart.h"
#include "platform/appearance/DynamicColor.h"

#include <QWidget>

namespace quillmark {

class EditorSurface : public QWidget {
  Q_OBJECT

 public:
  explicit EditorSurface(QWidget* parent = nullptr);

  virtual DynamicColor color() const { return m_color; }
  virtual void setColor(const DynamicColor& color) { m_color = color; }
  virtual bool draggable() const { return m_draggable; }
  virtual void setDraggable(bool draggable) { m_draggable = draggable; }
  // Kept for owners that lay out top-down; Qt's own coordinates are
  // top-down whatever it says, and the hairline stays at the visual bottom.
  virtual bool flippedCoordinates() const { return m_flipped; }
  virtual void setFlippedCoordinates(bool flipped) { m_flipped = flipped; }
  virtual double cornerRadius() const { return m_cornerRadius; }
  virtual void setCornerRadius(double radius) { m_cornerRadius = radius; }
  virtual bool bottomBorder() const { return m_bottomBorder; }
  virtual void setBottomBorder(bool border) { m_bottomBorder = border; }

 protected:
  // Paints with the appearance current.
  virtual void drawRect(QPainter& painter);
  virtual void viewDidChangeEffectiveAppearance();
  // Moves the window with the pointer.
  virtual void performWindowDrag(QMouseEvent* event);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  WindowDragStart m_windowDrag;
  DynamicColor m_color;
  bool m_draggable = false;
  bool m_flipped = false;
  double m_cornerRadius = 0;
  bool m_bottomBorder = false;
};

// Whether the event is the appearance change.
bool isAppearanceChange(const QEvent* event);
// For widgets that only redraw: on the appearance change, schedules a redraw
// and says the event is handled.
bool redrawOnAppearanceChange(QWidget& widget, const QEvent* event);

// A painted widget over `Base` (a QWidget class) whose colours resolve while
// it paints, so that the appearance change only needs a redraw. A widget that
// does more in event() calls this class's event() for the rest.
template <class Base>
class RedrawsOnAppearanceChange : public Base {
 public:
  using Base::Base;

 protected:
  bool event(QEvent* event) override {
    if (redrawOnAppearanceChange(*this, event)) return true;
    return Base::event(event);
  }
};

}  // namespace quillmark
