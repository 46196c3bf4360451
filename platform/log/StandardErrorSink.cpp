#include "platform/log/StandardErrorSink.h"

#include "platform/log/LogRecord.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace quillmark {

namespace {

std::string timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since = time.time_since_epoch();
  const std::time_t seconds = static_cast<std::time_t>(floor<std::chrono::seconds>(since).count());
  const auto milliseconds = duration_cast<std::chrono::milliseconds>(since).count() % 1000;
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(milliseconds < 0 ? milliseconds + 1000 : milliseconds));
  return buffer;
}

void appendEscaped(std::string& line, std::string_view text) {
  for (unsigned char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\\') {
      line += "\\\\";
    } else if (c < 0x20 && c != '\t') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    } else if (c == 0x7f) {
      line += "\\x7f";
    } else {
      line += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string StandardErrorSink::formatLine(const LogRecord& record) {
  std::string line = timestamp(record.time);
  line += ' ';
  line += logLevelName(record.level);
  line += " [";
  appendEscaped(line, record.subsystem);
  line += ':';
  appendEscaped(line, record.category);
  line += "] ";
  if (record.signpost) line += "signpost ";
  appendEscaped(line, describeRecord(record));
  line += '\n';
  return line;
}

void StandardErrorSink::write(const LogRecord& record) {
  const std::string line = formatLine(record);
  std::lock_guard lock(m_mutex);
  const char* data = line.data();
  std::size_t remaining = line.size();
  while (remaining > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, remaining);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to report it
    data += written;
    remaining -= static_cast<std::size_t>(written);
  }
}

}  // namespace quillmark
