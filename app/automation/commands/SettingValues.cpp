/*
 * Checks setting values strictly, without converting or clamping, and writes numbers as text. A
 * range failure quotes its bounds through decimalText, so changing that format changes the
 * message.
 */
#include "app/automation/commands/SettingValues.h"

#include "shared/automation/AutomationFailure.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quillmark::AutomationCatalog {

namespace {

std::string shortest(double value, std::chars_format format) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest exact text. The caller's choice of notation
  // keeps it well within the buffer.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, result.ptr);
}

}  // namespace

double number(const AutomationValue& value, AutomationArgumentRange range) {
  const std::optional<double> number = value.number();
  // Written as a positive test, so NaN and the infinities fall through to the failure.
  if (number && std::isfinite(*number) && *number >= range.lowerBound &&
      *number <= range.upperBound)
    return *number;
  throw AutomationFailure::invalid("Value must be in " + decimalText(range.lowerBound) + "..." +
                                   decimalText(range.upperBound) + ".");
}

bool boolean(const AutomationValue& value) {
  if (const std::optional<bool> flag = value.boolean()) return *flag;
  throw AutomationFailure::invalid("Value must be a boolean.");
}

std::string decimalText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  const double magnitude = std::fabs(value);
  // 2^53: from here on not every whole number is representable.
  constexpr double exponentFrom = 9007199254740992.0;
  // Zero is excepted, so it reads "0.0" and not "0e+00".
  if (magnitude != 0 && (magnitude < 0.0001 || magnitude >= exponentFrom))
    return shortest(value, std::chars_format::scientific);
  std::string text = shortest(value, std::chars_format::fixed);
  // 8 becomes "8.0"; 0.5 stays as it is.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace quillmark::AutomationCatalog
