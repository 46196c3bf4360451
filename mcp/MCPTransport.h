#pragma once

// What the MCP server calls of its transport: one JSON-RPC message per
// element, without framing.

#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <string>

namespace quillmark {

class MCPMessageStream;

class MCPTransport {
 public:
  virtual ~MCPTransport() = default;

  // Called once when the server starts; throws when the transport cannot start.
  virtual void connect() = 0;
  virtual void disconnect() = 0;
  // Sends one message; may be called again before an earlier send returned.
  // Cancelling `token` while the message is written ends the connection.
  virtual Task<> send(std::string message, CancellationToken token) = 0;
  // The incoming messages, read by the server on the main thread.
  virtual MCPMessageStream& receive() = 0;
};

}  // namespace quillmark
