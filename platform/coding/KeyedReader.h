#pragma once

// Strict reading of keyed records. A wrong kind fails, a missing required key
// fails, null counts as absent only for optional fields, and unknown keys are
// ignored. Decoding a record throws DecodingError with the coding path of the
// offending value; callers at a boundary (a file, a request) catch it once.

#include "platform/coding/KeyedValue.h"
#include "platform/coding/Uuid.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmark {

class DecodingError : public std::runtime_error {
 public:
  DecodingError(std::string path, const std::string& message);
  // Where in the tree the fault lies, e.g. "annotations[3].style.color".
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one value with its coding path; `KeyedReader` hands these out for
// members and array elements.
class ValueReader {
 public:
  explicit ValueReader(const KeyedValue& value, std::string path = {});

  const KeyedValue& value() const { return m_value; }
  const std::string& path() const { return m_path; }

  bool readBool() const;
  // An integer; a real is accepted only when it is integral and in range
  // (JSON does not tell 2 from 2.0), so 1.5 fails.
  std::int64_t readInteger() const;
  // An integer within [minimum, maximum], else a failure.
  std::int64_t readInteger(std::int64_t minimum, std::int64_t maximum) const;
  // A number (integer or real). Parsed trees hold no non-finite number; one put
  // into a tree in code fails here too.
  double readDouble() const;
  const std::string& readString() const;
  // Data, or a string holding padded Base64 (the JSON form of data).
  QByteArray readData() const;
  // A date, or a number of seconds since 2001-01-01 (the JSON form of dates).
  Date readDate() const;
  // A string in the canonical UUID form (either letter case).
  Uuid readUuid() const;
  const KeyedValue::Array& readArray() const;
  class KeyedReader readDictionary() const;
  // The reader of element `index` of an array value.
  ValueReader element(std::size_t index) const;

  [[noreturn]] void fail(const std::string& message) const;

 private:
  const KeyedValue& m_value;
  std::string m_path;
};

class KeyedReader {
 public:
  // Fails unless `value` is a dictionary.
  explicit KeyedReader(const KeyedValue& value, std::string path = {});

  bool contains(std::string_view key) const;  // present and not null
  const std::string& path() const { return m_path; }

  // The member as a value reader; fails when the key is absent or null.
  ValueReader require(std::string_view key) const;
  // Null (or absent) gives nullopt.
  std::optional<ValueReader> optional(std::string_view key) const;

  bool requireBool(std::string_view key) const { return require(key).readBool(); }
  std::int64_t requireInteger(std::string_view key) const { return require(key).readInteger(); }
  double requireDouble(std::string_view key) const { return require(key).readDouble(); }
  const std::string& requireString(std::string_view key) const { return require(key).readString(); }
  KeyedReader requireDictionary(std::string_view key) const;

  std::optional<bool> optionalBool(std::string_view key) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key) const;
  std::optional<double> optionalDouble(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;

  [[noreturn]] void fail(const std::string& message) const;

 private:
  const KeyedValue& m_value;
  std::string m_path;
};

// An enumeration read from its raw value: fails on a raw value outside the
// enumeration's cases. `isCase` says whether a raw value names a case.
template <typename Enum, typename IsCase>
Enum readEnumeration(const ValueReader& reader, IsCase isCase) {
  const std::int64_t raw = reader.readInteger();
  if (!isCase(raw)) reader.fail("unknown case " + std::to_string(raw));
  return static_cast<Enum>(raw);
}

}  // namespace quillmark
