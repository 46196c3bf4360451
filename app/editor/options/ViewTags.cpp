/*
 * Stores an integer tag as a dynamic property on each widget and searches the widget tree for it.
 * The two walk helpers call each other, going through a widget's layout first and its remaining
 * children after. They share one set of seen widgets, and a false result from the visitor passes
 * up through every level to end the walk.
 */
#include "app/editor/options/ViewTags.h"

#include <QLayout>
#include <QWidget>

#include <unordered_set>

namespace quillmark {

namespace {

constexpr const char* tagProperty = "quillmarkTag";

bool walkLayout(QLayout& layout, std::unordered_set<QWidget*>& seen,
                const std::function<bool(QWidget&)>& visit);

bool walkWidget(QWidget& widget, std::unordered_set<QWidget*>& seen,
                const std::function<bool(QWidget&)>& visit) {
  // A widget in a layout is also its parent's child, so it would otherwise be visited twice.
  if (!seen.insert(&widget).second) return true;
  if (!visit(widget)) return false;
  if (QLayout* layout = widget.layout()) {
    if (!walkLayout(*layout, seen, visit)) return false;
  }
  for (QObject* child : widget.children()) {
    auto* childWidget = qobject_cast<QWidget*>(child);
    // Child windows, such as a pop-up's menu, are not part of the view.
    if (!childWidget || childWidget->isWindow() || seen.count(childWidget)) continue;
    if (!walkWidget(*childWidget, seen, visit)) return false;
  }
  return true;
}

bool walkLayout(QLayout& layout, std::unordered_set<QWidget*>& seen,
                const std::function<bool(QWidget&)>& visit) {
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    if (QWidget* widget = item->widget()) {
      if (!walkWidget(*widget, seen, visit)) return false;
    } else if (QLayout* nested = item->layout()) {
      // Spacers have neither widget nor layout and are passed over.
      if (!walkLayout(*nested, seen, visit)) return false;
    }
  }
  return true;
}

}  // namespace

int viewTag(const QWidget& widget) {
  return widget.property(tagProperty).toInt();
}

void setViewTag(QWidget& widget, int tag) {
  widget.setProperty(tagProperty, tag);
}

bool walkViews(QWidget& root, const std::function<bool(QWidget&)>& visit) {
  // Seeding the set with the root keeps it from being visited.
  std::unordered_set<QWidget*> seen{&root};
  if (QLayout* layout = root.layout()) {
    if (!walkLayout(*layout, seen, visit)) return false;
  }
  for (QObject* child : root.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow() || seen.count(widget)) continue;
    if (!walkWidget(*widget, seen, visit)) return false;
  }
  return true;
}

QWidget* findViewWithTag(QWidget& root, int tag) {
  QWidget* found = nullptr;
  walkViews(root, [&](QWidget& widget) {
    if (viewTag(widget) != tag) return true;
    found = &widget;
    return false;
  });
  return found;
}

}  // namespace quillmark
