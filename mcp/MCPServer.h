#pragma once

// A small MCP server: JSON-RPC 2.0 over a transport that delivers one message
// per element. It answers `initialize` (negotiating the protocol version),
// `ping`, `tools/list` and `tools/call`, takes `notifications/initialized`
// and `notifications/cancelled`, and answers every other request with
// "Method not found". Runs on the main thread; each request runs as a task of
// its own, so several tool calls can wait at once. Answers are written one
// at a time; while 8 wait, no further message is taken. Batches are taken
// only after "2025-03-26" was negotiated, whose transport requires them.

#include "platform/coding/KeyedValue.h"
#include "platform/log/Logger.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

class MCPTransport;

struct MCPServerIdentity {
  std::string name;
  std::string version;
  std::optional<std::string> instructions;
};

class MCPServer {
 public:
  // The result object of `tools/list`.
  using ToolsListHandler = std::function<KeyedValue()>;
  // The result object of `tools/call` for a tool name and its arguments (an
  // empty object when the request had none). The token is cancelled when the
  // client cancels the request or the connection ends. Throwing MCPError
  // answers with that JSON-RPC error; throwing CancellationError answers
  // nothing; any other exception answers "Internal error".
  using ToolsCallHandler =
      std::function<Task<KeyedValue>(std::string name, KeyedValue arguments, CancellationToken)>;

  explicit MCPServer(MCPServerIdentity identity, Logger logger = Logger("MCP"));
  ~MCPServer();
  MCPServer(const MCPServer&) = delete;
  MCPServer& operator=(const MCPServer&) = delete;

  // The protocol versions this server speaks, ascending. A client asking for
  // another is answered with the latest.
  static const std::vector<std::string>& supportedProtocolVersions();
  static std::string negotiatedVersion(const std::string& requested);

  void setToolsListHandler(ToolsListHandler handler);
  void setToolsCallHandler(ToolsCallHandler handler);

  // Connects the transport (its failure is thrown) and serves its messages
  // until the incoming stream ends. The transport must outlive the server and
  // every task it started; no message is sent once the stream has ended.
  void start(MCPTransport& transport);
  // Returns once the incoming stream has ended, however it ended; requests
  // still running are cancelled then.
  Task<> waitUntilCompleted();

  // The version agreed in the last `initialize`; absent before.
  std::optional<std::string> protocolVersion() const;

 private:
  struct Batch;
  struct State;
  // Shared with the tasks of the requests, which may finish after the server.
  std::shared_ptr<State> m_state;
};

}  // namespace quillmark
