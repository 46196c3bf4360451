#include "platform/log/Logger.h"

#include <QString>

#include <charconv>

namespace quillmark {

LogArgument::LogArgument(const QString& value) : text(value.toStdString()) {}

LogArgument::LogArgument(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.assign(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

std::string formatLogMessage(std::string_view format, std::initializer_list<LogArgument> arguments,
                             LogPrivacy privacy) {
  std::string message;
  message.reserve(format.size());
  auto next = arguments.begin();
  std::size_t position = 0;
  while (position < format.size()) {
    const std::size_t placeholder = format.find("{}", position);
    if (placeholder == std::string_view::npos || next == arguments.end()) {
      message.append(format.substr(position));
      break;
    }
    message.append(format.substr(position, placeholder - position));
    message.append(next->isPrivate && privacy == LogPrivacy::redact ? "<private>" : next->text);
    ++next;
    position = placeholder + 2;
  }
  return message;
}

void Logger::log(LogLevel level, std::string_view format,
                 std::initializer_list<LogArgument> arguments) const {
  if (!Logging::isEnabled(level)) return;
  LogRecord record;
  record.subsystem = std::string(kLogSubsystem);
  record.category = m_category;
  record.level = level;
  record.message = formatLogMessage(
      format, arguments, Logging::revealsPrivateValues() ? LogPrivacy::reveal : LogPrivacy::redact);
  record.time = std::chrono::system_clock::now();
  Logging::write(record);
}

}  // namespace quillmark
