/*
 * Gives the option sliders the editor's cell and adds spoken values, stepping and the sun drawing
 * to the base slider. In the stepped slider, keys and assistive actions all go through stepValue,
 * which writes the new value before it emits triggered, so a handler reads the final number. In
 * the spotlight slider, notchRect is the geometry that the suns, the selection chip and the focus
 * ring share.
 */
#include "app/editor/options/OptionSliders.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/RaisedControl.h"
#include "app/model/ShapeSizing.h"
#include "platform/appearance/Appearance.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark {

using namespace chrome;

ToolOptionSlider::ToolOptionSlider(QWidget* parent) : MagnitudeSlider(parent) {
  setCell(std::make_unique<EditorSliderCell>());
}

QString ToolOptionSlider::accessibilityValueDescription() const {
  if (!m_relativeShapeSize) return MagnitudeSlider::accessibilityValueDescription();
  // A value that is not finite reads as 0, which means scale 1 and so 100%. A value of -50 reads
  // as 50%.
  const double sliderValue = std::isfinite(value()) ? value() : 0;
  const long percent = std::lround(ShapeSizing::scale(sliderValue) * 100);
  return QStringLiteral("%1% of original size").arg(percent);
}

SteppedGeometrySlider::SteppedGeometrySlider(QWidget* parent) : ToolOptionSlider(parent) {}

bool SteppedGeometrySlider::stepValue(double wanted) {
  if (!isEnabled() || !std::isfinite(wanted)) return false;
  // Steps land on tens even from an uneven start: from 24, an increment asks for 34 and gets 30.
  // The clamp comes last, so with a maximum of 95 a request for 97 ends at 95.
  const double target = std::clamp(10 * std::round(wanted / 10), minimum(), maximum());
  if (target != value()) {
    setValue(target);
    emit triggered();
  }
  return true;
}

bool SteppedGeometrySlider::setAccessibilityValue(double requested) {
  return stepValue(requested);
}

bool SteppedGeometrySlider::accessibilityPerformIncrement() {
  return stepValue(value() + 10);
}

bool SteppedGeometrySlider::accessibilityPerformDecrement() {
  return stepValue(value() - 10);
}

void SteppedGeometrySlider::keyPressEvent(QKeyEvent* event) {
  if (isEnabled()) {
    switch (event->key()) {
      case Qt::Key_Home:
        stepValue(minimum());
        return;
      case Qt::Key_End:
        stepValue(maximum());
        return;
      case Qt::Key_Left:
      case Qt::Key_Down:
        stepValue(value() - 10);
        return;
      case Qt::Key_Right:
      case Qt::Key_Up:
        stepValue(value() + 10);
        return;
      default:
        break;
    }
  }
  ToolOptionSlider::keyPressEvent(event);
}

NativeTextSizeSlider::NativeTextSizeSlider(QWidget* parent) : MagnitudeSlider(parent) {
  setCell(std::make_unique<EditorSliderCell>());
}

SpotlightIntensitySlider::SpotlightIntensitySlider(QWidget* parent) : NativeTextSizeSlider(parent) {
  // The focus ring follows the selected sun.
  connect(this, &HandCursorSlider::valueChanged, this, qOverload<>(&QWidget::update));
}

QRectF SpotlightIntensitySlider::notchRect(int index) const {
  const int n = notchCount();
  // At width 240 with five notches the cells are 50 apart, at x = 0, 50, 100, 150 and 200. The two
  // limits keep a widget narrower than a cell from giving negative steps and a single notch from
  // dividing by zero.
  const double x = index * std::max(width() - 40.0, 0.0) / std::max(n - 1, 1);
  return QRectF(x, height() / 2.0 - 20, 40, 40);
}

QSize SpotlightIntensitySlider::sizeHint() const {
  return QSize(240, 44);
}

QSize SpotlightIntensitySlider::minimumSizeHint() const {
  return QSize(200, 44);
}

QPainterPath SpotlightIntensitySlider::focusRingMask() const {
  return roundedRect(notchRect(currentNotch()), 8);
}

void SpotlightIntensitySlider::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  painter.save();
  if (!enabled) painter.setOpacity(0.35);
  const QColor sun = dynamicColor(0xFFBF00, 0xFFD12E).resolved();
  const int current = currentNotch();
  static constexpr double sizes[] = {16, 20, 24, 28, 32};
  for (int i = 0; i < notchCount(); ++i) {
    const QRectF cell = notchRect(i);
    // A sixth notch or later would reuse the largest size.
    const double s = sizes[std::min(i, 4)];
    // Drawn before the sun, so the chip lies behind it.
    if (i == current) drawSelectionChip(painter, enabled, false, cell);
    QPainterPath core;
    core.addEllipse(cell.center(), 0.22 * s, 0.22 * s);
    fillWithShadow(painter, core, sun, Shadow{withAlpha(sun, 0.16 + 0.05 * i), 3.0 + i, {0, 0}});
    painter.fillPath(core, angledGradient(core.boundingRect(), 90,
                                          {{0, rgbF(1, 0.98, 0.5)}, {1, rgbF(1, 0.83, 0.1)}}));
    painter.strokePath(core, QPen(sun, 0.9));
    QPen ray(sun, 1.25 + 0.16 * i);
    ray.setCapStyle(Qt::RoundCap);
    painter.setPen(ray);
    for (int k = 0; k < 8; ++k) {
      const double angle = k * M_PI / 4;
      // y up as the drawing is specified; the rays are symmetric either way.
      const QPointF direction(std::cos(angle), -std::sin(angle));
      // For size 32 the core's radius is about 7 and the rays run from about 11.8 to 15.7, inside
      // the cell's half width of 20.
      painter.drawLine(cell.center() + direction * 0.37 * s, cell.center() + direction * 0.49 * s);
    }
  }
  painter.restore();
  // Drawn after restore, so the dimming of a disabled slider does not reach the ring.
  if (hasFocus() && notchCount() > 0) drawFocusRing(painter, focusRingMask());
}

}  // namespace quillmark
