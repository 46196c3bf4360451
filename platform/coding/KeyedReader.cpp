#include "platform/coding/KeyedReader.h"

#include "platform/coding/Base64.h"

#include <cmath>

namespace quillmark {

namespace {

std::string describe(const std::string& path, const std::string& message) {
  return path.empty() ? message : path + ": " + message;
}

std::string memberPath(const std::string& path, std::string_view key) {
  std::string result;
  result.reserve(path.size() + 1 + key.size());
  result += path;
  if (!path.empty()) result += '.';
  result += key;
  return result;
}

[[noreturn]] void failKind(const ValueReader& reader, const char* expected) {
  reader.fail(std::string("expected ") + expected + ", found " + kindName(reader.value().kind()));
}

// [-2^63, 2^63): the doubles that convert to std::int64_t without overflow.
constexpr double int64Lower = -9223372036854775808.0;
constexpr double int64UpperExclusive = 9223372036854775808.0;

}  // namespace

DecodingError::DecodingError(std::string path, const std::string& message)
    : std::runtime_error(describe(path, message)), m_path(std::move(path)) {}

ValueReader::ValueReader(const KeyedValue& value, std::string path)
    : m_value(value), m_path(std::move(path)) {}

void ValueReader::fail(const std::string& message) const {
  throw DecodingError(m_path, message);
}

bool ValueReader::readBool() const {
  if (!m_value.isBool()) failKind(*this, "boolean");
  return m_value.asBool();
}

std::int64_t ValueReader::readInteger() const {
  if (m_value.isInteger()) return m_value.asInteger();
  if (!m_value.isReal()) failKind(*this, "integer");
  const double real = m_value.asReal();
  if (!std::isfinite(real) || std::trunc(real) != real) fail("expected integer, found a fraction");
  if (real < int64Lower || real >= int64UpperExclusive) fail("integer out of range");
  return static_cast<std::int64_t>(real);
}

std::int64_t ValueReader::readInteger(std::int64_t minimum, std::int64_t maximum) const {
  const std::int64_t value = readInteger();
  if (value < minimum || value > maximum) {
    fail("integer " + std::to_string(value) + " is outside " + std::to_string(minimum) + "..." +
         std::to_string(maximum));
  }
  return value;
}

double ValueReader::readDouble() const {
  if (m_value.isInteger()) return double(m_value.asInteger());
  if (!m_value.isReal()) failKind(*this, "number");
  if (!std::isfinite(m_value.asReal())) fail("number is not finite");
  return m_value.asReal();
}

const std::string& ValueReader::readString() const {
  if (!m_value.isString()) failKind(*this, "string");
  return m_value.asString();
}

QByteArray ValueReader::readData() const {
  if (m_value.isData()) return m_value.asData();
  if (!m_value.isString()) failKind(*this, "data");
  std::optional<QByteArray> data = decodeBase64(m_value.asString());
  if (!data) fail("data is not valid Base64");
  return std::move(*data);
}

Date ValueReader::readDate() const {
  if (m_value.isDate()) {
    if (!std::isfinite(m_value.asDate().secondsSinceReferenceDate)) fail("date is not finite");
    return m_value.asDate();
  }
  if (!m_value.isNumber()) failKind(*this, "date");
  return Date{readDouble()};
}

Uuid ValueReader::readUuid() const {
  std::optional<Uuid> uuid = Uuid::parse(readString());
  if (!uuid) fail("expected a UUID");
  return *uuid;
}

const KeyedValue::Array& ValueReader::readArray() const {
  if (!m_value.isArray()) failKind(*this, "array");
  return m_value.asArray();
}

KeyedReader ValueReader::readDictionary() const {
  return KeyedReader(m_value, m_path);
}

ValueReader ValueReader::element(std::size_t index) const {
  const KeyedValue::Array& elements = readArray();
  if (index >= elements.size()) fail("no element " + std::to_string(index));
  return ValueReader(elements[index], m_path + '[' + std::to_string(index) + ']');
}

KeyedReader::KeyedReader(const KeyedValue& value, std::string path)
    : m_value(value), m_path(std::move(path)) {
  if (!m_value.isDictionary()) {
    fail(std::string("expected dictionary, found ") + kindName(m_value.kind()));
  }
}

void KeyedReader::fail(const std::string& message) const {
  throw DecodingError(m_path, message);
}

bool KeyedReader::contains(std::string_view key) const {
  const KeyedValue* member = m_value.find(key);
  return member && !member->isNull();
}

ValueReader KeyedReader::require(std::string_view key) const {
  const KeyedValue* member = m_value.find(key);
  if (!member) throw DecodingError(memberPath(m_path, key), "required key is missing");
  if (member->isNull()) throw DecodingError(memberPath(m_path, key), "required value is null");
  return ValueReader(*member, memberPath(m_path, key));
}

std::optional<ValueReader> KeyedReader::optional(std::string_view key) const {
  const KeyedValue* member = m_value.find(key);
  if (!member || member->isNull()) return std::nullopt;
  return std::optional<ValueReader>(std::in_place, *member, memberPath(m_path, key));
}

KeyedReader KeyedReader::requireDictionary(std::string_view key) const {
  return require(key).readDictionary();
}

std::optional<bool> KeyedReader::optionalBool(std::string_view key) const {
  if (auto reader = optional(key)) return reader->readBool();
  return std::nullopt;
}

std::optional<std::int64_t> KeyedReader::optionalInteger(std::string_view key) const {
  if (auto reader = optional(key)) return reader->readInteger();
  return std::nullopt;
}

std::optional<double> KeyedReader::optionalDouble(std::string_view key) const {
  if (auto reader = optional(key)) return reader->readDouble();
  return std::nullopt;
}

std::optional<std::string> KeyedReader::optionalString(std::string_view key) const {
  if (auto reader = optional(key)) return reader->readString();
  return std::nullopt;
}

}  // namespace quillmark
