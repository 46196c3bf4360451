#pragma once

// The drawing and hit-testing half of a kit button: a bezel and an
// interior, drawn for the button it is installed in. Subclasses replace
// either; the base draws a plain rounded bezel and the image and title in
// the button's content colour.

#include <QFont>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace quillmark {

class SidebarChoiceButton;

enum class ImagePosition : int {
  noImage = 0,
  imageOnly = 1,
  imageLeft = 2,
  imageRight = 3,
  imageBelow = 4,
  imageAbove = 5,
  imageOverlaps = 6,
  imageLeading = 7,
  imageTrailing = 8,
};

enum class ControlSize : int { regular = 0, small = 1, mini = 2, large = 3 };

// What a point over the cell is: bits of content (1) and trackable (4) area.
enum CellHit : int { cellHitNone = 0, cellHitContentArea = 1, cellHitTrackableArea = 4 };

class ButtonCell {
 public:
  virtual ~ButtonCell();

  SidebarChoiceButton* controlView() const { return m_control; }
  bool isEnabled() const;
  bool isHighlighted() const;
  bool isOn() const;

  // The bezel when the button is bordered, then the interior.
  virtual void draw(QPainter& painter, const QRectF& frame);
  virtual void drawBezel(QPainter& painter, const QRectF& frame);
  virtual void drawInterior(QPainter& painter, const QRectF& frame);

  virtual QRectF imageRectForBounds(const QRectF& bounds) const;
  virtual QRectF drawingRectForBounds(const QRectF& bounds) const;
  // The control's bounds are the frame tracked by default.
  virtual int hitTest(QPointF point, const QRectF& frame) const;
  // The size the content wants, bezel padding included.
  virtual QSizeF cellSize() const;

 protected:
  // The title's font and colour as the button asks for them.
  QFont titleFont() const;
  QColor titleColor() const;
  // Image and title laid out by the image position inside `rect`.
  void drawImageAndTitle(QPainter& painter, const QRectF& rect);

 private:
  friend class SidebarChoiceButton;
  SidebarChoiceButton* m_control = nullptr;
};

}  // namespace quillmark
