#pragma once

// The parameters of an MCP `initialize` request as the server reads them:
// the client's protocol version, capabilities and identity.

#include "platform/coding/KeyedValue.h"

#include <optional>
#include <string>

namespace quillmark {

struct MCPInitializeParams {
  std::string protocolVersion;
  KeyedValue capabilities = KeyedValue::dictionary();
  // "name" and "version" are texts; other members are kept as they came.
  KeyedValue clientInfo = KeyedValue::dictionary();

  // nullopt unless `params` is an object with a text "protocolVersion", an
  // object "capabilities" and an object "clientInfo" with text "name" and
  // "version".
  static std::optional<MCPInitializeParams> decode(const KeyedValue& params);

  bool operator==(const MCPInitializeParams&) const = default;
};

}  // namespace quillmark
