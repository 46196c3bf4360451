/*
 * Checks how MarkupLayout turns target regions and a treatment name into add operations, and that
 * prepare accepts those operations. Most tests lay out regions over a synthetic image and read the
 * resulting JSON back through pointOf and colorOf. Regions and resulting points are fractions of
 * the image, while most expected positions are worked out in image points, so pointOf does the
 * scaling. Stroke widths and gaps follow from the image size, which is why the tests choose their
 * dimensions with care.
 */
#include "app/automation/commands/MarkupLayout.h"

#include "app/automation/commands/EditOperations.h"
#include "app/model/CaptureSnapshot.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"
#include "tests/app/automation/commands/EditTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::failureOf;
using test::invalid;

// Density defaults to 1, so the image sizes in these tests are the same number of pixels and
// points.
CaptureSnapshot snapshotOf(QImage image, double density = 1) {
  return CaptureSnapshot{Uuid::random(), 1, ImageRef::make(std::move(image)), density, {}, {},
                         false};
}

// A single colour gives the same sample wherever the layout looks, so results depend on geometry
// alone, or on the colour alone where that is under test.
CaptureSnapshot uniform(QColor color, int width = 400, int height = 300) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size starts with uninitialised pixels, so it has to be filled before it
  // is sampled.
  image.fill(color);
  return snapshotOf(std::move(image));
}

AutomationValue::Array regionsOf(std::string_view json) {
  return test::arrayOf(json);
}

// Presentation styling is off unless asked for, because it adds an operation of its own and would
// shift the counts that the tests check.
AutomationValue::Array layout(std::string_view regions, std::string_view treatment,
                              const CaptureSnapshot& snapshot, bool presentation = false) {
  return MarkupLayout::operations(regionsOf(regions), treatment, presentation, snapshot);
}

// Turns the fractions of an operation's point into image points. The key must be present and hold
// an array, so this does not suit the highlight operations, which carry regions instead of start
// and end.
Point pointOf(const AutomationValue& operation, std::string_view key, Size imageSize) {
  const AutomationValue::Array& point = *operation[key]->array();
  return {*point[0].number() * imageSize.width, *point[1].number() * imageSize.height};
}

// Works only for treatments whose settings name a color. Redact, spotlight, numbered and highlight
// operations have none.
std::string colorOf(const AutomationValue& operation) {
  return *(*operation["settings"])["color"]->string();
}

// One region per listed rectangle, in source-normalized units.
std::string regionList(const std::vector<Rect>& rects) {
  // The text holds just the opening bracket before the first region, so a length above 1 means
  // that a comma is needed. An empty list gives "[]".
  std::string json = "[";
  for (const Rect& rect : rects)
    json += std::string(json.size() > 1 ? "," : "") + "{\"rect\":" +
            AutomationValue(
                AutomationValue::Array{rect.minX(), rect.minY(), rect.width(), rect.height()})
                .canonicalData() +
            "}";
  return json + "]";
}

// The cases also fix the order of the checks: a wrong treatment combined with a malformed region
// reports the treatment. A bad second region fails the whole layout even though the first one is
// valid.
TEST(MarkupLayout, Failures) {
  // One region more than allowed. They lie on top of each other, which does not matter because the
  // count is refused.
  const std::string sixtyFive = regionList(std::vector<Rect>(65, Rect(0.1, 0.1, 0.01, 0.01)));
  const std::string congested =
      "There is insufficient clear space for this callout. Use boxes/circles or adjust the "
      "target regions.";
  const struct {
    const char* name;
    std::string regions;
    std::string treatment;
    test::ThrownFailure failure;
  } cases[] = {
      {"no regions", "[]", "boxes", {"LIMIT_EXCEEDED", "Supply 1–64 target regions."}},
      {"65 regions", sixtyFive, "boxes", {"LIMIT_EXCEEDED", "Supply 1–64 target regions."}},
      {"an unknown treatment",
       R"([{"rect":[0,0,1,1]}])",
       "underline",
       {"UNSUPPORTED_STYLE", "Unknown markup treatment."}},
      {"treatments are case-sensitive",
       R"([{"rect":[0,0,1,1]}])",
       "Boxes",
       {"UNSUPPORTED_STYLE", "Unknown markup treatment."}},
      {"the treatment before the regions",
       R"([3])",
       "box",
       {"UNSUPPORTED_STYLE", "Unknown markup treatment."}},
      {"a region that is no object", R"([[0,0,1,1]])", "boxes",
       invalid("Each region requires rect [x,y,width,height].")},
      {"a region without rect", R"([{"label":"Save"}])", "boxes",
       invalid("Each region requires rect [x,y,width,height].")},
      {"a region with an extra member", R"([{"rect":[0,0,1,1],"color":"red"}])", "boxes",
       invalid("Unknown parameter: color.")},
      {"a label that is no string", R"([{"rect":[0,0,1,1],"label":5}])", "boxes",
       invalid("label must be a string.")},
      {"a rect that is no region", R"([{"rect":[0,0,1]}])", "boxes",
       invalid("Regions must be [x,y,width,height].")},
      {"the second region failing", R"([{"rect":[0,0,0.5,0.5]},{"rect":[0.8,0,0.5,0.5]}])", "boxes",
       invalid("The region extends outside its source image.")},
      // The middle of nine touching targets has nowhere to go.
      {"a surrounded target",
       regionList({{0.3, 0.3, 0.1, 0.1},
                   {0.4, 0.3, 0.1, 0.1},
                   {0.5, 0.3, 0.1, 0.1},
                   {0.3, 0.4, 0.1, 0.1},
                   {0.4, 0.4, 0.1, 0.1},
                   {0.5, 0.4, 0.1, 0.1},
                   {0.3, 0.5, 0.1, 0.1},
                   {0.4, 0.5, 0.1, 0.1},
                   {0.5, 0.5, 0.1, 0.1}}),
       "arrows",
       {"LAYOUT_CONGESTED", congested}},
      {"a target filling the image",
       R"([{"rect":[0,0,1,1]}])",
       "automatic",
       {"LAYOUT_CONGESTED", congested}},
  };
  // The image is 400 x 300, so the nine touching targets are 40 x 30 points each, and the
  // full-size target leaves no point outside itself for a callout.
  const CaptureSnapshot snapshot = uniform(Qt::white);
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(failureOf([&] { layout(testCase.regions, testCase.treatment, snapshot); }),
              testCase.failure);
  }
}

TEST(MarkupLayout, OperationCountsAndTheOperationLimit) {
  // 64 small targets in a row, 100 points apart, each with room for a callout.
  std::vector<Rect> row;
  // Target n starts at pixel 50 + 100n and is 4 pixels wide, so the last one starts at 6350 and
  // still lies inside the 6400 pixel image.
  for (int index = 0; index < 64; ++index)
    row.push_back({(50 + 100.0 * index) / 6400, 0.5, 4.0 / 6400, 0.02});
  const std::string regions = regionList(row);
  const CaptureSnapshot wide = uniform(Qt::white, 6400, 200);
  // The automatic treatment makes a pair per target, an outline and an arrow, and 64 pairs are 128
  // operations. That is also the most an edit batch accepts.
  EXPECT_EQ(layout(regions, "automatic", wide).size(), 128u);
  EXPECT_EQ(layout(regions, "boxes", wide).size(), 64u);
  // Presentation styling adds one operation, which would make 129, so the layout refuses the
  // request itself instead of returning a batch that cannot be run.
  EXPECT_EQ(failureOf([&] { layout(regions, "automatic", wide, true); }),
            (test::ThrownFailure{
                "LIMIT_EXCEEDED",
                "Use at most 63 targets when combining callout pairs with presentation styling."}));
  row.pop_back();
  // With 63 targets the count is 2 x 63 + 1 = 127, which fits.
  EXPECT_EQ(layout(regionList(row), "hand_drawn", wide, true).size(), 127u);
}

// Red is kept where it stands out, and black or white takes its place where it does not. By the
// WCAG contrast ratio the red reaches about 3.8 against white but only 1.1 against the grey. On
// pure blue it reaches 2.3, while white reaches 8.6.
TEST(MarkupLayout, TheColourReadsAgainstTheTargetsBorder) {
  // Grey whose luminance is 0.2: sRGB 124 linearises to 0.2016.
  const struct {
    const char* name;
    QColor background;
    const char* color;
  } cases[] = {
      {"plain white", Qt::white, "#EF4444"},
      {"plain black", Qt::black, "#EF4444"},
      {"luminance 0.2", QColor(124, 124, 124), "#000000"},
      {"pure red", QColor(255, 0, 0), "#000000"},
      {"pure blue", QColor(0, 0, 255), "#FFFFFF"},
      {"transparent counts as white", QColor(0, 0, 0, 0), "#EF4444"},
      {"the palette red itself", QColor(0xEF, 0x44, 0x44), "#000000"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const auto operations =
        layout(R"([{"rect":[0.3,0.3,0.2,0.2]}])", "boxes", uniform(testCase.background));
    // With one region and the boxes treatment, the first operation is the only outline, so its
    // color is the one chosen for this background.
    EXPECT_EQ(colorOf(operations[0]), testCase.color);
  }
}

TEST(MarkupLayout, SamplesAreTakenTheRightWayUp) {
  // Grey of luminance 0.2 above, white below: a target in the upper half is
  // marked black, one in the lower half red.
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  // The painter is a temporary that ends with this statement, so painting is finished before the
  // image is handed on. The grey covers rows 0 to 149, the upper half.
  QPainter(&image).fillRect(0, 0, 400, 150, QColor(124, 124, 124));
  const auto operations = layout(R"([{"rect":[0.3,0.1,0.2,0.2]},{"rect":[0.3,0.7,0.2,0.2]}])",
                                 "boxes", snapshotOf(image));
  // The first target covers rows 30 to 90 and the second rows 210 to 270, each well inside one
  // half. Sampling an upside-down image would swap the two colours.
  EXPECT_EQ(colorOf(operations[0]), "#000000");
  EXPECT_EQ(colorOf(operations[1]), "#EF4444");
}

TEST(MarkupLayout, ACornerTargetsCalloutGoesToTheLowerRight) {
  const CaptureSnapshot snapshot = uniform(Qt::white);
  const Size size = snapshot.imageSize();
  const auto operations = layout(R"([{"rect":[0,0,0.1,0.1]}])", "arrows", snapshot);
  ASSERT_EQ(operations.size(), 1u);
  const AutomationValue& arrow = operations[0];
  EXPECT_EQ(*arrow["tool"]->string(), "arrow");
  // m = 300: stroke 2.7, gap 48; the target is 40 x 30 about (20, 15).
  const Point anchor = pointOf(arrow, "start", size);
  const Point edge = pointOf(arrow, "end", size);
  // The callout's anchor lies diagonally from the target's centre, at half the target plus the gap
  // plus half the target again in each direction. That gives x = 88 and y = 78.
  EXPECT_NEAR(anchor.x, 20 + 48 + 20, 1e-9);
  EXPECT_NEAR(anchor.y, 15 + 48 + 15, 1e-9);
  // The line from (20, 15) to (88, 78) runs 68 across and 63 down. It has fallen 15 at the bottom
  // edge, where x is about 36.2, still short of the right edge at 40, so it leaves through the
  // bottom.
  EXPECT_NEAR(edge.x, 20 + 68 * 15.0 / 63, 1e-9);  // where the line leaves the bottom
  EXPECT_NEAR(edge.y, 30, 1e-9);
  EXPECT_EQ(*(*arrow["settings"])["arrow_preset"]->string(), "hand_drawn");
  // The stroke is 0.009 of the shorter side, 300 x 0.009 = 2.7, and the arrow is drawn half as
  // wide again, 4.05.
  EXPECT_NEAR(*(*arrow["settings"])["width"]->number(), 1.5 * 2.7, 1e-9);
  // Without this member the points are read as fractions, which is the form the layout writes them
  // in.
  EXPECT_FALSE(arrow["coordinate_space"]);
}

// The callout box of an arrow operation, as the layout reserves it.
Rect calloutBox(const AutomationValue& arrow, Size size, double stroke) {
  // A level or upright arrow has no extent in one direction, so each side is at least one stroke
  // long before the box grows by a stroke all round. With stroke 5.4 a level arrow's box is 5.4 +
  // 2 x 5.4 = 16.2 high.
  const Point a = pointOf(arrow, "start", size), e = pointOf(arrow, "end", size);
  return Rect(std::min(a.x, e.x), std::min(a.y, e.y), std::max(std::abs(a.x - e.x), stroke),
              std::max(std::abs(a.y - e.y), stroke))
      .insetBy(-stroke, -stroke);
}

TEST(MarkupLayout, CrowdedCalloutsAvoidOtherTargetsAndEachOther) {
  const CaptureSnapshot snapshot = uniform(Qt::white, 1000, 600);
  const Size size = snapshot.imageSize();
  // This must match the layout's own stroke for the image, 0.009 x 600, or the boxes checked here
  // would differ from the ones it keeps clear.
  const double stroke = 5.4;
  // Three targets in a tight row: the left one cannot point right, the right
  // one cannot point left, the middle one only up or down.
  const std::vector<Rect> targets{
      {0.30, 0.45, 0.05, 0.05}, {0.37, 0.45, 0.05, 0.05}, {0.44, 0.45, 0.05, 0.05}};
  // On this image the targets are 50 x 30 points with only 20 points between neighbours, so a
  // callout has to leave the row.
  const auto operations = layout(regionList(targets), "automatic", snapshot);
  ASSERT_EQ(operations.size(), 6u);
  std::vector<Rect> boxes;
  for (std::size_t index = 0; index < targets.size(); ++index) {
    // The operations come in pairs, the target's outline at 2n and its arrow at 2n + 1.
    const AutomationValue& arrow = operations[2 * index + 1];
    EXPECT_EQ(*arrow["tool"]->string(), "arrow");
    const Rect box = calloutBox(arrow, size, stroke);
    for (std::size_t other = 0; other < targets.size(); ++other) {
      const Rect target(targets[other].minX() * size.width, targets[other].minY() * size.height,
                        targets[other].width() * size.width, targets[other].height() * size.height);
      // An arrow ends on the edge of its own target, so its box always meets that one and only the
      // other targets are compared.
      if (other != index) {
        EXPECT_FALSE(box.intersects(target)) << index << " crosses " << other;
      }
    }
    // Each box is compared with those placed before it, which covers every pair once.
    for (const Rect& earlier : boxes) EXPECT_FALSE(box.intersects(earlier)) << index;
    boxes.push_back(box);
  }
}

// The square's side is the region's longer side, centred on the region and pushed back where it
// would leave the image. A region of 100 x 40 points at (400, 400) has its centre at y = 420, so
// the square runs from 370 to 470.
TEST(MarkupLayout, HandDrawnTargetsAreSquaredInsideTheImage) {
  const CaptureSnapshot snapshot = uniform(Qt::white, 1000, 800);
  const Size size = snapshot.imageSize();
  const struct {
    const char* name;
    std::string regions;
    Rect square;
  } cases[] = {
      {"centred on the region", R"([{"rect":[0.4,0.5,0.1,0.05]}])", {400, 370, 100, 100}},
      {"shifted left at the right edge", R"([{"rect":[0.9,0.5,0.1,0.05]}])", {900, 370, 100, 100}},
      {"shifted down at the top edge", R"([{"rect":[0.4,0,0.1,0.05]}])", {400, 0, 100, 100}},
  };
  // In the top-edge case the centre is at y = 20, so the square would run from -30 to 70 and is
  // moved to 0 to 100. At the right edge the region is already 100 wide, so its x range stays 900
  // to 1000.
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const auto operations = layout(testCase.regions, "hand_drawn", snapshot);
    // The outline comes first and its arrow second, so index 0 is the squared shape.
    ASSERT_EQ(operations.size(), 2u);
    const AutomationValue& box = operations[0];
    const Point start = pointOf(box, "start", size), end = pointOf(box, "end", size);
    EXPECT_NEAR(start.x, testCase.square.minX(), 1e-9);
    EXPECT_NEAR(start.y, testCase.square.minY(), 1e-9);
    EXPECT_NEAR(end.x, testCase.square.maxX(), 1e-9);
    EXPECT_NEAR(end.y, testCase.square.maxY(), 1e-9);
    EXPECT_EQ(*(*box["settings"])["shape_border_style"]->string(), "hand_drawn");
  }
  // Other treatments keep the region's own shape.
  const auto boxes = layout(R"([{"rect":[0.9,0.5,0.1,0.05]}])", "boxes", snapshot);
  // The region ends at 0.55 x 800 = 440. A squared box would reach 470.
  EXPECT_NEAR(pointOf(boxes[0], "end", size).y, 440, 1e-9);
}

TEST(MarkupLayout, EachTreatmentsOperations) {
  const CaptureSnapshot snapshot = uniform(Qt::white, 1000, 800);
  // The label on the first region does not appear in the expected operations. The long fraction in
  // the second region would show up any rounding on the way through.
  const std::string regions =
      R"([{"rect":[0.1,0.1,0.1,0.1],"label":"First"},{"rect":[0.5,0.5,0.123456789012345,0.1]},{"rect":[0.7,0.2,0.1,0.1]}])";
  // The width of 7.2 is 0.009 x 800, the shorter side of this image. A counter has no extent, so
  // its start and end are both the centre of the region, (0.15, 0.15).
  const struct {
    std::string_view treatment;
    std::string first;
  } cases[] = {
      {"boxes",
       R"({"end":[0.2,0.2],"op":"add","settings":{"color":"#EF4444","filled":false,"rectangle_rounding":0.12,"shape_border_style":"solid","width":7.2},"start":[0.1,0.1],"tool":"rectangle"})"},
      {"circles",
       R"({"end":[0.2,0.2],"op":"add","settings":{"color":"#EF4444","filled":false,"shape_border_style":"solid","width":7.2},"start":[0.1,0.1],"tool":"circle"})"},
      {"redact",
       R"({"end":[0.2,0.2],"op":"add","settings":{"redaction_color":"black","redaction_treatment":"solid"},"start":[0.1,0.1],"tool":"redact"})"},
      {"spotlight",
       R"({"end":[0.2,0.2],"op":"add","settings":{"spotlight_intensity":0.7},"start":[0.1,0.1],"tool":"spotlight"})"},
      {"numbered",
       R"({"end":[0.15,0.15],"number":1,"op":"add","settings":{"counter_scale":8},"start":[0.15,0.15],"tool":"counter"})"},
      {"highlight",
       R"({"op":"add","regions":[[0.1,0.1,0.1,0.1]],"settings":{"highlight_style":"clean"},"tool":"highlight"})"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.treatment);
    const auto operations = layout(regions, testCase.treatment, snapshot);
    ASSERT_EQ(operations.size(), 3u);
    const AutomationValue expected = AutomationValue::fromJson(testCase.first);
    // nearlyEqual requires the same members on both sides, so an extra setting fails as surely as
    // a missing one. Only the last digits of numbers may differ.
    EXPECT_TRUE(test::nearlyEqual(operations[0], expected)) << operations[0].canonicalData();
  }

  // Numbers follow the regions' order; highlight rectangles pass unchanged.
  const auto numbered = layout(regions, "numbered", snapshot);
  for (std::size_t index = 0; index < 3; ++index)
    EXPECT_EQ(*numbered[index]["number"], AutomationValue(static_cast<double>(index + 1)));
  const auto highlighted = layout(regions, "highlight", snapshot);
  // Exact equality is meant here, unlike the comparison above, because the rectangle has to arrive
  // with the digits it was sent with.
  EXPECT_EQ(*highlighted[1]["regions"],
            AutomationValue(AutomationValue::Array{*regionsOf(regions)[1]["rect"]}));
}

// Loops over the layout's own list of treatments, so a treatment added there is tested without a
// change here. One that makes two operations per target has to be named in pairs.
TEST(MarkupLayout, EveryTreatmentPreparesAsAnEdit) {
  const CaptureSnapshot snapshot = uniform(Qt::white, 1000, 800);
  const std::string regions =
      R"([{"rect":[0.1,0.1,0.1,0.1]},{"rect":[0.5,0.5,0.2,0.1]},{"rect":[0.7,0.2,0.1,0.1]}])";
  for (const std::string_view treatment : MarkupLayout::treatments) {
    SCOPED_TRACE(treatment);
    const auto operations = MarkupLayout::operations(regionsOf(regions), treatment, true, snapshot);
    const bool pairs = treatment == "automatic" || treatment == "hand_drawn";
    // Three regions give 3 or 6 operations, and the presentation styling adds one more.
    EXPECT_EQ(operations.size(), (pairs ? 6u : 3u) + 1);
    const auto prepared = AutomationCommands::prepare(
        operations, snapshot, {}, AnnotationStyleEditing::Context::defaultContext(), {});
    // The extra operation changes the composition and not the list, so the annotation count is one
    // below the operation count.
    EXPECT_EQ(prepared.annotations.size(), pairs ? 6u : 3u);
    EXPECT_EQ(prepared.composition.padding, 64);
  }
}

// Calls MarkupLayout::operations directly because the layout helper passes no token. The region
// and the treatment are valid, so only the cancelled token can make the call throw.
TEST(MarkupLayout, ACancelledLayoutStops) {
  CancellationSource source;
  source.cancel();
  EXPECT_THROW(MarkupLayout::operations(regionsOf(R"([{"rect":[0,0,0.5,0.5]}])"), "boxes", false,
                                        uniform(Qt::white), source.token()),
               CancellationError);
}

}  // namespace
}  // namespace quillmark
