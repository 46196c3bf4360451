#pragma once

// The inspector's slider: a horizontal value between a minimum and a
// maximum, drawn by its slider cell. An open hand shows over the knob and a
// closed hand while the knob is dragged; the hand follows the knob as the
// value changes. EditorSliderCell draws the editor's flat track, its accent
// filled part and a round white knob.

#include "app/chrome/CursorRects.h"
#include "app/chrome/EditorSurface.h"

#include <QWidget>

#include <memory>

namespace quillmark {

class HandCursorSlider;

// Geometry and drawing of a slider; the base draws a plain track and knob.
class SliderCell {
 public:
  virtual ~SliderCell();
  // The knob for the slider's value inside `bounds`.
  virtual QRectF knobRect(const QRectF& bounds, const HandCursorSlider& slider) const;
  // The track the knob runs along.
  virtual QRectF barRect(const QRectF& bounds) const;
  virtual void drawBar(QPainter& painter, const QRectF& bar, const HandCursorSlider& slider);
  virtual void drawKnob(QPainter& painter, const QRectF& knob, const HandCursorSlider& slider);

  static constexpr double knobSide = 21;
};

class EditorSliderCell : public SliderCell {
 public:
  void drawBar(QPainter& painter, const QRectF& bar, const HandCursorSlider& slider) override;
  void drawKnob(QPainter& painter, const QRectF& knob, const HandCursorSlider& slider) override;
};

class HandCursorSlider : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit HandCursorSlider(QWidget* parent = nullptr);
  ~HandCursorSlider() override;

  double minimum() const { return m_minimum; }
  double maximum() const { return m_maximum; }
  void setRange(double minimum, double maximum);
  double value() const { return m_value; }
  // Clamped to the range; values that are not finite are ignored.
  void setValue(double value);
  // (value − minimum) / max(maximum − minimum, 1), clamped to 0...1.
  double fraction() const;

  SliderCell* cell() const { return m_cell.get(); }
  void setCell(std::unique_ptr<SliderCell> cell);

  // Where the hand applies: a 17-point square on an editor cell's knob, the
  // knob itself for another cell, nothing without a cell.
  QRectF knobCursorRect() const;
  QRectF lastCursorKnob() const { return m_lastCursorKnob; }

  virtual void resetCursorRects();
  CursorRects& cursorRects() { return m_cursorRects; }
  // Whether the closed hand is pushed (a knob drag is under way).
  bool isDraggingKnob() const { return m_draggingKnob; }

  QSize sizeHint() const override;

 signals:
  void valueChanged(double value);
  // True when the user starts moving the slider, false when they let go.
  void tracking(bool active);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void setValueFromPosition(double x);

  double m_minimum = 0;
  double m_maximum = 1;
  double m_value = 0;
  std::unique_ptr<SliderCell> m_cell;
  QRectF m_lastCursorKnob;
  CursorRects m_cursorRects;
  bool m_tracking = false;
  bool m_draggingKnob = false;
};

}  // namespace quillmark
