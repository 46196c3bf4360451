/*
 * Runs JSON batches of edit operations against small in-memory snapshots and checks the
 * annotations, composition, selection or failure that come out. Operation text usually passes
 * through withIDs, which fills in identifiers, and then through prepared, which parses it and
 * calls AutomationCommands::prepare. Tests of refused input wrap that call in failureOf and
 * compare code and message together. The snapshot is passed as const, so a table of cases can
 * share one and start from the same state. The last test covers needsHighlightSnapping, which
 * looks at the same operation text without running it.
 */
#include "app/automation/commands/EditOperations.h"
#include "app/model/AnnotationAutomation.h"
#include "app/model/AutomationGeometry.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"
#include "tests/app/automation/commands/EditTestSupport.h"
#include "tests/app/automation/commands/SnapshotMaking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

using AutomationCommands::needsHighlightSnapping;
using test::annotationOf;
using test::failureOf;
using test::idsOf;
using test::invalid;
using test::numberedID;
using test::prepared;

// These texts must stay equal to numberedID(1), numberedID(2) and numberedID(3), because
// annotationOf builds identifiers with that function and the JSON names them through these
// strings. No annotation of document() has the number 99.
const std::string first = "00000000-0000-4000-8000-000000000001";
const std::string second = "00000000-0000-4000-8000-000000000002";
const std::string third = "00000000-0000-4000-8000-000000000003";
const std::string missing = "00000000-0000-4000-8000-000000000099";

// A 200 x 100 point image with a rectangle, an arrow and a circle (ids 1 to 3).
CaptureSnapshot document() {
  // Density 1 makes a point equal a pixel. The annotations share the default corners of
  // annotationOf, (10, 10) and (50, 40), so tests tell them apart by identifier, tool and place in
  // the list.
  return test::snapshotOf(200, 100, 1, {},
                          {annotationOf(Tool::rectangle, 1), annotationOf(Tool::arrow, 2),
                           annotationOf(Tool::circle, 3)});
}

// Replaces the occurrences of a text from left to right. The text to find must not be empty, since
// find would match it at any position and the loop would not end.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not expanded again.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.replace(at, what.size(), with), at += with.size();
  return text;
}

// "$1", "$2", "$X" name the first, second and a missing identifier.
std::string withIDs(std::string json) {
  // The identifiers contain no dollar sign, so one substitution cannot create a match for a later
  // one and their order does not matter.
  json = replaced(json, "$1", first);
  json = replaced(json, "$2", second);
  json = replaced(json, "$3", third);
  return replaced(json, "$X", missing);
}

// Builds a batch of the given length in which the operations are valid and leave the number of
// annotations alone, so a failure can only come from the batch length. A count of 0 gives "[]".
std::string operations(int count) {
  std::string json = "[";
  for (int index = 0; index < count; ++index)
    json += std::string(index ? "," : "") + R"({"op":"front","id":")" + first + "\"}";
  return json + "]";
}

// Several cases fix which of two errors is reported. An unknown operation without an id complains
// about the id, and with an existing id about the name. A remove with a stray delta complains
// about delta when the annotation exists, but about the identifier when it does not.
TEST(EditOperations, FailuresEndTheBatch) {
  // An empty batch and one that is too long share this failure. The upper edge is held from both
  // sides: 129 operations fail here, and 128 pass in a test further down.
  const test::ThrownFailure tooMany{"LIMIT_EXCEEDED", "Supply 1–128 edit operations."};
  const struct {
    const char* name;
    std::string operations;
    test::ThrownFailure failure;
  } cases[] = {
      {"no operations", "[]", tooMany},
      {"129 operations", operations(129), tooMany},
      {"an element that is no object", R"(["remove"])", invalid("Each edit must be an object.")},
      {"a member outside the union before op", R"([{"color":"red"}])",
       invalid("Unknown parameter: color.")},
      {"no op", R"([{"id":"$1"}])", invalid("op must be a string.")},
      {"op not a string", R"([{"op":3}])", invalid("op must be a string.")},
      {"an unknown operation without id", R"([{"op":"rotate"}])", invalid("id must be a string.")},
      {"an unknown operation with an existing id", R"([{"op":"rotate","id":"$1"}])",
       invalid("Unknown edit operation: rotate.")},
      {"operation names are case-sensitive", R"([{"op":"Remove","id":"$1"}])",
       invalid("Unknown edit operation: Remove.")},
      {"remove with delta on an existing id", R"([{"op":"remove","id":"$1","delta":[0,0]}])",
       invalid("Unknown parameter: delta.")},
      {"remove with delta on a missing id", R"([{"op":"remove","id":"$X","delta":[0,0]}])",
       invalid("No annotation has this ID.")},
      {"an id that is no UUID", R"([{"op":"remove","id":"first"}])",
       invalid("No annotation has this ID.")},
      {"an id that is no string", R"([{"op":"front","id":1}])", invalid("id must be a string.")},
      {"reset_all with a member", R"([{"op":"reset_all","id":"$1"}])",
       invalid("Unknown parameter: id.")},
      {"composition without settings", R"([{"op":"composition"}])",
       invalid("Composition settings must be an object.")},
      {"composition with null settings", R"([{"op":"composition","settings":null}])",
       invalid("Composition settings must be an object.")},
      {"composition with array settings", R"([{"op":"composition","settings":[]}])",
       invalid("Composition settings must be an object.")},
      {"composition with string settings", R"([{"op":"composition","settings":"{}"}])",
       invalid("Composition settings must be an object.")},
      {"composition settings fail as they do", R"([{"op":"composition","settings":{"pad":1}}])",
       invalid("Unknown parameter: pad.")},
      {"remove_group without group_id", R"([{"op":"remove_group"}])",
       invalid("group_id must be a string.")},
      {"remove_group of no UUID", R"([{"op":"remove_group","group_id":"g"}])",
       invalid("This annotation group is unavailable.")},
      {"remove_group of an unknown group", R"([{"op":"remove_group","group_id":"$X"}])",
       invalid("This annotation group is unavailable.")},
      {"remove_group with id", R"([{"op":"remove_group","group_id":"$X","id":"$1"}])",
       invalid("Unknown parameter: id.")},
      {"move without delta", R"([{"op":"move","id":"$1"}])", invalid("move requires delta [x,y].")},
      {"move with a text member", R"([{"op":"move","id":"$1","text":"a"}])",
       invalid("Unknown parameter: text.")},
      {"move with a delta that is no point", R"([{"op":"move","id":"$1","delta":[1]}])",
       invalid("Points must be [x,y].")},
      {"move in an unknown space",
       R"([{"op":"move","id":"$1","delta":[0,0],"coordinate_space":"pixels"}])",
       invalid("Unknown coordinate space.")},
      {"the third operation failing",
       R"([{"op":"front","id":"$1"},{"op":"remove","id":"$2"},{"op":"remove","id":"$2"}])",
       invalid("No annotation has this ID.")},
  };
  const CaptureSnapshot snapshot = document();
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // When nothing is thrown, failureOf returns an empty optional, which equals no expected
    // failure, so a batch that wrongly succeeds fails here. The comparison also covers committed
    // and retryable, both expected to be false.
    EXPECT_EQ(failureOf([&] { prepared(withIDs(testCase.operations), snapshot); }),
              testCase.failure);
  }
}

// The expected orders show how the list is stacked: front moves an annotation to the end of the
// vector and back moves it to the beginning. Moving one that is already there leaves the order as
// it was.
TEST(EditOperations, ListOperations) {
  CaptureSnapshot snapshot = document();
  Annotation lettered = annotationOf(Tool::text, 0);
  // The digits of the numbered identifiers have no upper or lower case, so this annotation gets
  // one with letters. The lower-case case below must still find it.
  lettered.id = *Uuid::parse("ABCDEF00-0000-4000-8000-0000000000AB");
  snapshot.annotations.push_back(lettered);
  const Uuid a = numberedID(1), b = numberedID(2), c = numberedID(3), d = lettered.id;
  // In the combined case a,b,c,d becomes b,c,d,a after front, then c,d,a once b is removed, and
  // back on c changes nothing more. Run against the original list instead, the steps would not add
  // up to this order.
  const struct {
    const char* name;
    std::string operations;
    std::vector<Uuid> order;
  } cases[] = {
      {"remove", R"([{"op":"remove","id":"$2"}])", {a, c, d}},
      {"a lower-case id",
       R"([{"op":"remove","id":"abcdef00-0000-4000-8000-0000000000ab"}])",
       {a, b, c}},
      {"front on the last", R"([{"op":"front","id":")" + d.string() + "\"}]", {a, b, c, d}},
      {"back on the first", R"([{"op":"back","id":"$1"}])", {a, b, c, d}},
      {"front", R"([{"op":"front","id":"$1"}])", {b, c, d, a}},
      {"back", R"([{"op":"back","id":"$3"}])", {c, a, b, d}},
      {"each on the result before it",
       R"([{"op":"front","id":"$1"},{"op":"remove","id":"$2"},{"op":"back","id":"$3"}])",
       {c, d, a}},
      {"reset_all", R"([{"op":"reset_all"}])", {}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const auto result = prepared(withIDs(testCase.operations), snapshot);
    EXPECT_EQ(idsOf(result.annotations), testCase.order);
    // The action text is the same whichever operations ran, and none of these operations selects
    // anything.
    EXPECT_EQ(result.action, "Assistant Edit");
    EXPECT_FALSE(result.selectionID);
  }
}

// The add runs on the list that reset_all has just emptied, so the order of the two operations
// matters: the new rectangle must survive and be the only one.
TEST(EditOperations, ResetAllThenAddLeavesOnlyTheNewAnnotationOnThePlainComposition) {
  const auto result = prepared(
      R"([{"op":"reset_all"},{"op":"add","tool":"rectangle","start":[0.1,0.1],"end":[0.5,0.5]}])",
      document());
  ASSERT_EQ(result.annotations.size(), 1u);
  EXPECT_EQ(result.annotations[0].tool, Tool::rectangle);
  EXPECT_EQ(result.composition, Composition::plain());
}

TEST(EditOperations, RemoveTargetTakesTheAnnotationsTiedToIt) {
  CaptureSnapshot snapshot = document();
  // Ties the arrow to rectangle 1 by the target identifier. The random group is shared with no
  // other annotation, so the arrow can only be removed through its target. Annotations 1 and 2 go
  // and 3 stays.
  snapshot.annotations[1].automation =
      AnnotationAutomation{Uuid::random(), numberedID(1), "pointer", std::nullopt};
  const auto result = prepared(withIDs(R"([{"op":"remove_target","id":"$1"}])"), snapshot);
  EXPECT_EQ(idsOf(result.annotations), std::vector{numberedID(3)});
}

TEST(EditOperations, RemoveGroupTakesAnEarlierEditsAnnotationsAndNothingElse) {
  CaptureSnapshot snapshot = document();
  // The two adds must share a batch, because the group that the rest of the test relies on is
  // common to the annotations of one batch. They are appended behind the three existing ones, at
  // indices 3 and 4.
  snapshot.annotations = prepared(R"([
      {"op":"add","tool":"rectangle","start":[0.1,0.1],"end":[0.2,0.2]},
      {"op":"add","tool":"counter","start":[0.3,0.3],"end":[0.3,0.3]}])",
                                  snapshot)
                             .annotations;
  // Guards the indexing below, which would read past the end of the vector if an add were lost.
  ASSERT_EQ(snapshot.annotations.size(), 5u);
  const std::string group = snapshot.annotations[3].automation->groupID.string();
  EXPECT_EQ(snapshot.annotations[4].automation->groupID.string(), group);
  const auto result = prepared(R"([{"op":"remove_group","group_id":")" + group + "\"}]", snapshot);
  // document() builds the same identifiers on each call, so a fresh one serves as the expected
  // list. Its annotations carry no automation data and therefore belong to no group.
  EXPECT_EQ(idsOf(result.annotations), idsOf(document().annotations));
}

TEST(EditOperations, DuplicatesAreSelectedWhileTheyLast) {
  CaptureSnapshot snapshot = document();
  const auto twice =
      prepared(withIDs(R"([{"op":"duplicate","id":"$1"},{"op":"duplicate","id":"$2"}])"), snapshot);
  ASSERT_EQ(twice.annotations.size(), 5u);
  // The selection follows the latest duplicate. Three annotations and two copies make five, so
  // index 4 is the copy of the arrow.
  EXPECT_EQ(twice.selectionID, twice.annotations[4].id);
  EXPECT_EQ(twice.annotations[4].tool, Tool::arrow);
  EXPECT_FALSE(twice.annotations[4].automation);
  EXPECT_EQ(twice.annotations[4].start, (Point{30, 30}));  // 20 pixels at density 1

  // The copy is the only annotation reset_all's add cannot name, so dropping
  // every annotation after the duplicate shows the selection going with it.
  const auto gone =
      prepared(withIDs(R"([{"op":"duplicate","id":"$1"},{"op":"reset_all"}])"), snapshot);
  EXPECT_TRUE(gone.annotations.empty());
  // An identifier left behind here would select an annotation that is no longer in the list.
  EXPECT_FALSE(gone.selectionID);
}

// The copy gets one more than the highest number in use, not the lowest gap: with 1, 7 and 2
// present the result is 8, although 3 is unused.
TEST(EditOperations, DuplicatedCountersTakeTheNextFreeNumber) {
  std::vector<Annotation> counters;
  // The number also goes into the identifier, so "$1" names the counter numbered 1. The highest
  // number sits in the middle, which rules out a result taken from the first or last counter.
  for (const int number : {1, 7, 2}) {
    counters.push_back(annotationOf(Tool::counter, number));
    counters.back().number = number;
  }
  const auto result = prepared(withIDs(R"([{"op":"duplicate","id":"$1"}])"),
                               test::snapshotOf(200, 100, 1, {}, counters));
  EXPECT_EQ(result.annotations.back().number, 8);
}

// Whether a long list is refused depends on the operation and not on the count alone. Removing one
// annotation leaves 1029 and fails, while changing the composition keeps 1030 and passes.
TEST(EditOperations, TheLimitIsTestedAfterOperationsThatMayGrowTheList) {
  std::vector<Annotation> annotations;
  const Uuid group = Uuid::random();
  // Only the first three annotations join the group, so remove_group leaves 1030 - 3 = 1027.
  for (int index = 0; index < 1030; ++index) {
    annotations.push_back(annotationOf(Tool::rectangle, index + 1));
    if (index < 3)
      annotations.back().automation = AnnotationAutomation{group, {}, "annotation", {}};
  }
  const CaptureSnapshot snapshot = test::snapshotOf(200, 100, 1, {}, annotations);
  EXPECT_EQ(prepared(R"([{"op":"remove_group","group_id":")" + group.string() + "\"}]", snapshot)
                .annotations.size(),
            1027u);
  EXPECT_EQ(failureOf([&] { prepared(withIDs(R"([{"op":"remove","id":"$1"}])"), snapshot); }),
            (test::ThrownFailure{"LIMIT_EXCEEDED", "The document has too many annotations."}));
  EXPECT_EQ(
      prepared(R"([{"op":"composition","settings":{"padding":10}}])", snapshot).annotations.size(),
      1030u);
  EXPECT_TRUE(prepared(R"([{"op":"reset_all"}])", snapshot).annotations.empty());
}

// The longest batch allowed. Moving an annotation to the front 128 times leaves the three
// annotations in place.
TEST(EditOperations, OneHundredAndTwentyEightOperationsAreAccepted) {
  EXPECT_EQ(prepared(operations(128), document()).annotations.size(), 3u);
}

TEST(EditOperations, MoveTranslatesInEitherSpaceAndStaysOnTheCanvas) {
  // 200 x 100 points at density 2; plain composition, so the canvas is the image.
  Annotation thin = annotationOf(Tool::rectangle, 1, {50, 40}, {90, 70});
  thin.shapeWidth = 2;
  const CaptureSnapshot snapshot = test::snapshotOf(400, 200, 2, Composition::plain(), {thin});
  // A delta without a space is a fraction of the canvas: 0.1 of 200 x 100 points is (20, 10), so
  // (50, 40) goes to (70, 50). In composition pixels (20, 10) is halved by density 2 to (10, 5),
  // giving (60, 45).
  const struct {
    const char* operation;
    Point start;
  } cases[] = {
      {R"({"op":"move","id":"$1","delta":[0.1,0.1]})", {70, 50}},
      {R"({"op":"move","id":"$1","delta":[20,10],"coordinate_space":"composition_pixels"})",
       {60, 45}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.operation);
    const auto result = prepared(withIDs(std::string("[") + testCase.operation + "]"), snapshot);
    const Annotation& moved = result.annotations[0];
    EXPECT_EQ(moved.start, testCase.start);
    // The box is 40 x 30 points before the move and must keep that size, so both corners shift by
    // the same amount.
    EXPECT_EQ(moved.end, (Point{testCase.start.x + 40, testCase.start.y + 30}));
  }
  // A delta of -1 is 200 points to the left and would put the start at x = -150. The move is
  // shortened rather than refused, and the y coordinate is not touched.
  const Annotation clamped =
      prepared(withIDs(R"([{"op":"move","id":"$1","delta":[-1,0]}])"), snapshot).annotations[0];
  // Only a range is checked: the start stops near the left edge, within 10 points of it, without
  // reaching 0.
  EXPECT_GT(clamped.start.x, 0);
  EXPECT_LT(clamped.start.x, 10);
  EXPECT_EQ(clamped.start.y, 40);
}

TEST(EditOperations, CompositionChangesTheComposition) {
  const auto result = prepared(R"([{"op":"composition","settings":{"padding":12}}])", document());
  EXPECT_EQ(result.composition.padding, 12);
  EXPECT_EQ(idsOf(result.annotations), idsOf(document().annotations));
}

TEST(EditOperations, PointsAreConvertedUnderTheCompositionSetBeforeThem) {
  // An annotation added before a crop stays on its source content; one added
  // after it is placed under the crop.
  const CaptureSnapshot snapshot = test::snapshotOf(400, 200, 1);
  // Both rectangles send the same fractions, one before the crop and one after it. Their starts
  // are compared with the point that the final, cropped composition gives for those fractions.
  const auto result = prepared(R"([
      {"op":"add","tool":"rectangle","start":[0.25,0.25],"end":[0.5,0.5]},
      {"op":"composition","settings":{"crop":0.5}},
      {"op":"add","tool":"rectangle","start":[0.25,0.25],"end":[0.5,0.5]}])",
                               snapshot);
  ASSERT_EQ(result.annotations.size(), 2u);
  const Point expected =
      AutomationGeometry::imagePoint({0.25, 0.25}, result.composition, snapshot.imageSize());
  // Keeps the loop below meaningful. Without a crop the fractions give 0.25 x 400 = 100 and 0.25 x
  // 200 = 50, so if the crop had no effect the two rectangles would agree for no reason.
  EXPECT_NE(expected, (Point{100, 50}));
  for (const Annotation& annotation : result.annotations) {
    // The conversion goes through floating-point division and scaling, so the points are compared
    // with a tolerance.
    EXPECT_NEAR(annotation.start.x, expected.x, 1e-9);
    EXPECT_NEAR(annotation.start.y, expected.y, 1e-9);
  }
  // The user's own annotations stay where they were drawn.
  CaptureSnapshot drawn = document();
  // The same crop is applied to annotations without automation data, and whole annotations are
  // compared here, not just identifiers.
  const auto cropped = prepared(R"([{"op":"composition","settings":{"crop":0.5}}])", drawn);
  EXPECT_EQ(cropped.annotations, drawn.annotations);
}

// Moving the target moves the end of the arrow that points at it, while the arrow's start stays
// where it was.
TEST(EditOperations, ArrowsTiedToATargetFollowIt) {
  CaptureSnapshot snapshot = test::snapshotOf(400, 200, 1);
  const Uuid group = Uuid::random();
  Annotation target = annotationOf(Tool::rectangle, 1, {100, 50}, {200, 100});
  target.automation = AnnotationAutomation{group, std::nullopt, "target", std::nullopt};
  // The arrow ends at (200, 100), the lower right corner of the target, and names the target's
  // identifier. That link is what the move has to follow.
  Annotation arrow = annotationOf(Tool::arrow, 2, {300, 150}, {200, 100});
  arrow.automation = AnnotationAutomation{group, target.id, "pointer", std::nullopt};
  snapshot.annotations = {target, arrow};
  const auto result =
      prepared(withIDs(R"([{"op":"move","id":"$1","delta":[-0.1,-0.1]}])"), snapshot);
  // The image is 400 x 200 points, so a delta of -0.1 is (-40, -20) and the corner goes from (200,
  // 100) to (160, 80).
  EXPECT_EQ(result.annotations[0].end, (Point{160, 80}));
  EXPECT_EQ(result.annotations[1].start, arrow.start);
  EXPECT_EQ(result.annotations[1].end, (Point{160, 80}));
}

// Calls prepare directly because the prepared helper takes no cancellation token. The one
// operation is valid, so only the cancelled token can make the call throw.
TEST(EditOperations, ACancelledBatchStops) {
  CancellationSource source;
  source.cancel();
  EXPECT_THROW(AutomationCommands::prepare(test::arrayOf(operations(1)), document(), {},
                                           AnnotationStyleEditing::Context::defaultContext(), {},
                                           source.token()),
               CancellationError);
}

// One operation that needs snapping is enough, wherever it stands in the batch. A boolean
// highlight_snap in the settings overrides what an updated annotation stores, and any other value
// leaves the stored one in force.
TEST(EditOperations, NeedsHighlightSnappingOnlyForSnappingGestures) {
  CaptureSnapshot snapshot = document();
  // highlightSnap keeps its default here, and the cases that update this annotation rely on that
  // default being on.
  Annotation snapping = annotationOf(Tool::highlight, 4);
  snapping.id = *Uuid::parse("ABCDEF00-0000-4000-8000-00000000000A");
  Annotation plain = annotationOf(Tool::highlight, 5);
  plain.highlightSnap = false;
  snapshot.annotations.push_back(snapping);
  snapshot.annotations.push_back(plain);
  // The identifiers are written exactly as string() gives them. This query does not match the
  // lower-case spelling, unlike remove, which finds an annotation by it.
  const std::string on = snapping.id.string(), off = plain.id.string();
  const struct {
    const char* name;
    std::string operations;
    bool needed;
  } cases[] = {
      {"a highlight gesture", R"([{"op":"add","tool":"highlight","start":[0,0],"end":[1,1]}])",
       true},
      {"only an end", R"([{"op":"add","tool":"highlight","end":[1,1]}])", true},
      {"snapping off",
       R"([{"op":"add","tool":"highlight","start":[0,0],"end":[1,1],"settings":{"highlight_snap":false}}])",
       false},
      {"regions", R"([{"op":"add","tool":"highlight","start":[0,0],"regions":[[0,0,1,1]]}])",
       false},
      {"no gesture", R"([{"op":"add","tool":"highlight","settings":{}}])", false},
      {"another tool", R"([{"op":"add","tool":"rectangle","start":[0,0],"end":[1,1]}])", false},
      {"an update of a snapping highlight",
       R"([{"op":"update","id":")" + on + R"(","start":[0.2,0.2]}])", true},
      {"an update of a highlight whose snapping is off",
       R"([{"op":"update","id":")" + off + R"(","start":[0.2,0.2]}])", false},
      {"snapping switched on by the update",
       R"([{"op":"update","id":")" + off + R"(","end":[1,1],"settings":{"highlight_snap":true}}])",
       true},
      {"a non-boolean highlight_snap does not decide",
       R"([{"op":"update","id":")" + on + R"(","end":[1,1],"settings":{"highlight_snap":0}}])",
       true},
      {"a lower-case id does not match",
       R"([{"op":"update","id":"abcdef00-0000-4000-8000-00000000000a","start":[0,0]}])", false},
      {"a move", R"([{"op":"move","id":")" + on + R"(","delta":[0,0],"start":[0,0]}])", false},
      {"unreadable operations", R"([3,{"op":1,"tool":"highlight","start":[0,0]},{}])", false},
      {"the later operation decides",
       R"([{"op":"remove","id":"$1"},{"op":"add","tool":"highlight","start":[0,0],"end":[1,1]}])",
       true},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // The operations go in without having been validated, so elements that are no object or have
    // no readable op must give false instead of throwing.
    EXPECT_EQ(needsHighlightSnapping(test::arrayOf(withIDs(testCase.operations)), snapshot),
              testCase.needed);
  }
  EXPECT_FALSE(needsHighlightSnapping({}, snapshot));
}

}  // namespace
}  // namespace quillmark
