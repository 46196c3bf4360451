#include "shared/automation/AutomationProtocols.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

namespace quillmark {

namespace {

KeyedValue optionalText(const std::optional<std::string>& text) {
  return text ? KeyedValue(*text) : KeyedValue();
}

}  // namespace

const IpcProtocol& AutomationProtocols::appRequests() {
  static const IpcProtocol protocol{"QuillmarkAutomationAppRequests", 1};
  return protocol;
}

const IpcProtocol& AutomationProtocols::hostLookup() {
  static const IpcProtocol protocol{"QuillmarkAutomationHostLookup", 1};
  return protocol;
}

const IpcProtocol& AutomationProtocols::hostRegistration() {
  static const IpcProtocol protocol{"QuillmarkAutomationHostRegistration", 1};
  return protocol;
}

std::string AutomationHostRegistration::json() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("endpoint", endpoint);
  value.set("version", version);
  return writeJson(value);
}

AutomationHostRegistration AutomationHostRegistration::fromJson(std::string_view json) {
  const KeyedValue value = parseJson(json);
  const KeyedReader reader(value);
  return AutomationHostRegistration{reader.requireString("endpoint"),
                                    reader.requireInteger("version")};
}

std::string AutomationRegistrationReply::json() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("error", optionalText(error));
  return writeJson(value);
}

AutomationRegistrationReply AutomationRegistrationReply::fromJson(std::string_view json) {
  const KeyedValue value = parseJson(json);
  const KeyedReader reader(value);
  return AutomationRegistrationReply{reader.optionalString("error")};
}

std::string AutomationLookupReply::json() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("endpoint", optionalText(endpoint));
  value.set("error", optionalText(error));
  return writeJson(value);
}

AutomationLookupReply AutomationLookupReply::fromJson(std::string_view json) {
  const KeyedValue value = parseJson(json);
  const KeyedReader reader(value);
  return AutomationLookupReply{reader.optionalString("endpoint"), reader.optionalString("error")};
}

}  // namespace quillmark
