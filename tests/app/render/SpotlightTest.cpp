#include "RenderTestSupport.h"
#include "app/model/ShadowLighting.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/OverlayPass.h"
#include "app/render/RedactionDrawing.h"
#include "app/render/SpotlightDrawing.h"
#include "app/render/SpotlightMagnifier.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmark {
namespace {

using test::near;
using test::pixel;

Annotation spotlight(Point start, Point end) {
  Annotation annotation(Tool::spotlight, start, end);
  annotation.shapeColor = Ink{0.95, 0.8, 0.3, 1};
  annotation.shapeFilled = true;
  return annotation;
}

// A flipped context (y down, image points) over `ground`.
GraphicsContext flippedContext(const QImage& ground) {
  GraphicsContext context(ground.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  context.translateBy(0, ground.height());
  context.scaleBy(1, -1);
  return context;
}

QImage whiteImage(int width, int height) {
  return test::filledImage(width, height, Qt::white, QImage::Format_RGB32);
}

QImage renderSpotlight(const Annotation& annotation) {
  GraphicsContext context = flippedContext(test::windowImage(120, 100));
  CompositionRenderer::drawAnnotation(annotation, AnnotationPieces::all, context, 0,
                                      ShadowLighting::defaultLighting);
  return context.makeImage();
}

struct LightRow {
  const char* name;
  bool lit;
  std::optional<double> fill;
  std::optional<double> glow;
  double intensity;
};

class SpotlightLightTest : public testing::TestWithParam<LightRow> {};

TEST_P(SpotlightLightTest, MatchesReference) {
  const LightRow& row = GetParam();
  Annotation annotation = spotlight({30, 20}, {90, 80});
  annotation.shapeFilled = row.lit;
  annotation.spotlightFillIntensity = row.fill;
  annotation.spotlightGlowIntensity = row.glow;
  annotation.spotlightIntensity = row.intensity;
  const QImage image = renderSpotlight(annotation);
  EXPECT_EQ(test::compareWithReference(image, std::string("spotlight/") + row.name, 3), "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpotlightLightTest,
    testing::Values(LightRow{"lit", true, 0.5, 0.5, 0.7}, LightRow{"full", true, 1.0, 1.0, 1.0},
                    LightRow{"rims-only", false, 0.5, 0.0, 0.7},
                    LightRow{"old-record", true, std::nullopt, std::nullopt, 0.4}),
    [](const testing::TestParamInfo<LightRow>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(SpotlightContentTest, UnlitWithoutGlowDrawsOnlyRimsAndClearColourNothing) {
  const QImage ground = test::windowImage(120, 100);
  Annotation unlit = spotlight({30, 20}, {90, 80});
  unlit.shapeFilled = false;
  unlit.spotlightGlowIntensity = 0;
  const QImage rims = renderSpotlight(unlit);
  // The centre and far outside are untouched; the rim at the left edge is painted.
  EXPECT_TRUE(near(pixel(rims, 60, 50), pixel(ground, 60, 50), 0));
  EXPECT_TRUE(near(pixel(rims, 5, 95), pixel(ground, 5, 95), 0));
  EXPECT_FALSE(near(pixel(rims, 30, 50), pixel(ground, 30, 50), 10));

  Annotation clear = spotlight({30, 20}, {90, 80});
  clear.shapeFillColor = Ink{1, 1, 1, 0};
  EXPECT_EQ(test::compareImages(renderSpotlight(clear),
                                ground.convertToFormat(QImage::Format_ARGB32_Premultiplied), 0),
            "");
}

TEST(SpotlightContentTest, CachesFollowColourAndStrengthNotPosition) {
  Annotation annotation = spotlight({10, 10}, {50, 50});
  annotation.shapeColor = Ink{0.2, 0.6, 0.9, 1};
  renderSpotlight(annotation);
  const CompositionRenderer::SpotlightCacheCounts first =
      CompositionRenderer::spotlightCacheCounts();

  Annotation moved = annotation;
  moved.start = {40, 30};
  moved.end = {80, 70};
  renderSpotlight(moved);
  const CompositionRenderer::SpotlightCacheCounts afterMove =
      CompositionRenderer::spotlightCacheCounts();
  EXPECT_EQ(afterMove.lightBuilds, first.lightBuilds);
  EXPECT_EQ(afterMove.appearanceBuilds, first.appearanceBuilds);

  moved.spotlightFillIntensity = 0.9;
  renderSpotlight(moved);
  const CompositionRenderer::SpotlightCacheCounts afterFill =
      CompositionRenderer::spotlightCacheCounts();
  EXPECT_EQ(afterFill.lightBuilds, first.lightBuilds);
  EXPECT_EQ(afterFill.appearanceBuilds, first.appearanceBuilds + 1);
  EXPECT_LE(afterFill.lights, 12);
  EXPECT_LE(afterFill.appearances, 8);
}

TEST(SpotlightContentTest, CroppedLightImageRefusesSquaresOutsideTheImage) {
  const QImage image = test::filledImage(300, 300, Qt::red, QImage::Format_ARGB32_Premultiplied);
  const std::optional<QImage> half = CompositionRenderer::croppedLightImage(image, 10, 20, 0.5);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->size(), QSize(256, 256));
  EXPECT_NEAR(pixel(*half, 100, 100).alphaF(), 0.5, 0.01);
  EXPECT_FALSE(CompositionRenderer::croppedLightImage(image, 50, 0, 1));
  EXPECT_FALSE(CompositionRenderer::croppedLightImage(image, -1, 0, 1));
}

QColor dimmedWhite(double alpha) {
  const auto channel = [alpha](double c) {
    return int(std::lround(255 * (1 - alpha + alpha * c)));
  };
  return QColor(channel(0.035), channel(0.07), channel(0.16));
}

QImage renderDimming(const CaptureSnapshot& snapshot, const std::vector<Annotation>& spotlights) {
  const QImage ground = whiteImage(200, 120);
  GraphicsContext context = flippedContext(ground);
  CompositionRenderer::drawSpotlightDimming(spotlights, snapshot, context);
  return context.makeImage();
}

TEST(SpotlightDimmingTest, DimsOutsideTheStrongestLitSpotsOnly) {
  const CaptureSnapshot snapshot =
      test::makeSnapshot(whiteImage(200, 120), test::bareComposition());
  Annotation weak = spotlight({10, 10}, {60, 60});
  weak.spotlightIntensity = 0.4;
  Annotation strong = spotlight({100, 20}, {160, 80});
  strong.spotlightIntensity = 0.9;
  Annotation unlit = spotlight({20, 70}, {60, 110});
  unlit.shapeFilled = false;
  const QImage image = renderDimming(snapshot, {weak, strong, unlit});

  EXPECT_TRUE(near(pixel(image, 190, 110), dimmedWhite(0.495), 2));
  EXPECT_TRUE(near(pixel(image, 35, 35), Qt::white, 1));
  EXPECT_TRUE(near(pixel(image, 130, 50), Qt::white, 1));
  // No hole under the unlit spotlight.
  EXPECT_TRUE(near(pixel(image, 40, 90), dimmedWhite(0.495), 2));
  // The edge of a hole is soft.
  const QColor edge = pixel(image, 100 + 1, 50);
  EXPECT_GT(edge.red(), dimmedWhite(0.495).red() + 3);
  EXPECT_LT(edge.red(), 253);
  EXPECT_EQ(test::compareWithReference(image, "spotlight/dimming", 3), "");

  EXPECT_EQ(test::compareImages(
                renderDimming(snapshot, {unlit}),
                whiteImage(200, 120).convertToFormat(QImage::Format_ARGB32_Premultiplied), 0),
            "");
}

TEST(SpotlightDimmingTest, StaysInsideTheRoundedCorners) {
  Composition rounded = test::bareComposition();
  rounded.presentationMode = ScreenshotPresentationMode::floating;
  rounded.cornerRadius = 30;
  rounded.innerCornerRadius = 30;
  const CaptureSnapshot snapshot = test::makeSnapshot(whiteImage(200, 120), rounded);
  const QImage image = renderDimming(snapshot, {spotlight({80, 40}, {120, 80})});
  EXPECT_TRUE(near(pixel(image, 1, 1), Qt::white, 1));
  EXPECT_TRUE(near(pixel(image, 100, 5), dimmedWhite(0.385), 2));
}

// Columns of distinct colours, so magnification shows as a shift of colour.
QImage stripedImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 2 % 256, y * 2 % 256, 128));
  }
  return image;
}

QImage renderLens(const CaptureSnapshot& snapshot, const Annotation& lens,
                  const CompositionRenderer::MagnifierOptions& options) {
  GraphicsContext context = flippedContext(
      test::filledImage(int(snapshot.imageSize().width), int(snapshot.imageSize().height),
                        Qt::black, QImage::Format_ARGB32_Premultiplied));
  const std::vector<Annotation> spotlights{lens};
  CompositionRenderer::drawSpotlightMagnifier(spotlights, {}, snapshot, options, context);
  return context.makeImage();
}

TEST(SpotlightMagnifierTest, MagnifiesAboutTheCentreInsideTheEllipse) {
  const QImage source = stripedImage(120, 100);
  const CaptureSnapshot snapshot = test::makeSnapshot(source, test::bareComposition());
  Annotation lens = spotlight({40, 30}, {80, 70});
  lens.spotlightZoom = 2;
  CompositionRenderer::MagnifierOptions options;
  options.exporting = true;
  const QImage image = renderLens(snapshot, lens, options);

  EXPECT_TRUE(near(pixel(image, 60, 50), pixel(source, 60, 50), 6));
  // 12 points right of the centre shows what lies 6 points right of it.
  EXPECT_TRUE(near(pixel(image, 72, 50), pixel(source, 66, 50), 6));
  EXPECT_TRUE(near(pixel(image, 60, 38), pixel(source, 60, 44), 6));
  // Outside the ellipse (the box's corner) nothing is drawn.
  EXPECT_TRUE(near(pixel(image, 42, 32), Qt::black, 0));
  EXPECT_EQ(test::compareWithReference(image, "spotlight/lens", 3), "");
}

TEST(SpotlightMagnifierTest, ZoomOneOnlyOnTheCanvasAndNothingOutsideTheImage) {
  const QImage source = stripedImage(120, 100);
  const CaptureSnapshot snapshot = test::makeSnapshot(source, test::bareComposition());
  Annotation lens = spotlight({40, 30}, {80, 70});
  CompositionRenderer::MagnifierOptions options;
  options.exporting = true;
  EXPECT_TRUE(near(pixel(renderLens(snapshot, lens, options), 60, 50), Qt::black, 0));
  options.exporting = false;
  options.interactive = true;
  EXPECT_TRUE(near(pixel(renderLens(snapshot, lens, options), 60, 50), pixel(source, 60, 50), 6));

  Annotation outside = spotlight({200, 200}, {240, 240});
  outside.spotlightZoom = 2;
  Annotation flat = spotlight({40, 50}, {40, 50});
  flat.spotlightZoom = 2;
  for (const Annotation& skipped : {outside, flat}) {
    const QImage image = renderLens(snapshot, skipped, options);
    EXPECT_TRUE(near(pixel(image, 40, 50), Qt::black, 0));
    EXPECT_TRUE(near(pixel(image, 119, 99), Qt::black, 0));
  }
}

TEST(SpotlightMagnifierTest, ShowsOnlyTheRedactedImageHandedIn) {
  const QImage source = stripedImage(120, 100);
  const CaptureSnapshot snapshot = test::makeSnapshot(source, test::bareComposition());
  Annotation lens = spotlight({40, 30}, {80, 70});
  lens.spotlightZoom = 3;
  const QImage redacted = test::filledImage(120, 100, Qt::magenta, QImage::Format_RGB32);
  CompositionRenderer::MagnifierOptions options;
  options.redactedImage = &redacted;
  const QImage image = renderLens(snapshot, lens, options);
  EXPECT_TRUE(near(pixel(image, 60, 50), Qt::magenta, 1));
  EXPECT_TRUE(near(pixel(image, 70, 55), Qt::magenta, 1));
}

TEST(SpotlightMagnifierTest, RedactionsAreDrawnMagnifiedOverTheLens) {
  const QImage source = stripedImage(120, 100);
  const CaptureSnapshot snapshot = test::makeSnapshot(source, test::bareComposition());
  Annotation lens = spotlight({30, 20}, {90, 80});
  lens.spotlightZoom = 2;
  const Annotation box(Tool::redact, {54, 44}, {66, 56});
  GraphicsContext plain = flippedContext(source);
  CompositionRenderer::drawRedaction(box, plain);
  const QColor boxColour = pixel(plain.makeImage(), 56, 50);

  CompositionRenderer::MagnifierOptions options;
  options.exporting = true;
  options.redactedImage = &source;
  GraphicsContext context =
      flippedContext(test::filledImage(120, 100, Qt::black, QImage::Format_ARGB32_Premultiplied));
  const std::vector<Annotation> spotlights{lens};
  const std::vector<Annotation> redactions{box};
  CompositionRenderer::drawSpotlightMagnifier(spotlights, redactions, snapshot, options, context);
  const QImage image = context.makeImage();
  // The box spans 48...72 at twice its size; 70 lies inside it only when magnified.
  EXPECT_TRUE(near(pixel(image, 70, 50), boxColour, 3));
  EXPECT_FALSE(near(pixel(image, 70, 50), pixel(source, 65, 50), 3));
}

TEST(SpotlightMagnifierTest, OverlayLensNeverShowsPixelsUnderARedaction) {
  const QImage source = stripedImage(120, 100);
  CaptureSnapshot snapshot = test::makeSnapshot(source, test::bareComposition());
  Annotation lens = spotlight({30, 20}, {90, 80});
  lens.spotlightZoom = 2;
  lens.shapeFilled = false;
  // The box (64...72) lies where the lens's right part (68...84) magnifies from.
  snapshot.annotations = {Annotation(Tool::redact, {64, 44}, {72, 56}), lens};
  snapshot.composition.spotlightDimBackground = false;
  for (const bool interactive : {false, true}) {
    GraphicsContext context = flippedContext(source);
    CompositionRenderer::OverlayPassOptions options;
    options.interactive = interactive;
    options.exporting = !interactive;
    CompositionRenderer::draw(snapshot, context, options);
    const QImage image = context.makeImage();
    EXPECT_FALSE(near(pixel(image, 80, 50), pixel(source, 70, 50), 6)) << interactive;
  }
}

TEST(SpotlightMagnifierTest, TransparentBackdropShowsCheckerboardOnlyOnTheCanvas) {
  QImage source = whiteImage(120, 100).convertToFormat(QImage::Format_ARGB32);
  source.fill(Qt::transparent);
  Composition composition = test::bareComposition();
  composition.background = Background::transparent;
  const CaptureSnapshot snapshot = test::makeSnapshot(source, composition);
  Annotation lens = spotlight({40, 30}, {80, 70});
  lens.spotlightZoom = 2;
  CompositionRenderer::MagnifierOptions options;
  options.checkerboardCell = 8;
  options.interactive = true;
  const QImage canvas = renderLens(snapshot, lens, options);
  // Cell (7, 6) has an odd sum, cell (7, 7) an even one.
  EXPECT_TRUE(near(pixel(canvas, 60, 50), QColor::fromRgbF(0.82, 0.82, 0.82), 1));
  EXPECT_TRUE(near(pixel(canvas, 60, 58), QColor::fromRgbF(0.92, 0.92, 0.92), 1));
  options.interactive = false;
  options.exporting = true;
  const QImage exported = renderLens(snapshot, lens, options);
  EXPECT_EQ(pixel(exported, 60, 50).alpha(), 0);
  EXPECT_TRUE(near(pixel(exported, 42, 32), Qt::black, 0));
}

}  // namespace
}  // namespace quillmark
