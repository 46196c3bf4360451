#include "app/chrome/StackSpacing.h"

#include <QBoxLayout>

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

}  // namespace quillmark
