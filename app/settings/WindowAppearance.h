#pragma once

namespace quillmark {

// The appearance a window is given; where none is given it follows the
// desktop.
enum class WindowAppearance : int {
  light = 0,
  dark = 1,
};

}  // namespace quillmark
