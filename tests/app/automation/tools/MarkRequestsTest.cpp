// mark_regions' own intake: its argument checks and its replay, settled
// before the document is looked at.

#include "EditToolsTestSupport.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::EditHarness;
using test::failureOf;
using test::json;

// Requests are put together from JSON text fragments, so that a test can choose the order of the
// members, leave one out or write one as null.
class MarkRequests : public ::testing::Test {
 protected:
  // The version is read once, when the document is held, and is not refreshed. A request built
  // with expected() after an edit therefore repeats the same text.
  void SetUp() override { version = harness.hold(model); }

  std::string document() const { return R"("document_id":")" + model->id().string() + "\""; }
  std::string expected() const { return R"("expected_version":")" + version + "\""; }
  AutomationResponse mark(const std::string& members) {
    return harness.call("mark_regions", json("{" + members + "}"));
  }

  EditHarness harness;
  std::shared_ptr<CaptureDocument> model = test::documentWithRectangles(1, 600, 400);
  std::string version;
  const std::string regions = R"("regions":[{"rect":[0.2,0.3,0.2,0.2],"label":"a"}])";
};

TEST_F(MarkRequests, AReplayInAnyMemberOrderAnswersTheFirstResultAndLaysNothingOut) {
  const AutomationResponse first =
      mark(document() + "," + expected() + R"(,"idempotency_key":"M",)" + regions);
  ASSERT_FALSE(first.error) << first.json();
  EXPECT_EQ(first.images.size(), 1u);
  // The same members in reverse order. Under a used key they must count as the same request, so
  // the comparison cannot rest on the order in the text.
  const AutomationResponse replay =
      mark(regions + R"(,"idempotency_key":"M",)" + expected() + "," + document());
  ASSERT_FALSE(replay.error) << replay.json();
  EXPECT_TRUE(replay.images.empty());
  EXPECT_EQ(*(*replay.result)["stage_id"], *(*first.result)["stage_id"]);
  EXPECT_EQ(harness.workspace.stages.size(), 1u);
  // Still 1 after two calls: the replay was answered before the layout was inspected.
  EXPECT_EQ(harness.inspections, 1);

  // Once settled, the key answers even after the document is gone.
  harness.workspace.documents.clear();
  // The key is looked up before document_id is resolved. In the other order this call would fail
  // on the missing document.
  EXPECT_FALSE(mark(document() + "," + expected() + R"(,"idempotency_key":"M",)" + regions).error);
}

TEST_F(MarkRequests, AnyOtherArgumentUnderTheSameKeyIsRefused) {
  ASSERT_FALSE(mark(document() + "," + expected() + R"(,"idempotency_key":"M",)" + regions).error);
  // Spends the key E in another tool. The last row below then shows that both tools draw on one
  // set of keys.
  ASSERT_FALSE(harness.edit(model, "E", "[" + test::addRectangle() + "]").error);
  const std::string base = document() + "," + expected() + "," + regions;
  // Arguments are compared as sent, without defaults filled in: writing the treatment "automatic"
  // differs from leaving it out, although both ask for the same marks.
  const struct Row {
    const char* name;
    std::string members;
  } rows[] = {
      {"presentation from absent to false",
       base + R"(,"idempotency_key":"M","presentation":false)"},
      {"treatment from absent to its default",
       base + R"(,"idempotency_key":"M","treatment":"automatic")"},
      {"another label",
       document() + "," + expected() +
           R"(,"idempotency_key":"M","regions":[{"rect":[0.2,0.3,0.2,0.2],"label":"b"}])"},
      {"a key first used by edit_document", base + R"(,"idempotency_key":"E")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto failure = failureOf(mark(row.members));
    EXPECT_EQ(failure.code, "INVALID_ARGUMENT");
    EXPECT_EQ(failure.message, "This key identifies different arguments.");
  }
  // One stage from the marking under M and one from the edit under E; the four refused calls add
  // none.
  EXPECT_EQ(harness.workspace.stages.size(), 2u);
}

TEST_F(MarkRequests, ItsArgumentsAreCheckedInOrder) {
  // The first five rows also lack expected_version, and the first lacks regions too, yet the
  // answer names the row's own fault. So unknown names are reported before missing members, and
  // expected_version is looked at after the key's type, regions, treatment and presentation.
  const struct Row {
    const char* name;
    std::string members;
    std::string code;
    std::string message;
  } rows[] = {
      {"an unknown key before missing regions",
       document() + R"(,"idempotency_key":"A","colour":"red")", "INVALID_ARGUMENT",
       "Unknown parameter: colour."},
      {"no key", document() + "," + regions, "INVALID_ARGUMENT",
       "idempotency_key must be a string."},
      {"no regions", document() + R"(,"idempotency_key":"B")", "INVALID_ARGUMENT",
       "regions must be an array."},
      {"a null treatment",
       document() + "," + regions + R"(,"idempotency_key":"C","treatment":null)",
       "INVALID_ARGUMENT", "treatment must be a string."},
      {"a text presentation",
       document() + "," + regions + R"(,"idempotency_key":"D","presentation":"yes")",
       "INVALID_ARGUMENT", "presentation must be a boolean."},
      {"no expected version", document() + "," + regions + R"(,"idempotency_key":"F")",
       "INVALID_ARGUMENT", "expected_version must be a string."},
      {"an empty key", document() + "," + expected() + "," + regions + R"(,"idempotency_key":"")",
       "INVALID_ARGUMENT", "The idempotency key is empty."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto failure = failureOf(mark(row.members));
    EXPECT_EQ(failure.code, row.code);
    EXPECT_EQ(failure.message, row.message);
  }
  // A refused argument leaves neither a stage nor a receipt behind.
  EXPECT_TRUE(harness.workspace.stages.empty());
  EXPECT_TRUE(harness.workspace.receipts.empty());
}

TEST_F(MarkRequests, AnAbsentTreatmentIsAutomatic) {
  const AutomationResponse marked =
      mark(document() + "," + expected() + R"(,"idempotency_key":"M",)" + regions);
  ASSERT_FALSE(marked.error) << marked.json();
  // The document starts with one rectangle, so the expected total is 1 + 2 = 3.
  const auto& stage = harness.workspace.stages.at(*Uuid::parse(EditHarness::stageOf(marked)));
  // A box and its callout.
  EXPECT_EQ(stage.prepared.annotations.size(), 3u);
}

}  // namespace
}  // namespace quillmark
