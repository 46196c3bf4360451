#pragma once

// The login item's status as the bridge reports it, read from the autostart
// entry that Launch at Login writes: absent (or Hidden, the desktop's mark of
// a deleted entry) is not registered, an entry whose program is gone is not
// found, any other is enabled. Approval is never required here.

#include "app/automation/native/AutomationNative.h"

#include <string>

namespace quillmark {

class LoginItem;

namespace LoginStatus {

LoginItemStatus of(const LoginItem& item);

// The program an entry's Exec line names, unquoted; empty when there is none.
std::string entryProgram(const std::string& entry);

}  // namespace LoginStatus

}  // namespace quillmark
