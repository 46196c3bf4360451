#pragma once

#include "platform/log/LogSink.h"

#include <string>
#include <vector>

namespace quillmark {

// Sends records to the systemd journal as structured entries. Without
// libsystemd at build time it writes nothing and isAvailable() is false.
class JournalSink : public LogSink {
 public:
  void write(const LogRecord& record) override;

  static bool isAvailable();

  // "FIELD=value" strings: MESSAGE, PRIORITY, QUILLMARK_SUBSYSTEM,
  // QUILLMARK_CATEGORY and, for signposts, QUILLMARK_SIGNPOST,
  // QUILLMARK_SIGNPOST_ID, QUILLMARK_SIGNPOST_KIND and QUILLMARK_DURATION_MS.
  static std::vector<std::string> fields(const LogRecord& record);
};

}  // namespace quillmark
