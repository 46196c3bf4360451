// Staging an edit: what a stage holds, when staging refuses, and that a stage
// never touches the document it previews.

#include "EditToolsTestSupport.h"
#include "app/automation/commands/EditOperations.h"
#include "shared/automation/AutomationContract.h"

#include <gtest/gtest.h>

#include <atomic>

namespace quillmark {
namespace {

using test::addRectangle;
using test::EditHarness;
using test::failureOf;
using test::json;

// Calls the tool four times: the same edit twice under K, then other operations under K, then an
// empty key. The first call stores the stage and its receipt, and the second is answered from that
// receipt.
TEST(Staging, StagesAPreviewAndReplaysItsReceiptWithoutAnImage) {
  EditHarness harness;
  const auto model = test::documentWithRectangles(2);
  const std::string version = harness.hold(model);

  const AutomationResponse staged = harness.edit(model, "K", "[" + addRectangle() + "]");
  ASSERT_FALSE(staged.error) << staged.json();
  const AutomationValue& result = *staged.result;
  const std::string stageID = EditHarness::stageOf(staged);
  EXPECT_EQ(*result["status"], AutomationValue("ready"));
  EXPECT_EQ(*result["committed"], AutomationValue(false));
  // The document's version, although the candidate itself is at revision 0.
  EXPECT_EQ(*result["version"], AutomationValue(version));
  EXPECT_EQ(*result["revision"], AutomationValue(0.0));
  EXPECT_EQ(*result["annotation_count"], AutomationValue(3.0));
  EXPECT_EQ(*result["document_id"], AutomationValue(model->id().string()));
  EXPECT_EQ(*result["native_view"], AutomationValue());
  // A missing member reads as a null pointer. The native_view above is different: that member is
  // there and holds a null value.
  EXPECT_EQ(result["selection_after_commit"], nullptr);
  EXPECT_EQ(staged.images.size(), 1u);
  // Staging leaves the document alone.
  EXPECT_EQ(model->annotations().size(), 2u);
  EXPECT_EQ(harness.document(model).version(), version);

  const AutomationResponse replay = harness.edit(model, "K", "[" + addRectangle() + "]");
  ASSERT_FALSE(replay.error) << replay.json();
  // The replay carries five members and no inspection data such as the annotation count, but it
  // still names the stage to go on with.
  EXPECT_EQ(*replay.result,
            json(R"({"document_id":")" + model->id().string() + R"(","stage_id":")" + stageID +
                 R"(","version":")" + version + R"(","status":"ready","committed":false})"));
  EXPECT_TRUE(replay.images.empty());
  EXPECT_EQ(harness.workspace.stages.size(), 1u);
  EXPECT_EQ(harness.inspections, 1);

  // The receipt is tied to the arguments as well as to the key, so K with other operations is
  // refused rather than replayed.
  const auto other = failureOf(harness.edit(model, "K", "[" + addRectangle(0.5) + "]"));
  EXPECT_EQ(other.code, "INVALID_ARGUMENT");
  EXPECT_EQ(other.message, "This key identifies different arguments.");
  const auto empty = failureOf(harness.edit(model, "", "[" + addRectangle() + "]"));
  EXPECT_EQ(empty.message, "The idempotency key is empty.");
  EXPECT_EQ(harness.workspace.stages.size(), 1u);
}

// Fills the table with one stage of a chosen age and the rest fresh, then stages one more through
// the tool. A full table refuses it unless pruning frees a place. The age limit is inclusive: at
// 900 seconds a stage still counts, at 900.5 it is dropped.
TEST(Staging, TheStageTableHoldsSixteenLiveStagesAndPrunesExpiredOnes) {
  const struct Row {
    const char* name;
    double oldestAge;
    bool stages;
  } rows[] = {
      {"sixteen live stages", 0, false},
      {"one exactly 900 seconds old is still live", 900, false},
      {"one older than 900 seconds is pruned", 900.5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EditHarness harness;
    const auto model = test::documentWithRectangles(1);
    harness.hold(model);
    const auto& document = harness.document(model);
    const Uuid oldest =
        harness.stage(document, "old", Date{harness.now.secondsSinceReferenceDate - row.oldestAge})
            .id;
    // Starts at 1 because the oldest stage already takes a place. With a limit of 16 this adds k1
    // to k15, which makes 16.
    for (int index = 1; index < AutomationContract::maximumStages; ++index) {
      harness.stage(document, "k" + std::to_string(index), harness.now);
    }
    const AutomationResponse response = harness.edit(model, "new", "[" + addRectangle() + "]");
    if (row.stages) {
      ASSERT_FALSE(response.error) << response.json();
      // The size alone would not show the pruning, since 16 less the expired stage plus the new
      // one is 16 again.
      EXPECT_FALSE(harness.workspace.stages.contains(oldest));
      EXPECT_EQ(harness.workspace.stages.size(), 16u);
    } else {
      EXPECT_EQ(failureOf(response).code, "LIMIT_EXCEEDED");
      EXPECT_EQ(failureOf(response).message,
                "Discard an unused stage before preparing another edit.");
      EXPECT_EQ(harness.workspace.stages.size(), 16u);
      EXPECT_FALSE(harness.workspace.receipts.contains("new"));
    }
  }
}

// Tries bases that are wrong by version, by document or by age, and one that is no stage id. The
// requests name the current version, so a refusal comes from the base and not from the edit's own
// version.
TEST(Staging, ABaseStageMustBeLiveAndOfTheSameDocumentAndVersion) {
  EditHarness harness;
  const auto model = test::documentWithRectangles(2);
  const auto stranger = test::documentWithRectangles(1);
  harness.hold(model);
  harness.hold(stranger);
  const std::string old = harness.document(model).version();
  const std::string older =
      EditHarness::stageOf(harness.edit(model, "first", "[" + addRectangle() + "]"));
  // At 901 seconds the stage is past the limit of 900. It also belongs to the older version, yet
  // the table expects OPERATION_EXPIRED, so expiry is reported before the conflict.
  const Uuid expired =
      harness
          .stage(harness.document(model), "gone", Date{harness.now.secondsSinceReferenceDate - 901})
          .id;
  const std::string foreign =
      EditHarness::stageOf(harness.edit(stranger, "foreign", "[" + addRectangle() + "]"));
  // This has to follow the staging above: it moves the document to a new version, which turns the
  // first stage into one of an older version.
  model->addAnnotation(Annotation(Tool::circle, Point{1, 1}, Point{5, 5}));
  const std::string current = harness.document(model).version();
  ASSERT_NE(old, current);

  const struct Row {
    const char* name;
    std::string base;
    std::string version;
    std::string code;
    std::string message;
  } rows[] = {
      {"a stage of an older version", older, current, "REVISION_CONFLICT",
       "The base preview belongs to another document/version."},
      {"a stage of another document", foreign, current, "REVISION_CONFLICT",
       "The base preview belongs to another document/version."},
      {"an expired stage", expired.string(), current, "OPERATION_EXPIRED",
       "This stage expired or was discarded. Inspect the document and prepare a new edit."},
      {"no UUID", "stage", current, "OPERATION_EXPIRED",
       "This stage expired or was discarded. Inspect the document and prepare a new edit."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The key is built from the row's name, so no row meets a receipt or key of another.
    const auto failure =
        failureOf(harness.edit(model, std::string("on ") + row.name, "[" + addRectangle() + "]",
                               row.version, R"(,"base_stage_id":")" + row.base + "\""));
    EXPECT_EQ(failure.code, row.code);
    EXPECT_EQ(failure.message, row.message);
  }
  const auto typed =
      failureOf(harness.edit(model, "typed", "[]", current, R"(,"base_stage_id":7)"));
  EXPECT_EQ(typed.message, "base_stage_id must be a string.");
}

// Builds two stages on the same base, which duplicates the first rectangle. One adds to it and
// keeps the selection, the other removes the selected copy. Staging on a base therefore does not
// use it up.
TEST(Staging, AStageOnABaseStageKeepsTheBaseSelection) {
  EditHarness harness;
  const auto model = test::documentWithRectangles(2);
  harness.hold(model);
  const std::string first = model->annotations()[0].id.string();
  const AutomationResponse duplicated =
      harness.edit(model, "dup", R"([{"op":"duplicate","id":")" + first + R"("}])");
  ASSERT_FALSE(duplicated.error) << duplicated.json();
  const AutomationValue selection = *(*duplicated.result)["selection_after_commit"];

  const AutomationResponse chained =
      harness.edit(model, "more", "[" + addRectangle() + "]", {},
                   R"(,"base_stage_id":")" + EditHarness::stageOf(duplicated) + "\"");
  ASSERT_FALSE(chained.error) << chained.json();
  EXPECT_EQ(*(*chained.result)["selection_after_commit"], selection);
  // The chained stage holds the base's result and its own.
  EXPECT_EQ(*(*chained.result)["annotation_count"], AutomationValue(4.0));

  // Removing the selected copy drops the selection.
  const AutomationResponse removed =
      harness.edit(model, "remove", R"([{"op":"remove","id":")" + *selection.string() + R"("}])",
                   {}, R"(,"base_stage_id":")" + EditHarness::stageOf(duplicated) + "\"");
  ASSERT_FALSE(removed.error) << removed.json();
  EXPECT_EQ((*removed.result)["selection_after_commit"], nullptr);
}

// Marks three regions on a document with five rectangles. With automatic treatment each region
// gives a target followed by its pointer, so there are 5 + 3 * 2 = 11 annotations; with highlight
// it gives the target alone, so there are 5 + 3 = 8.
TEST(Staging, MarkedRegionsAreTiedToTheirTargetsAfterTheDocumentsAnnotations) {
  const struct Row {
    const char* treatment;
    std::size_t perRegion;
  } rows[] = {{"automatic", 2}, {"highlight", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.treatment);
    EditHarness harness;
    const auto model = test::documentWithRectangles(5, 600, 400);
    const std::string version = harness.hold(model);
    const AutomationResponse marked = harness.call(
        "mark_regions",
        json(R"({"document_id":")" + model->id().string() + R"(","expected_version":")" + version +
             R"(","idempotency_key":"M","treatment":")" + row.treatment +
             R"(","regions":[{"rect":[0.1,0.5,0.1,0.1],"label":"one"},)"
             R"({"rect":[0.45,0.5,0.1,0.1]},{"rect":[0.8,0.5,0.1,0.1],"label":"three"}]})"));
    ASSERT_FALSE(marked.error) << marked.json();
    const AutomationWorkspace::Stage& stage =
        harness.workspace.stages.at(*Uuid::parse(EditHarness::stageOf(marked)));
    EXPECT_EQ(stage.prepared.action, "Mark Regions");
    EXPECT_EQ(stage.preparationKey, "M");
    const auto& annotations = stage.prepared.annotations;
    ASSERT_EQ(annotations.size(), 5 + 3 * row.perRegion);
    for (std::size_t index = 0; index < 5; ++index) {
      EXPECT_EQ(annotations[index], model->annotations()[index]);
    }
    const std::optional<QString> labels[] = {"one", std::nullopt, "three"};
    // The group is taken from the first target and the other marks are compared with it, so one
    // request must give one group.
    const Uuid group = annotations[5].automation.value().groupID;
    for (std::size_t region = 0; region < 3; ++region) {
      const Annotation& target = annotations[5 + region * row.perRegion];
      ASSERT_TRUE(target.automation);
      EXPECT_EQ(*target.automation,
                (AnnotationAutomation{group, std::nullopt, "target", labels[region]}));
      if (row.perRegion == 2) {
        // The pointer stands right after its target, for region 1 at index 8 after 7, and refers
        // to it by the target's id.
        const Annotation& pointer = annotations[6 + region * 2];
        ASSERT_TRUE(pointer.automation);
        EXPECT_EQ(*pointer.automation,
                  (AnnotationAutomation{group, target.id, "pointer", labels[region]}));
      }
    }
    // The receipt is the mark request's, under its tool's own fingerprint.
    EXPECT_EQ(harness.workspace.receipts.at("M").tool, "edit_document");
  }
}

// Covers three refusals: a change while the preview is made, an outdated version in the request,
// and a busy document. The first arises after the request's version was accepted, so it takes a
// second check.
TEST(Staging, ANativeEditWhileThePreviewRendersLeavesNoStage) {
  EditHarness harness;
  const auto model = test::documentWithRectangles(1);
  harness.hold(model);
  harness.duringInspection = [&] {
    model->addAnnotation(Annotation(Tool::circle, Point{1, 1}, Point{5, 5}));
  };
  const auto failure = failureOf(harness.edit(model, "K", "[" + addRectangle() + "]"));
  EXPECT_EQ(failure.code, "REVISION_CONFLICT");
  EXPECT_EQ(failure.message, "The document changed during preview rendering.");
  EXPECT_TRUE(harness.workspace.stages.empty());
  EXPECT_FALSE(harness.workspace.receipts.contains("K"));

  // If left set, the hook would add another circle during any later inspection.
  harness.duringInspection = nullptr;
  // This version has the document's own incarnation but ends in 0, which no longer matches after
  // the circle was added.
  const auto stale = failureOf(harness.edit(model, "K2", "[" + addRectangle() + "]",
                                            harness.document(model).incarnation.string() + ":0"));
  EXPECT_EQ(stale.message, "Inspect the current document version before editing.");
  harness.busy = [](const CaptureDocument&) { return true; };
  const AutomationResponse busy = harness.edit(model, "K3", "[" + addRectangle() + "]");
  EXPECT_EQ(failureOf(busy).code, "DOCUMENT_BUSY");
  ASSERT_TRUE(busy.error);
  EXPECT_TRUE(busy.error->retryable);
}

// A rectangle must be staged without text recognition, while a highlight given by a start and an
// end must trigger it once. The replaced recogniser returns fixed lines, so the staged geometry
// can be predicted.
TEST(Staging, OnlyASnappingGestureRecognisesAndItsLinesReachThePreparation) {
  EditHarness harness;
  const auto model = test::documentWithRectangles(0);
  harness.hold(model);
  const std::vector<HighlightTextLine> lines{
      HighlightTextLine{{Rect{40, 40, 60, 14}, Rect{110, 40, 50, 14}}}};
  // The callback holds a copy of the pointer, so it and the test share one count. The atomic keeps
  // that sound if recognition runs on another thread.
  auto calls = std::make_shared<std::atomic<int>>(0);
  harness.workspace.recognizeHighlightText = [calls, lines](const QImage&, double,
                                                            const CancellationToken&) {
    ++*calls;
    return lines;
  };
  ASSERT_FALSE(harness.edit(model, "plain", "[" + addRectangle() + "]").error);
  EXPECT_EQ(*calls, 0);

  const std::string gesture =
      R"([{"op":"add","tool":"highlight","start":[0.11,0.15],"end":[0.38,0.16]}])";
  const AutomationResponse snapped = harness.edit(model, "snap", gesture);
  ASSERT_FALSE(snapped.error) << snapped.json();
  EXPECT_EQ(*calls, 1);
  const auto& staged =
      harness.workspace.stages.at(*Uuid::parse(EditHarness::stageOf(snapped))).prepared;
  // Prepares the same gesture directly, without the workspace, to get the expected geometry. A
  // gesture that did not parse would give no annotation and fail the size check below.
  const AutomationCommands::Prepared expected = AutomationCommands::prepare(
      json(gesture).array() ? *json(gesture).array() : AutomationValue::Array{}, model->snapshot(),
      lines, AnnotationStyleEditing::Context::defaultContext(), {});
  ASSERT_EQ(staged.annotations.size(), 1u);
  ASSERT_EQ(expected.annotations.size(), 1u);
  EXPECT_EQ(staged.annotations[0].start, expected.annotations[0].start);
  EXPECT_EQ(staged.annotations[0].end, expected.annotations[0].end);
  EXPECT_EQ(staged.annotations[0].highlightRects, expected.annotations[0].highlightRects);
}

// With real inspection, the result describes the candidate's content but carries the held
// document's identity. A later request has to name that document's version, so the candidate's own
// must not show through.
TEST(Staging, TheResultIsTheCandidatesInspectionUnderTheDocumentsIdentity) {
  EditHarness harness(nullptr, test::Inspection::real);
  const auto model = test::documentWithRectangles(2, 600, 400);
  const std::string version = harness.hold(model);
  const AutomationWorkspace::Document& document = harness.document(model);
  harness.busy = [](const CaptureDocument&) { return false; };
  const AutomationResponse marked = harness.call(
      "mark_regions",
      json(R"({"document_id":")" + model->id().string() + R"(","expected_version":")" + version +
           R"(","idempotency_key":"M","regions":[{"rect":[0.3,0.4,0.25,0.2],"label":"Total"}]})"));
  ASSERT_FALSE(marked.error) << marked.json();
  const AutomationValue& result = *marked.result;
  EXPECT_EQ(*result["document_id"], AutomationValue(model->id().string()));
  EXPECT_EQ(*result["incarnation"], AutomationValue(document.incarnation.string()));
  EXPECT_EQ(*result["source_hash"], AutomationValue(document.sourceHash));
  EXPECT_EQ(*result["version"], AutomationValue(version));
  EXPECT_EQ(*result["busy"], AutomationValue(false));
  EXPECT_EQ(*result["native_view"], AutomationValue());
  ASSERT_TRUE(result["annotations"] && result["annotations"]->array());
  // Two rectangles plus a target and a pointer. The request names no treatment and gets two marks
  // for its region, as with automatic.
  EXPECT_EQ(result["annotations"]->array()->size(), 4u);
  ASSERT_EQ(marked.images.size(), 1u);
  EXPECT_EQ(marked.images[0].mimeType, "image/png");
}

}  // namespace
}  // namespace quillmark
