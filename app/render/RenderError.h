#pragma once

#include <string_view>

namespace quillmark {

// Why a render or an encoding failed.
enum class RenderError : int {
  allocation = 0,
  encoding = 1,
};

// The text shown to the user.
std::string_view errorDescription(RenderError error);

}  // namespace quillmark
