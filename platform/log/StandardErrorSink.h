#pragma once

#include "platform/log/LogSink.h"

#include <mutex>
#include <string>

namespace quillmark {

// One line per record on file descriptor 2, written whole so lines from
// different threads never interleave. Control characters in a message are
// escaped, so a logged value cannot forge a line of its own.
class StandardErrorSink : public LogSink {
 public:
  void write(const LogRecord& record) override;

  static std::string formatLine(const LogRecord& record);

 private:
  std::mutex m_mutex;
};

}  // namespace quillmark
