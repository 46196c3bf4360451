#include "shared/automation/AutomationRequest.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "shared/automation/AutomationContract.h"

#include <utility>

namespace quillmark {

AutomationRequest::AutomationRequest(Uuid connectionID, std::string tool, AutomationValue arguments,
                                     std::optional<std::string> id)
    : version(AutomationContract::version),
      connectionID(connectionID),
      id(id ? std::move(*id) : Uuid::random().string()),
      tool(std::move(tool)),
      arguments(std::move(arguments)) {}

KeyedValue AutomationRequest::toKeyedValue() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("version", version);
  value.set("connectionID", connectionID.string());
  value.set("id", id);
  value.set("tool", tool);
  value.set("arguments", arguments.toKeyedValue());
  return value;
}

std::string AutomationRequest::json() const {
  return writeJson(toKeyedValue(), JsonForm::standard);
}

std::string AutomationRequest::takeJson() {
  KeyedValue value = KeyedValue::dictionary();
  value.set("version", version);
  value.set("connectionID", connectionID.string());
  value.set("id", id);
  value.set("tool", tool);
  value.set("arguments", arguments.takeKeyedValue());
  return writeJson(value, JsonForm::standard);
}

std::string AutomationRequest::canonicalData() const {
  return writeJson(toKeyedValue(), JsonForm::canonical);
}

AutomationRequest AutomationRequest::fromKeyedValue(const KeyedValue& value) {
  const KeyedReader reader(value);
  const std::int64_t version = reader.requireInteger("version");
  const ValueReader connectionText = reader.require("connectionID");
  const std::optional<Uuid> connection = Uuid::parse(connectionText.readString());
  if (!connection) connectionText.fail("expected UUID text");
  // Unlike the other keys, arguments may be JSON null: that is the null value.
  const KeyedValue* present = value.find("arguments");
  const KeyedValue& arguments = present ? *present : reader.require("arguments").value();
  AutomationRequest request(*connection, reader.requireString("tool"),
                            AutomationValue::fromKeyedValue(arguments, "arguments"),
                            reader.requireString("id"));
  request.version = version;
  return request;
}

AutomationRequest AutomationRequest::fromJson(std::string_view json) {
  KeyedValue value =
      parseJson(json, JsonLimits{.maximumValues = AutomationContract::maximumMessageValues});
  // The arguments are most of a large request: their strings are moved out
  // of the tree, which is read for the other members as usual.
  KeyedValue arguments;
  if (value.isDictionary()) {
    for (auto& [key, member] : value.asDictionary()) {
      if (key == "arguments") arguments = std::exchange(member, KeyedValue());
    }
  }
  AutomationRequest request = fromKeyedValue(value);
  request.arguments = AutomationValue::fromKeyedValue(std::move(arguments), "arguments");
  return request;
}

}  // namespace quillmark
