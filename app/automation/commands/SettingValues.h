#pragma once

// The two readers with which every numeric and boolean setting value of an
// assistant is checked, and the text in which a range's bounds are written.

#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationValue.h"

#include <string>

namespace quillmark::AutomationCatalog {

// A finite number within the inclusive range, returned unchanged (never
// clamped); otherwise INVALID_ARGUMENT "Value must be in <min>...<max>.", the
// bounds written by decimalText. A string that reads as a number is no number.
double number(const AutomationValue& value, AutomationArgumentRange range);

// true or false; anything else (0, 1 and strings too) is INVALID_ARGUMENT
// "Value must be a boolean.".
bool boolean(const AutomationValue& value);

// The shortest decimal text that reads back as the same double, with ".0" on
// whole numbers and exponent notation below 0.0001 ("1e-06") and from 2^53
// ("1e+16"). This is how the bounds of a range are shown to assistants; it is
// not the JSON form of a number.
std::string decimalText(double value);

}  // namespace quillmark::AutomationCatalog
