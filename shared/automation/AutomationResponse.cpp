#include "shared/automation/AutomationResponse.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "shared/automation/AutomationContract.h"

#include <utility>

namespace quillmark {

AutomationResponse::AutomationResponse(std::string id, std::optional<AutomationValue> result,
                                       std::vector<AutomationImage> images,
                                       std::optional<AutomationFailure> error)
    : version(AutomationContract::version),
      id(std::move(id)),
      result(std::move(result)),
      images(std::move(images)),
      error(std::move(error)) {}

KeyedValue AutomationResponse::toKeyedValue() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("version", version);
  value.set("id", id);
  if (result) value.set("result", result->toKeyedValue());
  KeyedValue imageList = KeyedValue::array();
  for (const AutomationImage& image : images) imageList.append(image.toKeyedValue());
  value.set("images", std::move(imageList));
  if (error) value.set("error", error->toKeyedValue());
  return value;
}

std::string AutomationResponse::json() const {
  return writeJson(toKeyedValue(), JsonForm::standard);
}

std::string AutomationResponse::canonicalData() const {
  return writeJson(toKeyedValue(), JsonForm::canonical);
}

AutomationResponse AutomationResponse::fromKeyedValue(const KeyedValue& value) {
  const KeyedReader reader(value);
  AutomationResponse response(reader.requireString("id"));
  response.version = reader.requireInteger("version");
  if (const std::optional<ValueReader> result = reader.optional("result"))
    response.result = AutomationValue::fromKeyedValue(result->value(), result->path());
  const ValueReader images = reader.require("images");
  const std::size_t count = images.readArray().size();
  response.images.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    const ValueReader element = images.element(index);
    response.images.push_back(AutomationImage::fromKeyedValue(element.value(), element.path()));
  }
  if (const std::optional<ValueReader> error = reader.optional("error"))
    response.error = AutomationFailure::fromKeyedValue(error->value(), error->path());
  return response;
}

AutomationResponse AutomationResponse::fromJson(std::string_view json) {
  return fromKeyedValue(parseJson(json));
}

}  // namespace quillmark
