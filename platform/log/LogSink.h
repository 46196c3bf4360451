#pragma once

namespace quillmark {

struct LogRecord;

// Where records go. write is called from any thread, possibly at once.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

}  // namespace quillmark
