#pragma once

// The process-wide logging settings and the one place records are handed to
// sinks. All functions are thread-safe.

#include "platform/log/LogRecord.h"

#include <memory>

namespace quillmark {

class LogSink;

enum class LogDestination : int {
  journalAndStandardError = 0,  // the journal only where built with libsystemd
  standardError = 1,            // for tests and the MCP helper, whose stdout is the protocol
};

enum class LogPrivacy : int {
  redact = 0,  // values marked private are written as "<private>"
  reveal = 1,  // a debugging setting: private values are written as they are
};

struct LogSettings {
  LogDestination destination = LogDestination::journalAndStandardError;
  LogLevel minimumLevel = LogLevel::info;
  LogPrivacy privacy = LogPrivacy::redact;

  bool operator==(const LogSettings&) const = default;
};

class Logging {
 public:
  static void configure(const LogSettings& settings);
  static LogSettings settings();

  // Sends every record to `sink` alone instead of the destination's sinks;
  // nullptr goes back to them. Records being written meanwhile finish on the
  // sink they started on.
  static void setSink(std::shared_ptr<LogSink> sink);

  static bool isEnabled(LogLevel level);
  static bool revealsPrivateValues();

  // Drops records below the minimum level; signposts are written at info.
  static void write(const LogRecord& record);
};

}  // namespace quillmark
