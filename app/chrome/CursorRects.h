#pragma once

// Cursor rectangles of a control: ordered (rect, cursor) pairs in its own
// coordinates; where several contain the pointer the last added wins, and
// outside all of them the control shows no cursor of its own. The owner
// rebuilds them (its resetCursorRects) whenever they are invalidated.

#include <QRectF>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace quillmark {

class CursorRects {
 public:
  using Entry = std::pair<QRectF, Qt::CursorShape>;

  // `reset` adds the rectangles afresh; it is called on first use and after
  // each invalidation.
  CursorRects(QWidget& owner, std::function<void()> reset);

  void add(const QRectF& rect, Qt::CursorShape cursor);
  // Drops the rectangles; they are rebuilt at once when the pointer is over
  // the control, else at its next use.
  void invalidate();

  const std::vector<Entry>& entries();
  std::optional<Qt::CursorShape> cursorAt(QPointF point);
  // Shows the cursor for the pointer at `point` on the owner.
  void apply(QPointF point);

 private:
  void rebuildIfNeeded();

  QWidget& m_owner;
  std::function<void()> m_reset;
  std::vector<Entry> m_entries;
  bool m_valid = false;
  bool m_rebuilding = false;
};

// The part of the widget's bounds that is visible on screen, in its own
// coordinates; empty while it is not shown.
QRectF visibleRect(const QWidget& widget);

// The shared cursor rule: the pointing hand over the visible bounds while
// enabled, the arrow while disabled.
void addHandCursorRect(QWidget& control, CursorRects& rects);

}  // namespace quillmark
