#include "mcp/MCPInitializeParams.h"

namespace quillmark {

std::optional<MCPInitializeParams> MCPInitializeParams::decode(const KeyedValue& params) {
  if (!params.isDictionary()) return std::nullopt;
  const KeyedValue* version = params.find("protocolVersion");
  const KeyedValue* capabilities = params.find("capabilities");
  const KeyedValue* clientInfo = params.find("clientInfo");
  if (!version || !version->isString()) return std::nullopt;
  if (!capabilities || !capabilities->isDictionary()) return std::nullopt;
  if (!clientInfo || !clientInfo->isDictionary()) return std::nullopt;
  const KeyedValue* name = clientInfo->find("name");
  const KeyedValue* clientVersion = clientInfo->find("version");
  if (!name || !name->isString() || !clientVersion || !clientVersion->isString())
    return std::nullopt;
  return MCPInitializeParams{version->asString(), *capabilities, *clientInfo};
}

}  // namespace quillmark
