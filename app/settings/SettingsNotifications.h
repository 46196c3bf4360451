#pragma once

// The names under which the settings store announces changes on the default
// notification centre. The object of each notification is the AppSettings
// instance that changed; there is no further information.

#include <string_view>

namespace quillmark::SettingsNotifications {

// The stored appearance was set, restored, reset or applied from the setup
// answers, or the application asked for a refresh.
inline constexpr std::string_view appearanceChanged = "QuillmarkAppearanceChanged";
// Alignment snapping changed, or the whole set was restored, reset or applied.
inline constexpr std::string_view alignmentChanged = "QuillmarkAlignmentChanged";
// A tool's stored style changed.
inline constexpr std::string_view toolStylesChanged = "QuillmarkToolStylesChanged";

}  // namespace quillmark::SettingsNotifications
