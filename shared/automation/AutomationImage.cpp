#include "shared/automation/AutomationImage.h"

#include "platform/coding/Base64.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <QByteArray>

#include <utility>

namespace quillmark {

AutomationImage::AutomationImage(const QByteArray& bytes, std::string mimeType)
    : data(encodeBase64(bytes).toStdString()), mimeType(std::move(mimeType)) {}

KeyedValue AutomationImage::toKeyedValue() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("data", data);
  value.set("mimeType", mimeType);
  return value;
}

AutomationImage AutomationImage::fromKeyedValue(const KeyedValue& value, std::string path) {
  const KeyedReader reader(value, std::move(path));
  AutomationImage image;
  image.data = reader.requireString("data");
  image.mimeType = reader.requireString("mimeType");
  return image;
}

std::string AutomationImage::json() const {
  return writeJson(toKeyedValue(), JsonForm::standard);
}

std::string AutomationImage::canonicalData() const {
  return writeJson(toKeyedValue(), JsonForm::canonical);
}

AutomationImage AutomationImage::fromJson(std::string_view json) {
  return fromKeyedValue(parseJson(json));
}

}  // namespace quillmark
