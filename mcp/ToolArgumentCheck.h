#pragma once

// The checks of a tool call's arguments that the helper makes before it sends
// anything: the parameters the tool takes (its input schema's properties)
// and the length of its text fields. A call the application would refuse for
// these reasons is refused here with the application's own failure, so a
// message whose arguments are large or many never crosses to the application.
// Everything else the application checks itself.

#include "platform/coding/KeyedValue.h"

#include <string_view>

namespace quillmark {

struct ToolArgumentCheck {
  ToolArgumentCheck() = delete;

  // Throws AutomationFailure INVALID_ARGUMENT "Unknown parameter: <key>." for
  // the first key, in code point order of its normal form, that the tool does
  // not take; then LIMIT_EXCEEDED "<key> is too long." for a text field past
  // AutomationContract::maximumTextLength characters. A name that is no tool
  // passes: the caller refuses it.
  static void check(std::string_view tool, const KeyedValue& arguments);
};

}  // namespace quillmark
