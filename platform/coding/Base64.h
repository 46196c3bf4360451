#pragma once

// Padded Base64 with the standard alphabet and no line breaks, as data is
// written in JSON records. Decoding is strict: only that exact form is read.

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

QByteArray encodeBase64(const QByteArray& data);
// Appends the encoding of `size` bytes at `data` to `out`.
void appendBase64(std::string& out, const char* data, std::size_t size);
// For writers with their own buffers: the length of the encoding of `size`
// bytes, and the encoding written to `out`, which has room for it.
std::size_t base64EncodedSize(std::size_t size);
void encodeBase64Into(char* out, const char* data, std::size_t size);

// Fails (nullopt) on a character outside the alphabet, whitespace, a length
// that is not a multiple of 4, misplaced or missing padding, and on padding
// bits that are not zero (so each data value has exactly one text).
std::optional<QByteArray> decodeBase64(std::string_view text);

}  // namespace quillmark
