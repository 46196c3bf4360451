#pragma once

// What the application and its two helpers agree on about the automation wire.
// Every program compiles its own copy, so programs built together always agree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillmark {

struct AutomationContract {
  AutomationContract() = delete;

  // Of every request and response, and of the registration with the broker.
  static constexpr std::int64_t version = 1;
  // 32 MiB: the largest JSON of one request or response, and of one MCP message.
  static constexpr std::int64_t maximumMessageBytes = 33'554'432;
  // The most values (containers included) one request's JSON may hold: its
  // tree costs memory by its values, not only by its bytes. The largest
  // request a tool takes, 128 freehand operations of 4,096 points, holds
  // about 1.6 million.
  static constexpr std::size_t maximumMessageValues = 2'097'152;
  static constexpr std::int64_t maximumOperations = 128;
  static constexpr std::int64_t maximumAnnotations = 1024;
  // Counted in extended grapheme clusters.
  static constexpr std::int64_t maximumTextLength = 16'384;
  static constexpr std::int64_t maximumDocuments = 8;
  static constexpr std::int64_t maximumStages = 16;
  // Seconds.
  static constexpr double stageLifetime = 900;
  static constexpr double receiptLifetime = 86'400;

  // The 18 tools in declaration order.
  static const std::vector<std::string>& tools();
  // The order in which the application reports the tools it implements.
  static const std::vector<std::string>& implementedTools();
  // What perform_native_action accepts.
  static const std::vector<std::string>& nativeActions();
  // Native actions that take a document and its expected version.
  static const std::vector<std::string>& documentActions();
  // Native actions whose effect is complete when the request returns.
  static const std::vector<std::string>& completedNativeActions();
  // One description per tool.
  static const std::map<std::string, std::string, std::less<>>& descriptions();
  // Sent to an assistant when it connects.
  static const std::string& instructions();
};

}  // namespace quillmark
