#pragma once

// Whether the application is hidden (all its windows taken off screen at
// once, as a hide command does), with a notice on the shared notification
// centre each time that changes. Windows that poll while seen stop on it.
// Main thread only.

#include <string_view>

namespace quillmark::ApplicationHiding {

inline constexpr std::string_view didHideNotification = "QuillmarkApplicationDidHide";
inline constexpr std::string_view didUnhideNotification = "QuillmarkApplicationDidUnhide";
// Posted when the application becomes the active one.
inline constexpr std::string_view didBecomeActiveNotification =
    "QuillmarkApplicationDidBecomeActive";

bool isHidden();
// Posts the hide or unhide notice when the flag changes.
void setHidden(bool hidden);
// Forwards the desktop's activation of the application as the notice above;
// idempotent.
void observeActivation();

}  // namespace quillmark::ApplicationHiding
