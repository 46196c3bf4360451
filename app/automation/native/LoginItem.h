#pragma once

// The application's login item as an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop: absent is not registered,
// present and not Hidden is enabled, and an entry whose program is gone is
// not found. Approval is never required here.

#include "app/automation/native/AutomationNative.h"

#include <filesystem>
#include <string>

namespace quillmark::LoginItem {

inline constexpr const char* identifier = "com.torvanel.quillmark";

// Throws LoginItemError when no configuration folder can be named.
std::filesystem::path entryPath();
LoginItemStatus status();
// Registering writes the entry for `executable`; unregistering removes it.
// Throws LoginItemError.
void setEnabled(bool enabled, const std::filesystem::path& executable);
// The running application's executable.
std::filesystem::path applicationExecutable();

// The entry's text for `executable`, its path quoted for Exec.
std::string desktopEntry(const std::filesystem::path& executable);
// The program an entry's Exec line names, unquoted; empty when there is none.
std::string entryProgram(const std::string& entry);

}  // namespace quillmark::LoginItem
