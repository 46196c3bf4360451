/*
 * Runs the connection_diagnostics action through perform_native_action and checks its two
 * destinations, content and file. The fixture supplies the report and the export folder through
 * callbacks, so a test can change either between calls. Content answers carry the report itself
 * and leave no receipt. File answers write into the folder under an idempotency key, and that key
 * then decides whether a repeated call replays, is refused or reads as interrupted.
 */
#include "NativeBridgeSupport.h"
#include "WorkspaceTestSupport.h"
#include "platform/coding/Sha256.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Object = AutomationValue::Object;

struct ConnectionDiagnostics : ::testing::Test {
  test::WorkspaceHarness harness;
  test::NativeBridge bridge;
  fs::path folder = test::makeTemporaryFolder("diagnostics");
  // Read by the callback at the time of each call, so assigning a new value changes what the next
  // diagnosis would see.
  AutomationValue report = Object{{"api_version", 1}, {"enabled", true}, {"path", "a/b"}};

  ConnectionDiagnostics() {
    harness.workspace.native = bridge.native;
    // The callback returns an optional, since having no report is a possible outcome with a
    // failure of its own.
    harness.workspace.connectionDiagnostics = [this] {
      return std::optional<AutomationValue>(report);
    };
    bridge.native->resolveExportDirectory = [this]() -> Task<fs::path> {
      const fs::path granted = folder;  // a copy: the member must not be moved from
      co_return granted;
    };
  }

  // Sets the action last, over any the caller passed, so tests give only the arguments they are
  // about.
  AutomationResponse diagnose(Object arguments) {
    arguments["action"] = "connection_diagnostics";
    return harness.call("perform_native_action", std::move(arguments));
  }
  // Rebuilds the expected file name on its own: the grant's text followed directly by the key,
  // hashed, and cut to the first 12 hex digits. The same grant and key therefore give the same
  // name, while the key itself does not appear in it.
  static std::string defaultName(const Uuid& grant, const std::string& key) {
    return "Quillmark-Connection-Diagnostics-" +
           sha256Hex(QByteArray::fromStdString(grant.string() + key)).toStdString().substr(0, 12) +
           ".json";
  }
};

TEST_F(ConnectionDiagnostics, ReturnsTheReportAsContent) {
  const AutomationResponse response = diagnose({});
  ASSERT_TRUE(response.result) << response.json();
  const AutomationValue& result = *response.result;
  // Size and hash are taken over the canonical text of the report, so the expected values have to
  // come from the same encoding.
  const QByteArray bytes = QByteArray::fromStdString(report.canonicalData());
  EXPECT_EQ(*result["destination"], AutomationValue("content"));
  EXPECT_EQ(*result["committed"], AutomationValue(false));
  EXPECT_EQ(*result["diagnostics"], report);
  EXPECT_EQ(*result["bytes"], AutomationValue(double(bytes.size())));
  EXPECT_EQ(*result["sha256"], AutomationValue(sha256Hex(bytes).toStdString()));
  // A null pointer means the member is absent, not that it is present with a null value.
  EXPECT_EQ(result["path"], nullptr);
  // Content takes no idempotency key and changes nothing outside, so there is nothing to replay.
  EXPECT_TRUE(harness.workspace.receipts.empty());
}

TEST_F(ConnectionDiagnostics, RefusesWhatEachDestinationDoesNotTake) {
  AutomationAccess noExport = test::fullAccess();
  noExport.fileExport = false;
  const struct {
    const char* name;
    Object arguments;
    bool fileExport;
    const char* code;
    const char* message;
  } rows[] = {
      {"content with an empty key", {{"idempotency_key", ""}}, true, "INVALID_ARGUMENT",
       "Content diagnostics do not accept filename or idempotency_key."},
      {"content with a filename", {{"filename", "d.json"}}, true, "INVALID_ARGUMENT",
       "Content diagnostics do not accept filename or idempotency_key."},
      {"capitalised destination", {{"destination", "File"}}, true, "INVALID_ARGUMENT",
       "Diagnostics destination must be content or file."},
      {"file without the grant, no key", {{"destination", "file"}}, false, "ACCESS_DENIED",
       "Allow file exports and select a folder in Assistant Connections."},
      {"file without a key", {{"destination", "file"}}, true, "INVALID_ARGUMENT",
       "File diagnostics require an idempotency key."},
      {"file with a bad name",
       {{"destination", "file"}, {"idempotency_key", "K"}, {"filename", "../d.json"}}, true,
       "INVALID_ARGUMENT", nullptr},
      {"unknown key", {{"format", "json"}}, true, "INVALID_ARGUMENT",
       "Unknown parameter: format."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Keeps the same grant ID and varies only the access, so the rows differ in permission and not
    // in identity.
    harness.workspace.configure(row.fileExport ? test::fullAccess() : noExport, harness.grant);
    const AutomationResponse response = diagnose(row.arguments);
    ASSERT_TRUE(response.error) << response.json();
    EXPECT_EQ(response.error->code, row.code);
    if (row.message) {
      EXPECT_EQ(response.error->message, row.message);
    }
    // Refusals have to come before the key is recorded as begun; otherwise a corrected retry with
    // key K would read as interrupted.
    EXPECT_TRUE(harness.workspace.interrupted.empty());
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ConnectionDiagnostics, WritesTheReportUnderTheDefaultNameAndReplaysIt) {
  const AutomationResponse written = diagnose({{"destination", "file"}, {"idempotency_key", "K"}});
  ASSERT_TRUE(written.result) << written.json();
  const fs::path path = *(*written.result)["path"]->string();
  ASSERT_TRUE(fs::exists(path)) << written.json();
  EXPECT_EQ(path.filename(), defaultName(harness.grant, "K"));
  EXPECT_EQ(*(*written.result)["committed"], AutomationValue(true));
  // Hashes what is really on disk. Binary mode keeps the bytes unchanged, so size and hash can
  // match the answer.
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  const QByteArray bytes = QByteArray::fromStdString(content.str());
  EXPECT_EQ(*(*written.result)["bytes"], AutomationValue(double(bytes.size())));
  EXPECT_EQ(*(*written.result)["sha256"], AutomationValue(sha256Hex(bytes).toStdString()));

  // The names differ by key and by grant, and stay put for the same pair.
  EXPECT_EQ(defaultName(harness.grant, "K"), defaultName(harness.grant, "K"));
  EXPECT_NE(defaultName(harness.grant, "L"), defaultName(harness.grant, "K"));
  EXPECT_NE(defaultName(Uuid::random(), "K"), defaultName(harness.grant, "K"));

  // With the report changed, a newly built answer would differ from the first, so equality below
  // proves a replay.
  report = Object{{"changed", true}};
  const AutomationResponse replay = diagnose({{"destination", "file"}, {"idempotency_key", "K"}});
  EXPECT_EQ(replay.result, written.result);
  // The key is bound to its full arguments: adding a filename makes it another request, which is
  // refused without writing.
  const AutomationResponse other = diagnose(
      {{"destination", "file"}, {"idempotency_key", "K"}, {"filename", "other.json"}});
  ASSERT_TRUE(other.error);
  EXPECT_EQ(other.error->message, "This key identifies different arguments.");
  // One file after three calls: neither the replay nor the refusal wrote a second.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ConnectionDiagnostics, ATakenNameLeavesTheKeyInterrupted) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the action meets it.
  std::ofstream(folder / "taken.json") << "{}";
  const Object arguments{
      {"destination", "file"}, {"idempotency_key", "K"}, {"filename", "taken.json"}};
  const AutomationResponse refused = diagnose(arguments);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, "DESTINATION_CONFLICT");
  const AutomationResponse operation =
      harness.call("get_operation", Object{{"idempotency_key", "K"}});
  ASSERT_TRUE(operation.result);
  // The conflict shows up only once the action has begun, so the key records an uncertain outcome
  // instead of a plain refusal.
  EXPECT_EQ(*(*operation.result)["outcome"], AutomationValue("native_action_may_have_occurred"));
  const AutomationResponse again = diagnose(arguments);
  ASSERT_TRUE(again.error);
  // The same arguments do not reach the folder again: the first call answered
  // DESTINATION_CONFLICT, this one is stopped by the key.
  EXPECT_EQ(again.error->code, "REQUEST_INTERRUPTED");
  // Only key K is held; a new key with a free name succeeds.
  EXPECT_TRUE(diagnose({{"destination", "file"}, {"idempotency_key", "L"}, {"filename", "new.json"}})
                  .result);
}

TEST_F(ConnectionDiagnostics, ReportsAMissingReport) {
  harness.workspace.connectionDiagnostics = [] { return std::optional<AutomationValue>(); };
  EXPECT_EQ(test::failureCode(diagnose({})), "SOURCE_UNAVAILABLE");
}

}  // namespace
}  // namespace quillmark
