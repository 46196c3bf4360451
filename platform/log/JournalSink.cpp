#include "platform/log/JournalSink.h"

#include "platform/log/LogRecord.h"

#ifdef QUILLMARK_HAVE_SYSTEMD
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#endif

namespace quillmark {

namespace {

// syslog priorities: a fault is critical, there is no level between notice and error.
int priority(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return 7;
    case LogLevel::info:
      return 6;
    case LogLevel::notice:
      return 5;
    case LogLevel::error:
      return 3;
    case LogLevel::fault:
      return 2;
  }
  return 6;
}

}  // namespace

std::vector<std::string> JournalSink::fields(const LogRecord& record) {
  std::vector<std::string> fields;
  fields.push_back("MESSAGE=" + describeRecord(record));
  fields.push_back("PRIORITY=" + std::to_string(priority(record.level)));
  fields.push_back("QUILLMARK_SUBSYSTEM=" + record.subsystem);
  fields.push_back("QUILLMARK_CATEGORY=" + record.category);
  if (record.signpost) {
    const SignpostMark& mark = *record.signpost;
    fields.push_back("QUILLMARK_SIGNPOST=" + mark.name);
    fields.push_back("QUILLMARK_SIGNPOST_ID=" + std::to_string(mark.id));
    fields.push_back("QUILLMARK_SIGNPOST_KIND=" + std::string(signpostKindName(mark.kind)));
    if (mark.durationMilliseconds) {
      fields.push_back("QUILLMARK_DURATION_MS=" +
                       formatDurationMilliseconds(*mark.durationMilliseconds));
    }
  }
  return fields;
}

bool JournalSink::isAvailable() {
#ifdef QUILLMARK_HAVE_SYSTEMD
  return true;
#else
  return false;
#endif
}

void JournalSink::write(const LogRecord& record) {
#ifdef QUILLMARK_HAVE_SYSTEMD
  const std::vector<std::string> entries = fields(record);
  std::vector<iovec> vectors;
  vectors.reserve(entries.size());
  for (const std::string& entry : entries) {
    vectors.push_back(iovec{const_cast<char*>(entry.data()), entry.size()});
  }
  // A missing journal (a container, a build machine) is not worth reporting.
  ::sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size()));
#else
  (void)record;
#endif
}

}  // namespace quillmark
