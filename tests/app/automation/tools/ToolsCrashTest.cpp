// The tools' host killed outright while it saves the record of a commit or a
// history step, then started again: the record written before the change
// decides what the document shows and what its key answers.

#include "EditToolsTestSupport.h"
#include "app/automation/workspace/WorkspaceRecords.h"
#include "platform/coding/DateCoding.h"
#include "tests/broker/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace quillmark {
namespace {

// Each call makes a fresh random request id, so a repeated operation has to be recognised by its
// idempotency key.
std::string request(const std::string& tool, AutomationValue::Object arguments) {
  return AutomationRequest(Uuid::random(), tool, AutomationValue(std::move(arguments))).json();
}

std::unique_ptr<test::ChildProcess> startHost(const std::filesystem::path& folder,
                                              const Uuid& grant, const std::string& kill) {
  std::vector<std::string> arguments{folder.string(), grant.string()};
  // Without a kill point the argument is left out, and the host then does not kill itself even
  // when armed.
  if (!kill.empty()) arguments.push_back(kill);
  return test::ChildProcess::start(QUILLMARK_TOOLS_TEST_HOST, arguments);
}

// An assistant document with one rectangle, journalled under the grant.
Uuid seed(const std::filesystem::path& folder, const Uuid& grant) {
  TestLoop loop;
  const auto journal = std::make_shared<AutomationJournal>(folder);
  const auto model = test::documentWithRectangles(1);
  // One reservation covers both writes below. The source goes first because its hash is a field of
  // the record that refers to it.
  const Uuid reservation = Uuid::random();
  AutomationStoredDocument record;
  record.grantID = grant;
  record.incarnation = Uuid::random();
  record.sequence = 0;
  record.owned = true;
  record.sourceHash =
      test::awaitTask(loop, journal->storeSource(model->image().image(), reservation));
  record.archive = model->archive();
  record.modified = dateFromTimePoint(std::chrono::system_clock::now());
  test::awaitTask(loop, journal->saveDocument(record, reservation));
  return model->id();
}

// An error is reported but does not stop the test; the caller goes on with a null value.
AutomationValue answer(test::ChildProcess& host, const std::string& line) {
  const AutomationResponse response = AutomationResponse::fromJson(host.command(line));
  EXPECT_FALSE(response.error) << response.json();
  return response.result.value_or(AutomationValue());
}

std::string text(const AutomationValue& value, const char* key) {
  const AutomationValue* member = value[key];
  return member && member->string() ? *member->string() : std::string();
}

// Stages one rectangle and answers the commit's request.
std::string commitRequest(test::ChildProcess& host, const Uuid& document, const std::string& key) {
  // The edit must name the document's current version, so that is read first.
  const AutomationValue inspected =
      answer(host, request("inspect_document", {{"document_id", document.string()}}));
  const AutomationValue staged = answer(
      host,
      request("edit_document", {{"document_id", document.string()},
                                {"expected_version", text(inspected, "version")},
                                {"idempotency_key", "stage " + key},
                                {"operations", test::json("[" + test::addRectangle() + "]")}}));
  // The commit is built but not sent, so the caller can arm the kill between the stage and the
  // commit.
  return request("commit_edit", {{"stage_id", text(staged, "stage_id")}, {"idempotency_key", key}});
}

std::string undoRequest(test::ChildProcess& host, const Uuid& document, const std::string& key) {
  const AutomationValue history =
      answer(host, request("get_document_history", {{"document_id", document.string()}}));
  // Null when the history has no undo member; the action id is then sent empty.
  const AutomationValue* undo = history["undo"];
  return request("navigate_history",
                 {{"document_id", document.string()},
                  {"expected_version", text(history, "version")},
                  {"idempotency_key", key},
                  {"direction", "undo"},
                  {"action_id", undo ? text(*undo, "action_id") : std::string()}});
}

// Kills the host on either side of the rename and checks that the document and the key agree after
// a restart. A commit takes the document from 1 annotation to 2. Killed after the rename of the
// undo's record, it shows 1 and K answers undone; killed before, the commit's record still stands,
// so it shows 2 and K is unknown.
TEST(ToolsCrash, AKillAroundTheRecordsRenameLeavesTheDocumentAndTheKeyInAgreement) {
  const struct Row {
    const char* name;
    bool history;
    const char* kill;
    double annotations;  // after the restart
    const char* status;  // of get_operation; none: OPERATION_EXPIRED
  } rows[] = {
      {"commit, after the rename", false, "after", 2, "committed"},
      {"commit, before the rename", false, "before", 1, nullptr},
      {"undo, after the rename", true, "after", 1, "undone"},
      {"undo, before the rename", true, "before", 2, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto folder = test::makeTemporaryFolder("tools-crash") / "AssistantWorkspace";
    const Uuid grant = Uuid::random();
    const Uuid document = seed(folder, grant);
    {
      const auto host = startHost(folder, grant, row.kill);
      ASSERT_TRUE(host);
      ASSERT_EQ(host->readLine(), "ready");
      std::string killed = commitRequest(*host, document, "C");
      if (row.history) {
        answer(*host, killed);
        killed = undoRequest(*host, document, "K");
      }
      // The host answers nothing to this line, so no reply is read. Arming comes after the stage
      // and, for an undo, after the commit, whose own record write would otherwise trigger the
      // kill.
      ASSERT_TRUE(host->send("arm"));
      ASSERT_TRUE(host->send(killed));
      EXPECT_EQ(host->readLine(), std::nullopt) << "answered instead of being killed";
      // An end by signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
      EXPECT_EQ(host->waitForExit(), 128 + SIGKILL);
    }

    // The folder and grant are the same but there is no kill point, so this host starts from what
    // the first one left on disk.
    const auto host = startHost(folder, grant, "");
    ASSERT_TRUE(host);
    ASSERT_EQ(host->readLine(), "ready");
    const AutomationValue inspected =
        answer(*host, request("inspect_document", {{"document_id", document.string()}}));
    EXPECT_EQ(*inspected["annotation_count"], AutomationValue(row.annotations));
    const AutomationResponse operation = AutomationResponse::fromJson(
        host->command(request("get_operation", {{"idempotency_key", row.history ? "K" : "C"}})));
    if (row.status) {
      ASSERT_FALSE(operation.error) << operation.json();
      EXPECT_EQ(*(*operation.result)["status"], AutomationValue(row.status));
      EXPECT_EQ(*(*operation.result)["committed"], AutomationValue(true));
    } else {
      ASSERT_TRUE(operation.error) << operation.json();
      EXPECT_EQ(operation.error->code, "OPERATION_EXPIRED");
    }
  }
}

}  // namespace
}  // namespace quillmark
