/*
 * Finds a display, window or application by its id through one shared linear search over the
 * struct's vectors.
 */
#include "app/capture/ShareableContent.h"

#include <algorithm>

namespace quillmark {

namespace {
// The pointer leads into the vector itself, so changing or destroying that vector can leave it
// dangling. Null means no match; among duplicates the earliest wins.
template <typename Item, typename Predicate>
const Item* firstOf(const std::vector<Item>& items, Predicate predicate) {
  auto it = std::find_if(items.begin(), items.end(), predicate);
  return it == items.end() ? nullptr : &*it;
}
}  // namespace

const ShareableContent::Display* ShareableContent::display(std::uint32_t displayID) const {
  return firstOf(displays, [&](const Display& item) { return item.displayID == displayID; });
}

const ShareableContent::Window* ShareableContent::window(std::uint32_t windowID) const {
  return firstOf(windows, [&](const Window& item) { return item.windowID == windowID; });
}

const ShareableContent::Application* ShareableContent::application(std::int32_t processID) const {
  return firstOf(applications,
                 [&](const Application& item) { return item.processID == processID; });
}

}  // namespace quillmark
