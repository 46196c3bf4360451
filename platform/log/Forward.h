#pragma once

#include <cstdint>

namespace quillmark {

enum class LogLevel : int;
enum class SignpostKind : int;
enum class LogDestination : int;
enum class LogPrivacy : int;
struct SignpostMark;
struct LogRecord;
struct LogSettings;
struct LogArgument;
class LogSink;
class Logger;
class Logging;
class Signposter;
class SignpostInterval;
class StandardErrorSink;
class JournalSink;
using SignpostId = std::uint64_t;

}  // namespace quillmark
