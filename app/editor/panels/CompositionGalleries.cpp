/*
 * Builds the entry lists of the backdrop and frame galleries from the model's picker orders, cut
 * to the collapsed length unless expanded. The collapse tests are worked out from the same orders,
 * so the disclosure button and the lists agree.
 */
#include "app/editor/panels/CompositionGalleries.h"

#include <algorithm>

namespace quillmark {

namespace {

std::vector<Background> collapsedBackdrops() {
  std::vector<Background> list;
  // The third backdrop of the enumeration only shows in the expanded list.
  for (Background backdrop : backgroundPickerOrder()) {
    if (rawValue(backdrop) != 2) list.push_back(backdrop);
  }
  // Twelve entries are cut to 11, while exactly 11 pass unchanged.
  if (list.size() >= collapsedGalleryLength + 1) list.resize(collapsedGalleryLength);
  return list;
}

}  // namespace

std::vector<Background> galleryBackdrops(bool expanded) {
  if (expanded) {
    const auto all = backgroundPickerOrder();
    return {all.begin(), all.end()};
  }
  return collapsedBackdrops();
}

std::vector<std::optional<ImageBorderStyle>> galleryFrames(bool expanded) {
  const auto all = imageBorderPickerItems();
  std::vector<std::optional<ImageBorderStyle>> list(all.begin(), all.end());
  if (!expanded && list.size() > collapsedGalleryLength) list.resize(collapsedGalleryLength);
  return list;
}

bool backdropGalleryCollapses() {
  // Compares the lists themselves, since leaving out raw value 2 can shorten the collapsed one
  // even without a cut.
  return collapsedBackdrops().size() < backgroundPickerOrder().size();
}

bool frameGalleryCollapses() { return imageBorderPickerItems().size() > collapsedGalleryLength; }

bool isTrailingFrameStyle(ImageBorderStyle style) {
  const auto trailing = imageBorderTrailingGroup();
  return std::find(trailing.begin(), trailing.end(), style) != trailing.end();
}

}  // namespace quillmark
