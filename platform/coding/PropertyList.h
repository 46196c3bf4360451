#pragma once

// Property lists through the keyed-value tree. Binary property lists
// ("bplist00", our own codec) hold every kind except null exactly: signed
// 64-bit integers, doubles, dates as seconds since 2001-01-01, data, UTF-8
// text, arrays and dictionaries in their order. XML property lists (libplist)
// are for the bundles' Info.plist files; there dates keep whole seconds only.

#include "platform/coding/KeyedValue.h"

#include <QByteArray>

namespace quillmark {

// Throws EncodingError for null (property lists cannot hold it: leave the key
// out), a non-finite number, text that is not UTF-8 or a repeated key.
QByteArray writeBinaryPropertyList(const KeyedValue& value);
// As above; also refuses text with control characters other than tab, line
// feed and carriage return (XML cannot hold them) and dates outside about
// 1933 to 2069. Dates are rounded down to the second.
QByteArray writeXmlPropertyList(const KeyedValue& value);

// Reads binary or XML; throws DecodingError when the bytes are neither or
// hold a value the tree cannot (a non-finite number, a non-string key, a
// keyed-archive UID, nesting deeper than 512 levels), and for a key repeated
// in one binary dictionary (libplist reads a repeated XML key as one member
// with the last value). Integers are signed 64-bit; a binary unsigned one
// above that range reads as a real. XML text is checked before libplist reads
// it: a NUL byte, more than 1,048,576 elements, nesting beyond the limit, an
// internal DTD subset or an angle bracket inside a tag is refused.
KeyedValue readPropertyList(const QByteArray& bytes);
// With `dropMember`, a number (or date) that is not finite leaves out the
// dictionary member that holds it, however deep in arrays, and the rest is
// read; one outside any dictionary still fails the whole list.
enum class NonFiniteNumbers : int { refuse = 0, dropMember = 1 };
KeyedValue readBinaryPropertyList(const QByteArray& bytes,
                                  NonFiniteNumbers nonFinite = NonFiniteNumbers::refuse);

// The memory, in bytes, that reading a binary list of `bytes` bytes may take
// for its values: each element (a shared object once for every reference to
// it) counts its size in the tree, text and data their bytes. Reading fails
// before a value would exceed it.
std::uint64_t binaryPropertyListDecodingBudget(qsizetype bytes);

}  // namespace quillmark
