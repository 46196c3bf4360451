#pragma once

#include "app/model/Ink.h"

#include <optional>
#include <vector>

namespace quillmark::NeonBorderPalette {

// The four colours of the neon tube: a fixed magenta-to-cyan run without an
// ink or for a grey one (with its alpha), else saturated hues around the ink.
std::vector<Ink> colors(const std::optional<Ink>& ink);

// The bright core line of the tube.
Ink coreInk(const std::optional<Ink>& ink, bool strong);

}  // namespace quillmark::NeonBorderPalette
