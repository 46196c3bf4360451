#pragma once

// Readers of a tool's arguments, so that every tool refuses parameters it does
// not know and wrongly typed values with the same codes and sentences. Each
// returns the value or throws AutomationFailure (never committed, never
// retryable); the key appears in the message as it stands, unquoted.
// The application's, and the MCP helper's for the checks it makes before it
// sends a call (so that both refuse in the same words); the broker does not
// link these.

#include "shared/automation/AutomationValue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillmark {

// Both ends inclusive.
struct AutomationArgumentRange {
  double lowerBound = 0;
  double upperBound = 0;

  friend bool operator==(const AutomationArgumentRange&, const AutomationArgumentRange&) = default;
};

// Whether UTF-8 text holds more than `limit` user-perceived characters
// (extended grapheme clusters), the unit in which assistants' text limits
// are counted.
bool exceedsCharacters(std::string_view text, std::int64_t limit);

// INVALID_ARGUMENT "Unknown parameter: <key>." for the first key, in code
// point order, that `allowed` lacks.
void requireKnownArguments(const std::set<std::string, std::less<>>& allowed,
                           const AutomationValue::Object& arguments);

// The text under `key`, or `defaultValue` when the key is absent. LIMIT_EXCEEDED
// "<key> is too long." past AutomationContract::maximumTextLength extended
// grapheme clusters; INVALID_ARGUMENT "<key> must be a string." for any other
// value (null too) or an absent key without a default.
std::string stringArgument(std::string_view key, std::optional<std::string_view> defaultValue,
                           const AutomationValue::Object& arguments);

// INVALID_ARGUMENT "<key> must be a finite number in the supported range."
// unless the number sent, or else the default, is finite and within `range`.
double numberArgument(std::string_view key, std::optional<double> defaultValue,
                      std::optional<AutomationArgumentRange> range,
                      const AutomationValue::Object& arguments);

// INVALID_ARGUMENT "<key> must be a boolean." for a value that is no boolean.
bool booleanArgument(std::string_view key, bool defaultValue,
                     const AutomationValue::Object& arguments);

// INVALID_ARGUMENT "<key> must be an array." for anything else, absence too.
AutomationValue::Array arrayArgument(std::string_view key,
                                     const AutomationValue::Object& arguments);

}  // namespace quillmark
