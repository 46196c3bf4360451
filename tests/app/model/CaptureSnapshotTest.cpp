#include "app/model/AnnotationDuplication.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/RasterBudget.h"
#include "app/model/TextLayout.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Layout reads only the pixel size, so a one-bit image keeps large cases cheap.
ImageRef imageOf(int width, int height, QImage::Format format = QImage::Format_Mono) {
  QImage image(width, height, format);
  image.fill(0);
  return ImageRef::make(std::move(image));
}

CaptureSnapshot snapshotOf(ImageRef image, double density, Composition composition,
                           std::vector<Annotation> annotations = {}) {
  return CaptureSnapshot{
      Uuid::random(),         3,    std::move(image), density, std::move(annotations),
      std::move(composition), false};
}

Composition framed(Background background, ImageBorderStyle style,
                   std::optional<double> width = std::nullopt) {
  Composition composition;
  composition.background = background;
  composition.presentationMode = ScreenshotPresentationMode::framed;
  composition.borderEnabled = true;
  composition.borderStyle = style;
  composition.borderWidth = width;
  return composition;
}

TEST(CaptureSnapshotTest, BorderWidthFollowsStoredWidthDesignOrStyle) {
  struct Row {
    const char* label;
    int width, height;
    double density;
    Composition composition;
    double expected;
  };
  const Background plainBackdrop = Background::transparent;
  const std::vector<Row> rows = {
      // A stored width is clamped to 72 and to a fifth of the shorter side, but 10 always passes.
      {"stored 200", 1000, 600, 1, framed(Background::ocean, ImageBorderStyle::gradient, 200), 72},
      {"stored 50", 1000, 600, 1, framed(Background::ocean, ImageBorderStyle::gradient, 50), 50},
      {"stored 50, small image", 30, 30, 1,
       framed(Background::ocean, ImageBorderStyle::gradient, 50), 10},
      {"stored 5, small image", 30, 30, 1, framed(Background::ocean, ImageBorderStyle::gradient, 5),
       5},
      {"stored negative", 1000, 600, 1, framed(Background::ocean, ImageBorderStyle::gradient, -4),
       0},
      {"stored in points", 2000, 1200, 2,
       framed(Background::ocean, ImageBorderStyle::gradient, 200), 72},
      // The backdrop's design: 9 points per 1000, held to 4...22, rounded, at least 10.
      {"design", 3000, 2000, 1, framed(Background::ocean, ImageBorderStyle::gradient), 18},
      {"design raised to 10", 1000, 800, 1, framed(Background::ocean, ImageBorderStyle::gradient),
       10},
      {"design capped", 9000, 6000, 1, framed(Background::ocean, ImageBorderStyle::gradient), 22},
      {"stored width not finite", 3000, 2000, 1,
       framed(Background::ocean, ImageBorderStyle::gradient, nan), 18},
      {"design of another style", 3000, 2000, 1, framed(Background::ocean, ImageBorderStyle::neon),
       10},
      {"no design", 3000, 2000, 1, framed(plainBackdrop, ImageBorderStyle::gradient), 10},
      {"white frame", 3000, 2000, 1, framed(plainBackdrop, ImageBorderStyle::whiteFrame), 20},
      {"white frame capped at 24", 9000, 6000, 1,
       framed(plainBackdrop, ImageBorderStyle::whiteFrame), 24},
      {"white frame at least 10", 500, 500, 1, framed(plainBackdrop, ImageBorderStyle::whiteFrame),
       10},
  };
  for (const Row& row : rows) {
    const CaptureSnapshot snapshot =
        snapshotOf(imageOf(row.width, row.height), row.density, row.composition);
    EXPECT_DOUBLE_EQ(snapshot.borderWidth(), row.expected) << row.label;
    EXPECT_DOUBLE_EQ(snapshot.framedBorderWidth(), row.expected) << row.label;
  }
}

TEST(CaptureSnapshotTest, BorderIsDrawnOnlyWhenFramedAndEnabled) {
  Composition composition = framed(Background::ocean, ImageBorderStyle::gradient, 20);
  const ImageRef image = imageOf(400, 300);
  EXPECT_EQ(snapshotOf(image, 1, composition).effectiveBorderStyle(), ImageBorderStyle::gradient);
  ASSERT_TRUE(snapshotOf(image, 1, composition).borderDesign());

  composition.borderEnabled = false;
  CaptureSnapshot snapshot = snapshotOf(image, 1, composition);
  EXPECT_FALSE(snapshot.effectiveBorderStyle());
  EXPECT_DOUBLE_EQ(snapshot.borderWidth(), 20);
  EXPECT_DOUBLE_EQ(snapshot.framedBorderWidth(), 0);
  EXPECT_DOUBLE_EQ(snapshot.contentInset(), 32);

  composition.borderEnabled = true;
  composition.presentationMode = ScreenshotPresentationMode::floating;
  snapshot = snapshotOf(image, 1, composition);
  EXPECT_FALSE(snapshot.effectiveBorderStyle());
  EXPECT_DOUBLE_EQ(snapshot.contentInset(), 32);
  EXPECT_EQ(snapshot.effectiveBackground(), Background::ocean);

  composition.borderStyle = ImageBorderStyle::neon;
  EXPECT_FALSE(snapshotOf(image, 1, composition).borderDesign());
}

TEST(CaptureSnapshotTest, CanvasLayoutWithPaddingBorderAndWidescreen) {
  struct Row {
    const char* label;
    int width, height;
    double density;
    std::function<void(Composition&)> change;
    double extra;
    Size canvas;
    Point origin;
  };
  const std::vector<Row> rows = {
      {"padding only", 400, 300, 1, [](Composition&) {}, 0, {464, 364}, {32, 32}},
      {"padding in points",
       800,
       600,
       2,
       [](Composition& c) { c.padding = 10; },
       0,
       {420, 320},
       {10, 10}},
      {"padding clamped",
       400,
       300,
       1,
       [](Composition& c) { c.padding = 1000; },
       0,
       {1200, 1100},
       {400, 400}},
      {"framed border",
       3000,
       2000,
       1,
       [](Composition& c) { c = framed(Background::ocean, ImageBorderStyle::gradient); },
       0,
       {3100, 2100},
       {50, 50}},
      {"widescreen level 2",
       2000,
       1000,
       2,
       [](Composition& c) { c.widescreenLevel = 2; },
       100,
       {1264, 564},
       {132, 32}},
      {"widescreen left",
       2000,
       1000,
       2,
       [](Composition& c) {
         c.widescreenLevel = 2;
         c.widescreenAlignment = WidescreenAlignment::left;
       },
       100,
       {1264, 564},
       {32, 32}},
      {"widescreen right",
       2000,
       1000,
       2,
       [](Composition& c) {
         c.widescreenLevel = 2;
         c.widescreenAlignment = WidescreenAlignment::right;
       },
       100,
       {1264, 564},
       {232, 32}},
      {"widescreen switch alone is level 3",
       2000,
       1000,
       2,
       [](Composition& c) { c.widescreen = true; },
       150,
       {1364, 564},
       {182, 32}},
      {"level 0 overrides the switch",
       2000,
       1000,
       2,
       [](Composition& c) {
         c.widescreen = true;
         c.widescreenLevel = 0;
       },
       0,
       {1064, 564},
       {32, 32}},
      {"level clamped to 6",
       1000,
       1000,
       1,
       [](Composition& c) { c.widescreenLevel = 40; },
       600,
       {2264, 1064},
       {632, 32}},
      {"rounded up to whole pixels",
       303,
       303,
       3,
       [](Composition& c) { c.widescreenLevel = 1; },
       31.0 / 3,
       {101 + 64 + 62.0 / 3, 165},
       {32 + 31.0 / 3, 32}},
      {"widescreen with border",
       1000,
       500,
       1,
       [](Composition& c) {
         c = framed(Background::ocean, ImageBorderStyle::gradient, 12);
         c.widescreenLevel = 1;
         c.widescreenAlignment = WidescreenAlignment::right;
       },
       50,
       {1000 + 2 * (32 + 12 + 50), 500 + 2 * 44},
       {44 + 100, 44}},
      // No backdrop: no padding and no widescreen, but a framed border still counts.
      {"transparent",
       2000,
       1000,
       2,
       [](Composition& c) {
         c = framed(Background::transparent, ImageBorderStyle::gradient);
         c.widescreenLevel = 2;
       },
       0,
       {1020, 520},
       {10, 10}},
  };
  for (const Row& row : rows) {
    Composition composition;
    row.change(composition);
    const CaptureSnapshot snapshot =
        snapshotOf(imageOf(row.width, row.height), row.density, composition);
    const Size image = snapshot.imageSize();
    EXPECT_DOUBLE_EQ(image.width, row.width / row.density) << row.label;
    EXPECT_DOUBLE_EQ(snapshot.widescreenExtraWidth(), row.extra) << row.label;
    EXPECT_DOUBLE_EQ(snapshot.canvasSize().width, row.canvas.width) << row.label;
    EXPECT_DOUBLE_EQ(snapshot.canvasSize().height, row.canvas.height) << row.label;
    EXPECT_DOUBLE_EQ(snapshot.imageOrigin().x, row.origin.x) << row.label;
    EXPECT_DOUBLE_EQ(snapshot.imageOrigin().y, row.origin.y) << row.label;
    EXPECT_EQ(snapshot.imageFrame(), Rect(snapshot.imageOrigin(), image)) << row.label;
    const Rect bounds = snapshot.canvasBounds();
    EXPECT_DOUBLE_EQ(bounds.origin.x, -row.origin.x) << row.label;
    EXPECT_DOUBLE_EQ(bounds.origin.y, -row.origin.y) << row.label;
    EXPECT_EQ(bounds.size, snapshot.canvasSize()) << row.label;
  }
}

TEST(CaptureSnapshotTest, CropIsReadThroughTheCompositionAndLeavesTheLayout) {
  Composition composition = framed(Background::ocean, ImageBorderStyle::gradient);
  composition.widescreenLevel = 2;
  const CaptureSnapshot uncropped = snapshotOf(imageOf(1200, 800), 2, composition);

  struct Row {
    double crop;
    Point offset;
    double effectiveCrop, scale;
    Point effectiveOffset;
  };
  const std::vector<Row> rows = {
      {0.5, {0.25, -2}, 0.5, 2, {0.25, -1}},
      {3, {nan, 0.5}, 1, 3, {0, 0.5}},
      {0, {0.7, 0.7}, 0, 1, {0, 0}},
      {nan, {0.7, 0.7}, 0, 1, {0, 0}},
  };
  for (const Row& row : rows) {
    composition.crop = row.crop;
    composition.cropOffset = row.offset;
    const CaptureSnapshot cropped = snapshotOf(uncropped.image, 2, composition);
    EXPECT_DOUBLE_EQ(cropped.composition.effectiveCrop(), row.effectiveCrop) << row.crop;
    EXPECT_DOUBLE_EQ(cropped.composition.cropScale(), row.scale) << row.crop;
    EXPECT_EQ(cropped.composition.effectiveCropOffset(), row.effectiveOffset) << row.crop;
    EXPECT_EQ(cropped.canvasSize(), uncropped.canvasSize()) << row.crop;
    EXPECT_EQ(cropped.imageOrigin(), uncropped.imageOrigin()) << row.crop;
    EXPECT_EQ(cropped.canvasBounds(), uncropped.canvasBounds()) << row.crop;
  }
}

TEST(CaptureSnapshotTest, ArrowWidthsAreClamped) {
  const CaptureSnapshot snapshot = snapshotOf(imageOf(400, 300), 1, Composition{});
  const std::vector<std::pair<double, double>> rows = {
      {1, 3}, {3, 3}, {20, 20}, {72, 72}, {500, 72}, {nan, 30}, {infinity, 30}, {-infinity, 30}};
  for (const auto& [stored, expected] : rows) {
    Annotation arrow(Tool::arrow, {0, 0}, {50, 50});
    arrow.arrowWidth = stored;
    const Annotation normalized = snapshot.normalizedAnnotation(arrow);
    EXPECT_DOUBLE_EQ(normalized.arrowWidth, expected) << stored;
    Annotation expectedArrow = arrow;
    expectedArrow.arrowWidth = expected;
    EXPECT_EQ(normalized, expectedArrow) << stored;
  }
}

TEST(CaptureSnapshotTest, TextSizeBecomesPointsAndTheBoxGrows) {
  // Shorter side 1000 points; the canvas's right edge at 2000, its bottom at 1032.
  const CaptureSnapshot snapshot = snapshotOf(imageOf(1968, 1000), 1, Composition{});
  ASSERT_DOUBLE_EQ(snapshot.canvasBounds().maxX(), 2000);

  Annotation text(Tool::text, {10, 10}, {110, 40});
  text.text = QStringLiteral("Hello");
  text.fontSize = 20;
  text.textSizePercent = 4;
  const Annotation grown = snapshot.normalizedAnnotation(text);
  EXPECT_DOUBLE_EQ(grown.fontSize, 40);
  ASSERT_TRUE(grown.textSizePercent);
  EXPECT_DOUBLE_EQ(*grown.textSizePercent, 4);
  EXPECT_NEAR(grown.end.x, 10 + 280.0 * 5 / 3, 1e-9);
  Annotation measured = text;
  measured.fontSize = 40;
  measured.end.x = grown.end.x;
  const double height = std::ceil(CompositionRenderer::measuredTextSize(measured).height) + 2;
  EXPECT_GT(height, 30);
  EXPECT_DOUBLE_EQ(grown.end.y, 10 + height);
  EXPECT_EQ(grown.start, text.start);

  // Without a percentage, the stored size is read as a share of the shorter side.
  Annotation unsized = text;
  unsized.textSizePercent.reset();
  unsized.fontSize = 50;
  const Annotation kept = snapshot.normalizedAnnotation(unsized);
  EXPECT_DOUBLE_EQ(kept.fontSize, 50);
  EXPECT_DOUBLE_EQ(*kept.textSizePercent, 5);
  EXPECT_EQ(kept.end, text.end);

  // A size below the minimum for the image is raised to it: 3 % of 1000.
  unsized.fontSize = 10;
  EXPECT_DOUBLE_EQ(snapshot.normalizedAnnotation(unsized).fontSize, 30);

  // A fixed box height keeps the box.
  Annotation fixed = text;
  fixed.textBoxHeight = 12;
  const Annotation fixedNormalized = snapshot.normalizedAnnotation(fixed);
  EXPECT_DOUBLE_EQ(fixedNormalized.fontSize, 40);
  EXPECT_EQ(fixedNormalized.end, text.end);

  // A text without a box (start equal to end) does not grow either.
  Annotation point = text;
  point.end = point.start;
  EXPECT_EQ(snapshot.normalizedAnnotation(point).end, point.start);

  // Near the right edge the minimum width is the room that is left.
  Annotation edge = text;
  edge.start = {1900, 10};
  edge.end = {1950, 40};
  EXPECT_DOUBLE_EQ(snapshot.normalizedAnnotation(edge).end.x, 2000);
  edge.start = {1999.5, 10};
  edge.end = {1999.5, 40};
  EXPECT_DOUBLE_EQ(snapshot.normalizedAnnotation(edge).end.x, 2000.5);

  // A box already wider than the minimum keeps its width.
  Annotation wide = text;
  wide.end = {1010, 600};
  const Annotation wideNormalized = snapshot.normalizedAnnotation(wide);
  EXPECT_EQ(wideNormalized.end, wide.end);
}

TEST(CaptureSnapshotTest, CounterSizeBecomesPointsWithinLimits) {
  const CaptureSnapshot snapshot = snapshotOf(imageOf(1000, 1000), 1, Composition{});
  struct Row {
    std::optional<double> percent;
    double storedSize;
    double expected;
  };
  const std::vector<Row> rows = {
      {60, 30, 432},             // asks for 600 points
      {5, 30, 50},               // above the 4 % default
      {1, 30, 48},               // raised to the default (48 pixels)
      {std::nullopt, 70, 70},    // the stored size as a percentage
      {std::nullopt, nan, 180},  // falls back to 18 %
  };
  for (const Row& row : rows) {
    Annotation counter(Tool::counter, {10, 10}, {10, 10});
    counter.counterSizePercent = row.percent;
    counter.counterSize = row.storedSize;
    const Annotation normalized = snapshot.normalizedAnnotation(counter);
    EXPECT_DOUBLE_EQ(normalized.counterSize, row.expected) << row.storedSize;
    ASSERT_TRUE(normalized.counterSizePercent);
    EXPECT_DOUBLE_EQ(*normalized.counterSizePercent, row.expected / 10) << row.storedSize;
  }
}

TEST(CaptureSnapshotTest, ShapesRedactionsAndOtherToolsNormalise) {
  const CaptureSnapshot snapshot = snapshotOf(imageOf(400, 300), 2, Composition{});
  for (const Tool tool : {Tool::rectangle, Tool::circle}) {
    Annotation shape(tool, {1, 1}, {40, 40});
    shape.shapeBorderStyle = ShapeBorderStyle::solid;
    EXPECT_FALSE(snapshot.normalizedAnnotation(shape).shapeBorderStyle);
    shape.shapeBorderStyle = ShapeBorderStyle::dashed;
    EXPECT_EQ(snapshot.normalizedAnnotation(shape), shape);
  }
  Annotation redact(Tool::redact, {1, 1}, {40, 40});
  redact.redactionColor = RedactionColor::white;
  EXPECT_EQ(snapshot.normalizedAnnotation(redact), redact.withResolvedRedactionColor());

  for (const Tool tool : {Tool::spotlight, Tool::highlight, Tool::freehand}) {
    Annotation annotation(tool, {1, 1}, {40, 40});
    annotation.arrowWidth = 500;
    annotation.fontSize = 1;
    annotation.counterSize = 1000;
    EXPECT_EQ(snapshot.normalizedAnnotation(annotation), annotation);
  }

  Annotation arrow(Tool::arrow, {0, 0}, {5, 5});
  arrow.arrowWidth = 1;
  Annotation counter(Tool::counter, {0, 0}, {0, 0});
  counter.counterSizePercent = 60;
  const CaptureSnapshot withAnnotations =
      snapshotOf(snapshot.image, 2, Composition{}, {arrow, redact, counter});
  const std::vector<Annotation> normalized = withAnnotations.normalizedAnnotations();
  ASSERT_EQ(normalized.size(), 3u);
  EXPECT_EQ(normalized[0], withAnnotations.normalizedAnnotation(arrow));
  EXPECT_EQ(normalized[1], withAnnotations.normalizedAnnotation(redact));
  EXPECT_EQ(normalized[2], withAnnotations.normalizedAnnotation(counter));
}

TEST(CaptureSnapshotTest, AnnotationOutsets) {
  const CaptureSnapshot snapshot = snapshotOf(imageOf(400, 300), 2, Composition{});
  EXPECT_DOUBLE_EQ(snapshot.standardOutset(), 2.5);

  struct Row {
    const char* label;
    std::function<void(Annotation&)> change;
    double expected;
  };
  const std::vector<Row> arrows = {
      {"default border, no stroke scale", [](Annotation&) {}, 2.5},
      {"transparent border", [](Annotation& a) { a.arrowBorder.a = 0; }, 0},
      {"wide border clamped", [](Annotation& a) { a.arrowBorderWidth = 100; }, 24},
      {"border not finite", [](Annotation& a) { a.arrowBorderWidth = nan; }, 2.5},
      {"stroke scale", [](Annotation& a) { a.strokeScale = 3; }, 15},
      {"stroke scale not positive", [](Annotation& a) { a.strokeScale = -1; }, 5},
      {"stroke scale not finite", [](Annotation& a) { a.strokeScale = infinity; }, 5},
  };
  for (const Row& row : arrows) {
    Annotation arrow(Tool::arrow, {0, 0}, {50, 50});
    row.change(arrow);
    EXPECT_DOUBLE_EQ(snapshot.annotationOutset(arrow), row.expected) << row.label;
  }
  for (const Tool tool : {Tool::rectangle, Tool::circle, Tool::redact})
    EXPECT_DOUBLE_EQ(snapshot.annotationOutset(Annotation(tool, {0, 0}, {9, 9})), 0);
  for (const Tool tool : {Tool::counter, Tool::spotlight, Tool::highlight, Tool::freehand})
    EXPECT_DOUBLE_EQ(snapshot.annotationOutset(Annotation(tool, {0, 0}, {9, 9})), 2.5);

  Annotation text(Tool::text, {0, 0}, {100, 30});
  text.text = QStringLiteral("Outline");
  text.textSizePercent = 20;
  const double expected = snapshot.normalizedAnnotation(text).textOutlineWidth(2);
  EXPECT_DOUBLE_EQ(snapshot.annotationOutset(text), expected);
}

TEST(CaptureSnapshotTest, CacheKeyNamesDocumentAndRevision) {
  CaptureSnapshot snapshot = snapshotOf(imageOf(10, 10), 1, Composition{});
  snapshot.id = *Uuid::parse("1a2b3c4d-0000-4000-8000-00000000000f");
  snapshot.revision = 12;
  EXPECT_EQ(snapshot.cacheKey(), "1A2B3C4D-0000-4000-8000-00000000000F-12-true");
  snapshot.revision = 13;
  EXPECT_EQ(snapshot.cacheKey(), "1A2B3C4D-0000-4000-8000-00000000000F-13-true");
}

TEST(CaptureSnapshotTest, RenderBudgetCountsCanvasImageAndOneRedactionCopy) {
  // A canvas of 4096 × 8191 pixels: six layers leave 98,304 bytes, enough for
  // the 65,584-byte image once but not twice.
  Composition composition;
  composition.padding = 255.75;
  const CaptureSnapshot snapshot =
      snapshotOf(imageOf(4, 4099, QImage::Format_ARGB32), 8, composition);
  const RasterBudget::RenderFootprint footprint = RasterBudget::footprint(snapshot);
  EXPECT_EQ(footprint.canvasSize, (Size{512, 1023.875}));
  EXPECT_DOUBLE_EQ(footprint.density, 8);
  EXPECT_EQ(footprint.imageBytesPerRow, 16);
  EXPECT_EQ(footprint.imageHeight, 4099);
  EXPECT_FALSE(footprint.drawsRedactions);

  EXPECT_TRUE(RasterBudget::canRender(snapshot, 2));
  EXPECT_FALSE(RasterBudget::canRender(snapshot, 3));
  EXPECT_EQ(RasterBudget::canRender(snapshot, -3), RasterBudget::canRender(snapshot, 0));

  const Annotation redaction(Tool::redact, {0, 0}, {1, 1});
  const Annotation arrow(Tool::arrow, {0, 0}, {1, 1});
  const CaptureSnapshot redacted = snapshotOf(snapshot.image, 8, composition, {arrow, redaction});
  EXPECT_TRUE(RasterBudget::footprint(redacted).drawsRedactions);
  EXPECT_FALSE(RasterBudget::canRender(redacted, 2));
  EXPECT_TRUE(RasterBudget::canRender(redacted, 1));
  const CaptureSnapshot twice =
      snapshotOf(snapshot.image, 8, composition, {redaction, arrow, redaction});
  EXPECT_FALSE(RasterBudget::canRender(twice, 2));
  EXPECT_TRUE(RasterBudget::canRender(twice, 1));

  // A canvas side past the pixel limit is refused whatever the memory.
  const CaptureSnapshot tooWide = snapshotOf(imageOf(32'769, 1), 1, Composition::plain());
  EXPECT_FALSE(RasterBudget::canRender(tooWide, 0));
}

TEST(AnnotationDuplicationTest, CopyIsMovedRenumberedAndUntagged) {
  Annotation counter(Tool::counter, {10, 20}, {30, 40});
  counter.number = 4;
  counter.automation =
      AnnotationAutomation{Uuid::random(), std::nullopt, QStringLiteral("annotation"), {}};
  const Annotation copy = AnnotationDuplication::duplicate(counter, 9, 2);
  EXPECT_NE(copy.id, counter.id);
  EXPECT_FALSE(copy.automation);
  EXPECT_EQ(copy.number, 9);
  EXPECT_EQ(copy.start, (Point{20, 30}));
  EXPECT_EQ(copy.end, (Point{40, 50}));
  Annotation expected = counter;
  expected.id = copy.id;
  expected.automation.reset();
  expected.number = 9;
  expected.start = copy.start;
  expected.end = copy.end;
  EXPECT_EQ(copy, expected);

  Annotation freehand(Tool::freehand, {0, 0}, {5, 5});
  freehand.number = 3;
  freehand.freehandPoints = std::vector<Point>{{0, 0}, {2, 3}, {5, 5}};
  const Annotation moved = AnnotationDuplication::duplicate(freehand, 9, 1);
  EXPECT_EQ(moved.number, 3);
  EXPECT_EQ(moved.freehandPoints, freehand.freehandPoints);
  EXPECT_EQ(moved.start, (Point{20, 20}));
}

}  // namespace
}  // namespace quillmark
