#include "platform/log/StandardErrorSink.h"

#include "platform/log/LogRecord.h"
#include "platform/log/Logger.h"
#include "platform/log/Logging.h"
#include "platform/log/Signposter.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

using ::testing::HasSubstr;

// Points descriptors 1 and 2 at files for the life of the object.
class CapturedOutput {
 public:
  CapturedOutput() : m_folder(test::makeTemporaryFolder("output")) {
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedOut = ::dup(STDOUT_FILENO);
    m_savedError = ::dup(STDERR_FILENO);
    redirect(STDOUT_FILENO, m_folder / "out");
    redirect(STDERR_FILENO, m_folder / "err");
  }
  ~CapturedOutput() { restore(); }

  void restore() {
    if (m_savedOut < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(m_savedOut, STDOUT_FILENO);
    ::dup2(m_savedError, STDERR_FILENO);
    ::close(m_savedOut);
    ::close(m_savedError);
    m_savedOut = m_savedError = -1;
  }
  std::string standardOutput() const { return read(m_folder / "out"); }
  std::string standardError() const { return read(m_folder / "err"); }

 private:
  static void redirect(int descriptor, const std::filesystem::path& file) {
    int opened = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(opened, descriptor);
    ::close(opened);
  }
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path m_folder;
  int m_savedOut = -1;
  int m_savedError = -1;
};

class StandardErrorLogging : public ::testing::Test {
 protected:
  void SetUp() override {
    Logging::setSink(nullptr);
    Logging::configure(
        {.destination = LogDestination::standardError, .minimumLevel = LogLevel::debug});
  }
  void TearDown() override { Logging::configure({}); }
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(StandardErrorLogging, WritesToStandardErrorNeverStandardOutput) {
  CapturedOutput output;
  Logger("Capture").info("Area selector ready in {}", "0.5 seconds");
  Signposter signposter("Capture");
  signposter.emitEvent("CaptureRequested", 7);
  output.restore();

  EXPECT_EQ(output.standardOutput(), "");
  const auto lines = linesOf(output.standardError());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr(" info [com.torvanel.quillmark:Capture] Area selector ready in "
                                  "0.5 seconds"));
  EXPECT_THAT(lines[1], HasSubstr("signpost CaptureRequested event id=7"));
}

TEST(StandardErrorFormat, ControlCharactersCannotForgeLines) {
  LogRecord record{.subsystem = "com.torvanel.quillmark",
                   .category = "Export",
                   .level = LogLevel::error,
                   .message = "name\n2024-01-01T00:00:00.000Z fault [x:y] forged\x1b[2J"};
  const std::string line = StandardErrorSink::formatLine(record);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_THAT(line, HasSubstr("name\\n2024-01-01T00:00:00.000Z fault [x:y] forged\\x1b[2J"));
  EXPECT_TRUE(std::regex_search(
      line,
      std::regex(
          R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z error \[com\.torvanel\.quillmark:Export\] )")));
}

TEST_F(StandardErrorLogging, ConcurrentLinesStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  CapturedOutput output;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([thread] {
      const Logger logger("Worker");
      const std::string padding(200, static_cast<char>('a' + thread));
      for (int index = 0; index < kLinesEach; ++index)
        logger.notice("{} {} {}", thread, index, padding);
    });
  }
  for (auto& thread : threads) thread.join();
  output.restore();

  const auto lines = linesOf(output.standardError());
  ASSERT_EQ(lines.size(), std::size_t(kThreads * kLinesEach));
  const std::regex whole(
      R"(^\S+ notice \[com\.torvanel\.quillmark:Worker\] (\d) (\d+) ([a-h])\3{199}$)");
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
    EXPECT_EQ(match[3].str()[0], 'a' + std::stoi(match[1].str()));
  }
  EXPECT_EQ(output.standardOutput(), "");
}

}  // namespace
}  // namespace quillmark
