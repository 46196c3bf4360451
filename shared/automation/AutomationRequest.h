#pragma once

// One assistant tool call on its way from the MCP helper to the application.
// The record checks only the JSON shape; the receiver applies the contract
// (version, identifier length, connection).

#include "platform/coding/Uuid.h"
#include "shared/automation/AutomationValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class KeyedValue;

struct AutomationRequest {
  // Version 1; `id` defaults to a fresh UUID in upper-case text and
  // `arguments` to an empty object.
  AutomationRequest(Uuid connectionID, std::string tool,
                    AutomationValue arguments = AutomationValue::Object{},
                    std::optional<std::string> id = std::nullopt);

  std::int64_t version;
  // The same for every request of one helper connection.
  Uuid connectionID;
  // Unique among the requests in flight on the connection.
  std::string id;
  std::string tool;
  AutomationValue arguments;

  // The object {version, connectionID, id, tool, arguments}, connectionID as
  // upper-case UUID text. Throws AutomationFailure when `arguments` holds a
  // non-finite number.
  KeyedValue toKeyedValue() const;
  std::string json() const;
  // The same text, the arguments moved into it rather than copied: they are
  // null afterwards. For a request that is sent once it is encoded.
  std::string takeJson();
  std::string canonicalData() const;
  // All five keys are required (arguments may be JSON null); throws
  // DecodingError for a missing key, a wrong kind or malformed UUID text.
  static AutomationRequest fromKeyedValue(const KeyedValue& value);
  static AutomationRequest fromJson(std::string_view json);

  bool operator==(const AutomationRequest&) const = default;
};

}  // namespace quillmark
