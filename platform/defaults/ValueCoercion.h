#pragma once

// The conversions behind UserDefaults' Boolean, integer and real readers,
// after the platform's rules for numbers read from text.

#include <cstdint>
#include <string_view>

namespace quillmark {

class KeyedValue;

bool coercedBool(const KeyedValue& value);
std::int64_t coercedInteger(const KeyedValue& value);
double coercedDouble(const KeyedValue& value);

// Leading white space and an optional sign are skipped, then any zeros; true
// when "Y", "y", "T", "t" or a digit 1-9 follows.
bool boolFromText(std::string_view text);
// The leading decimal integer, saturating at the ends of the range; 0 without one.
std::int64_t integerFromText(std::string_view text);
// The leading decimal number (digits, an optional fraction and exponent; no
// "inf", "nan" or hexadecimal); 0 without one. Overflow gives an infinity,
// underflow zero.
double doubleFromText(std::string_view text);

}  // namespace quillmark
