#include "app/model/BannerIcon.h"

#include <array>

namespace quillmark {

namespace {

struct IconNames {
  std::string_view title;
  std::string_view symbolName;
};

// clang-format off
constexpr std::array<IconNames, 37> kIcons{{
  {"Info", "info.circle.fill"},
  {"Sparkle", "sparkles"},
  {"Document", "doc.text"},
  {"Checkmark", "checkmark.circle.fill"},
  {"Lock", "lock.fill"},
  {"Warning", "exclamationmark.triangle.fill"},
  {"Error", "xmark.circle.fill"},
  {"Question Mark", "questionmark.circle.fill"},
  {"Star", "star.fill"},
  {"Link", "link"},
  {"Cursor", "cursorarrow"},
  {"Arrow Up", "arrow.up"},
  {"Arrow Right", "arrow.right"},
  {"Pin", "pin.fill"},
  {"Eye", "eye"},
  {"Message", "message"},
  {"Comment", "text.bubble"},
  {"Mail", "envelope"},
  {"Camera", "camera"},
  {"Image", "photo"},
  {"Calendar", "calendar"},
  {"Clock", "clock"},
  {"Target", "scope"},
  {"Bell", "bell"},
  {"Heart", "heart"},
  {"Thumbs Up", "hand.thumbsup.fill"},
  {"Thumbs Down", "hand.thumbsdown.fill"},
  {"Flag", "flag.fill"},
  {"Settings", "gearshape"},
  {"Location", "mappin.and.ellipse"},
  {"Lightbulb", "lightbulb"},
  {"Bookmark", "bookmark.fill"},
  {"Tag", "tag"},
  {"Folder", "folder"},
  {"Download", "arrow.down.circle"},
  {"Upload", "arrow.up.circle"},
  {"Shield", "checkmark.shield"},
}};
// clang-format on

constexpr auto kPickerOrder = [] {
  std::array<BannerIcon, 37> order{};
  constexpr std::array leading{BannerIcon::lock, BannerIcon::sparkle, BannerIcon::info,
                               BannerIcon::document, BannerIcon::checkmark};
  std::size_t next = 0;
  for (BannerIcon icon : leading) order[next++] = icon;
  for (int raw = rawValue(BannerIcon::warning); raw <= rawValue(BannerIcon::shield); ++raw) {
    order[next++] = static_cast<BannerIcon>(raw);
  }
  return order;
}();

}  // namespace

std::string_view title(BannerIcon icon) {
  return kIcons[std::size_t(rawValue(icon))].title;
}

std::string_view symbolName(BannerIcon icon) {
  return kIcons[std::size_t(rawValue(icon))].symbolName;
}

std::span<const BannerIcon> bannerIconPickerOrder() {
  return kPickerOrder;
}

}  // namespace quillmark
