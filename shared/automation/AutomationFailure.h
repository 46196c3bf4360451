#pragma once

// The one form in which a failure reaches an assistant. It is thrown as an
// exception where a failure must stop the work in progress; its description is
// its message.

#include <exception>
#include <string>
#include <string_view>

namespace quillmark {

class KeyedValue;

// Whether the operation's change was made although a failure is reported.
enum class Committed : bool { no = false, yes = true };
// Whether repeating the same request may succeed.
enum class Retryable : bool { no = false, yes = true };

struct AutomationFailure : std::exception {
  AutomationFailure(std::string code, std::string message, Committed committed,
                    Retryable retryable);

  // INVALID_ARGUMENT, neither committed nor retryable.
  static AutomationFailure invalid(std::string message);

  const char* what() const noexcept override { return message.c_str(); }

  // Upper snake case, such as INVALID_ARGUMENT or LIMIT_EXCEEDED.
  std::string code;
  // A sentence written for the assistant.
  std::string message;
  bool committed = false;
  bool retryable = false;

  // The object {code, message, committed, retryable}; reading requires all
  // four keys and ignores others (throws DecodingError).
  KeyedValue toKeyedValue() const;
  static AutomationFailure fromKeyedValue(const KeyedValue& value, std::string path = {});
  std::string json() const;
  std::string canonicalData() const;
  static AutomationFailure fromJson(std::string_view json);

  friend bool operator==(const AutomationFailure& left, const AutomationFailure& right) {
    return left.code == right.code && left.message == right.message &&
           left.committed == right.committed && left.retryable == right.retryable;
  }
};

}  // namespace quillmark
