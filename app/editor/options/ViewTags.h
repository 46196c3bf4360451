#pragma once

// Controls of the inspector are told apart by integer tags, one range per
// control family; actions and refresh passes find them by walking the view
// tree in arrangement order (the order of the layouts, as a stack shows
// them, then any other children).

#include <functional>
#include <vector>

class QWidget;

namespace quillmark {

// 0 when the widget has no tag.
int viewTag(const QWidget& widget);
void setViewTag(QWidget& widget, int tag);

// Visits `root`'s descendants depth first, each before its own descendants;
// `visit` returns false to stop the walk. Returns false when stopped.
bool walkViews(QWidget& root, const std::function<bool(QWidget&)>& visit);

// The first descendant with the tag, or null.
QWidget* findViewWithTag(QWidget& root, int tag);

// Every descendant of type T, in walk order.
template <typename T>
std::vector<T*> descendantsOfType(QWidget& root) {
  std::vector<T*> found;
  walkViews(root, [&](QWidget& widget) {
    if (auto* typed = dynamic_cast<T*>(&widget)) found.push_back(typed);
    return true;
  });
  return found;
}

}  // namespace quillmark
