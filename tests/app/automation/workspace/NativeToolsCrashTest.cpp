// The workspace host killed after a preference change or a committing native
// action took effect and before its receipt was written: after a restart the
// key says what may have happened.

#include "platform/coding/Uuid.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"
#include "tests/broker/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <sstream>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;

// The kill argument is left out when empty, which gives a host that runs normally. Starting a
// second host with the same folder and grant is what lets it answer for the first one's work.
std::unique_ptr<test::ChildProcess> startHost(const std::filesystem::path& folder,
                                              const Uuid& grant, const std::string& kill) {
  std::vector<std::string> arguments{folder.string(), grant.string()};
  if (!kill.empty()) arguments.push_back(kill);
  return test::ChildProcess::start(QUILLMARK_WORKSPACE_TEST_HOST, arguments);
}

// Each request gets a new random id, so only the idempotency key links the question after the
// restart to the interrupted call.
std::string request(const std::string& tool, Object arguments) {
  return AutomationRequest(Uuid::random(), tool, AutomationValue(std::move(arguments))).json();
}

TEST(NativeToolsCrash, KilledBeforeTheReceiptTheKeySaysWhatMayHaveHappened) {
  const struct {
    const char* name;
    bool document;
    const char* outcome;
  } rows[] = {{"preferences", false, "preferences_may_have_changed"},
              {"settings reset", true, "native_action_may_have_occurred"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder and grant for each row keep the journals apart, so both rows can use the key
    // "K".
    const auto folder = test::makeTemporaryFolder("native-crash") / "AssistantWorkspace";
    const Uuid grant = Uuid::random();
    {
      // Writes: the intent, then the receipt (or the document's record first).
      const auto host = startHost(folder, grant, "write:1:before");
      ASSERT_TRUE(host);
      ASSERT_EQ(host->readLine(), "ready");
      const AutomationResponse state =
          AutomationResponse::fromJson(host->command(request("get_app_state", {})));
      ASSERT_TRUE(state.result) << state.json();
      const std::string preferences = *(*state.result)["preferences_version"]->string();
      if (row.document) {
        // This is a plain command to the host, not a tool request; it answers with the document's
        // id and version separated by white space.
        std::istringstream held(host->command("document"));
        std::string id, version;
        held >> id >> version;
        // Sent without waiting for a response, because the host is expected to die before it
        // writes one.
        ASSERT_TRUE(host->send(request("perform_native_action",
                                       {{"action", "reset_all_settings"},
                                        {"document_id", id},
                                        {"expected_version", version},
                                        {"confirm", true},
                                        {"expected_preferences_version", preferences},
                                        {"idempotency_key", "K"}})));
        // This line shows that the reset took effect before the kill, so the row does not pass
        // merely because the host died early.
        EXPECT_EQ(host->readLine(), "effect");
      } else {
        // Picks a value that differs from the current one, so the update is a real change: "dark"
        // becomes "light", and anything else becomes "dark".
        const std::string appearance =
            *(*(*state.result)["preferences"])["appearance"]->string() == "dark" ? "light"
                                                                                 : "dark";
        ASSERT_TRUE(host->send(request("update_preferences",
                                       {{"idempotency_key", "K"},
                                        {"expected_version", preferences},
                                        {"changes", Object{{"appearance", appearance}}}})));
      }
      EXPECT_EQ(host->readLine(), std::nullopt) << "answered instead of being killed";
      // 128 + 9 = 137, the shell's way of reporting death by SIGKILL. An ordinary exit would mean
      // that the kill point was never reached.
      EXPECT_EQ(host->waitForExit(), 128 + SIGKILL);
    }
    // The second host has no kill point and knows the first call only from what is stored in the
    // folder.
    const auto host = startHost(folder, grant, "");
    ASSERT_TRUE(host);
    ASSERT_EQ(host->readLine(), "ready");
    const AutomationResponse answer = AutomationResponse::fromJson(
        host->command(request("get_operation", {{"idempotency_key", "K"}})));
    ASSERT_TRUE(answer.result) << answer.json();
    EXPECT_EQ(*(*answer.result)["outcome"], AutomationValue(row.outcome));
    // The field is present but null: with the intent stored and no receipt, neither true nor false
    // could be claimed.
    EXPECT_TRUE((*answer.result)["committed"]->isNull());
  }
}

}  // namespace
}  // namespace quillmark
