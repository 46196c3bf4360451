#pragma once

// The one keyed-value tree behind every stored and wire record: JSON and binary
// property lists both read into it and write from it. Dictionaries keep their
// keys in insertion order (records encode their keys in a fixed order; the
// canonical JSON form sorts them on output).

#include <QByteArray>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmark {

// A point in time as seconds since 2001-01-01 00:00:00 UTC.
struct Date {
  double secondsSinceReferenceDate = 0;
  bool operator==(const Date&) const = default;
};

class KeyedValue {
 public:
  // In the order of the alternatives of the stored variant.
  enum class Kind {
    null = 0,
    boolean = 1,
    integer = 2,
    real = 3,
    string = 4,
    data = 5,
    date = 6,
    array = 7,
    dictionary = 8
  };
  using Array = std::vector<KeyedValue>;
  using Member = std::pair<std::string, KeyedValue>;
  using Dictionary = std::vector<Member>;

  KeyedValue() = default;  // null
  KeyedValue(std::nullptr_t) {}
  KeyedValue(bool value) : m_value(value) {}
  KeyedValue(int value) : m_value(std::int64_t{value}) {}
  KeyedValue(std::int64_t value) : m_value(value) {}
  // qint64 is long long, a type distinct from std::int64_t (long) here.
  KeyedValue(long long value) : m_value(std::int64_t{value}) {}
  KeyedValue(double value) : m_value(value) {}
  KeyedValue(std::string value) : m_value(std::move(value)) {}
  KeyedValue(std::string_view value) : m_value(std::string(value)) {}
  KeyedValue(const char* value) : m_value(std::string(value)) {}
  KeyedValue(QByteArray data) : m_value(std::move(data)) {}
  KeyedValue(Date date) : m_value(date) {}
  KeyedValue(Array array) : m_value(std::move(array)) {}
  KeyedValue(Dictionary dictionary) : m_value(std::move(dictionary)) {}

  static KeyedValue array() { return KeyedValue(Array{}); }
  static KeyedValue dictionary() { return KeyedValue(Dictionary{}); }

  Kind kind() const { return static_cast<Kind>(m_value.index()); }
  bool isNull() const { return kind() == Kind::null; }
  bool isBool() const { return kind() == Kind::boolean; }
  bool isInteger() const { return kind() == Kind::integer; }
  bool isReal() const { return kind() == Kind::real; }
  // An integer or a real.
  bool isNumber() const { return isInteger() || isReal(); }
  bool isString() const { return kind() == Kind::string; }
  bool isData() const { return kind() == Kind::data; }
  bool isDate() const { return kind() == Kind::date; }
  bool isArray() const { return kind() == Kind::array; }
  bool isDictionary() const { return kind() == Kind::dictionary; }

  // Unchecked accessors: the caller has tested the kind.
  bool asBool() const { return std::get<bool>(m_value); }
  std::int64_t asInteger() const { return std::get<std::int64_t>(m_value); }
  double asReal() const { return std::get<double>(m_value); }
  // An integer or real as a double.
  double asNumber() const { return isInteger() ? double(asInteger()) : asReal(); }
  const std::string& asString() const { return std::get<std::string>(m_value); }
  const QByteArray& asData() const { return std::get<QByteArray>(m_value); }
  Date asDate() const { return std::get<Date>(m_value); }
  const Array& asArray() const { return std::get<Array>(m_value); }
  Array& asArray() { return std::get<Array>(m_value); }
  const Dictionary& asDictionary() const { return std::get<Dictionary>(m_value); }
  Dictionary& asDictionary() { return std::get<Dictionary>(m_value); }

  // Dictionary members. `find` returns null when the key is absent or this is
  // not a dictionary; `set` replaces a present key in place or appends.
  const KeyedValue* find(std::string_view key) const;
  void set(std::string key, KeyedValue value);
  // Appends to an array.
  void append(KeyedValue value);

  bool operator==(const KeyedValue&) const = default;

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, QByteArray, Date, Array,
               Dictionary>
      m_value;
};

const char* kindName(KeyedValue::Kind kind);

}  // namespace quillmark
