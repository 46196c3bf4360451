// The workspace host killed outright at each boundary of each record write
// of a bracketed effect and around clearing its intent, then started again:
// what get_operation answers for the call tells the assistant what may have
// happened, and no half-written record is ever read.

#include "platform/coding/Uuid.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"
#include "tests/broker/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillmark {
namespace {

std::string request(const std::string& tool, const std::string& key) {
  AutomationValue::Object arguments{{"idempotency_key", key}};
  if (tool == "export_document") arguments["destination"] = "file";
  return AutomationRequest(Uuid::random(), tool, std::move(arguments)).json();
}

std::unique_ptr<test::ChildProcess> startHost(const std::filesystem::path& folder,
                                              const Uuid& grant, const std::string& kill) {
  std::vector<std::string> arguments{folder.string(), grant.string()};
  if (!kill.empty()) arguments.push_back(kill);
  return test::ChildProcess::start(QUILLMARK_WORKSPACE_TEST_HOST, arguments);
}

TEST(WorkspaceCrash, KilledAtEachBoundaryAnswersWhatMayHaveHappened) {
  const AutomationValue interrupted = AutomationValue::Object{
      {"status", "interrupted"},
      {"committed", nullptr},
      {"outcome", "export_may_have_occurred"},
      {"retry_safe", false},
  };
  const AutomationValue exported =
      AutomationValue::Object{{"status", "exported"}, {"committed", true}};
  struct Row {
    const char* kill;
    bool effect;                            // the effect ran before the kill
    std::optional<AutomationValue> answer;  // none: OPERATION_EXPIRED
  };
  const Row rows[] = {
      {"write:0:before", false, std::nullopt}, {"write:0:after", false, interrupted},
      {"write:1:before", true, interrupted},   {"write:1:after", true, exported},
      {"clear:before", true, exported},        {"clear:after", true, exported},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kill);
    const auto folder = test::makeTemporaryFolder("crash") / "AssistantWorkspace";
    const Uuid grant = Uuid::random();
    {
      const auto host = startHost(folder, grant, row.kill);
      ASSERT_TRUE(host);
      ASSERT_EQ(host->readLine(), "ready");
      ASSERT_TRUE(host->send(request("export_document", "K")));
      if (row.effect) {
        EXPECT_EQ(host->readLine(), "effect");
      }
      EXPECT_EQ(host->readLine(), std::nullopt) << "answered instead of being killed";
      EXPECT_EQ(host->waitForExit(), 128 + SIGKILL);
    }

    const auto host = startHost(folder, grant, "");
    ASSERT_TRUE(host);
    // Restoration read every record the kill left without finding one damaged.
    ASSERT_EQ(host->readLine(), "ready");
    const AutomationResponse answer =
        AutomationResponse::fromJson(host->command(request("get_operation", "K")));
    if (row.answer) {
      ASSERT_FALSE(answer.error) << answer.json();
      EXPECT_EQ(*answer.result, *row.answer);
    } else {
      ASSERT_TRUE(answer.error);
      EXPECT_EQ(answer.error->code, "OPERATION_EXPIRED");
    }
    // Only finished records are left under their own names.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".json")) {
        EXPECT_TRUE(name.ends_with(".intent.json") || name.ends_with(".operation.json")) << name;
      }
    }
  }
}

TEST(WorkspaceCrash, AFinishedCallReplaysAfterARestart) {
  const auto folder = test::makeTemporaryFolder("crash") / "AssistantWorkspace";
  const Uuid grant = Uuid::random();
  {
    const auto host = startHost(folder, grant, "");
    ASSERT_EQ(host->readLine(), "ready");
    ASSERT_TRUE(host->send(request("export_document", "K")));
    EXPECT_EQ(host->readLine(), "effect");
    const auto first = AutomationResponse::fromJson(host->readLine().value_or("{}"));
    EXPECT_FALSE(first.error);
  }
  const auto host = startHost(folder, grant, "");
  ASSERT_EQ(host->readLine(), "ready");
  // No effect this time: the stored receipt answers.
  const auto replay = AutomationResponse::fromJson(host->command(request("export_document", "K")));
  ASSERT_FALSE(replay.error) << replay.json();
  EXPECT_EQ(*(*replay.result)["status"], AutomationValue("exported"));

  // Another grant sees nothing of it.
  const auto other = startHost(folder, Uuid::random(), "");
  ASSERT_EQ(other->readLine(), "ready");
  const auto unknown = AutomationResponse::fromJson(other->command(request("get_operation", "K")));
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(unknown.error->code, "OPERATION_EXPIRED");
}

}  // namespace
}  // namespace quillmark
