#pragma once

// The helper's handlers of `tools/list` and `tools/call`: a call of one of
// the 18 tools goes to the bridge, and the application's response, or the
// failure, becomes the MCP tool result. Every failure of a call is still a
// tool result, with the failure as text and structured content and the error
// flag set; only an unknown tool name and a cancellation are not.

#include "platform/coding/KeyedValue.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <string>

namespace quillmark {

class BridgeRuntime;
class MCPServer;
struct AutomationFailure;
struct AutomationResponse;
struct MCPServerIdentity;

class ToolCallHandler {
 public:
  explicit ToolCallHandler(BridgeRuntime& bridge) : m_bridge(bridge) {}

  // "Quillmark", version "1", with the contract's instructions.
  static MCPServerIdentity serverIdentity();
  // Registers the `tools/list` handler and then the `tools/call` handler.
  void install(MCPServer& server);

  // Throws MCPError invalid params "Unknown Quillmark tool." for a name that
  // is none of the 18 tools (compared exactly, letter case included), and
  // CancellationError when the call was cancelled.
  Task<KeyedValue> callTool(std::string name, KeyedValue arguments, CancellationToken token);

  // The result for a response: its failure, else its result, else {}, as
  // canonical JSON text and as structured content, then one image item per
  // image; the error flag set when it carries a failure.
  static KeyedValue resultFromResponse(const AutomationResponse& response);
  // The result for a call that failed: the failure's plain JSON as text and as
  // structured content, no images, the error flag set.
  static KeyedValue resultFromFailure(const AutomationFailure& failure);
  // What a call that failed other than with an AutomationFailure reports.
  static AutomationFailure unexpectedFailure();

 private:
  BridgeRuntime& m_bridge;
};

}  // namespace quillmark
