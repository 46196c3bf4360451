/*
 * Places the content on the left and the sidebar on the right at a set thickness, with a one-pixel
 * divider at their border. Setters store their value and lay out again at once, as does a resize,
 * so they may be called in any order.
 */
#include "platform/window/SplitView.h"

#include <algorithm>
#include <cmath>

namespace quillmark {

SplitView::SplitView(QWidget* parent) : QWidget(parent) {}

void SplitView::setContent(QWidget* content) {
  m_content = content;
  if (content) content->setParent(this);
  layoutColumns();
}

void SplitView::setSidebar(QWidget* sidebar) {
  m_sidebar = sidebar;
  if (sidebar) sidebar->setParent(this);
  layoutColumns();
}

void SplitView::setDivider(QWidget* divider) {
  m_divider = divider;
  if (divider) divider->setParent(this);
  layoutColumns();
}

void SplitView::setMinimumThickness(double thickness) {
  m_minimum = thickness;
  layoutColumns();
}

void SplitView::setMaximumThickness(double thickness) {
  m_maximum = thickness;
  layoutColumns();
}

double SplitView::thickness() const {
  // The stored thickness stays unclamped, so a wider limit brings the requested one back. A
  // maximum below the minimum yields to it: 200 and 150 give 200.
  return std::clamp(m_thickness, m_minimum, std::max(m_minimum, m_maximum));
}

void SplitView::setThickness(double thickness) {
  m_thickness = thickness;
  layoutColumns();
}

void SplitView::setCollapsed(bool collapsed) {
  // The callback hears real changes only, after the new layout is in place.
  if (m_collapsed == collapsed) return;
  m_collapsed = collapsed;
  layoutColumns();
  if (onCollapsedChanged) onCollapsedChanged(collapsed);
}

QSize SplitView::minimumSizeHint() const {
  const int content = m_content ? m_content->minimumSizeHint().width() : 0;
  return {content + (m_collapsed ? 0 : int(std::ceil(thickness()))), 0};
}

void SplitView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutColumns();
}

void SplitView::layoutColumns() {
  const int sidebarWidth = (m_sidebar && !m_collapsed) ? int(std::round(thickness())) : 0;
  if (m_sidebar) {
    m_sidebar->setVisible(!m_collapsed);
    m_sidebar->setGeometry(width() - sidebarWidth, 0, sidebarWidth, height());
  }
  if (m_content) m_content->setGeometry(0, 0, std::max(0, width() - sidebarWidth), height());
  if (m_divider) {
    // At width 800 with a sidebar of 200, it covers the content's last column, 599, hence the
    // raise.
    m_divider->setGeometry(width() - sidebarWidth - 1, 0, 1, height());
    m_divider->raise();
  }
}

}  // namespace quillmark
