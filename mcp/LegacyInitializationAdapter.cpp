#include "mcp/LegacyInitializationAdapter.h"

#include "mcp/MCPInitializeParams.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "shared/automation/AutomationContract.h"

#include <algorithm>
#include <utility>

namespace quillmark {
namespace {

bool removeMember(KeyedValue& dictionary, std::string_view key) {
  auto& members = dictionary.asDictionary();
  auto found = std::find_if(members.begin(), members.end(),
                            [&](const KeyedValue::Member& member) { return member.first == key; });
  if (found == members.end()) return false;
  members.erase(found);
  return true;
}

}  // namespace

std::string LegacyInitializationAdapter::prepare(std::string message) {
  if (initialized) return message;
  // Read without a tree first: until the session is initialised every
  // message comes here, and only an initialize is worth one.
  if (jsonStringAt(message, {"method"}) != "initialize") return message;
  KeyedValue root;
  try {
    root =
        parseJson(message, JsonLimits{.maximumValues = AutomationContract::maximumMessageValues});
  } catch (const DecodingError&) {
    return message;
  }
  if (!root.isDictionary()) return message;
  const KeyedValue* method = root.find("method");
  if (!method || !method->isString() || method->asString() != "initialize") return message;
  const KeyedValue* foundParams = root.find("params");
  if (!foundParams || !foundParams->isDictionary()) return message;

  KeyedValue params = *foundParams;
  std::string delivered = std::move(message);
  if (const KeyedValue* foundCapabilities = params.find("capabilities");
      foundCapabilities && foundCapabilities->isDictionary()) {
    KeyedValue capabilities = *foundCapabilities;
    const KeyedValue* experimental = capabilities.find("experimental");
    if (experimental && experimental->isDictionary()) {
      removeMember(capabilities, "experimental");
      params.set("capabilities", std::move(capabilities));
      root.set("params", params);
      delivered = writeJson(root, JsonForm::canonical);
    }
  }
  if (MCPInitializeParams::decode(params)) initialized = true;
  return delivered;
}

}  // namespace quillmark
