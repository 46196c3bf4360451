#pragma once

#include "platform/log/LogRecord.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logging.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace quillmark::test {

class CapturingSink : public LogSink {
 public:
  void write(const LogRecord& record) override {
    std::lock_guard lock(m_mutex);
    m_records.push_back(record);
  }
  std::vector<LogRecord> records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<LogRecord> m_records;
};

// Routes every record to a capturing sink with all levels on, and puts the
// default settings back afterwards.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logging::configure(
        {.destination = LogDestination::standardError, .minimumLevel = LogLevel::debug});
    Logging::setSink(sink);
  }
  void TearDown() override {
    Logging::setSink(nullptr);
    Logging::configure({});
  }

  std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
};

}  // namespace quillmark::test
