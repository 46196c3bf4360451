#include "app/model/HighlightTextLine.h"

namespace quillmark {

Rect HighlightTextLine::bounds() const {
  Rect united = Rect::null();
  for (const Rect& word : words) united = united.unionWith(word);
  return united;
}

}  // namespace quillmark
