#pragma once

#include "app/model/Enumeration.h"

#include <optional>
#include <string_view>

namespace quillmark {

// floating: the image floats above the backdrop with a matte and a shadow.
// framed: the image sits inside the backdrop and may get an image border.
// Unlike the other enumerations this one is stored as its raw text
// ("floating", "framed"), never as an integer.
enum class ScreenshotPresentationMode : int {
  floating = 0,
  framed = 1,
};

template <>
struct EnumerationRange<ScreenshotPresentationMode> {
  static constexpr int first = 0;
  static constexpr int count = 2;
};

std::string_view title(ScreenshotPresentationMode mode);

std::string_view rawText(ScreenshotPresentationMode mode);
// Exactly "floating" or "framed" (case-sensitive); none for any other text.
std::optional<ScreenshotPresentationMode> presentationModeFromRawText(std::string_view text);

}  // namespace quillmark
