#pragma once

#include <optional>
#include <string>

namespace quillmark {

// One JSON-RPC message. The elements of a batch arrive one after another,
// nothing between them, the first and the last marked (both for a batch of one).
struct MCPMessage {
  struct BatchPosition {
    bool first = false;
    bool last = false;
    bool operator==(const BatchPosition&) const = default;
  };

  std::string text;
  std::optional<BatchPosition> batch;

  bool operator==(const MCPMessage&) const = default;
};

}  // namespace quillmark
