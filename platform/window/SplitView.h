#pragma once

// Two columns side by side: the content, and a sidebar of a fixed thickness
// (clamped to its minimum and maximum) that can collapse. The sidebar's
// leading edge is where a divider of the owner's may sit.

#include <QWidget>

#include <functional>

namespace quillmark {

class SplitView : public QWidget {
 public:
  explicit SplitView(QWidget* parent = nullptr);

  void setContent(QWidget* content);
  void setSidebar(QWidget* sidebar);
  // A thin view kept along the sidebar's leading edge, hidden with it.
  void setDivider(QWidget* divider);
  QWidget* divider() const { return m_divider; }
  QWidget* content() const { return m_content; }
  QWidget* sidebar() const { return m_sidebar; }

  double minimumThickness() const { return m_minimum; }
  double maximumThickness() const { return m_maximum; }
  void setMinimumThickness(double thickness);
  void setMaximumThickness(double thickness);
  // The sidebar's width while expanded, within minimum and maximum.
  double thickness() const;
  void setThickness(double thickness);

  bool isCollapsed() const { return m_collapsed; }
  void setCollapsed(bool collapsed);
  // With the new state; runs for changes only.
  std::function<void(bool)> onCollapsedChanged;

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutColumns();

  QWidget* m_content = nullptr;
  QWidget* m_sidebar = nullptr;
  QWidget* m_divider = nullptr;
  double m_minimum = 0;
  double m_maximum = 1e6;
  double m_thickness = 300;
  bool m_collapsed = false;
};

}  // namespace quillmark
