#include "app/automation/native/AutomationNative.h"

namespace quillmark {

// This bridge keeps no source handles yet.
void AutomationNative::forgetSources() {}

}  // namespace quillmark
