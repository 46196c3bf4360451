// The workspace host with the real export_document, killed right after the
// clipboard or the export folder was changed and before the receipt was
// written, or after the answer, then started again: the key reads as
// interrupted ("export_may_have_occurred") or gives the export's result.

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

// The last argument names the point at which the host is to be killed. Folder and grant are passed
// in so that a second host can take over the state of the first.
std::unique_ptr<test::ChildProcess> startHost(const std::filesystem::path& folder,
                                              const Uuid& grant, const std::string& kill) {
  return test::ChildProcess::start(QUILLMARK_WORKSPACE_TEST_HOST,
                                   {folder.string(), grant.string(), kill});
}

// Gives an empty string for a failed response, an absent member or one that is not text, so a
// comparison fails with a message instead of dereferencing null.
std::string text(const AutomationResponse& response, const char* key) {
  const AutomationValue* value = response.result ? (*response.result)[key] : nullptr;
  return value && value->string() ? *value->string() : std::string();
}

TEST(ExportCrash, KilledAroundTheEffectTheKeyTellsWhatMayHaveHappened) {
  struct Row {
    const char* destination;
    const char* kill;
    bool interrupted;
  };
  // Each destination is killed at both points. After the effect but before the receipt, nobody can
  // tell whether the export counted; after the answer, the receipt must have survived.
  const Row rows[] = {
      {"clipboard", "native:exported", true},
      {"file", "native:exported", true},
      {"clipboard", "native:answered", false},
      {"file", "native:answered", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.destination) + " " + row.kill);
    const auto folder = test::makeTemporaryFolder("export-crash") / "AssistantWorkspace";
    // Both hosts of a row use this grant, under which key E is looked up again.
    const Uuid grant = Uuid::random();
    {
      // The inner scope ends the first host's object before the second host opens the same folder.
      const auto host = startHost(folder, grant, row.kill);
      ASSERT_TRUE(host);
      ASSERT_EQ(host->readLine(), "ready");
      const std::string handle = host->command("handle");
      const AutomationResponse acquired = AutomationResponse::fromJson(host->command(
          AutomationRequest(Uuid::random(), "acquire_image",
                            AutomationValue::Object{{"source", handle}, {"idempotency_key", "A"}})
              .json()));
      ASSERT_FALSE(acquired.error) << acquired.json();
      // Sends without waiting for an answer, because the next line is the effect notice and in two
      // rows no answer follows.
      ASSERT_TRUE(host->send(
          AutomationRequest(Uuid::random(), "export_document",
                            AutomationValue::Object{{"document_id", text(acquired, "document_id")},
                                                    {"expected_version", text(acquired, "version")},
                                                    {"destination", row.destination},
                                                    {"idempotency_key", "E"}})
              .json()));
      EXPECT_EQ(host->readLine(), "effect");
      if (!row.interrupted) {
        // If the output has already ended, an empty object is parsed in place of the missing line.
        const auto answer = AutomationResponse::fromJson(host->readLine().value_or("{}"));
        ASSERT_FALSE(answer.error) << answer.json();
      }
      // The end of the output shows that the host died here; in the interrupted rows a line would
      // mean that it got as far as answering.
      EXPECT_EQ(host->readLine(), std::nullopt) << "answered instead of being killed";
      // Death by signal is reported as 128 plus the signal number, so 128 + 9 = 137 for SIGKILL.
      // An ordinary exit or another crash would not match.
      EXPECT_EQ(host->waitForExit(), 128 + SIGKILL);
    }
    // Names no point after the prefix, so this host stays alive to answer.
    const auto host = startHost(folder, grant, "native:");
    ASSERT_TRUE(host);
    ASSERT_EQ(host->readLine(), "ready");
    const AutomationResponse operation = AutomationResponse::fromJson(
        host->command(AutomationRequest(Uuid::random(), "get_operation",
                                        AutomationValue::Object{{"idempotency_key", "E"}})
                          .json()));
    ASSERT_FALSE(operation.error) << operation.json();
    if (row.interrupted) {
      EXPECT_EQ(text(operation, "status"), "interrupted");
      EXPECT_EQ(text(operation, "outcome"), "export_may_have_occurred");
    } else {
      EXPECT_EQ(text(operation, "status"), "exported");
      EXPECT_EQ(text(operation, "destination"), row.destination);
      // A SHA-256 digest is 32 bytes, written as 64 hex digits; an absent member would give length
      // 0.
      EXPECT_EQ(text(operation, "sha256").size(), 64u);
    }
  }
}

}  // namespace
}  // namespace quillmark
