#include "app/automation/commands/AnnotationDescription.h"
#include "app/automation/commands/AnnotationSettings.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"
#include "tests/app/automation/commands/SnapshotMaking.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillmark {
namespace {

using AutomationCommands::describe;
using Array = AutomationValue::Array;

// A 400 x 300 point image at density 2.
CaptureSnapshot snapshot(Composition composition = {}) {
  return test::snapshotOf(800, 600, 2, std::move(composition));
}

std::set<std::string> keysOf(const AutomationValue& value) {
  std::set<std::string> keys;
  for (const auto& member : *value.object()) keys.insert(member.first);
  return keys;
}

const std::set<std::string> commonKeys{"id",
                                       "tool",
                                       "start",
                                       "end",
                                       "text",
                                       "title",
                                       "number",
                                       "settings",
                                       "effective_settings",
                                       "coordinate_space"};

std::set<std::string> commonKeysAnd(std::initializer_list<const char*> more) {
  std::set<std::string> keys = commonKeys;
  keys.insert(more.begin(), more.end());
  return keys;
}

TEST(AnnotationDescription, TextWithoutBannerTitleOrFixedHeight) {
  Annotation text(Tool::text, Point{100, 75}, Point{300, 150});
  text.text = QStringLiteral("Look here");
  const AutomationValue description = describe(text, snapshot());
  EXPECT_EQ(keysOf(description), commonKeysAnd({"text_box_height"}));
  EXPECT_EQ(*description["tool"], AutomationValue("text"));
  EXPECT_EQ(*description["text"], AutomationValue("Look here"));
  EXPECT_EQ(*description["title"], AutomationValue(""));
  EXPECT_TRUE(description["text_box_height"]->isNull());
  EXPECT_EQ(*description["start"], (Array{0.25, 0.25}));
  EXPECT_EQ(*description["end"], (Array{0.75, 0.5}));
  EXPECT_EQ(*description["coordinate_space"], AutomationValue("source_normalized"));

  text.textBoxHeight = 88;
  text.bannerTitle = QStringLiteral("Note");
  const AutomationValue fixed = describe(text, snapshot());
  EXPECT_EQ(*fixed["text_box_height"], AutomationValue(88));
  EXPECT_EQ(*fixed["title"], AutomationValue("Note"));
}

TEST(AnnotationDescription, AnArrowHasItsNumberButNoToolSpecificMembers) {
  const Annotation arrow(Tool::arrow, Point{0, 0}, Point{400, 300});
  const AutomationValue description = describe(arrow, snapshot());
  EXPECT_EQ(keysOf(description), commonKeys);
  EXPECT_EQ(*description["number"], AutomationValue(0));
  EXPECT_EQ(*description["end"], (Array{1, 1}));
}

TEST(AnnotationDescription, SettingsAreReadBackAsStoredAndAsTheyTakeEffect) {
  Annotation counter(Tool::counter, Point{10, 10}, Point{40, 40});
  counter.number = 7;
  counter.counterSizePercent = 10;
  const CaptureSnapshot document = snapshot();
  const AutomationValue description = describe(counter, document);
  EXPECT_EQ(*description["number"], AutomationValue(7));
  EXPECT_EQ(*description["settings"], AutomationValue(AutomationCatalog::settings(counter)));
  EXPECT_EQ(*description["effective_settings"],
            AutomationValue(AutomationCatalog::settings(document.normalizedAnnotation(counter))));
}

TEST(AnnotationDescription, AutomationMembersFollowTheTag) {
  Annotation shape(Tool::rectangle, Point{10, 10}, Point{50, 50});
  EXPECT_EQ(keysOf(describe(shape, snapshot())), commonKeys);

  const Uuid group = Uuid::random();
  shape.automation =
      AnnotationAutomation{group, std::nullopt, QStringLiteral("annotation"), std::nullopt};
  const AutomationValue added = describe(shape, snapshot());
  EXPECT_EQ(keysOf(added), commonKeysAnd({"group_id", "target_role"}));
  EXPECT_EQ(*added["group_id"], AutomationValue(group.string()));
  EXPECT_EQ(*added["target_role"], AutomationValue("annotation"));

  const Uuid target = Uuid::random();
  shape.automation =
      AnnotationAutomation{group, target, QStringLiteral("pointer"), QStringLiteral("Login")};
  const AutomationValue pointer = describe(shape, snapshot());
  EXPECT_EQ(keysOf(pointer),
            commonKeysAnd({"group_id", "target_role", "target_id", "target_label"}));
  EXPECT_EQ(*pointer["target_id"], AutomationValue(target.string()));
  EXPECT_EQ(*pointer["target_label"], AutomationValue("Login"));
}

TEST(AnnotationDescription, FreehandWithoutStoredPointsReportsItsRenderedPoints) {
  Annotation stroke(Tool::freehand, Point{100, 150}, Point{200, 150});
  ASSERT_FALSE(stroke.freehandPoints);
  const std::vector<Point> rendered = stroke.renderedFreehandPoints();
  const AutomationValue description = describe(stroke, snapshot());
  ASSERT_EQ(keysOf(description), commonKeysAnd({"points"}));
  const Array& points = *description["points"]->array();
  ASSERT_EQ(points.size(), rendered.size());
  EXPECT_EQ(points.front(),
            (Array{(100 + rendered.front().x) / 400, (150 + rendered.front().y) / 300}));

  stroke.freehandPoints = std::vector<Point>{{0, 0}, {100, 75}};
  EXPECT_EQ(*describe(stroke, snapshot())["points"], (Array{Array{0.25, 0.5}, Array{0.5, 0.75}}));
}

TEST(AnnotationDescription, HighlightRegionsAreInSourceFractions) {
  Annotation highlight(Tool::highlight, Point{0, 0}, Point{10, 10});
  highlight.setHighlightRects({Rect(100, 75, 200, 75), Rect(100, 150, 100, 75)});
  const AutomationValue description = describe(highlight, snapshot());
  ASSERT_EQ(keysOf(description), commonKeysAnd({"regions"}));
  EXPECT_EQ(*description["regions"],
            (Array{Array{0.25, 0.25, 0.5, 0.25}, Array{0.25, 0.5, 0.25, 0.25}}));
}

TEST(AnnotationDescription, ACropReadsBackInSourceFractions) {
  // Crop 0.5 shows the source twice its size about the centre.
  Composition composition;
  composition.crop = 0.5;
  const Annotation arrow(Tool::arrow, Point{200, 150}, Point{400, 300});
  const AutomationValue description = describe(arrow, snapshot(composition));
  EXPECT_EQ(*description["start"], (Array{0.5, 0.5}));
  EXPECT_EQ(*description["end"], (Array{0.75, 0.75}));
}

TEST(AnnotationDescription, IdentifiersReadBackInUpperCase) {
  Annotation arrow(Tool::arrow, Point{0, 0}, Point{1, 1});
  arrow.id = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
  EXPECT_EQ(*describe(arrow, snapshot())["id"],
            AutomationValue("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
}

}  // namespace
}  // namespace quillmark
