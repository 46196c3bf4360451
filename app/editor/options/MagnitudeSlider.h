#pragma once

// The slider every inspector slider derives from (the tool options and the
// composition and watermark panels alike).
//
// Plain mode (the state after creation): a horizontal slider over the kit's
// HandCursorSlider with the platform's own cell. Home, End and the arrow keys
// move it; tick marks can be shown and, with `setAllowsTickMarkValuesOnly`,
// snapped to. Every press is bracketed by `onTracking(true)` and
// `onTracking(false)` so the owner can group one drag into one undo step.
//
// Notch mode (after `configureNotches`): a row of square notches, one per
// value; clicks, drags, keys and assistive technologies pick a notch and
// never a value in between, and `onTracking` brackets only presses that
// changed the value.
//
// `triggered` is the slider's action: it is sent for changes the user makes
// (pointer, keys, accessibility), never for `setValue`. A bracket that was
// opened is always closed exactly once, also when the slider is hidden or
// destroyed in the middle of a drag.

#include "app/chrome/ButtonCell.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/editor/options/ViewTags.h"
#include "platform/appearance/DynamicColor.h"

#include <functional>
#include <optional>
#include <vector>

namespace quillmark {

class MagnitudeSlider : public HandCursorSlider {
  Q_OBJECT

 public:
  explicit MagnitudeSlider(QWidget* parent = nullptr);
  ~MagnitudeSlider() override;

  // Told true when a user change begins and false when it ends.
  std::function<void(bool)> onTracking;

  // Controls are told apart by tag (see the inspector's tag ranges).
  int tag() const { return viewTag(*this); }
  void setTag(int tag) { setViewTag(*this, tag); }

  // --- Notch mode -------------------------------------------------------
  // Number of notches; 0 is plain mode. Set only through configureNotches,
  // which keeps it at 4 or more (a notch value divides by count − 1).
  int notchCount() const { return m_notchCount; }
  const std::optional<double>& valueResolution() const { return m_valueResolution; }
  // Explicit notch values, used only while their count equals notchCount.
  const std::optional<std::vector<double>>& notchValues() const { return m_notchValues; }
  void setNotchValues(std::optional<std::vector<double>> values);
  const DynamicColor& magnitudeColor() const { return m_magnitudeColor; }
  void setMagnitudeColor(const DynamicColor& color);
  const std::optional<int>& hoveredNotch() const { return m_hoveredNotch; }
  bool isDraggingNotches() const { return m_draggingNotches; }
  bool owesTrackingEnd() const { return m_notchUndoTracking || m_plainTracking; }

  // Switches to notch mode: at least 4 notches; a resolution is kept only
  // when finite and positive.
  void configureNotches(const DynamicColor& color, int count, std::optional<double> resolution);
  virtual QRectF notchRect(int index) const;
  std::optional<int> notchIndex(QPointF point) const;
  // The notch whose value is nearest to the value (the lower one on a tie).
  int currentNotch() const;
  double notchValue(int index) const;
  // Makes the notch's value the value and tells target, owner and
  // accessibility; nothing when it would not change the value.
  void selectNotch(int index);

  // --- Platform slider pieces -------------------------------------------
  int numberOfTickMarks() const { return m_tickMarks; }
  void setNumberOfTickMarks(int count);
  bool allowsTickMarkValuesOnly() const { return m_tickValuesOnly; }
  void setAllowsTickMarkValuesOnly(bool only);
  double tickMarkValue(int index) const;
  double closestTickMarkValue(double value) const;
  ControlSize controlSize() const { return m_controlSize; }
  void setControlSize(ControlSize size);
  // The step of the arrow keys in plain mode: the next tick mark when the
  // value is held to them, else a twentieth of the range.
  double keyStep() const;

  // --- Accessibility ----------------------------------------------------
  // What assistive technologies read as the value ("3 of 5" in notch mode).
  virtual QString accessibilityValueDescription() const;
  // Returns whether the request was taken.
  virtual bool setAccessibilityValue(double value);
  virtual bool accessibilityPerformIncrement();
  virtual bool accessibilityPerformDecrement();

  void resetCursorRects() override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The action: a change the user made.
  void triggered();

 protected:
  // Sets the value as a user change: sends the action when it changed.
  void setValueByUser(double value);
  // Ends a press as releasing the button does (hide, destruction, Escape).
  void endPress();
  void drawFocusRing(QPainter& painter, const QPainterPath& mask);
  virtual QPainterPath focusRingMask() const;

  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void drawNotches(QPainter& painter);
  void drawTickMarks(QPainter& painter);
  void valueDidChange();
  // The lowest index whose notch value is strictly nearest to `value`.
  int nearestNotch(double value) const;

  int m_notchCount = 0;
  std::optional<double> m_valueResolution;
  std::optional<std::vector<double>> m_notchValues;
  bool m_draggingNotches = false;
  bool m_notchUndoTracking = false;
  DynamicColor m_magnitudeColor;
  std::optional<int> m_hoveredNotch;

  bool m_plainTracking = false;
  int m_userEdit = 0;
  int m_tickMarks = 0;
  bool m_tickValuesOnly = false;
  ControlSize m_controlSize = ControlSize::regular;
};

}  // namespace quillmark
