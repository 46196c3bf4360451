#pragma once

// Runs a call that must throw AutomationFailure and hands back what it threw,
// so a test compares code and message in one expectation; and prints values
// as their canonical JSON in failure messages.

#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace quillmark {

inline void PrintTo(const AutomationValue& value, std::ostream* out) {
  try {
    *out << value.canonicalData();
  } catch (const std::exception&) {
    *out << "(a value with a non-finite number)";
  }
}

}  // namespace quillmark

namespace quillmark::test {

struct ThrownFailure {
  std::string code;
  std::string message;
  bool committed = false;
  bool retryable = false;

  bool operator==(const ThrownFailure&) const = default;
  friend void PrintTo(const ThrownFailure& failure, std::ostream* out) {
    *out << failure.code << " \"" << failure.message << "\"";
    if (failure.committed) *out << " committed";
    if (failure.retryable) *out << " retryable";
  }
};

// The failure a call threw; none when it returned or threw something else.
template <typename Call>
std::optional<ThrownFailure> failureOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const AutomationFailure& failure) {
    return ThrownFailure{failure.code, failure.message, failure.committed, failure.retryable};
  } catch (...) {
  }
  return std::nullopt;
}

inline ThrownFailure invalid(std::string message) {
  return {"INVALID_ARGUMENT", std::move(message)};
}

inline ThrownFailure unsupportedStyle() {
  return {"UNSUPPORTED_STYLE", "Unknown style. Use get_capabilities for valid IDs."};
}

}  // namespace quillmark::test
