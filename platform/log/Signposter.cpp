#include "platform/log/Signposter.h"

#include "platform/log/Logging.h"

#include <atomic>
#include <utility>

namespace quillmark {

namespace {

std::chrono::steady_clock::time_point now(const Signposter::Clock& clock) {
  return clock ? clock() : std::chrono::steady_clock::now();
}

void writeSignpost(const std::string& category, SignpostMark mark, std::string_view message) {
  LogRecord record;
  record.subsystem = std::string(kLogSubsystem);
  record.category = category;
  record.level = LogLevel::info;
  record.message = std::string(message);
  record.time = std::chrono::system_clock::now();
  record.signpost = std::move(mark);
  Logging::write(record);
}

}  // namespace

Signposter::Signposter(std::string category, Clock clock)
    : m_category(std::move(category)), m_clock(std::move(clock)) {}

SignpostId Signposter::makeSignpostId() {
  static std::atomic<SignpostId> last{0};
  return ++last;
}

void Signposter::emitEvent(std::string_view name, SignpostId id, std::string_view message) const {
  writeSignpost(m_category, SignpostMark{std::string(name), id, SignpostKind::event, std::nullopt},
                message);
}

SignpostInterval Signposter::beginInterval(std::string_view name, SignpostId id,
                                           std::string_view message) const {
  writeSignpost(m_category,
                SignpostMark{std::string(name), id, SignpostKind::intervalBegin, std::nullopt},
                message);
  return SignpostInterval(m_category, m_clock, std::string(name), id, now(m_clock));
}

SignpostInterval::SignpostInterval(std::string category, Signposter::Clock clock, std::string name,
                                   SignpostId id, std::chrono::steady_clock::time_point start)
    : m_category(std::move(category)),
      m_clock(std::move(clock)),
      m_name(std::move(name)),
      m_id(id),
      m_start(start),
      m_open(true) {}

SignpostInterval::SignpostInterval(SignpostInterval&& other) noexcept
    : m_category(std::move(other.m_category)),
      m_clock(std::move(other.m_clock)),
      m_name(std::move(other.m_name)),
      m_id(other.m_id),
      m_start(other.m_start),
      m_open(std::exchange(other.m_open, false)) {}

SignpostInterval& SignpostInterval::operator=(SignpostInterval&& other) noexcept {
  if (this != &other) {
    endQuietly();
    m_category = std::move(other.m_category);
    m_clock = std::move(other.m_clock);
    m_name = std::move(other.m_name);
    m_id = other.m_id;
    m_start = other.m_start;
    m_open = std::exchange(other.m_open, false);
  }
  return *this;
}

SignpostInterval::~SignpostInterval() {
  endQuietly();
}

void SignpostInterval::endQuietly() noexcept {
  try {
    end();
  } catch (...) {
  }
}

void SignpostInterval::end(std::string_view message) {
  if (!m_open) return;
  m_open = false;
  const std::chrono::duration<double, std::milli> elapsed = now(m_clock) - m_start;
  writeSignpost(m_category, SignpostMark{m_name, m_id, SignpostKind::intervalEnd, elapsed.count()},
                message);
}

}  // namespace quillmark
