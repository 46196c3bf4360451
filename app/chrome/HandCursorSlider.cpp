/*
 * Maps a value in a range to a knob on a bar and back. The cell supplies the geometry and the
 * drawing: fraction() places the knob, and setValueFromPosition turns a pointer position back into
 * a value. Changes of value go through setValue, which clamps, repaints and emits valueChanged. A
 * press starts tracking and a release ends it, while m_draggingKnob separately records that the
 * closed-hand cursor is in force.
 */
#include "app/chrome/HandCursorSlider.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmark {

using namespace chrome;

SliderCell::~SliderCell() = default;

QRectF SliderCell::barRect(const QRectF& bounds) const {
  // Half a knob is left free at both ends, so the knob stays inside the bounds when its centre
  // sits at either end of the bar.
  const double inset = knobSide / 2;
  return QRectF(bounds.left() + inset, bounds.center().y() - 2,
                std::max(bounds.width() - knobSide, 0.0), 4);
}

QRectF SliderCell::knobRect(const QRectF& bounds, const HandCursorSlider& slider) const {
  const QRectF bar = barRect(bounds);
  const double x = bar.left() + slider.fraction() * bar.width();
  return QRectF(x - knobSide / 2, bounds.center().y() - knobSide / 2, knobSide, knobSide);
}

void SliderCell::drawBar(QPainter& painter, const QRectF& bar, const HandCursorSlider&) {
  painter.fillPath(roundedRect(bar, 2), EditorPalette::trackFill().resolved());
}

void SliderCell::drawKnob(QPainter& painter, const QRectF& knob, const HandCursorSlider&) {
  QPainterPath oval;
  oval.addEllipse(knob.adjusted(1, 1, -1, -1));
  painter.fillPath(oval, QColor(Qt::white));
  painter.strokePath(oval, QPen(EditorPalette::controlBorder().resolved(), 0.5));
}

void EditorSliderCell::drawBar(QPainter& painter, const QRectF& bar,
                               const HandCursorSlider& slider) {
  // The track is 5 high and centred on the bar, so it overrides the height that barRect gives.
  const QPainterPath track =
      roundedRect(QRectF(bar.left(), bar.center().y() - 2.5, bar.width(), 5), 2);
  const bool dark = isDarkEditorAppearance();
  // The light start colour is a dynamic pair of its own; only its light value shows here.
  const QColor start = dark ? rgbF(0.08, 0.13, 0.22) : colorFromHex(0xD1DAE8);
  const QColor end = dark ? rgbF(0.19, 0.28, 0.42) : EditorPalette::trackFill().resolved();
  painter.fillPath(track, angledGradient(track.boundingRect(), 90, {{0, start}, {1, end}}));
  const QColor stroke =
      dark ? EditorPalette::controlBorder().resolved(0.45) : rgb(255, 255, 255, 0.55);
  painter.strokePath(track, QPen(stroke, 0.5));
  const double fraction = slider.fraction();
  if (fraction > 0) {
    // Filled by the same fraction that places the knob, so the accent ends beneath the knob's
    // centre.
    painter.fillPath(
        roundedRect(QRectF(bar.left(), bar.center().y() - 2.5, fraction * bar.width(), 5), 2),
        EditorPalette::accent().resolved(slider.isEnabled() ? 1 : 0.35));
  }
}

void EditorSliderCell::drawKnob(QPainter& painter, const QRectF& knob,
                                const HandCursorSlider& slider) {
  const bool dark = isDarkEditorAppearance();
  const bool enabled = slider.isEnabled();
  QPainterPath oval;
  // The circle is 17 wide whatever the size of the knob rect. knobCursorRect repeats these
  // numbers, so change both together.
  oval.addEllipse(QRectF(knob.center() - QPointF(8.5, 8.5), QSizeF(17, 17)));
  const double shadowAlpha = dark ? (enabled ? 0.22 : 0.08) : (enabled ? 0.12 : 0.04);
  fillWithShadow(painter, oval, rgb(255, 255, 255, enabled ? 1 : 0.35),
                 Shadow{rgb(0, 0, 0, shadowAlpha), 2, {0, -0.5}});
  painter.strokePath(
      oval, QPen(dark ? rgb(0, 0, 0, 0.12) : EditorPalette::controlBorder().resolved(), 0.5));
}

HandCursorSlider::HandCursorSlider(QWidget* parent)
    : RedrawsOnAppearanceChange(parent),
      m_cell(std::make_unique<EditorSliderCell>()),
      m_cursorRects(*this, [this] { resetCursorRects(); }) {
  setMouseTracking(true);
}

HandCursorSlider::~HandCursorSlider() {
  // The override cursor belongs to the whole application; a slider destroyed during a drag would
  // leave the closed hand behind.
  if (m_draggingKnob) QGuiApplication::restoreOverrideCursor();
}

void HandCursorSlider::setRange(double minimum, double maximum) {
  if (!std::isfinite(minimum) || !std::isfinite(maximum)) return;
  // Bounds given in reverse are swapped, since std::clamp in setValue needs the minimum not to
  // exceed the maximum.
  m_minimum = std::min(minimum, maximum);
  m_maximum = std::max(minimum, maximum);
  // Clamps the current value into the new range and emits valueChanged if it moves: a value of 8
  // becomes 5 after setRange(0, 5).
  setValue(m_value);
  update();
}

void HandCursorSlider::setValue(double value) {
  // NaN would pass through std::clamp and then differ from any stored value, so it is refused
  // first.
  if (!std::isfinite(value)) return;
  const double clamped = std::clamp(value, m_minimum, m_maximum);
  // Setting the same value again emits nothing, so two objects that update each other settle.
  if (clamped == m_value) return;
  m_value = clamped;
  update();
  emit valueChanged(m_value);
}

double HandCursorSlider::fraction() const {
  return std::clamp((m_value - m_minimum) / std::max(m_maximum - m_minimum, 1.0), 0.0, 1.0);
}

void HandCursorSlider::setCell(std::unique_ptr<SliderCell> cell) {
  // Null is accepted: painting then draws nothing, the knob rect is empty and pointer positions
  // leave the value alone.
  m_cell = std::move(cell);
  m_cursorRects.invalidate();
  update();
}

QRectF HandCursorSlider::knobCursorRect() const {
  if (!m_cell) return {};
  const QRectF knob = m_cell->knobRect(QRectF(rect()), *this);
  // The editor cell draws a 17-wide circle, so the hand cursor and the grab area follow that
  // circle and not the cell's knob rect.
  if (dynamic_cast<const EditorSliderCell*>(m_cell.get())) {
    return QRectF(knob.center() - QPointF(8.5, 8.5), QSizeF(17, 17));
  }
  return knob;
}

void HandCursorSlider::resetCursorRects() {
  const QRectF knob = knobCursorRect();
  const QRectF visible = knob & visibleRect(*this);
  // Remembered so that paintEvent can tell whether the knob has moved since.
  m_lastCursorKnob = knob;
  if (isEnabled() && !visible.isEmpty()) m_cursorRects.add(visible, Qt::OpenHandCursor);
}

QSize HandCursorSlider::sizeHint() const {
  return QSize(160, 24);
}

void HandCursorSlider::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (m_cell) {
    const QRectF bounds(rect());
    m_cell->drawBar(painter, m_cell->barRect(bounds), *this);
    m_cell->drawKnob(painter, m_cell->knobRect(bounds, *this), *this);
  }
  // The hand follows the knob.
  const QRectF knob = knobCursorRect();
  // Value changes repaint the slider, so a moved knob is noticed here. The comparison keeps
  // ordinary repaints from invalidating the cursor areas.
  if (knob != m_lastCursorKnob) {
    m_lastCursorKnob = knob;
    m_cursorRects.invalidate();
  }
}

void HandCursorSlider::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    m_cursorRects.invalidate();
    update();
  }
}

void HandCursorSlider::setValueFromPosition(double x) {
  if (!m_cell) return;
  const QRectF bar = m_cell->barRect(QRectF(rect()));
  // With a bar starting at 10 and 140 wide, x = 80 gives 0.5, which in a range of 0 to 200 is the
  // value 100. Positions past the ends clamp, and a bar of no width gives the minimum.
  const double fraction =
      bar.width() > 0 ? std::clamp((x - bar.left()) / bar.width(), 0.0, 1.0) : 0;
  setValue(m_minimum + fraction * (m_maximum - m_minimum));
}

void HandCursorSlider::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled() || event->button() != Qt::LeftButton) return;
  // Tested before the value changes, so it asks whether the press hit the knob where it was. A
  // press elsewhere also moves the knob, but without the closed hand.
  if (knobCursorRect().contains(event->position())) {
    m_draggingKnob = true;
    QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
  }
  m_tracking = true;
  // Sent before the first valueChanged of the gesture, so a listener can treat the changes up to
  // tracking(false) as one drag.
  emit tracking(true);
  setValueFromPosition(event->position().x());
}

void HandCursorSlider::mouseMoveEvent(QMouseEvent* event) {
  // While the button is held Qt keeps sending moves from outside the widget, so the drag goes on
  // there; the hover cursor is left alone meanwhile.
  if (m_tracking) {
    setValueFromPosition(event->position().x());
  } else {
    m_cursorRects.apply(event->position());
  }
}

void HandCursorSlider::mouseReleaseEvent(QMouseEvent*) {
  // Each override set by a press on the knob is restored once; the flag keeps a press on the bar
  // from restoring a cursor it never set.
  if (m_draggingKnob) {
    m_draggingKnob = false;
    QGuiApplication::restoreOverrideCursor();
  }
  if (m_tracking) {
    m_tracking = false;
    emit tracking(false);
  }
}

void HandCursorSlider::enterEvent(QEnterEvent* event) {
  m_cursorRects.apply(event->position());
}

void HandCursorSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The knob's place depends on the widget's size, so its cursor area has to be worked out again.
  m_cursorRects.invalidate();
}

void HandCursorSlider::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_cursorRects.invalidate();
}

}  // namespace quillmark
