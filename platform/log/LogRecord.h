#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// The bundle identifier, the subsystem of everything Quillmark logs.
inline constexpr std::string_view kLogSubsystem = "com.torvanel.quillmark";

enum class LogLevel : int { debug = 0, info = 1, notice = 2, error = 3, fault = 4 };

// Identifies one signpost interval among those open at once; 0 is never issued.
using SignpostId = std::uint64_t;

enum class SignpostKind : int { event = 0, intervalBegin = 1, intervalEnd = 2 };

struct SignpostMark {
  std::string name;  // "CaptureRequested", "CaptureToEditor"
  SignpostId id = 0;
  SignpostKind kind = SignpostKind::event;
  std::optional<double> durationMilliseconds;  // on an interval's end only

  bool operator==(const SignpostMark&) const = default;
};

struct LogRecord {
  std::string subsystem;
  std::string category;
  LogLevel level = LogLevel::info;
  std::string message;  // private values already redacted
  std::chrono::system_clock::time_point time;
  std::optional<SignpostMark> signpost;

  bool operator==(const LogRecord&) const = default;
};

std::string_view logLevelName(LogLevel level);
std::string_view signpostKindName(SignpostKind kind);  // "event", "begin", "end"

// Milliseconds with three decimals ("12.500").
std::string formatDurationMilliseconds(double milliseconds);

// The record as a reader sees it: for a signpost its name, kind, id and
// duration ("CaptureToEditor end id=3 duration_ms=12.500"), then the message.
std::string describeRecord(const LogRecord& record);

}  // namespace quillmark
