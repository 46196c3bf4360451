// The workspace host killed at each write of a screenshot acquisition (its
// intent, the stored source, the document record) and after answering, then
// started again: the key says that a capture may have occurred or replays the
// inspection, and never takes a second screenshot; a source stored without
// its record is never read as a document.

#include "platform/coding/Uuid.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"
#include "tests/broker/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace quillmark {
namespace {

std::unique_ptr<test::ChildProcess> startHost(const std::filesystem::path& folder,
                                              const Uuid& grant, const std::string& kill) {
  std::vector<std::string> arguments{folder.string(), grant.string()};
  if (!kill.empty()) arguments.push_back(kill);
  return test::ChildProcess::start(QUILLMARK_WORKSPACE_TEST_HOST, arguments);
}

// Adds 1 for each entry directly inside the folder whose name ends with the suffix. Subfolders are
// not searched, and a missing folder throws.
std::size_t countEnding(const std::filesystem::path& folder, const std::string& suffix) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    count += entry.path().filename().string().ends_with(suffix);
  }
  return count;
}

// Runs one acquisition for each kill point, counts the files left behind, then restarts the host
// and repeats the request. The last finished write decides the answer: with none the key is
// unknown, with the intent or the source it is interrupted, and with the record it replays.
TEST(AcquisitionCrash, KilledAtEachWriteTheKeyNeverCapturesAgain) {
  enum class After { nothing, interrupted, replay };
  struct Row {
    const char* kill;
    After after;
    std::size_t sources, records;
  };
  // The numbers follow the order of the writes: 0 the intent, 1 the source, 2 the record. A kill
  // before one write leaves the same files as a kill after the previous one, so write:1:after and
  // write:2:before both expect one source and no record.
  const Row rows[] = {
      {"write:0:before", After::nothing, 0, 0},
      {"write:0:after", After::interrupted, 0, 0},
      {"write:1:before", After::interrupted, 0, 0},
      {"write:1:after", After::interrupted, 1, 0},
      {"write:2:before", After::interrupted, 1, 0},
      {"write:2:after", After::replay, 1, 1},
      {"answered", After::replay, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kill);
    const auto folder = test::makeTemporaryFolder("acquire-crash") / "AssistantWorkspace";
    const Uuid grant = Uuid::random();
    std::string acquire;
    {
      const auto host = startHost(folder, grant, row.kill);
      ASSERT_TRUE(host);
      ASSERT_EQ(host->readLine(), "ready");
      const std::string handle = host->command("handle");
      ASSERT_TRUE(handle.starts_with("capture:")) << handle;
      // The request text is kept and sent again unchanged after the restart, with the same key and
      // the same handle.
      acquire =
          AutomationRequest(Uuid::random(), "acquire_image",
                            AutomationValue::Object{{"source", handle}, {"idempotency_key", "K"}})
              .json();
      ASSERT_TRUE(host->send(acquire));
      // In this row the host answers first and is killed afterwards, so the answer has to be read
      // before the output can be seen to end.
      if (std::string(row.kill) == "answered") {
        const auto first = AutomationResponse::fromJson(host->readLine().value_or("{}"));
        ASSERT_FALSE(first.error) << first.json();
      }
      EXPECT_EQ(host->readLine(), std::nullopt) << "answered instead of being killed";
      EXPECT_EQ(host->waitForExit(), 128 + SIGKILL);
    }
    EXPECT_EQ(countEnding(folder, ".png"), row.sources);
    EXPECT_EQ(countEnding(folder, ".document.json"), row.records);

    const auto host = startHost(folder, grant, "");
    ASSERT_TRUE(host);
    ASSERT_EQ(host->readLine(), "ready");
    const AutomationResponse operation = AutomationResponse::fromJson(
        host->command(AutomationRequest(Uuid::random(), "get_operation",
                                        AutomationValue::Object{{"idempotency_key", "K"}})
                          .json()));
    // The operation is looked up before the repeat, because a repeat could change what the key
    // answers.
    const AutomationResponse again = AutomationResponse::fromJson(host->command(acquire));
    switch (row.after) {
      // With no intent on disk the key is unknown. The repeat's answer is not checked here.
      case After::nothing:
        ASSERT_TRUE(operation.error);
        EXPECT_EQ(operation.error->code, "OPERATION_EXPIRED");
        break;
      case After::interrupted:
        ASSERT_FALSE(operation.error) << operation.json();
        EXPECT_EQ(*(*operation.result)["status"], AutomationValue("interrupted"));
        EXPECT_EQ(*(*operation.result)["outcome"], AutomationValue("capture_may_have_occurred"));
        ASSERT_TRUE(again.error);
        EXPECT_EQ(again.error->code, "REQUEST_INTERRUPTED");
        break;
      case After::replay:
        ASSERT_FALSE(again.error) << again.json();
        // The replay names the document without sending its image again.
        EXPECT_TRUE(again.images.empty());
        EXPECT_TRUE((*again.result)["document_id"]);
        break;
    }
    // A source without its record stays a file, not a document.
    EXPECT_EQ(countEnding(folder, ".document.json"), row.records);
  }
}

}  // namespace
}  // namespace quillmark
