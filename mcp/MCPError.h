#pragma once

// A JSON-RPC error that a request handler throws to answer its request with
// an error instead of a result.

#include <exception>
#include <string>

namespace quillmark {

struct MCPError : std::exception {
  // The codes of JSON-RPC 2.0.
  static constexpr int parseError = -32700;
  static constexpr int invalidRequest = -32600;
  static constexpr int methodNotFound = -32601;
  static constexpr int invalidParams = -32602;
  static constexpr int internalError = -32603;

  MCPError(int code, std::string message) : code(code), message(std::move(message)) {}

  static MCPError invalidParameters(std::string detail) {
    return MCPError(invalidParams, std::move(detail));
  }

  const char* what() const noexcept override { return message.c_str(); }

  int code;
  std::string message;
};

}  // namespace quillmark
