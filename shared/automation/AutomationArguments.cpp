#include "shared/automation/AutomationArguments.h"

#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <cmath>
#include <cstdint>

namespace quillmark {
namespace {

const AutomationValue* member(std::string_view key, const AutomationValue::Object& arguments) {
  const std::string normalized = AutomationValue::normalizedKey(key);
  const auto found = arguments.find(normalized);
  return found == arguments.end() ? nullptr : &found->second;
}

bool exceedsTextLength(const std::string& text) {
  return exceedsCharacters(text, AutomationContract::maximumTextLength);
}

std::string text(std::string_view key, const char* sentence) {
  return std::string(key) + sentence;
}

}  // namespace

bool exceedsCharacters(std::string_view text, std::int64_t limit) {
  // Every cluster takes at least one byte.
  if (static_cast<std::int64_t>(text.size()) <= limit) return false;
  const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, string);
  std::int64_t count = 0;
  while (clusters.toNextBoundary() > 0)
    if (++count > limit) return true;
  return false;
}

void requireKnownArguments(const std::set<std::string, std::less<>>& allowed,
                           const AutomationValue::Object& arguments) {
  // The map holds its keys in byte order, which for UTF-8 is code point order.
  for (const auto& [key, value] : arguments)
    if (!allowed.contains(key) && !allowed.contains(AutomationValue::normalizedKey(key)))
      throw AutomationFailure::invalid("Unknown parameter: " + key + ".");
}

std::string stringArgument(std::string_view key, std::optional<std::string_view> defaultValue,
                           const AutomationValue::Object& arguments) {
  const AutomationValue* value = member(key, arguments);
  if (!value) {
    if (defaultValue) return std::string(*defaultValue);
    throw AutomationFailure::invalid(text(key, " must be a string."));
  }
  const std::string* string = value->string();
  if (!string) throw AutomationFailure::invalid(text(key, " must be a string."));
  if (exceedsTextLength(*string))
    throw AutomationFailure("LIMIT_EXCEEDED", text(key, " is too long."), Committed::no,
                            Retryable::no);
  return *string;
}

double numberArgument(std::string_view key, std::optional<double> defaultValue,
                      std::optional<AutomationArgumentRange> range,
                      const AutomationValue::Object& arguments) {
  const AutomationValue* value = member(key, arguments);
  const std::optional<double> candidate = value ? value->number() : defaultValue;
  const bool accepted =
      candidate && std::isfinite(*candidate) &&
      (!range || (range->lowerBound <= *candidate && *candidate <= range->upperBound));
  if (!accepted)
    throw AutomationFailure::invalid(text(key, " must be a finite number in the supported range."));
  return *candidate;
}

bool booleanArgument(std::string_view key, bool defaultValue,
                     const AutomationValue::Object& arguments) {
  const AutomationValue* value = member(key, arguments);
  if (!value) return defaultValue;
  if (const std::optional<bool> flag = value->boolean()) return *flag;
  throw AutomationFailure::invalid(text(key, " must be a boolean."));
}

AutomationValue::Array arrayArgument(std::string_view key,
                                     const AutomationValue::Object& arguments) {
  const AutomationValue* value = member(key, arguments);
  if (value && value->array()) return *value->array();
  throw AutomationFailure::invalid(text(key, " must be an array."));
}

}  // namespace quillmark
