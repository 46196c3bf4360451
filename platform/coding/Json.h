#pragma once

// JSON through the keyed-value tree. Parsing uses nlohmann-json; writing is our
// own, because byte-exact forms are needed:
// - standard: keys in insertion order, "/" escaped as "\/", no whitespace;
// - canonical: keys sorted by their UTF-8 bytes, "/" left as it is, no
//   whitespace; equal trees give equal bytes;
// - prettySorted: keys sorted, "/" escaped, one member or element per line
//   indented by two spaces a level, " : " after keys, an empty container as
//   its brackets around an empty line, no final line feed.
// Numbers: integers exactly; reals in the shortest digits that read back as
// the same double, laid out as JavaScript does: plain for magnitudes from 1e-6
// below 1e21 (3, 0.1, 700000000, 0.000001), an exponent outside (1e+21,
// 1.5e-7). So integral reals have no ".0", and negative zero is written as 0.
// Data is padded Base64 text, its "/" escaped like any other in the standard
// form. Strings escape '"', '\', the control
// characters (\b \f \n \r \t, others as \u00xx) and, where the form says so,
// "/"; all other characters are written as UTF-8.

#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

enum class JsonForm { standard = 0, canonical = 1, prettySorted = 2 };

// Data values are written as padded Base64 strings and dates as seconds since
// 2001-01-01. Throws EncodingError, and writes nothing, for a non-finite
// number ("Numbers must be finite."), text that is not UTF-8, or a key that
// occurs twice in one dictionary.
std::string writeJson(const KeyedValue& value, JsonForm form = JsonForm::standard);

// Members keep their order. Integers that fit in 64 signed bits read as
// integers, every other number (a fraction, an exponent, a larger integer) as
// a real. Throws DecodingError on malformed text, text that is not UTF-8, a
// number too large for a double, a key that occurs twice in one object, or
// nesting deeper than `maximumDepth` arrays and objects.
KeyedValue parseJson(std::string_view text, int maximumDepth = 512);

// What one text may decode to. A tree costs memory by its values as well as
// by its bytes (each `[1]` of a long array is a container of its own), so a
// peer's message is bounded in both.
struct JsonLimits {
  int maximumDepth = 512;
  // Every value counts, containers included; 0 is no bound.
  std::size_t maximumValues = 0;
};

// Text that holds more values than JsonLimits allows.
class JsonValueLimitError : public DecodingError {
 public:
  using DecodingError::DecodingError;
};

// As above; also throws JsonValueLimitError "more than <n> values" for text
// that holds more values than the limit, found by a first reading that builds
// nothing, so a refused text costs no tree.
KeyedValue parseJson(std::string_view text, const JsonLimits& limits);

}  // namespace quillmark

namespace quillmark {

// The number at a path of object members from the top of `text` (say
// {"params", "requestId"}), as the text wrote it: a number read as a real may
// differ from its digits (2^63 and above, 1.0, 1e2), and a peer's identifiers
// must go back as they came. An integer is given in its decimal digits.
// Nothing when the text is malformed or holds no number there.
std::optional<std::string> jsonNumberText(std::string_view text,
                                          const std::vector<std::string_view>& path);

// The string at such a path, read without building the tree (and without
// reading on past it): a member near the start of a large message costs
// little.
std::optional<std::string> jsonStringAt(std::string_view text,
                                        const std::vector<std::string_view>& path);

}  // namespace quillmark
