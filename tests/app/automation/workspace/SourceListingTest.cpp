/*
 * Checks what list_sources reports when the grant, the held documents, the open native documents
 * and the capture backend are each put in a known state. The fixture joins a workspace harness to
 * a native bridge over a fake backend; a test sets the grant, holds its documents and then calls
 * the tool. Sources are flattened to short strings and compared in order, while a capture failure
 * is read from its own field because it does not fail the call.
 */
#include "app/automation/workspace/SourceListing.h"

#include "NativeBridgeSupport.h"
#include "WorkspaceTestSupport.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// Fixed ids let a test spell out the expected listing and its order. The id must be a well-formed
// UUID, since the parse result is dereferenced directly.
std::shared_ptr<CaptureDocument> documentWithID(const char* id) {
  return CaptureDocument::make(CaptureDocument::Setup{
      .image = ImageRef::make(test::filled(6, 4, Qt::green)), .id = *Uuid::parse(id)});
}

struct SourceListing : ::testing::Test {
  test::WorkspaceHarness harness;
  test::NativeBridge bridge;
  // Refers into bridge, so it has to be declared after it: members are initialised in declaration
  // order.
  std::shared_ptr<test::FakeCaptureBackend>& backend = bridge.backend;
  std::vector<std::shared_ptr<CaptureDocument>> open;

  SourceListing() {
    // Reads open at the time of the call, so a test can fill the list after construction. The
    // lambda captures the fixture and is valid only while the fixture lives.
    bridge.native->documents = [this] { return open; };
    harness.workspace.native = bridge.native;
  }

  // Configures the grant first: a grant change empties the document table.
  void grant(bool capture, bool existingDocuments) {
    AutomationAccess access;
    access.enabled = true;
    access.capture = capture;
    access.existingDocuments = existingDocuments;
    harness.workspace.configure(access, harness.grant);
  }

  // Each listed source as "<kind>:<document id or title>".
  std::vector<std::string> listed(const AutomationResponse& response) {
    std::vector<std::string> names;
    EXPECT_TRUE(response.result) << test::failureCode(response);
    // EXPECT_TRUE records a failure but carries on, so this return keeps the next line from
    // dereferencing an absent result.
    if (!response.result) return names;
    for (const AutomationValue& source : *(*response.result)["sources"]->array()) {
      const std::string kind = *source["kind"]->string();
      // A source without a document_id is named by its title instead, as in "display:Display 5".
      const AutomationValue* id = source["document_id"];
      names.push_back(kind + ":" + (id ? *id->string() : *source["title"]->string()));
    }
    return names;
  }
};

constexpr const char* ownedID = "0000000A-0000-4000-8000-000000000000";
constexpr const char* replacedID = "0000000B-0000-4000-8000-000000000000";
constexpr const char* usersID = "0000000C-0000-4000-8000-000000000000";
constexpr const char* openID = "0000000D-0000-4000-8000-000000000000";
constexpr const char* laterOwnedID = "0000000E-0000-4000-8000-000000000000";
constexpr const char* replacedUsersID = "0000000F-0000-4000-8000-000000000000";

TEST_F(SourceListing, ListsWhatTheGrantReaches) {
  const std::string owned = std::string("document:") + ownedID;
  const std::string laterOwned = std::string("document:") + laterOwnedID;
  const std::string users = std::string("document:") + usersID;
  const std::string existing = std::string("existing_document:") + openID;
  const std::string display = "display:Display 5";
  // Workspace documents come first in id order (A, C, E), then the open native document, then the
  // display. D would sort between C and E, yet it follows E, so the groups are not merged. Without
  // existing-document access both the user's held C and the open D drop out, while the owned A and
  // E stay in every row.
  const struct {
    const char* name;
    bool capture, existingDocuments;
    std::vector<std::string> sources;
  } rows[] = {
      {"neither", false, false, {owned, laterOwned}},
      {"existing documents", false, true, {owned, users, laterOwned, existing}},
      {"capture", true, false, {owned, laterOwned, display}},
      {"both", true, true, {owned, users, laterOwned, existing, display}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Neighbouring rows differ in at least one flag, so this call empties the table even though
    // the grant id stays the same.
    grant(row.capture, row.existingDocuments);
    // Held in another order than listed; a replaced one is never listed.
    harness.hold(documentWithID(laterOwnedID));
    // The false marks the document as the user's, not owned by the workspace.
    harness.hold(documentWithID(usersID), false);
    const auto replaced = documentWithID(replacedID);
    harness.hold(replaced);
    // The new image has the same size and colour, so the document drops out because its image
    // object changed, not because it looks different.
    replaced->replaceContents({.image = ImageRef::make(test::filled(6, 4, Qt::green))},
                              QStringLiteral("Paste Image"));
    const auto replacedUsers = documentWithID(replacedUsersID);
    harness.hold(replacedUsers, false);
    replacedUsers->replaceContents({.image = ImageRef::make(test::filled(6, 4, Qt::green))},
                                   QStringLiteral("Paste Image"));
    harness.hold(documentWithID(ownedID));
    open = {documentWithID(openID)};
    const AutomationResponse response = harness.call("list_sources");
    EXPECT_EQ(listed(response), row.sources);
    EXPECT_EQ((*response.result)["capture_error"], nullptr);
    const AutomationValue& first = (*response.result)["sources"]->array()->front();
    // A has the lowest id and is owned, so it leads the list in every row.
    EXPECT_EQ(*first["source"]->string(), ownedID);
    EXPECT_EQ(*first["version"]->string(),
              harness.workspace.documents.at(*Uuid::parse(ownedID)).version());
  }
}

TEST_F(SourceListing, AFailedCaptureListingIsReportedBesideTheDocuments) {
  grant(true, false);
  harness.hold(documentWithID(ownedID));
  backend->permitted = false;
  // Comes after the permission change, so that the listing does not rest on access established
  // before it.
  bridge.service.invalidateAccess();
  const AutomationResponse response = harness.call("list_sources");
  EXPECT_EQ(listed(response), std::vector<std::string>{std::string("document:") + ownedID});
  const AutomationValue* error = (*response.result)["capture_error"];
  // Stops the test on null, because the comparison below dereferences the pointer.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(AutomationFailure::fromKeyedValue(error->decode()),
            AutomationFailure("SCREEN_PERMISSION_REQUIRED",
                              "Allow Screen Recording for this signed Quillmark installation, "
                              "then request a fresh source list. The old capture will not replay.",
                              Committed::no, Retryable::no));
}

TEST_F(SourceListing, WithoutABridgeOnlyTheWorkspacesDocumentsAreListed) {
  grant(true, true);
  harness.workspace.native = nullptr;
  harness.hold(documentWithID(ownedID));
  // Permission is refused as well, yet no capture_error is expected: without a bridge there is no
  // capture listing to fail.
  backend->permitted = false;
  const AutomationResponse response = harness.call("list_sources");
  EXPECT_EQ(listed(response), std::vector<std::string>{std::string("document:") + ownedID});
  EXPECT_EQ((*response.result)["capture_error"], nullptr);
}

TEST_F(SourceListing, RefusesEveryArgument) {
  grant(true, true);
  const AutomationResponse response =
      harness.call("list_sources", AutomationValue::Object{{"kind", "window"}, {"all", true}});
  ASSERT_TRUE(response.error);
  EXPECT_EQ(*response.error, AutomationFailure::invalid("Unknown parameter: all."));
}

}  // namespace
}  // namespace quillmark
