#pragma once

// What the catalogue's tests share: a call that must throw AutomationFailure
// hands back what it threw, so a test compares code and message in one
// expectation; values print as their canonical JSON; settings objects are
// written as JSON text; catalogue entries are found by their "id".

#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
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

// The object a JSON text holds.
inline AutomationValue::Object objectOf(std::string_view json) {
  return *AutomationValue::fromJson(json).object();
}

// The member of a list of entries whose "id" is `id`.
inline const AutomationValue& entryOf(const AutomationValue::Array& list, const std::string& id) {
  for (const AutomationValue& entry : list)
    if (const AutomationValue* entryID = entry["id"]; entryID && *entryID == AutomationValue(id))
      return entry;
  static const AutomationValue none;
  ADD_FAILURE() << "no entry " << id;
  return none;
}

inline const AutomationValue& entryOf(const AutomationValue& list, const std::string& id) {
  static const AutomationValue::Array empty;
  return entryOf(list.array() ? *list.array() : empty, id);
}

}  // namespace quillmark::test
