#include "shared/automation/AutomationValue.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/Utf8.h"
#include "shared/automation/AutomationFailure.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace quillmark {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool canonicallyEqual(const std::string& left, const std::string& right) {
  if (left == right) return true;
  if (isAscii(left) && isAscii(right)) return false;
  return AutomationValue::normalizedKey(left) == AutomationValue::normalizedKey(right);
}

std::string memberPath(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

std::string elementPath(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// `Value` is const KeyedValue (the strings are copied) or KeyedValue (they
// are moved out).
template <typename Value>
AutomationValue readValue(Value& value, const std::string& path) {
  switch (value.kind()) {
    case KeyedValue::Kind::null:
      return nullptr;
    case KeyedValue::Kind::boolean:
      return value.asBool();
    case KeyedValue::Kind::integer:
      return static_cast<double>(value.asInteger());
    case KeyedValue::Kind::real:
      if (!std::isfinite(value.asReal())) throw DecodingError(path, "number is not finite");
      return value.asReal();
    case KeyedValue::Kind::string:
      if constexpr (std::is_const_v<Value>) {
        return value.asString();
      } else {
        // The tree is not const, only its accessor is.
        return std::move(const_cast<std::string&>(value.asString()));
      }
    case KeyedValue::Kind::dictionary: {
      AutomationValue::Object members;
      for (auto& [key, member] : value.asDictionary()) {
        // Two spellings of one key would leave it open which value counts;
        // the JSON reader refuses byte-equal repeats for the same reason.
        const auto [at, inserted] = members.try_emplace(AutomationValue::normalizedKey(key));
        if (!inserted) throw DecodingError(path, "the key \"" + key + "\" occurs twice");
        at->second = readValue(member, memberPath(path, key));
      }
      return AutomationValue(std::move(members));
    }
    case KeyedValue::Kind::array: {
      auto& elements = value.asArray();
      AutomationValue::Array result;
      result.reserve(elements.size());
      for (std::size_t index = 0; index < elements.size(); ++index)
        result.push_back(readValue(elements[index], elementPath(path, index)));
      return AutomationValue(std::move(result));
    }
    case KeyedValue::Kind::data:
    case KeyedValue::Kind::date:
      break;
  }
  throw DecodingError(path, std::string("expected a JSON value, found ") + kindName(value.kind()));
}

}  // namespace

AutomationValue::AutomationValue(Object object) {
  const bool normalized = std::all_of(object.begin(), object.end(),
                                      [](const auto& member) { return isAscii(member.first); });
  if (normalized) {
    m_value = std::move(object);
    return;
  }
  Object members;
  for (auto& [key, member] : object)
    members.insert_or_assign(normalizedKey(key), std::move(member));
  m_value = std::move(members);
}

std::optional<double> AutomationValue::number() const {
  if (const double* number = std::get_if<double>(&m_value)) return *number;
  return std::nullopt;
}

std::optional<bool> AutomationValue::boolean() const {
  if (const bool* value = std::get_if<bool>(&m_value)) return *value;
  return std::nullopt;
}

const AutomationValue* AutomationValue::operator[](std::string_view key) const {
  const Object* members = object();
  if (!members) return nullptr;
  auto found = isAscii(key) ? members->find(key) : members->find(normalizedKey(key));
  return found == members->end() ? nullptr : &found->second;
}

AutomationValue AutomationValue::fromKeyedValue(const KeyedValue& value, const std::string& path) {
  return readValue(value, path);
}

AutomationValue AutomationValue::fromKeyedValue(KeyedValue&& value, const std::string& path) {
  return readValue(value, path);
}

AutomationValue AutomationValue::fromJson(std::string_view json) {
  return fromKeyedValue(parseJson(json));
}

KeyedValue AutomationValue::toKeyedValue() const {
  switch (kind()) {
    case Kind::object: {
      KeyedValue::Dictionary members;
      members.reserve(object()->size());
      for (const auto& [key, member] : *object()) members.emplace_back(key, member.toKeyedValue());
      return KeyedValue(std::move(members));
    }
    case Kind::array: {
      KeyedValue::Array elements;
      elements.reserve(array()->size());
      for (const AutomationValue& element : *array()) elements.push_back(element.toKeyedValue());
      return KeyedValue(std::move(elements));
    }
    case Kind::string:
      return KeyedValue(*string());
    case Kind::number: {
      const double value = std::get<double>(m_value);
      if (!std::isfinite(value)) throw AutomationFailure::invalid("Numbers must be finite.");
      return KeyedValue(value);
    }
    case Kind::boolean:
      return KeyedValue(std::get<bool>(m_value));
    case Kind::null:
      break;
  }
  return KeyedValue();
}

KeyedValue AutomationValue::takeKeyedValue() {
  KeyedValue taken;
  switch (kind()) {
    case Kind::object: {
      KeyedValue::Dictionary members;
      members.reserve(object()->size());
      for (auto& [key, member] : std::get<Object>(m_value))
        members.emplace_back(key, member.takeKeyedValue());
      taken = KeyedValue(std::move(members));
      break;
    }
    case Kind::array: {
      KeyedValue::Array elements;
      elements.reserve(array()->size());
      for (AutomationValue& element : std::get<Array>(m_value))
        elements.push_back(element.takeKeyedValue());
      taken = KeyedValue(std::move(elements));
      break;
    }
    case Kind::string:
      taken = KeyedValue(std::move(std::get<std::string>(m_value)));
      break;
    default:
      taken = toKeyedValue();
      break;
  }
  m_value = nullptr;
  return taken;
}

std::string AutomationValue::json() const {
  return writeJson(toKeyedValue(), JsonForm::standard);
}

std::string AutomationValue::canonicalData() const {
  return writeJson(toKeyedValue(), JsonForm::canonical);
}

AutomationValue AutomationValue::encode(const KeyedValue& value) {
  return fromJson(writeJson(value, JsonForm::standard));
}

KeyedValue AutomationValue::decode() const {
  return parseJson(json());
}

std::string AutomationValue::normalizedKey(std::string_view key) {
  // Ill-formed UTF-8 would come back with replacement characters: keep it as given.
  if (isAscii(key) || !isValidUtf8(key)) return std::string(key);
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))
      .normalized(QString::NormalizationForm_C)
      .toStdString();
}

bool operator==(const AutomationValue& left, const AutomationValue& right) {
  if (left.kind() != right.kind()) return false;
  switch (left.kind()) {
    case AutomationValue::Kind::object:
      return *left.object() == *right.object();
    case AutomationValue::Kind::array:
      return *left.array() == *right.array();
    case AutomationValue::Kind::string:
      return canonicallyEqual(*left.string(), *right.string());
    case AutomationValue::Kind::number:
      return *left.number() == *right.number();
    case AutomationValue::Kind::boolean:
      return *left.boolean() == *right.boolean();
    case AutomationValue::Kind::null:
      break;
  }
  return true;
}

}  // namespace quillmark
