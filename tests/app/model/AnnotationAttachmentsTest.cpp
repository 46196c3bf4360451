#include "app/model/AnnotationAttachments.h"

#include "app/model/Annotation.h"
#include "app/model/Composition.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr Size imageSize{400, 300};

Uuid idNumbered(std::uint8_t number) {
  Uuid::Bytes bytes{};
  bytes[15] = number;
  return Uuid(bytes);
}

AnnotationAutomation tag(std::optional<Uuid> targetID = std::nullopt) {
  return AnnotationAutomation{idNumbered(200), targetID, QStringLiteral("pointer"),
                              QStringLiteral("Save button")};
}

Annotation made(std::uint8_t id, Tool tool, Point start, Point end,
                std::optional<AnnotationAutomation> automation = std::nullopt) {
  Annotation annotation(tool, start, end);
  annotation.id = idNumbered(id);
  annotation.automation = std::move(automation);
  return annotation;
}

Composition withCrop(double crop, Point offset = {}) {
  Composition composition;
  composition.crop = crop;
  composition.cropOffset = offset;
  return composition;
}

void expectPointNear(Point actual, Point expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// ---- remap

TEST(AnnotationAttachmentsRemap, OnlyACropChangeMovesAnything) {
  const std::vector<Annotation> annotations = {
      made(1, Tool::rectangle, {100, 75}, {300, 225}, tag()),
      made(2, Tool::arrow, {10, 10}, {50, 60}),
  };
  Composition before = withCrop(0.4, {0.5, -0.5});
  std::vector<Composition> unrelated(4, before);
  unrelated[0].padding = 120;
  unrelated[1].background = Background::transparent;
  unrelated[2].presentationMode = ScreenshotPresentationMode::framed;
  unrelated[2].borderEnabled = true;
  unrelated[3].widescreenLevel = 4;
  for (const Composition& after : unrelated) {
    EXPECT_EQ(AnnotationAttachments::remap(annotations, before, after, imageSize), annotations);
  }
  // Stored values that read as the same effective crop do not move either: an
  // offset without a crop, or amounts past the full crop.
  EXPECT_EQ(AnnotationAttachments::remap(annotations, withCrop(0), withCrop(0, {1, 1}), imageSize),
            annotations);
  EXPECT_EQ(AnnotationAttachments::remap(annotations, withCrop(1, {1, 0}), withCrop(5, {3, 0}),
                                         imageSize),
            annotations);
}

TEST(AnnotationAttachmentsRemap, FullCropKeepsAssistantMarksOnTheirSourceContent) {
  // Source (0.25, 0.25) ... (0.75, 0.75) on a 400 x 300 image.
  const Annotation assistant = made(1, Tool::rectangle, {100, 75}, {300, 225}, tag());
  const Annotation user = made(2, Tool::rectangle, {100, 75}, {300, 225});
  const std::vector<Annotation> result =
      AnnotationAttachments::remap({assistant, user}, withCrop(0), withCrop(1), imageSize);

  ASSERT_EQ(result.size(), 2u);
  expectPointNear(result[0].start, {-100, -75});
  expectPointNear(result[0].end, {500, 375});
  EXPECT_EQ(result[0].id, assistant.id);
  EXPECT_EQ(result[0].automation, assistant.automation);
  EXPECT_EQ(result[0].shapeWidth, assistant.shapeWidth);
  EXPECT_EQ(result[1], user);
}

TEST(AnnotationAttachmentsRemap, FreehandGeometryScalesWithTheCrop) {
  Annotation stroke = made(1, Tool::freehand, {100, 75}, {140, 95}, tag());
  stroke.freehandPoints = std::vector<Point>{{0, 0}, {10, 5}, {-4, 20}};
  stroke.freehandProcessedPoints = std::vector<Point>{{0, 0}, {8, 6}};
  stroke.freehandEllipse = FreehandEllipse{{20, 10}, {15, 5}, 0.7, 0.5, 1.25, true};
  stroke.originalShapeSize = 40;
  stroke.highlightRects = std::vector<Rect>{{0, 0, 1, 0.5}};
  stroke.fontSize = 22;
  Annotation userStroke = stroke;
  userStroke.id = idNumbered(2);
  userStroke.automation.reset();

  const std::vector<Annotation> result =
      AnnotationAttachments::remap({stroke, userStroke}, withCrop(0), withCrop(1), imageSize);

  const Annotation& moved = result[0];
  expectPointNear(moved.start, {-100, -75});
  EXPECT_EQ(moved.freehandPoints, (std::vector<Point>{{0, 0}, {30, 15}, {-12, 60}}));
  EXPECT_EQ(moved.freehandProcessedPoints, (std::vector<Point>{{0, 0}, {24, 18}}));
  EXPECT_EQ(moved.freehandEllipse, (FreehandEllipse{{60, 30}, {45, 15}, 0.7, 0.5, 1.25, true}));
  EXPECT_EQ(moved.originalShapeSize, 120);
  EXPECT_EQ(moved.highlightRects, stroke.highlightRects);
  EXPECT_EQ(moved.fontSize, 22);
  EXPECT_EQ(result[1], userStroke);
}

TEST(AnnotationAttachmentsRemap, OriginalShapeSizeScalesForEveryToolButOnlyFreehandPointsDo) {
  Annotation circle = made(1, Tool::circle, {0, 0}, {40, 40}, tag());
  circle.originalShapeSize = 30;
  // Points on another tool are not stroke geometry and stay as stored.
  circle.freehandPoints = std::vector<Point>{{2, 2}};
  const Annotation result =
      AnnotationAttachments::remap({circle}, withCrop(0.5), withCrop(0), imageSize)[0];
  EXPECT_DOUBLE_EQ(*result.originalShapeSize, 15);
  EXPECT_EQ(result.freehandPoints, circle.freehandPoints);
}

TEST(AnnotationAttachmentsRemap, CropChangesRoundTrip) {
  Annotation stroke = made(1, Tool::freehand, {37.5, 212}, {120, 260}, tag());
  stroke.freehandPoints = std::vector<Point>{{0, 0}, {13, -7.25}};
  const std::vector<Annotation> original = {
      stroke,
      made(2, Tool::arrow, {-20, 5}, {390, 310}, tag()),
      made(3, Tool::text, {10, 10}, {110, 40}),
  };
  const std::vector<Composition> crops = {withCrop(0), withCrop(1), withCrop(0.3, {0.6, -1}),
                                          withCrop(0.3, {-0.2, 0.9})};
  for (const Composition& from : crops) {
    for (const Composition& to : crops) {
      const std::vector<Annotation> there =
          AnnotationAttachments::remap(original, from, to, imageSize);
      const std::vector<Annotation> back = AnnotationAttachments::remap(there, to, from, imageSize);
      ASSERT_EQ(back.size(), original.size());
      for (std::size_t index = 0; index < original.size(); ++index) {
        expectPointNear(back[index].start, original[index].start);
        expectPointNear(back[index].end, original[index].end);
      }
      expectPointNear((*back[0].freehandPoints)[1], {13, -7.25});
      EXPECT_EQ(there[2], original[2]);
    }
  }
}

TEST(AnnotationAttachmentsRemap, OffsetOnlyChangeMovesWithoutScaling) {
  Annotation stroke = made(1, Tool::freehand, {200, 150}, {210, 160}, tag());
  stroke.freehandPoints = std::vector<Point>{{0, 0}, {10, 10}};
  const Annotation moved = AnnotationAttachments::remap({stroke}, withCrop(1, {0, 0}),
                                                        withCrop(1, {1, -1}), imageSize)[0];
  // A full crop leaves twice the image size of slack on each axis; an offset
  // of +1 or -1 shifts the content by half of it.
  expectPointNear(moved.start, {600, -150});
  EXPECT_EQ(moved.freehandPoints, stroke.freehandPoints);
}

TEST(AnnotationAttachmentsRemap, AnImageWithoutExtentMovesNothing) {
  const std::vector<Annotation> annotations = {made(1, Tool::rectangle, {1, 2}, {3, 4}, tag())};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (Size size : {Size{0, 300}, Size{400, 0}, Size{nan, 300}, Size{400, -1}}) {
    EXPECT_EQ(AnnotationAttachments::remap(annotations, withCrop(0), withCrop(1), size),
              annotations);
  }
}

// ---- reattach

const Uuid arrowId = idNumbered(1);
const Uuid targetId = idNumbered(2);

Annotation target(Point start = {100, 100}, Point end = {200, 150}) {
  return made(2, Tool::rectangle, start, end, tag());
}

Annotation linkedArrow(Point start = {20, 20}, Point end = {150, 125}) {
  return made(1, Tool::arrow, start, end, tag(targetId));
}

struct ReattachRow {
  std::string name;
  std::vector<Annotation> previous;
  std::vector<Annotation> current;
  Point expectedStart;
  Point expectedEnd;
  bool linkKept;
};

TEST(AnnotationAttachmentsReattach, ArrowsFollowOrLeaveTheirTargets) {
  const std::vector<ReattachRow> rows = {
      {"target moved, arrow untouched: end follows",
       {target(), linkedArrow()},
       {target({110, 105}, {210, 155}), linkedArrow()},
       {20, 20},
       {160, 130},
       true},
      {"target width doubled: end keeps its place in the bounds",
       {target(), linkedArrow()},
       {target({100, 100}, {300, 150}), linkedArrow()},
       {20, 20},
       {200, 125},
       true},
      {"target dragged by its start corner past its end: bounds are standardised",
       {target(), linkedArrow()},
       {target({300, 100}, {200, 150}), linkedArrow()},
       {20, 20},
       {250, 125},
       true},
      {"arrow and target moved together",
       {target(), linkedArrow()},
       {target({90, 130}, {190, 180}), linkedArrow({10, 50}, {140, 155})},
       {10, 50},
       {140, 155},
       true},
      {"arrow moved alone",
       {target(), linkedArrow()},
       {target(), linkedArrow({30, 30}, {160, 135})},
       {30, 30},
       {160, 135},
       false},
      {"arrow end dragged",
       {target(), linkedArrow()},
       {target(), linkedArrow({20, 20}, {150, 140})},
       {20, 20},
       {150, 140},
       false},
      {"arrow and target moved by one translation but the target resized",
       {target(), linkedArrow()},
       {target({110, 110}, {230, 160}), linkedArrow({30, 30}, {160, 135})},
       {30, 30},
       {160, 135},
       false},
      {"target deleted", {target(), linkedArrow()}, {linkedArrow()}, {20, 20}, {150, 125}, false},
      {"target added in this change: it was not there before",
       {linkedArrow()},
       {target(), linkedArrow()},
       {20, 20},
       {150, 125},
       false},
      {"arrow added together with its target",
       {},
       {target(), linkedArrow()},
       {20, 20},
       {150, 125},
       true},
      {"target with zero width moved",
       {target({100, 100}, {100, 150}), linkedArrow()},
       {target({140, 100}, {140, 170}), linkedArrow()},
       {20, 20},
       {150, 125},
       true},
      {"target with zero height resized",
       {target({100, 100}, {200, 100}), linkedArrow()},
       {target({100, 100}, {300, 100}), linkedArrow()},
       {20, 20},
       {150, 125},
       true},
      {"target unchanged",
       {target(), linkedArrow()},
       {linkedArrow(), target()},
       {20, 20},
       {150, 125},
       true},
      {"first occurrence of a doubled identifier counts",
       {target(), target({0, 0}, {10, 10}), linkedArrow()},
       {target({110, 105}, {210, 155}), target({500, 500}, {900, 900}), linkedArrow()},
       {20, 20},
       {160, 130},
       true},
  };
  for (const ReattachRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<Annotation> result =
        AnnotationAttachments::reattach(row.previous, row.current);
    ASSERT_EQ(result.size(), row.current.size());
    for (std::size_t index = 0; index < result.size(); ++index) {
      const Annotation& annotation = result[index];
      EXPECT_EQ(annotation.id, row.current[index].id);
      if (annotation.id != arrowId) {
        EXPECT_EQ(annotation, row.current[index]);
        continue;
      }
      EXPECT_EQ(annotation.start, row.expectedStart);
      EXPECT_EQ(annotation.end, row.expectedEnd);
      ASSERT_TRUE(annotation.automation);
      EXPECT_EQ(annotation.automation->targetID.has_value(), row.linkKept);
      // Dropping the link keeps the rest of the assistant data.
      AnnotationAutomation expected = *row.current[index].automation;
      if (!row.linkKept) expected.targetID.reset();
      EXPECT_EQ(*annotation.automation, expected);
    }
  }
}

TEST(AnnotationAttachmentsReattach, LeavesEverythingButLinkedAssistantArrowsAlone) {
  // A link on another tool, and a user arrow, are not followed.
  Annotation linkedRectangle = made(3, Tool::rectangle, {0, 0}, {5, 5}, tag(targetId));
  Annotation userArrow = made(4, Tool::arrow, {20, 20}, {150, 125});
  Annotation unlinkedArrow = made(5, Tool::arrow, {20, 20}, {150, 125}, tag());
  const std::vector<Annotation> previous = {target(), linkedRectangle, userArrow, unlinkedArrow};
  linkedRectangle.end = {9, 9};
  const std::vector<Annotation> current = {target({0, 0}, {50, 50}), linkedRectangle, userArrow,
                                           unlinkedArrow};
  EXPECT_EQ(AnnotationAttachments::reattach(previous, current), current);
  EXPECT_EQ(AnnotationAttachments::reattach({}, {}), std::vector<Annotation>{});
}

TEST(AnnotationAttachmentsReattach, DeletingATargetUnlinksEveryArrowThatPointedAtIt) {
  const Annotation first = linkedArrow();
  Annotation second = made(6, Tool::arrow, {300, 20}, {180, 120}, tag(targetId));
  const std::vector<Annotation> result =
      AnnotationAttachments::reattach({target(), first, second}, {first, second});
  ASSERT_EQ(result.size(), 2u);
  for (std::size_t index = 0; index < result.size(); ++index) {
    EXPECT_FALSE(result[index].automation->targetID);
    EXPECT_EQ(result[index].start, (index == 0 ? first : second).start);
    EXPECT_EQ(result[index].end, (index == 0 ? first : second).end);
  }
}

TEST(AnnotationAttachmentsReattach, AdjustmentsDoNotCascade) {
  // The outer arrow points at the inner arrow, which points at the target. The
  // inner arrow follows the target; the outer one sees the inner arrow as the
  // caller passed it (unmoved) and stays.
  Annotation inner = linkedArrow();
  Annotation outer = made(7, Tool::arrow, {0, 300}, {85, 72.5}, tag(arrowId));
  const std::vector<Annotation> result = AnnotationAttachments::reattach(
      {target(), inner, outer}, {target({110, 105}, {210, 155}), inner, outer});
  EXPECT_EQ(result[1].end, (Point{160, 130}));
  EXPECT_EQ(result[2], outer);
}

TEST(AnnotationAttachmentsReattach, ATargetWithUnusableBoundsDoesNotThrowTheArrowAway) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = std::numeric_limits<double>::max();
  for (Annotation moved : {target({nan, 100}, {200, 150}), target({-huge, 100}, {huge, 150})}) {
    const std::vector<Annotation> result =
        AnnotationAttachments::reattach({target(), linkedArrow()}, {moved, linkedArrow()});
    EXPECT_EQ(result[1], linkedArrow());
  }
}

}  // namespace
}  // namespace quillmark
