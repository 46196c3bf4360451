#pragma once

// What the composition sidebar's two galleries show: the backdrops and the
// frame styles (an absent entry is "no frame"), collapsed to their first 11
// entries until the user expands them.

#include "app/model/Background.h"
#include "app/model/ImageBorderStyle.h"

#include <optional>
#include <vector>

namespace quillmark {

inline constexpr std::size_t collapsedGalleryLength = 11;

std::vector<Background> galleryBackdrops(bool expanded);
std::vector<std::optional<ImageBorderStyle>> galleryFrames(bool expanded);
// Whether the gallery has more entries than it shows collapsed, so that it
// gets a "More…" / "Less" button.
bool backdropGalleryCollapses();
bool frameGalleryCollapses();
// The frame styles shown in their own rows after the others.
bool isTrailingFrameStyle(ImageBorderStyle style);

}  // namespace quillmark
