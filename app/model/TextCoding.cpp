#include "app/model/TextCoding.h"

#include "platform/coding/KeyedReader.h"

#include <QString>

namespace quillmark {

KeyedValue encodeText(const QString& text) {
  if (!text.isValidUtf16()) throw EncodingError("text is not valid Unicode");
  return KeyedValue(text.toStdString());
}

QString decodeText(const ValueReader& reader) {
  return QString::fromStdString(reader.readString());
}

}  // namespace quillmark
