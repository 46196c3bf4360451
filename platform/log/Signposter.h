#pragma once

// Signposts mark points and intervals for a profiler; here they are
// structured log records (QUILLMARK_SIGNPOST=, QUILLMARK_DURATION_MS= in the
// journal). An interval measures its duration on a monotonic clock.

#include "platform/log/LogRecord.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quillmark {

class SignpostInterval;

class Signposter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `clock` stands in for the monotonic clock in tests.
  explicit Signposter(std::string category, Clock clock = {});

  const std::string& category() const { return m_category; }

  // Unique within the process.
  static SignpostId makeSignpostId();

  void emitEvent(std::string_view name, SignpostId id, std::string_view message = {}) const;

  // The interval ends when end() is called or, at the latest, when it is destroyed.
  [[nodiscard]] SignpostInterval beginInterval(std::string_view name, SignpostId id,
                                               std::string_view message = {}) const;

 private:
  std::string m_category;
  Clock m_clock;
};

class SignpostInterval {
 public:
  SignpostInterval(SignpostInterval&& other) noexcept;
  SignpostInterval& operator=(SignpostInterval&& other) noexcept;
  SignpostInterval(const SignpostInterval&) = delete;
  SignpostInterval& operator=(const SignpostInterval&) = delete;
  ~SignpostInterval();

  SignpostId id() const { return m_id; }
  bool isOpen() const { return m_open; }

  // Writes the end with the duration; later calls do nothing.
  void end(std::string_view message = {});

 private:
  friend class Signposter;
  SignpostInterval(std::string category, Signposter::Clock clock, std::string name, SignpostId id,
                   std::chrono::steady_clock::time_point start);
  void endQuietly() noexcept;

  std::string m_category;
  Signposter::Clock m_clock;
  std::string m_name;
  SignpostId m_id = 0;
  std::chrono::steady_clock::time_point m_start;
  bool m_open = false;
};

}  // namespace quillmark
