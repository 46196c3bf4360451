#include "shared/automation/AutomationFailure.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <utility>

namespace quillmark {

AutomationFailure::AutomationFailure(std::string code, std::string message, Committed committed,
                                     Retryable retryable)
    : code(std::move(code)),
      message(std::move(message)),
      committed(committed == Committed::yes),
      retryable(retryable == Retryable::yes) {}

AutomationFailure AutomationFailure::invalid(std::string message) {
  return AutomationFailure("INVALID_ARGUMENT", std::move(message), Committed::no, Retryable::no);
}

KeyedValue AutomationFailure::toKeyedValue() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("code", code);
  value.set("message", message);
  value.set("committed", committed);
  value.set("retryable", retryable);
  return value;
}

AutomationFailure AutomationFailure::fromKeyedValue(const KeyedValue& value, std::string path) {
  const KeyedReader reader(value, std::move(path));
  return AutomationFailure(reader.requireString("code"), reader.requireString("message"),
                           reader.requireBool("committed") ? Committed::yes : Committed::no,
                           reader.requireBool("retryable") ? Retryable::yes : Retryable::no);
}

std::string AutomationFailure::json() const {
  return writeJson(toKeyedValue(), JsonForm::standard);
}

std::string AutomationFailure::canonicalData() const {
  return writeJson(toKeyedValue(), JsonForm::canonical);
}

AutomationFailure AutomationFailure::fromJson(std::string_view json) {
  return fromKeyedValue(parseJson(json));
}

}  // namespace quillmark
