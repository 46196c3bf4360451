/*
 * Keeps a row of segments, draws them through a replaceable cell and turns clicks into selection.
 * Each mouse position is mapped to a segment by segmentAt, which searches segmentHitRects; the
 * press, the release and the tooltips share that path, and the cursor areas use the same rects. A
 * press only marks a segment, and the release selects it and emits activated. Selection lives in
 * m_selected, and in select-any mode also in m_selectedSet. Setters ignore or neutralise an index
 * out of range, so callers need not check it first.
 */
#include "app/chrome/HandCursorSegmentedControl.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quillmark {

SegmentedCell::~SegmentedCell() = default;

QRectF SegmentedCell::segmentRect(const QRectF& frame, int index, int count) {
  if (count <= 0) return {};
  const double width = frame.width() / count;
  // Each left edge comes from the index, not from adding up widths, so rounding does not build up.
  // In a frame 300 wide with 3 segments, index 1 starts at 100 and is 100 wide.
  return QRectF(frame.left() + frame.width() * index / count, frame.top(), width, frame.height());
}

void SegmentedCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                  const HandCursorSegmentedControl& control) {
  // The track goes down first, then for each segment the chip and the label over it, so the later
  // parts stay visible.
  drawRaisedControl(painter, chrome::roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6));
  const int count = control.segmentCount();
  const QFont font = systemFont(11, QFont::Medium);
  for (int index = 0; index < count; ++index) {
    const QRectF segment = segmentRect(frame, index, count).adjusted(1, 1, -1, -1);
    // A segment looks enabled only when both the control and the segment itself are.
    const bool enabled = control.isEnabled() && control.isEnabledForSegment(index);
    const bool selected = control.isSelectedForSegment(index);
    if (selected)
      drawSelectionChip(painter, enabled, control.highlightedSegment() == index, segment);
    const QColor color = editorControlTint(selected, enabled);
    const QString label = control.label(index);
    const QSizeF size = measureText(label, font);
    drawText(
        painter, label, font, color,
        QPointF(segment.center().x() - size.width() / 2, segment.center().y() - size.height() / 2));
  }
}

HandCursorSegmentedControl::HandCursorSegmentedControl(QWidget* parent)
    : QWidget(parent),
      m_cell(std::make_unique<SegmentedCell>()),
      m_cursorRects(*this, [this] { resetCursorRects(); }) {
  // Moves must arrive with no button held, so that the cursor can change as the pointer crosses
  // from one segment to the next.
  setMouseTracking(true);
}

HandCursorSegmentedControl::~HandCursorSegmentedControl() = default;

void HandCursorSegmentedControl::setSegmentCount(int count) {
  // Segments below the new count keep their label, image and state; added ones start with the
  // defaults. A negative count empties the control.
  m_segments.resize(static_cast<std::size_t>(std::max(count, 0)));
  // Going from 4 segments to 3 with index 3 selected clears the selection instead of moving it to
  // a neighbour.
  if (m_selected >= count) m_selected = -1;
  m_cursorRects.invalidate();
  updateGeometry();
  update();
}

QString HandCursorSegmentedControl::label(int segment) const {
  if (segment < 0 || segment >= segmentCount()) return {};
  return m_segments[static_cast<std::size_t>(segment)].label;
}

void HandCursorSegmentedControl::setLabel(int segment, const QString& label) {
  if (segment < 0 || segment >= segmentCount()) return;
  m_segments[static_cast<std::size_t>(segment)].label = label;
  update();
}

ControlImage HandCursorSegmentedControl::image(int segment) const {
  if (segment < 0 || segment >= segmentCount()) return {};
  return m_segments[static_cast<std::size_t>(segment)].image;
}

void HandCursorSegmentedControl::setImage(int segment, const ControlImage& image) {
  if (segment < 0 || segment >= segmentCount()) return;
  m_segments[static_cast<std::size_t>(segment)].image = image;
  update();
}

double HandCursorSegmentedControl::widthForSegment(int segment) const {
  if (segment < 0 || segment >= segmentCount()) return 0;
  return m_segments[static_cast<std::size_t>(segment)].width;
}

void HandCursorSegmentedControl::setWidth(int segment, double width) {
  if (segment < 0 || segment >= segmentCount()) return;
  // An infinite or NaN width would spoil the sum in segmentHitRects, so it becomes 0, the
  // automatic width.
  m_segments[static_cast<std::size_t>(segment)].width = std::isfinite(width) ? width : 0;
  m_cursorRects.invalidate();
  update();
}

bool HandCursorSegmentedControl::isEnabledForSegment(int segment) const {
  if (segment < 0 || segment >= segmentCount()) return false;
  return m_segments[static_cast<std::size_t>(segment)].enabled;
}

void HandCursorSegmentedControl::setEnabledForSegment(int segment, bool enabled) {
  if (segment < 0 || segment >= segmentCount()) return;
  m_segments[static_cast<std::size_t>(segment)].enabled = enabled;
  m_cursorRects.invalidate();
  update();
}

void HandCursorSegmentedControl::setSelectedSegment(int segment) {
  // An index out of range clears the selection. No signal is sent, because activated is kept for
  // clicks.
  m_selected = segment >= 0 && segment < segmentCount() ? segment : -1;
  update();
}

QString HandCursorSegmentedControl::toolTipForSegment(int segment) const {
  if (segment < 0 || segment >= segmentCount()) return {};
  return m_segments[static_cast<std::size_t>(segment)].toolTip;
}

void HandCursorSegmentedControl::setToolTip(const QString& toolTip, int segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  // Needs no repaint: the text is looked up when Qt asks for a tooltip.
  m_segments[static_cast<std::size_t>(segment)].toolTip = toolTip;
}

bool HandCursorSegmentedControl::isSelectedForSegment(int segment) const {
  if (m_trackingMode == TrackingMode::selectOne) return segment == m_selected;
  // The set is sized only by setSelected and may be shorter than the row; a segment beyond its end
  // counts as not selected.
  return segment >= 0 && static_cast<std::size_t>(segment) < m_selectedSet.size() &&
         m_selectedSet[static_cast<std::size_t>(segment)];
}

void HandCursorSegmentedControl::setSelected(bool on, int segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  if (m_trackingMode == TrackingMode::selectOne) {
    // Turning one segment on replaces the previous choice, while turning a segment off matters
    // only if it is the chosen one.
    if (on) m_selected = segment;
    else if (m_selected == segment) m_selected = -1;
  } else {
    // Must come before the write below, since the set may still be empty or shorter than the row.
    m_selectedSet.resize(static_cast<std::size_t>(segmentCount()), false);
    m_selectedSet[static_cast<std::size_t>(segment)] = on;
  }
  update();
}

void HandCursorSegmentedControl::setCell(std::unique_ptr<SegmentedCell> cell) {
  // The constructor makes a cell and null is refused here, so m_cell is never null; cell() and
  // paintEvent dereference it unchecked.
  if (!cell) return;
  m_cell = std::move(cell);
  update();
}

// Lays the rects side by side from the left, scaled to fill the control. With bounds 300 wide,
// widths of 50 and 100 sum to 150 and become 100 and 200. When the sum is 0, each segment gets an
// equal share. Negative widths count as 0.
std::vector<QRectF> HandCursorSegmentedControl::segmentHitRects() const {
  std::vector<QRectF> rects;
  const int count = segmentCount();
  if (count == 0) return rects;
  const QRectF bounds(rect());
  double sum = 0;
  for (const Segment& segment : m_segments) sum += std::max(segment.width, 0.0);
  double x = bounds.left();
  for (const Segment& segment : m_segments) {
    const double width =
        sum > 0 ? bounds.width() * std::max(segment.width, 0.0) / sum : bounds.width() / count;
    rects.emplace_back(x, bounds.top(), width, bounds.height());
    x += width;
  }
  return rects;
}

int HandCursorSegmentedControl::segmentAt(QPointF point) const {
  const std::vector<QRectF> rects = segmentHitRects();
  for (std::size_t index = 0; index < rects.size(); ++index) {
    // QRectF::contains includes the edges, so a point exactly on a shared border goes to the left
    // segment.
    if (rects[index].contains(point)) return static_cast<int>(index);
  }
  return -1;
}

void HandCursorSegmentedControl::resetCursorRects() {
  const QRectF visible = QRectF(rect()) & visibleRect(*this);
  if (visible.isEmpty()) return;
  // The arrow covers the visible area first, then the enabled segments add the hand. A disabled or
  // empty control stops after the arrow.
  m_cursorRects.add(visible, Qt::ArrowCursor);
  if (!isEnabled() || segmentCount() == 0) return;
  const std::vector<QRectF> rects = segmentHitRects();
  for (std::size_t index = 0; index < rects.size(); ++index) {
    const QRectF area = rects[index] & visible;
    if (m_segments[index].enabled && !area.isEmpty()) {
      m_cursorRects.add(area, Qt::PointingHandCursor);
    }
  }
}

QSize HandCursorSegmentedControl::sizeHint() const {
  const QFont font = systemFont(11, QFont::Medium);
  double width = 0;
  for (const Segment& segment : m_segments) {
    // A segment with its own width counts as that; an automatic one counts as its label plus 24.
    // Widths of 60 and 35.5 + 24 sum to 119.5, round up to 120 and give a hint of 124 by 26.
    width += segment.width > 0 ? segment.width : measureText(segment.label, font).width() + 24;
  }
  return QSize(static_cast<int>(std::ceil(width)) + 4, 26);
}

void HandCursorSegmentedControl::viewDidChangeEffectiveAppearance() {
  update();
}

bool HandCursorSegmentedControl::event(QEvent* event) {
  if (event->type() == AppearanceChangeEvent::eventType()) {
    viewDidChangeEffectiveAppearance();
    return true;
  }
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // Outside the segments segmentAt gives -1, which yields an empty tip. The event then falls
    // through to QWidget, which can show the tooltip of the whole control.
    const QString tip = toolTipForSegment(segmentAt(help->pos()));
    if (!tip.isEmpty()) {
      QToolTip::showText(help->globalPos(), tip, this);
      return true;
    }
  }
  return QWidget::event(event);
}

void HandCursorSegmentedControl::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  m_cell->drawWithFrame(painter, QRectF(rect()), *this);
}

void HandCursorSegmentedControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    m_cursorRects.invalidate();
    update();
  }
}

void HandCursorSegmentedControl::mousePressEvent(QMouseEvent* event) {
  const int segment = segmentAt(event->position());
  if (segment >= 0 && isEnabledForSegment(segment)) {
    m_pressed = segment;
    update();
  }
}

void HandCursorSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
  // Read before the reset, because the pressed look has to go away wherever the release lands.
  // Letting go over another segment, or outside, selects nothing.
  const int pressed = m_pressed;
  m_pressed = -1;
  update();
  if (pressed >= 0 && segmentAt(event->position()) == pressed) {
    if (m_trackingMode == TrackingMode::selectAny) setSelected(!isSelectedForSegment(pressed), pressed);
    // In select-any mode this only records the last click, as the toggle above holds the real
    // state; in select-one mode it is the selection itself. The signal comes last, so its
    // receivers see the new state.
    setSelectedSegment(pressed);
    emit activated(pressed);
  }
}

void HandCursorSegmentedControl::mouseMoveEvent(QMouseEvent* event) {
  m_cursorRects.apply(event->position());
}

void HandCursorSegmentedControl::enterEvent(QEnterEvent* event) {
  m_cursorRects.apply(event->position());
}

void HandCursorSegmentedControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cursor areas are computed from the control's size.
  m_cursorRects.invalidate();
}

void HandCursorSegmentedControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_cursorRects.invalidate();
}

}  // namespace quillmark
