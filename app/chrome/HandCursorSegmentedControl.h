#pragma once

// Our own segmented control: a row of segments, one selected at a time, drawn
// by a segment cell. Each enabled segment shows the pointing-hand cursor; the
// rest of the control the arrow. Segments with automatic width (0) share the
// width equally.

#include "app/chrome/ControlImage.h"
#include "app/chrome/CursorRects.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace quillmark {

class HandCursorSegmentedControl;

// Draws a segmented control; the base draws a raised track with the selected
// segment on a chip.
class SegmentedCell {
 public:
  virtual ~SegmentedCell();
  virtual void drawWithFrame(QPainter& painter, const QRectF& frame,
                             const HandCursorSegmentedControl& control);
  // Segment `index` of `count` in `frame`: equal parts.
  static QRectF segmentRect(const QRectF& frame, int index, int count);
};

class HandCursorSegmentedControl : public QWidget {
  Q_OBJECT

 public:
  explicit HandCursorSegmentedControl(QWidget* parent = nullptr);
  ~HandCursorSegmentedControl() override;

  int segmentCount() const { return static_cast<int>(m_segments.size()); }
  void setSegmentCount(int count);
  QString label(int segment) const;
  void setLabel(int segment, const QString& label);
  ControlImage image(int segment) const;
  void setImage(int segment, const ControlImage& image);
  // 0 means automatic.
  double widthForSegment(int segment) const;
  void setWidth(int segment, double width);
  bool isEnabledForSegment(int segment) const;
  virtual void setEnabledForSegment(int segment, bool enabled);
  int selectedSegment() const { return m_selected; }
  void setSelectedSegment(int segment);
  bool isSelectedForSegment(int segment) const;
  // Select-any controls toggle each segment on its own; selectedSegment is
  // then the segment last clicked.
  enum class TrackingMode { selectOne, selectAny };
  void setTrackingMode(TrackingMode mode) { m_trackingMode = mode; }
  TrackingMode trackingMode() const { return m_trackingMode; }
  void setSelected(bool on, int segment);
  // Shown when the pointer rests on the segment.
  QString toolTipForSegment(int segment) const;
  using QWidget::setToolTip;
  void setToolTip(const QString& toolTip, int segment);
  // The segment being pressed, or -1.
  int highlightedSegment() const { return m_pressed; }

  SegmentedCell& cell() const { return *m_cell; }
  void setCell(std::unique_ptr<SegmentedCell> cell);

  // The segment hit areas: widths in proportion to the segments' own, or
  // equal when all are automatic.
  std::vector<QRectF> segmentHitRects() const;
  int segmentAt(QPointF point) const;

  virtual void resetCursorRects();
  CursorRects& cursorRects() { return m_cursorRects; }

  QSize sizeHint() const override;

 signals:
  // The user selected a segment.
  void activated(int segment);

 protected:
  virtual void viewDidChangeEffectiveAppearance();
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Segment {
    QString label;
    ControlImage image;
    double width = 0;
    bool enabled = true;
    QString toolTip;
  };
  std::vector<Segment> m_segments;
  int m_selected = -1;
  std::vector<bool> m_selectedSet;
  TrackingMode m_trackingMode = TrackingMode::selectOne;
  int m_pressed = -1;
  std::unique_ptr<SegmentedCell> m_cell;
  CursorRects m_cursorRects;
};

}  // namespace quillmark
