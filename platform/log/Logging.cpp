#include "platform/log/Logging.h"

#include "platform/log/JournalSink.h"
#include "platform/log/LogSink.h"
#include "platform/log/StandardErrorSink.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <vector>

namespace quillmark {

namespace {

using SinkList = std::vector<std::shared_ptr<LogSink>>;

struct LoggingState {
  std::mutex mutex;
  LogSettings settings;
  std::shared_ptr<LogSink> overrideSink;
  // Replaced, never changed in place, so writers can use it outside the lock.
  std::shared_ptr<const SinkList> active;
  std::atomic<int> minimumLevel{static_cast<int>(LogLevel::info)};
  std::atomic<bool> revealsPrivateValues{false};
};

std::shared_ptr<const SinkList> sinksFor(const LogSettings& settings,
                                         const std::shared_ptr<LogSink>& overrideSink) {
  if (overrideSink) return std::make_shared<const SinkList>(SinkList{overrideSink});
  static const auto standardError = std::make_shared<StandardErrorSink>();
  static const auto journal = std::make_shared<JournalSink>();
  SinkList sinks;
  if (settings.destination == LogDestination::journalAndStandardError &&
      JournalSink::isAvailable()) {
    sinks.push_back(journal);
  }
  sinks.push_back(standardError);
  return std::make_shared<const SinkList>(std::move(sinks));
}

// Never destroyed: code may log while static objects are torn down at exit.
LoggingState& state() {
  static LoggingState* const instance = [] {
    auto* created = new LoggingState;
    created->active = sinksFor(created->settings, nullptr);
    return created;
  }();
  return *instance;
}

}  // namespace

std::string formatDurationMilliseconds(double milliseconds) {
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, milliseconds, std::chars_format::fixed, 3);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

std::string_view signpostKindName(SignpostKind kind) {
  switch (kind) {
    case SignpostKind::event:
      return "event";
    case SignpostKind::intervalBegin:
      return "begin";
    case SignpostKind::intervalEnd:
      return "end";
  }
  return "event";
}

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::notice:
      return "notice";
    case LogLevel::error:
      return "error";
    case LogLevel::fault:
      return "fault";
  }
  return "info";
}

std::string describeRecord(const LogRecord& record) {
  if (!record.signpost) return record.message;
  const SignpostMark& mark = *record.signpost;
  std::string text =
      mark.name + " " + std::string(signpostKindName(mark.kind)) + " id=" + std::to_string(mark.id);
  if (mark.durationMilliseconds)
    text += " duration_ms=" + formatDurationMilliseconds(*mark.durationMilliseconds);
  if (!record.message.empty()) text += ": " + record.message;
  return text;
}

void Logging::configure(const LogSettings& settings) {
  LoggingState& shared = state();
  std::lock_guard lock(shared.mutex);
  shared.settings = settings;
  shared.minimumLevel = static_cast<int>(settings.minimumLevel);
  shared.revealsPrivateValues = settings.privacy == LogPrivacy::reveal;
  shared.active = sinksFor(settings, shared.overrideSink);
}

LogSettings Logging::settings() {
  LoggingState& shared = state();
  std::lock_guard lock(shared.mutex);
  return shared.settings;
}

void Logging::setSink(std::shared_ptr<LogSink> sink) {
  LoggingState& shared = state();
  std::lock_guard lock(shared.mutex);
  shared.overrideSink = std::move(sink);
  shared.active = sinksFor(shared.settings, shared.overrideSink);
}

bool Logging::isEnabled(LogLevel level) {
  return static_cast<int>(level) >= state().minimumLevel.load(std::memory_order_relaxed);
}

bool Logging::revealsPrivateValues() {
  return state().revealsPrivateValues.load(std::memory_order_relaxed);
}

void Logging::write(const LogRecord& record) {
  if (!isEnabled(record.level)) return;
  std::shared_ptr<const SinkList> sinks;
  {
    LoggingState& shared = state();
    std::lock_guard lock(shared.mutex);
    sinks = shared.active;
  }
  for (const auto& sink : *sinks) {
    // A failing sink must not take the caller down with it.
    try {
      sink->write(record);
    } catch (...) {
    }
  }
}

}  // namespace quillmark
