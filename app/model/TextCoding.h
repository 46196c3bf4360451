#pragma once

#include "platform/coding/KeyedValue.h"

class QString;

namespace quillmark {

class ValueReader;

// Text fields of the model's records, stored as UTF-8 strings. Text that is
// not valid Unicode (a lone surrogate) would not read back as written, so it
// is refused with EncodingError.
KeyedValue encodeText(const QString& text);
QString decodeText(const ValueReader& reader);

}  // namespace quillmark
