/*
 * Keeps a control's cursor rectangles and sets the widget's cursor from them. They are built
 * lazily: invalidating only marks them stale, and the next lookup clears the list and runs the
 * reset callback, which refills it through add.
 */
#include "app/chrome/CursorRects.h"

#include <QCursor>
#include <QWidget>

namespace quillmark {

CursorRects::CursorRects(QWidget& owner, std::function<void()> reset)
    : m_owner(owner), m_reset(std::move(reset)) {}

void CursorRects::add(const QRectF& rect, Qt::CursorShape cursor) {
  if (rect.isEmpty()) return;
  m_entries.emplace_back(rect, cursor);
}

void CursorRects::invalidate() {
  m_valid = false;
  if (m_owner.underMouse()) apply(m_owner.mapFromGlobal(QCursor::pos()));
}

void CursorRects::rebuildIfNeeded() {
  // The second flag stops a reset callback that reads the rectangles from starting another rebuild
  // inside its own.
  if (m_valid || m_rebuilding) return;
  m_rebuilding = true;
  m_entries.clear();
  if (m_reset) m_reset();
  m_rebuilding = false;
  m_valid = true;
}

const std::vector<CursorRects::Entry>& CursorRects::entries() {
  rebuildIfNeeded();
  return m_entries;
}

std::optional<Qt::CursorShape> CursorRects::cursorAt(QPointF point) {
  rebuildIfNeeded();
  // Searched backwards so that the last added rectangle wins an overlap.
  for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
    if (entry->first.contains(point)) return entry->second;
  }
  return std::nullopt;
}

void CursorRects::apply(QPointF point) {
  if (auto cursor = cursorAt(point)) {
    m_owner.setCursor(*cursor);
  } else {
    m_owner.unsetCursor();
  }
}

QRectF visibleRect(const QWidget& widget) {
  if (!widget.isVisible()) return {};
  return QRectF(widget.visibleRegion().boundingRect());
}

void addHandCursorRect(QWidget& control, CursorRects& rects) {
  // A control partly scrolled out of view gets a rectangle for the part that shows.
  const QRectF visible = QRectF(control.rect()) & visibleRect(control);
  if (visible.isEmpty()) return;
  rects.add(visible, control.isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace quillmark
