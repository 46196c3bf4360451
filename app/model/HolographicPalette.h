#pragma once

#include "app/model/Ink.h"

#include <optional>
#include <vector>

namespace quillmark::HolographicPalette {

// The five colours of the holographic banner: fixed pastels without an ink, a
// brightness-scaled copy of them for a grey, else pastels around the ink's hue.
std::vector<Ink> colors(const std::optional<Ink>& ink);

}  // namespace quillmark::HolographicPalette
