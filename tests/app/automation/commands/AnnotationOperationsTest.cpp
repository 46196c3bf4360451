#include "app/automation/commands/AnnotationDescription.h"
#include "app/automation/commands/EditOperations.h"
#include "app/model/AnnotationAutomation.h"
#include "app/model/TextLayout.h"
#include "app/model/ToolStyleChange.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"
#include "tests/app/automation/commands/EditTestSupport.h"
#include "tests/app/automation/commands/SnapshotMaking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::annotationOf;
using test::failureOf;
using test::invalid;
using test::prepared;

const std::string counterID = "00000000-0000-4000-8000-000000000001";
const std::string textID = "00000000-0000-4000-8000-000000000002";
const std::string highlightID = "00000000-0000-4000-8000-000000000003";

// A 400 x 300 point image with a counter, a text and a highlight.
CaptureSnapshot document() {
  Annotation text = annotationOf(Tool::text, 2, {40, 40}, {240, 70});
  text.text = "Words";
  return test::snapshotOf(400, 300, 1, {},
                          {annotationOf(Tool::counter, 1), text,
                           annotationOf(Tool::highlight, 3, {40, 60}, {140, 75})});
}

std::string points(int count) {
  std::string json = "[";
  for (int index = 0; index < count; ++index)
    json += std::string(index ? "," : "") + "[" + std::to_string(index % 100 / 100.0) + ",0.5]";
  return json + "]";
}

// The new annotation an operation adds to document().
Annotation added(const std::string& operation,
                 const AutomationCommands::ToolTemplates& defaults = {}) {
  return prepared("[" + operation + "]", document(), {}, defaults).annotations.back();
}

TEST(AnnotationOperations, FailuresEndTheBatch) {
  const std::string freehand = "Freehand points must contain 2–4096 points, without start/end.";
  const std::string highlight =
      "Highlight regions must be 1–1024 source-normalized rectangles, without start/end.";
  const std::string counter = "Counter numbers must be integers from 1 to 9999.";
  const std::string wholeLine =
      "whole_line requires a highlight start/end gesture, without explicit regions.";
  const struct {
    std::string operation;
    test::ThrownFailure failure;
  } cases[] = {
      {R"({"op":"add","tool":"rectangle","start":[0,0]})",
       invalid("New annotations require an end point.")},
      {R"({"op":"add","tool":"rectangle","end":[0,0]})",
       invalid("New annotations require start and end, points, or regions.")},
      {R"({"op":"add","start":[0,0],"end":[1,1]})", invalid("tool must be a string.")},
      {R"({"op":"add","tool":"pen","start":[0,0],"end":[1,1]})",
       {"UNSUPPORTED_STYLE", "Unknown annotation tool."}},
      {R"({"op":"add","tool":"Arrow","start":[0,0],"end":[1,1]})",
       {"UNSUPPORTED_STYLE", "Unknown annotation tool."}},
      {R"({"op":"add","tool":"arrow","id":")" + counterID + R"(","start":[0,0],"end":[1,1]})",
       invalid("Unknown parameter: id.")},
      {R"({"op":"add","tool":"freehand","points":[[0,0]]})", invalid(freehand)},
      {R"({"op":"add","tool":"freehand","points":)" + points(4097) + "}", invalid(freehand)},
      {R"({"op":"add","tool":"freehand","start":[0,0],"points":[[0,0],[1,1]]})", invalid(freehand)},
      {R"({"op":"add","tool":"freehand","points":"[[0,0],[1,1]]"})", invalid(freehand)},
      {R"({"op":"add","tool":"arrow","points":[[0,0],[1,1]]})", invalid(freehand)},
      {R"({"op":"add","tool":"freehand","points":[[0,0],[1]]})", invalid("Points must be [x,y].")},
      {R"({"op":"add","tool":"highlight","coordinate_space":"composition_pixels","regions":[[0.1,0.1,0.2,0.2]]})",
       invalid(highlight)},
      {R"({"op":"add","tool":"highlight","regions":[]})", invalid(highlight)},
      {R"({"op":"add","tool":"highlight","end":[1,1],"regions":[[0.1,0.1,0.2,0.2]]})",
       invalid(highlight)},
      {R"({"op":"add","tool":"rectangle","regions":[[0.1,0.1,0.2,0.2]]})", invalid(highlight)},
      {R"({"op":"add","tool":"highlight","regions":[[0.9,0.1,0.2,0.2]]})",
       invalid("The region extends outside its source image.")},
      {R"({"op":"update","id":")" + counterID + R"(","number":0})", invalid(counter)},
      {R"({"op":"update","id":")" + counterID + R"(","number":3.5})", invalid(counter)},
      {R"({"op":"update","id":")" + counterID + R"(","number":10000})", invalid(counter)},
      {R"({"op":"update","id":")" + counterID + R"(","number":"3"})", invalid(counter)},
      {R"({"op":"add","tool":"arrow","start":[0,0],"end":[1,1],"number":3})", invalid(counter)},
      {R"({"op":"update","id":")" + textID + R"(","text_box_height":0.5})",
       invalid("Value must be in 1.0...10000.0.")},
      {R"({"op":"update","id":")" + textID + R"(","text_box_height":"20"})",
       invalid("Value must be in 1.0...10000.0.")},
      {R"({"op":"update","id":")" + counterID + R"(","text_box_height":20})",
       invalid("text_box_height applies to text.")},
      {R"({"op":"update","id":")" + counterID + R"(","text":"a"})",
       invalid("text applies to text annotations.")},
      {R"({"op":"update","id":")" + counterID + R"(","title":"a"})",
       invalid("title applies to text annotations.")},
      {R"({"op":"update","id":")" + textID + R"(","text":7})", invalid("text must be a string.")},
      {R"({"op":"update","id":")" + textID + R"(","title":null})",
       invalid("title must be a string.")},
      {R"({"op":"update","id":")" + textID + R"(","text":")" + std::string(16385, 'a') + "\"}",
       {"LIMIT_EXCEEDED", "text is too long."}},
      {R"({"op":"update","id":")" + textID + R"(","settings":[]})",
       invalid("Annotation settings must be an object.")},
      {R"({"op":"update","id":")" + textID + R"(","settings":{"arrow_preset":"basic"}})",
       {"INVALID_ARGUMENT", ""}},
      {R"({"op":"add","tool":"highlight","regions":[[0.1,0.1,0.2,0.2]],"whole_line":true})",
       invalid(wholeLine)},
      {R"({"op":"update","id":")" + highlightID + R"(","whole_line":true})", invalid(wholeLine)},
      {R"({"op":"add","tool":"rectangle","start":[0,0],"end":[1,1],"whole_line":false})",
       invalid(wholeLine)},
      {R"({"op":"add","tool":"highlight","start":[0,0],"end":[1,1],"whole_line":"yes"})",
       invalid("whole_line must be a boolean.")},
      {R"({"op":"reset","id":")" + counterID + R"(","tool":"counter"})",
       invalid(
           "Use shape_kind to change a rectangle/circle; update cannot replace tool identity.")},
      {R"({"op":"reset","id":")" + counterID + R"(","text":"a"})",
       invalid("Unknown parameter: text.")},
      {R"({"op":"update","id":")" + counterID + R"(","tool":"counter"})",
       invalid("Unknown parameter: tool.")},
      {R"({"op":"update","id":")" + textID + R"(","coordinate_space":"pixels","start":[0,0]})",
       invalid("Unknown coordinate space.")},
      {R"({"op":"update","id":")" + textID + R"(","coordinate_space":3})",
       invalid("coordinate_space must be a string.")},
  };
  const CaptureSnapshot snapshot = document();
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.operation.substr(0, 120));
    const auto failure = failureOf([&] { prepared("[" + testCase.operation + "]", snapshot); });
    ASSERT_TRUE(failure);
    if (testCase.failure.message.empty())  // the settings reader's own message
      EXPECT_EQ(failure->code, testCase.failure.code);
    else
      EXPECT_EQ(*failure, testCase.failure);
  }
}

TEST(AnnotationOperations, NewAnnotationsBelongToTheBatchsGroup) {
  const auto result = prepared(R"([
      {"op":"add","tool":"rectangle","start":[0.1,0.1],"end":[0.5,0.5]},
      {"op":"add","tool":"arrow","start":[0.5,0.5],"end":[0.25,0.75]}])",
                               document());
  ASSERT_EQ(result.annotations.size(), 5u);
  const Annotation& box = result.annotations[3];
  const Annotation& arrow = result.annotations[4];
  EXPECT_EQ(box.start, (Point{40, 30}));
  EXPECT_EQ(box.end, (Point{200, 150}));
  EXPECT_EQ(arrow.end, (Point{100, 225}));
  ASSERT_TRUE(box.automation && arrow.automation);
  EXPECT_EQ(box.automation->groupID, arrow.automation->groupID);
  EXPECT_EQ(box.automation->role, "annotation");
  EXPECT_FALSE(box.automation->targetID);
  EXPECT_FALSE(box.automation->label);
  EXPECT_NE(box.id, arrow.id);
  const auto again =
      prepared(R"([{"op":"add","tool":"rectangle","start":[0,0],"end":[1,1]}])", document());
  EXPECT_NE(again.annotations.back().automation->groupID, box.automation->groupID);
}

TEST(AnnotationOperations, FreehandStrokesFromPoints) {
  for (const int count : {2, 4096}) {
    SCOPED_TRACE(count);
    const Annotation stroke =
        added(R"({"op":"add","tool":"freehand","points":)" + points(count) + "}");
    ASSERT_TRUE(stroke.freehandPoints);
    EXPECT_EQ(stroke.freehandPoints->size(), static_cast<std::size_t>(count));
    EXPECT_EQ(stroke.start, (Point{0, 150}));
    EXPECT_EQ(stroke.freehandPoints->front(), (Point{0, 0}));
    EXPECT_EQ(stroke.end.x - stroke.start.x, stroke.freehandPoints->back().x);
    EXPECT_TRUE(stroke.freehandProcessedPoints || stroke.freehandEllipse);
  }
}

TEST(AnnotationOperations, HighlightRegionsSpanTheirUnion) {
  const Annotation highlight =
      added(R"({"op":"add","tool":"highlight","regions":[[0.1,0.1,0.2,0.1],[0.25,0.5,0.25,0.1]]})");
  EXPECT_EQ(highlight.start, (Point{40, 30}));
  EXPECT_EQ(highlight.end, (Point{200, 180}));
  const std::vector<Rect> expected{{40, 30, 80, 30}, {100, 150, 100, 30}};
  const std::vector<Rect> inImage = highlight.highlightRectsInImage();
  ASSERT_EQ(inImage.size(), 2u);
  for (std::size_t index = 0; index < 2; ++index) {
    EXPECT_NEAR(inImage[index].minX(), expected[index].minX(), 1e-9);
    EXPECT_NEAR(inImage[index].maxY(), expected[index].maxY(), 1e-9);
  }
}

TEST(AnnotationOperations, CounterNumbers) {
  const struct {
    std::string operations;
    std::vector<std::int64_t> numbers;
  } cases[] = {
      {R"([{"op":"update","id":")" + counterID + R"(","number":3}])", {3}},
      {R"([{"op":"update","id":")" + counterID + R"(","number":1}])", {1}},
      {R"([{"op":"update","id":")" + counterID + R"(","number":9999}])", {9999}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.operations);
    EXPECT_EQ(prepared(testCase.operations, document()).annotations[0].number, testCase.numbers[0]);
  }

  std::vector<Annotation> counters;
  for (int number = 1; number <= 4; ++number) {
    counters.push_back(annotationOf(Tool::counter, number));
    counters.back().number = number;
  }
  const std::string add = R"({"op":"add","tool":"counter","start":[0.5,0.5],"end":[0.5,0.5])";
  const auto result =
      prepared("[" + add + "}," + add + "}," + add + R"(,"number":2},)" + add + "}]",
               test::snapshotOf(400, 300, 1, {}, counters));
  std::vector<std::int64_t> numbers;
  for (std::size_t index = 4; index < result.annotations.size(); ++index)
    numbers.push_back(result.annotations[index].number);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{5, 6, 2, 7}));
}

TEST(AnnotationOperations, TextBoxHeight) {
  CaptureSnapshot snapshot = document();
  snapshot.annotations[1].textBoxHeight = 80;
  const auto cleared =
      prepared(R"([{"op":"update","id":")" + textID + R"(","text_box_height":null}])", snapshot);
  EXPECT_FALSE(cleared.annotations[1].textBoxHeight);
  const auto set =
      prepared(R"([{"op":"update","id":")" + textID + R"(","text_box_height":120}])", snapshot);
  EXPECT_EQ(set.annotations[1].textBoxHeight, 120);
}

TEST(AnnotationOperations, NewTextBoxesFitTheirText) {
  const Annotation fitted = added(
      R"({"op":"add","tool":"text","start":[0.1,0.1],"end":[0.6,0.1333333],"text":"Two\nlines"})");
  const double measured =
      CompositionRenderer::measuredTextSize(document().normalizedAnnotation(fitted)).height;
  EXPECT_GT(measured, 10);
  EXPECT_GE(fitted.end.y - fitted.start.y, 24);
  EXPECT_GE(fitted.end.y - fitted.start.y, std::ceil(measured) + 2);
  EXPECT_EQ(fitted.start, (Point{40, 30}));

  const Annotation titled = added(
      R"({"op":"add","tool":"text","start":[0.1,0.1],"end":[0.6,0.1333333],"text":"","title":"Title"})");
  EXPECT_GE(titled.end.y - titled.start.y, 24);

  const Annotation empty =
      added(R"({"op":"add","tool":"text","start":[0.1,0.1],"end":[0.6,0.1333333],"text":""})");
  EXPECT_NEAR(empty.end.y - empty.start.y, 10, 1e-3);
}

TEST(AnnotationOperations, RestyledTextIsRefittedUnlessTheAssistantSetTheBox) {
  const CaptureSnapshot snapshot = document();
  const double before = snapshot.annotations[1].end.y;
  const auto refitted =
      prepared(R"([{"op":"update","id":")" + textID + R"(","settings":{"size":90}}])", snapshot);
  EXPECT_GT(refitted.annotations[1].end.y, before + 40);
  // A box taller than the refitted one stays as the assistant drew it.
  const auto kept = prepared(
      R"([{"op":"update","id":")" + textID + R"(","end":[0.6,0.8],"settings":{"size":90}}])",
      snapshot);
  EXPECT_GT(refitted.annotations[1].end.y, 150);
  EXPECT_NEAR(kept.annotations[1].end.y, 240, 1e-9);
}

// One recognised line of three words across the image's upper part.
const std::vector<HighlightTextLine> lines{
    {{{0.1, 0.2, 0.1, 0.05}, {0.25, 0.2, 0.1, 0.05}, {0.4, 0.2, 0.1, 0.05}}}};

TEST(AnnotationOperations, HighlightGesturesSnapToRecognisedWords) {
  CaptureSnapshot snapshot = document();
  snapshot.annotations[2].highlightRects = std::vector<Rect>{{0, 0, 1, 0.5}};
  const std::string move =
      R"({"op":"update","id":")" + highlightID + R"(","start":[0.12,0.22],"end":[0.3,0.22])";
  const struct {
    const char* name;
    std::string operation;
    bool withLines;
    std::optional<double> snappedMaxX;  // none: the plain box
  } cases[] = {
      {"words between the points", move + "}", true, 140},
      {"whole lines", move + R"(,"whole_line":true})", true, 200},
      {"no lines", move + "}", false, std::nullopt},
      {"snapping off", move + R"(,"settings":{"highlight_snap":false}})", true, std::nullopt},
      {"no words between the points",
       R"({"op":"update","id":")" + highlightID + R"(","start":[0.1,0.8],"end":[0.3,0.9]})", true,
       std::nullopt},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const std::span<const HighlightTextLine> given =
        testCase.withLines ? std::span(lines) : std::span<const HighlightTextLine>();
    const Annotation highlight =
        prepared("[" + testCase.operation + "]", snapshot, given).annotations[2];
    if (testCase.snappedMaxX) {
      ASSERT_TRUE(highlight.highlightRects);
      ASSERT_EQ(highlight.highlightRectsInImage().size(), 1u);
      const Rect rect = highlight.highlightRectsInImage()[0];
      EXPECT_LE(rect.minX(), 40);
      EXPECT_GE(rect.maxX(), *testCase.snappedMaxX);
      EXPECT_LT(rect.maxX(), *testCase.snappedMaxX + 15);
      EXPECT_LE(rect.minY(), 60);
      EXPECT_GE(rect.maxY(), 75);
    } else {
      EXPECT_FALSE(highlight.highlightRects);
      EXPECT_EQ(highlight.start, testCase.name == std::string("no words between the points")
                                     ? (Point{40, 240})
                                     : (Point{48, 66}));
    }
  }
}

TEST(AnnotationOperations, NewAnnotationsTakeTheTemplateElseTheFactoryStyle) {
  Annotation custom(Tool::rectangle, {0, 0}, {10, 10});
  custom.shapeColor = Ink::white;
  custom.rectangleRounding = 0.4;
  const std::string add = R"({"op":"add","tool":"rectangle","start":[0.1,0.1],"end":[0.5,0.5]})";
  const Annotation templated = added(add, {{Tool::rectangle, custom}});
  EXPECT_EQ(templated.shapeColor, Ink::white);
  EXPECT_EQ(templated.rectangleRounding, 0.4);
  EXPECT_NE(templated.id, custom.id);
  EXPECT_EQ(templated.start, (Point{40, 30}));

  const Annotation factory = added(add, {{Tool::circle, custom}});
  Annotation expected(Tool::rectangle, {}, {});
  expected.apply(ToolStyleChange::defaultChanges(Tool::rectangle));
  EXPECT_EQ(factory.shapeColor, expected.shapeColor);
  EXPECT_EQ(factory.rectangleRounding, expected.rectangleRounding);
}

TEST(AnnotationOperations, ResetGivesTheToolsResetStyle) {
  CaptureSnapshot snapshot = document();
  snapshot.annotations[0].counterBackground = Ink::white;
  snapshot.annotations[0].counterRotation = 40;
  const auto result =
      prepared(R"([{"op":"reset","id":")" + counterID + R"("}])", snapshot).annotations[0];
  EXPECT_EQ(result.counterRotation, 0);
  EXPECT_EQ(result.start, snapshot.annotations[0].start);
  EXPECT_EQ(result.id, snapshot.annotations[0].id);
}

TEST(AnnotationOperations, AnUnknownSpaceIsOnlyJudgedWhenAPointIsRead) {
  const auto result = prepared(
      R"([{"op":"update","id":")" + textID + R"(","coordinate_space":"pixels","text":"New"}])",
      document());
  EXPECT_EQ(result.annotations[1].text, "New");
}

TEST(AnnotationOperations, UpdatesChangeTheAnnotationInPlace) {
  const auto result =
      prepared(R"([{"op":"update","id":")" + textID +
                   R"(","text":"Other","title":"Heading","settings":{"bold":true}}])",
               document());
  ASSERT_EQ(result.annotations.size(), 3u);
  const Annotation& text = result.annotations[1];
  EXPECT_EQ(text.text, "Other");
  EXPECT_EQ(text.bannerTitle, "Heading");
  EXPECT_EQ(text.bold, true);
  EXPECT_EQ(text.id, document().annotations[1].id);
}

}  // namespace
}  // namespace quillmark
