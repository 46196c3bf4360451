#pragma once

#include "app/model/Enumeration.h"

#include <span>
#include <string_view>

namespace quillmark {

// The icon drawn at the start of a banner.
enum class BannerIcon : int {
  info = 0,
  sparkle = 1,
  document = 2,
  checkmark = 3,
  lock = 4,
  warning = 5,
  error = 6,
  questionMark = 7,
  star = 8,
  link = 9,
  cursor = 10,
  arrowUp = 11,
  arrowRight = 12,
  pin = 13,
  eye = 14,
  message = 15,
  comment = 16,
  mail = 17,
  camera = 18,
  image = 19,
  calendar = 20,
  clock = 21,
  target = 22,
  bell = 23,
  heart = 24,
  thumbsUp = 25,
  thumbsDown = 26,
  flag = 27,
  gear = 28,
  location = 29,
  lightbulb = 30,
  bookmark = 31,
  tag = 32,
  folder = 33,
  download = 34,
  upload = 35,
  shield = 36,
};

template <>
struct EnumerationRange<BannerIcon> {
  static constexpr int first = 0;
  static constexpr int count = 37;
};

std::string_view title(BannerIcon icon);
// A system symbol name (see platform/symbols).
std::string_view symbolName(BannerIcon icon);

// The order of the icon pop-up: lock, sparkle, info, document, checkmark, then
// the rest in raw order.
std::span<const BannerIcon> bannerIconPickerOrder();

}  // namespace quillmark
