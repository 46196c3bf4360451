#pragma once

// The inspector's slider variants over MagnitudeSlider:
// - ToolOptionSlider: the common option slider in the editor's look; with
//   `relativeShapeSize` its value is 50 × log2 of a scale against the
//   annotation's reference size and reads as "200% of original size".
// - SteppedGeometrySlider: keys and assistive steps move in whole tens
//   (geometry values of the composition panels).
// - NativeTextSizeSlider: the editor's look without the size description.
// - SpotlightIntensitySlider: notch mode drawn as five growing suns.

#include "app/editor/options/MagnitudeSlider.h"

namespace quillmark {

class ToolOptionSlider : public MagnitudeSlider {
  Q_OBJECT

 public:
  explicit ToolOptionSlider(QWidget* parent = nullptr);

  bool relativeShapeSize() const { return m_relativeShapeSize; }
  void setRelativeShapeSize(bool relative) { m_relativeShapeSize = relative; }

  QString accessibilityValueDescription() const override;

 private:
  bool m_relativeShapeSize = false;
};

class SteppedGeometrySlider : public ToolOptionSlider {
  Q_OBJECT

 public:
  explicit SteppedGeometrySlider(QWidget* parent = nullptr);

  // Goes to the nearest ten of `wanted`, clamped to the range; false when
  // disabled or not finite. Sends the action only when the value changed and
  // never a tracking bracket.
  bool stepValue(double wanted);

  bool setAccessibilityValue(double value) override;
  bool accessibilityPerformIncrement() override;
  bool accessibilityPerformDecrement() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class NativeTextSizeSlider : public MagnitudeSlider {
  Q_OBJECT

 public:
  explicit NativeTextSizeSlider(QWidget* parent = nullptr);
};

class SpotlightIntensitySlider : public NativeTextSizeSlider {
  Q_OBJECT

 public:
  explicit SpotlightIntensitySlider(QWidget* parent = nullptr);

  // 40 × 40 cells spread over the width, the first at the left edge and the
  // last at the right.
  QRectF notchRect(int index) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  QPainterPath focusRingMask() const override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillmark
