#pragma once

// Enumerations are encoded as their raw integer.

#include "app/model/Enumeration.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

namespace quillmark {

template <typename E>
KeyedValue encodeEnumeration(E value) {
  return KeyedValue(std::int64_t{rawValue(value)});
}

// Fails (DecodingError) on a non-integer or a raw value without a case.
template <typename E>
E decodeEnumeration(const ValueReader& reader) {
  return readEnumeration<E>(reader, [](std::int64_t raw) { return isRawValue<E>(raw); });
}

}  // namespace quillmark
