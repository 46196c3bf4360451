#pragma once

// A category's logger: `Logger logger("Capture"); logger.info("Capture to
// editor: {}, {} × {}", seconds, width, height);`. Each "{}" takes the next
// argument; a value wrapped in privateValue() is written as "<private>" unless
// the settings reveal private values.

#include "platform/log/LogRecord.h"
#include "platform/log/Logging.h"

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

class QString;

namespace quillmark {

struct LogArgument {
  LogArgument(const char* value) : text(value ? value : "") {}
  LogArgument(std::string_view value) : text(value) {}
  LogArgument(const std::string& value) : text(value) {}
  LogArgument(const QString& value);
  LogArgument(bool value) : text(value ? "true" : "false") {}
  LogArgument(double value);
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool>) LogArgument(Integer value) : text(std::to_string(value)) {}

  std::string text;
  bool isPrivate = false;
};

inline LogArgument privateValue(LogArgument argument) {
  argument.isPrivate = true;
  return argument;
}

class Logger {
 public:
  explicit Logger(std::string category) : m_category(std::move(category)) {}

  const std::string& category() const { return m_category; }

  template <typename... Arguments>
  void debug(std::string_view format, const Arguments&... arguments) const {
    logAt(LogLevel::debug, format, arguments...);
  }
  template <typename... Arguments>
  void info(std::string_view format, const Arguments&... arguments) const {
    logAt(LogLevel::info, format, arguments...);
  }
  template <typename... Arguments>
  void notice(std::string_view format, const Arguments&... arguments) const {
    logAt(LogLevel::notice, format, arguments...);
  }
  template <typename... Arguments>
  void error(std::string_view format, const Arguments&... arguments) const {
    logAt(LogLevel::error, format, arguments...);
  }
  template <typename... Arguments>
  void fault(std::string_view format, const Arguments&... arguments) const {
    logAt(LogLevel::fault, format, arguments...);
  }

  void log(LogLevel level, std::string_view format,
           std::initializer_list<LogArgument> arguments) const;

 private:
  // Arguments are converted to text only for records that will be written.
  template <typename... Arguments>
  void logAt(LogLevel level, std::string_view format, const Arguments&... arguments) const {
    if (Logging::isEnabled(level)) log(level, format, {LogArgument(arguments)...});
  }

  std::string m_category;
};

// The message with each "{}" replaced by the next argument; placeholders
// without an argument stay as they are, arguments without one are dropped.
std::string formatLogMessage(std::string_view format, std::initializer_list<LogArgument> arguments,
                             LogPrivacy privacy);

}  // namespace quillmark
