#pragma once

// A JSON value as it travels between an assistant, the MCP helper and the
// application. Numbers are doubles and must be finite to be written; text
// compares by Unicode canonical equivalence. Object keys are held in NFC, so
// keys that differ only in composition are one key.

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmark {

class KeyedValue;

class AutomationValue {
 public:
  enum class Kind { object = 0, array = 1, string = 2, number = 3, boolean = 4, null = 5 };
  // Transparent comparison, so members are found by a string_view key.
  using Object = std::map<std::string, AutomationValue, std::less<>>;
  using Array = std::vector<AutomationValue>;

  AutomationValue() : m_value(nullptr) {}
  AutomationValue(std::nullptr_t) : m_value(nullptr) {}
  AutomationValue(Object object);
  AutomationValue(Array array) : m_value(std::move(array)) {}
  AutomationValue(std::string text) : m_value(std::move(text)) {}
  AutomationValue(std::string_view text) : m_value(std::string(text)) {}
  AutomationValue(const char* text) : m_value(std::string(text)) {}
  AutomationValue(double number) : m_value(number) {}
  // A bool still takes the exact, non-template constructor below.
  template <std::integral Integer>
  AutomationValue(Integer number) : m_value(static_cast<double>(number)) {}
  AutomationValue(bool value) : m_value(value) {}
  // Any other pointer would silently become a boolean.
  template <typename T>
  AutomationValue(const T*) = delete;

  Kind kind() const { return static_cast<Kind>(m_value.index()); }
  bool isNull() const { return kind() == Kind::null; }

  // Each gives nothing when the value is of another kind.
  const Object* object() const { return std::get_if<Object>(&m_value); }
  // For taking the members out of a value that is not needed afterwards.
  Object* mutableObject() { return std::get_if<Object>(&m_value); }
  const Array* array() const { return std::get_if<Array>(&m_value); }
  const std::string* string() const { return std::get_if<std::string>(&m_value); }
  std::optional<double> number() const;
  std::optional<bool> boolean() const;
  // The member under `key` of an object; nothing for a missing key or a value
  // that is not an object.
  const AutomationValue* operator[](std::string_view key) const;

  // Throws DecodingError when `value` holds a kind JSON lacks (data, date) or a
  // non-finite number; `path` names `value` in the error.
  static AutomationValue fromKeyedValue(const KeyedValue& value, const std::string& path = {});
  // The same, taking the strings out of `value` instead of copying them.
  static AutomationValue fromKeyedValue(KeyedValue&& value, const std::string& path = {});
  // Throws DecodingError for malformed JSON or a number that is no finite double.
  static AutomationValue fromJson(std::string_view json);
  // Throws AutomationFailure INVALID_ARGUMENT "Numbers must be finite." before
  // anything is produced when a number anywhere is non-finite.
  KeyedValue toKeyedValue() const;
  // The same, taking the strings out of this value, which is null afterwards.
  KeyedValue takeKeyedValue();
  // The default form ("/" escaped, members in map order).
  std::string json() const;
  // Sorted keys, "/" unescaped: equal values give equal bytes, so these bytes
  // serve for fingerprints and byte-for-byte comparison.
  std::string canonicalData() const;

  // A keyed value passed through JSON: data becomes Base64 text and dates their
  // seconds. Failures of writing or reading pass through unchanged.
  static AutomationValue encode(const KeyedValue& value);
  // The inverse: this value written as JSON and read back as a keyed tree, from
  // which a record reads itself.
  KeyedValue decode() const;

  // The form object keys are held in: NFC for text that is valid UTF-8.
  static std::string normalizedKey(std::string_view key);

  friend bool operator==(const AutomationValue& left, const AutomationValue& right);

 private:
  std::variant<Object, Array, std::string, double, bool, std::nullptr_t> m_value;
};

}  // namespace quillmark
