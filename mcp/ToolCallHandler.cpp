#include "mcp/ToolCallHandler.h"

#include "mcp/BridgeRuntime.h"
#include "mcp/MCPError.h"
#include "mcp/MCPServer.h"
#include "mcp/ToolArgumentCheck.h"
#include "mcp/ToolDefinitions.h"
#include "platform/coding/Json.h"
#include "platform/coding/Uuid.h"
#include "platform/log/Logger.h"
#include "platform/tasks/CancellationError.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationResponse.h"
#include "shared/automation/AutomationValue.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quillmark {
namespace {

KeyedValue textItem(std::string text) {
  KeyedValue item = KeyedValue::dictionary();
  item.set("type", "text");
  item.set("text", std::move(text));
  return item;
}

KeyedValue toolResult(KeyedValue content, KeyedValue structured, bool isError) {
  KeyedValue result = KeyedValue::dictionary();
  result.set("content", std::move(content));
  result.set("structuredContent", std::move(structured));
  result.set("isError", isError);
  return result;
}

}  // namespace

MCPServerIdentity ToolCallHandler::serverIdentity() {
  return MCPServerIdentity{"Quillmark", "1", AutomationContract::instructions()};
}

void ToolCallHandler::install(MCPServer& server) {
  server.setToolsListHandler([] { return ToolDefinitions::listResult(); });
  server.setToolsCallHandler(
      [this](std::string name, KeyedValue arguments, CancellationToken token) {
        return callTool(std::move(name), std::move(arguments), std::move(token));
      });
}

Task<KeyedValue> ToolCallHandler::callTool(std::string name, KeyedValue arguments,
                                           CancellationToken token) {
  const auto& tools = AutomationContract::implementedTools();
  if (std::find(tools.begin(), tools.end(), name) == tools.end())
    throw MCPError::invalidParameters("Unknown Quillmark tool.");
  if (!arguments.isDictionary()) arguments = KeyedValue::dictionary();

  std::optional<AutomationFailure> failure;
  try {
    ToolArgumentCheck::check(name, arguments);
  } catch (const AutomationFailure& refusal) {
    // As the application would have answered it.
    co_return resultFromResponse(
        AutomationResponse(Uuid::random().string(), std::nullopt, {}, refusal));
  }
  try {
    const AutomationResponse response = co_await m_bridge.call(name, std::move(arguments), token);
    co_return resultFromResponse(response);
  } catch (const CancellationError&) {
    throw;
  } catch (const AutomationFailure& error) {
    failure = error;
  } catch (const std::exception& error) {
    Logger("MCP").error("The tool call {} failed: {}", name, error.what());
    failure = unexpectedFailure();
  }
  co_return resultFromFailure(*failure);
}

KeyedValue ToolCallHandler::resultFromResponse(const AutomationResponse& response) {
  AutomationValue payload = AutomationValue::Object{};
  if (response.error) {
    payload = AutomationValue::encode(response.error->toKeyedValue());
  } else if (response.result) {
    payload = *response.result;
  }
  KeyedValue content = KeyedValue::array();
  content.append(textItem(payload.canonicalData()));
  for (const AutomationImage& image : response.images) {
    KeyedValue item = KeyedValue::dictionary();
    item.set("type", "image");
    item.set("data", image.data);
    item.set("mimeType", image.mimeType);
    content.append(std::move(item));
  }
  return toolResult(std::move(content), payload.decode(), response.error.has_value());
}

KeyedValue ToolCallHandler::resultFromFailure(const AutomationFailure& failure) {
  const std::string text = failure.json();
  KeyedValue content = KeyedValue::array();
  content.append(textItem(text));
  return toolResult(std::move(content), parseJson(text), true);
}

AutomationFailure ToolCallHandler::unexpectedFailure() {
  return AutomationFailure(
      "CONNECTION_FAILED",
      "Quillmark could not complete this request. Check Assistant Connections in Settings.",
      Committed::no, Retryable::yes);
}

}  // namespace quillmark
