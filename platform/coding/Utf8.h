#pragma once

// UTF-8 checks shared by the writers and readers: text leaves and enters the
// keyed-value tree only as well-formed UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark {

// The length of the well-formed UTF-8 sequence that starts `text`, or 0 when
// it is ill-formed (overlong forms, surrogates and values above U+10FFFF are).
std::size_t utf8SequenceLength(std::string_view text);

bool isValidUtf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate).
void appendUtf8(std::string& out, char32_t scalar);

}  // namespace quillmark
