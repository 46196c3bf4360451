#pragma once

// Reading the test peer's answers.

#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationResponse.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::test {

// The record after `prefix` in `line`; nullopt when the line has another form.
inline std::optional<AutomationFailure> failureAfter(std::string_view prefix,
                                                     const std::string& line) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return AutomationFailure::fromJson(std::string_view(line).substr(prefix.size()));
}

inline std::optional<AutomationResponse> responseAfter(std::string_view prefix,
                                                       const std::string& line) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return AutomationResponse::fromJson(std::string_view(line).substr(prefix.size()));
}

inline AutomationFailure transportFailure(const char* code, const char* message, bool retryable) {
  return AutomationFailure(code, message, Committed::no,
                           retryable ? Retryable::yes : Retryable::no);
}

inline const char* const notConnectedText =
    "Open Quillmark and enable Assistant Connections in Settings.";

}  // namespace quillmark::test
