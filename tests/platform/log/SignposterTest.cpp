#include "platform/log/Signposter.h"

#include "platform/log/JournalSink.h"
#include "tests/platform/log/CapturingSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::LoggingTest;
using ::testing::Contains;
using ::testing::Not;

class SignposterTest : public LoggingTest {
 protected:
  std::shared_ptr<std::chrono::steady_clock::time_point> clockNow =
      std::make_shared<std::chrono::steady_clock::time_point>();
  Signposter signposter{"Capture", [now = clockNow] { return *now; }};
};

TEST_F(SignposterTest, AnIntervalEndsWithItsDuration) {
  const SignpostId id = Signposter::makeSignpostId();
  SignpostInterval interval = signposter.beginInterval("CaptureToEditor", id);
  *clockNow += 12500us;
  interval.end();
  interval.end();  // once only
  EXPECT_FALSE(interval.isOpen());

  const auto records = sink->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].signpost,
            (SignpostMark{"CaptureToEditor", id, SignpostKind::intervalBegin, std::nullopt}));
  EXPECT_EQ(records[1].signpost,
            (SignpostMark{"CaptureToEditor", id, SignpostKind::intervalEnd, 12.5}));
  EXPECT_EQ(records[1].category, "Capture");
  EXPECT_EQ(records[1].subsystem, "com.torvanel.quillmark");
}

TEST_F(SignposterTest, AnIntervalLeftOpenEndsWhenDestroyedAndOnlyOnceWhenMoved) {
  const SignpostId id = Signposter::makeSignpostId();
  {
    SignpostInterval first = signposter.beginInterval("CopyToClipboard", id);
    *clockNow += 3ms;
    SignpostInterval moved = std::move(first);
  }
  const auto records = sink->records();
  ASSERT_EQ(records.size(), 2u);
  ASSERT_TRUE(records[1].signpost);
  EXPECT_EQ(records[1].signpost->kind, SignpostKind::intervalEnd);
  EXPECT_EQ(records[1].signpost->durationMilliseconds, 3.0);
}

TEST_F(SignposterTest, EventsCarryNameAndIdWithoutDuration) {
  const SignpostId id = Signposter::makeSignpostId();
  signposter.emitEvent("CaptureRequested", id);
  const auto records = sink->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].signpost,
            (SignpostMark{"CaptureRequested", id, SignpostKind::event, std::nullopt}));
  EXPECT_EQ(records[0].message, "");
}

TEST(SignpostIds, AreNeverZeroOrRepeated) {
  std::set<SignpostId> seen;
  for (int index = 0; index < 1000; ++index) {
    const SignpostId id = Signposter::makeSignpostId();
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(JournalFields, SignpostsBecomeStructuredFields) {
  LogRecord record{
      .subsystem = "com.torvanel.quillmark",
      .category = "Capture",
      .level = LogLevel::info,
      .message = "",
      .signpost = SignpostMark{"CaptureToEditor", 42, SignpostKind::intervalEnd, 12.5}};
  const auto fields = JournalSink::fields(record);
  for (const char* field :
       {"MESSAGE=CaptureToEditor end id=42 duration_ms=12.500", "PRIORITY=6",
        "QUILLMARK_SUBSYSTEM=com.torvanel.quillmark", "QUILLMARK_CATEGORY=Capture",
        "QUILLMARK_SIGNPOST=CaptureToEditor", "QUILLMARK_SIGNPOST_ID=42",
        "QUILLMARK_SIGNPOST_KIND=end", "QUILLMARK_DURATION_MS=12.500"}) {
    EXPECT_THAT(fields, Contains(field));
  }

  record.signpost.reset();
  record.message = "Retained editor recovery failed; existing saved work was preserved.";
  const struct {
    LogLevel level;
    const char* priority;
  } priorities[] = {{LogLevel::debug, "PRIORITY=7"},
                    {LogLevel::info, "PRIORITY=6"},
                    {LogLevel::notice, "PRIORITY=5"},
                    {LogLevel::error, "PRIORITY=3"},
                    {LogLevel::fault, "PRIORITY=2"}};
  for (const auto& row : priorities) {
    record.level = row.level;
    const auto plain = JournalSink::fields(record);
    EXPECT_THAT(plain, Contains(row.priority));
    EXPECT_THAT(plain, Contains("MESSAGE=" + record.message));
    EXPECT_THAT(plain, Not(Contains(::testing::StartsWith("QUILLMARK_SIGNPOST"))));
  }
}

}  // namespace
}  // namespace quillmark
