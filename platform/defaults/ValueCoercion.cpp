#include "platform/defaults/ValueCoercion.h"

#include "platform/coding/KeyedValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace quillmark {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skipSpace(std::string_view text) {
  std::size_t index = 0;
  while (index < text.size() && isSpace(text[index])) ++index;
  return index;
}

std::int64_t integerFromDouble(double value) {
  if (!std::isfinite(value)) return 0;
  // 2^63 is exactly representable; every double below it converts safely.
  constexpr double limit = 9223372036854775808.0;
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

bool boolFromText(std::string_view text) {
  std::size_t index = skipSpace(text);
  if (index < text.size() && (text[index] == '+' || text[index] == '-')) ++index;
  while (index < text.size() && text[index] == '0') ++index;
  if (index == text.size()) return false;
  const char c = text[index];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t integerFromText(std::string_view text) {
  std::size_t index = skipSpace(text);
  bool negative = false;
  if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
    negative = text[index] == '-';
    ++index;
  }
  // Accumulated as a negative number, whose range is one larger.
  std::int64_t value = 0;
  constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
  bool overflow = false;
  for (; index < text.size() && isDigit(text[index]); ++index) {
    const int digit = text[index] - '0';
    if (overflow) continue;
    if (value < (minimum + digit) / 10) {
      overflow = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (overflow) return negative ? minimum : std::numeric_limits<std::int64_t>::max();
  if (negative) return value;
  return value == minimum ? std::numeric_limits<std::int64_t>::max() : -value;
}

double doubleFromText(std::string_view text) {
  std::size_t index = skipSpace(text);
  bool negative = false;
  if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
    negative = text[index] == '-';
    ++index;
  }
  const std::size_t start = index;
  std::size_t mantissaDigits = 0;
  // The position of the decimal point relative to the first significant digit,
  // to tell overflow from underflow when the number is out of range.
  long magnitude = 0;
  bool significant = false;
  for (; index < text.size() && isDigit(text[index]); ++index) {
    ++mantissaDigits;
    if (text[index] != '0') significant = true;
    if (significant) ++magnitude;
  }
  if (index < text.size() && text[index] == '.') {
    ++index;
    for (; index < text.size() && isDigit(text[index]); ++index) {
      ++mantissaDigits;
      if (!significant) {
        if (text[index] != '0') {
          significant = true;
        } else {
          --magnitude;
        }
      }
    }
  }
  if (mantissaDigits == 0) return 0;
  std::size_t end = index;
  if (index < text.size() && (text[index] == 'e' || text[index] == 'E')) {
    std::size_t exponent = index + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && isDigit(text[exponent])) {
      const std::int64_t exponentValue = integerFromText(text.substr(index + 1));
      magnitude = exponentValue > 100000    ? 100000
                  : exponentValue < -100000 ? -100000
                                            : magnitude + static_cast<long>(exponentValue);
      while (exponent < text.size() && isDigit(text[exponent])) ++exponent;
      end = exponent;
    }
  }
  double value = 0;
  const auto result = std::from_chars(text.data() + start, text.data() + end, value);
  if (result.ec == std::errc::result_out_of_range) {
    value = (significant && magnitude > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

bool coercedBool(const KeyedValue& value) {
  switch (value.kind()) {
    case KeyedValue::Kind::boolean:
      return value.asBool();
    case KeyedValue::Kind::integer:
      return value.asInteger() != 0;
    case KeyedValue::Kind::real:
      return value.asReal() != 0;
    case KeyedValue::Kind::string:
      return boolFromText(value.asString());
    default:
      return false;
  }
}

std::int64_t coercedInteger(const KeyedValue& value) {
  switch (value.kind()) {
    case KeyedValue::Kind::boolean:
      return value.asBool() ? 1 : 0;
    case KeyedValue::Kind::integer:
      return value.asInteger();
    case KeyedValue::Kind::real:
      return integerFromDouble(value.asReal());
    case KeyedValue::Kind::string:
      return integerFromText(value.asString());
    default:
      return 0;
  }
}

double coercedDouble(const KeyedValue& value) {
  switch (value.kind()) {
    case KeyedValue::Kind::boolean:
      return value.asBool() ? 1 : 0;
    case KeyedValue::Kind::integer:
      return static_cast<double>(value.asInteger());
    case KeyedValue::Kind::real:
      return value.asReal();
    case KeyedValue::Kind::string:
      return doubleFromText(value.asString());
    default:
      return 0;
  }
}

}  // namespace quillmark
