#pragma once

// The inspector's segmented controls: every segment as wide as the others,
// so the hit areas stay in line with cells that draw equal parts; and the
// three segment cells that replace the plain drawing: choices with labels
// and small symbols, emphasis (a symbol above a label), and the widescreen
// positions.

#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/model/WidescreenAlignment.h"

namespace quillmark {

class InspectorSegmentedControl : public HandCursorSegmentedControl {
  Q_OBJECT

 public:
  explicit InspectorSegmentedControl(QWidget* parent = nullptr);
  // Gives every segment the width max((width − 4) / count, 1), leaving alone
  // those already within 0.01 of it.
  void layoutSegments();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

class InspectorChoiceCell : public SegmentedCell {
 public:
  void drawWithFrame(QPainter& painter, const QRectF& frame,
                     const HandCursorSegmentedControl& control) override;
};

class AnnotationEmphasisCell : public SegmentedCell {
 public:
  void drawWithFrame(QPainter& painter, const QRectF& frame,
                     const HandCursorSegmentedControl& control) override;
  // Where a segment's 16-point symbol goes: centred, or raised 8 points
  // above the label.
  static QRectF imageRect(const QRectF& segment, bool hasLabel);
};

class WidescreenPositionCell : public SegmentedCell {
 public:
  void drawWithFrame(QPainter& painter, const QRectF& frame,
                     const HandCursorSegmentedControl& control) override;
};

namespace WidescreenPositionIcon {

// The icon of an alignment: disabled colour when not enabled, white when
// selected, else the label colour. Colours resolve each time it is drawn.
ControlImage image(WidescreenAlignment alignment, bool selected, bool enabled);
// "Screenshot at the left of the widescreen canvas" and the like.
QString accessibilityDescription(WidescreenAlignment alignment);

}  // namespace WidescreenPositionIcon

}  // namespace quillmark
