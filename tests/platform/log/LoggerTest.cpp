#include "platform/log/Logger.h"

#include "tests/platform/log/CapturingSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

using test::LoggingTest;

TEST_F(LoggingTest, CategoriesAndLevelsReachTheSink) {
  const Logger capture("Capture");
  const Logger metadata("ScreenshotMetadata");
  capture.debug("d");
  capture.info("i");
  capture.notice("n");
  metadata.error("Could not update screenshot classification (errno {})", 95);
  metadata.fault("f");

  const auto records = sink->records();
  ASSERT_EQ(records.size(), 5u);
  const struct {
    const char* category;
    LogLevel level;
    const char* message;
  } expected[] = {
      {"Capture", LogLevel::debug, "d"},
      {"Capture", LogLevel::info, "i"},
      {"Capture", LogLevel::notice, "n"},
      {"ScreenshotMetadata", LogLevel::error,
       "Could not update screenshot classification (errno 95)"},
      {"ScreenshotMetadata", LogLevel::fault, "f"},
  };
  for (std::size_t index = 0; index < records.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(records[index].subsystem, "com.torvanel.quillmark");
    EXPECT_EQ(records[index].category, expected[index].category);
    EXPECT_EQ(records[index].level, expected[index].level);
    EXPECT_EQ(records[index].message, expected[index].message);
    EXPECT_FALSE(records[index].signpost);
  }
}

TEST_F(LoggingTest, RecordsBelowTheMinimumLevelAreDropped) {
  Logging::configure(
      {.destination = LogDestination::standardError, .minimumLevel = LogLevel::notice});
  const Logger logger("Export");
  logger.debug("hidden");
  logger.info("hidden");
  logger.notice("shown");
  logger.error("shown");
  const auto records = sink->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, LogLevel::notice);
  EXPECT_EQ(records[1].level, LogLevel::error);
}

TEST_F(LoggingTest, PrivateValuesAreRedactedUnlessRevealed) {
  const Logger logger("Export");
  const std::string path = "/home/someone/Secret Plans.png";
  logger.info("Saved {} ({} bytes)", privateValue(path), 1234);
  Logging::configure({.destination = LogDestination::standardError,
                      .minimumLevel = LogLevel::debug,
                      .privacy = LogPrivacy::reveal});
  logger.info("Saved {} ({} bytes)", privateValue(path), 1234);

  const auto records = sink->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "Saved <private> (1234 bytes)");
  EXPECT_EQ(records[1].message, "Saved /home/someone/Secret Plans.png (1234 bytes)");
}

TEST(LogMessageFormat, FillsPlaceholdersInOrder) {
  const struct {
    std::string format;
    std::initializer_list<LogArgument> arguments;
    std::string expected;
  } rows[] = {
      {"Capture to editor: {}, {} × {}",
       {"0.25 seconds", 1920, 1080},
       "Capture to editor: 0.25 seconds, 1920 × 1080"},
      {"{} {} {} {}", {true, -7, 0.1, QString::fromUtf8("naïve")}, "true -7 0.1 naïve"},
      {"missing {} and {}", {"one"}, "missing one and {}"},
      {"no placeholder", {"dropped"}, "no placeholder"},
      {"{}{}", {privateValue("a"), "b"}, "<private>b"},
      {"", {}, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(formatLogMessage(row.format, row.arguments, LogPrivacy::redact), row.expected);
  }
}

TEST_F(LoggingTest, ConcurrentLoggingLosesNothing) {
  constexpr int kThreads = 8;
  constexpr int kRecordsEach = 500;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([thread] {
      const Logger logger("Thread" + std::to_string(thread));
      for (int index = 0; index < kRecordsEach; ++index) logger.info("{}", index);
    });
  }
  // Settings change under the writers' feet.
  for (int round = 0; round < 50; ++round) {
    Logging::configure({.destination = LogDestination::standardError,
                        .minimumLevel = LogLevel::debug,
                        .privacy = round % 2 ? LogPrivacy::reveal : LogPrivacy::redact});
  }
  for (auto& thread : threads) thread.join();

  std::vector<int> next(kThreads, 0);
  const auto records = sink->records();
  ASSERT_EQ(records.size(), std::size_t(kThreads * kRecordsEach));
  for (const LogRecord& record : records) {
    const int thread = std::stoi(record.category.substr(6));
    // Each thread's records arrive whole and in its own order.
    EXPECT_EQ(record.message, std::to_string(next[thread]++));
  }
}

}  // namespace
}  // namespace quillmark
