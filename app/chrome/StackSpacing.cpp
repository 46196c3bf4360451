#include "app/chrome/StackSpacing.h"

#include <QBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillmark {

void addCustomSpacing(QBoxLayout& stack, double spacing) {
  if (stack.count() == 0 || !std::isfinite(spacing)) return;
  // A spacer is an empty item: the layout puts its own spacing only before
  // the next view, so the spacer supplies the rest of the gap.
  const int own = std::max(stack.spacing(), 0);
  const int extra = int(std::lround(spacing)) - own;
  if (extra > 0) stack.addSpacing(extra);
}

void addFillingEqually(QBoxLayout& stack, QWidget* view) {
  // Equal stretch shares the length by stretch alone only when no view's
  // hint claims more; an ignored hint along the stack's direction does that.
  QSizePolicy policy = view->sizePolicy();
  if (stack.direction() == QBoxLayout::LeftToRight ||
      stack.direction() == QBoxLayout::RightToLeft) {
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
  } else {
    policy.setVerticalPolicy(QSizePolicy::Ignored);
  }
  view->setSizePolicy(policy);
  stack.addWidget(view, 1);
}

}  // namespace quillmark
