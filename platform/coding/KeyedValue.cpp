#include "platform/coding/KeyedValue.h"

namespace quillmark {

const KeyedValue* KeyedValue::find(std::string_view key) const {
  if (!isDictionary()) return nullptr;
  for (const Member& member : asDictionary()) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

void KeyedValue::set(std::string key, KeyedValue value) {
  Dictionary& members = asDictionary();
  for (Member& member : members) {
    if (member.first == key) {
      member.second = std::move(value);
      return;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
}

void KeyedValue::append(KeyedValue value) {
  asArray().push_back(std::move(value));
}

const char* kindName(KeyedValue::Kind kind) {
  switch (kind) {
    case KeyedValue::Kind::null:
      return "null";
    case KeyedValue::Kind::boolean:
      return "boolean";
    case KeyedValue::Kind::integer:
      return "integer";
    case KeyedValue::Kind::real:
      return "real";
    case KeyedValue::Kind::string:
      return "string";
    case KeyedValue::Kind::data:
      return "data";
    case KeyedValue::Kind::date:
      return "date";
    case KeyedValue::Kind::array:
      return "array";
    case KeyedValue::Kind::dictionary:
      return "dictionary";
  }
  return "unknown";
}

}  // namespace quillmark
