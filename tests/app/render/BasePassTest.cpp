#include "RenderTestSupport.h"
#include "app/render/BasePass.h"
#include "app/render/CompositionGeometry.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::bareComposition;
using test::filledImage;
using test::makeSnapshot;
using test::near;
using test::pixel;

const QColor backdropGrey(0xED, 0xF1, 0xF9);  // the solid design
const QColor red(220, 30, 30);

// A context over the whole canvas at `scale` pixels a point, flipped like the renderer's.
GraphicsContext canvasContext(const CaptureSnapshot& snapshot, double scale = 1) {
  const Size canvas = snapshot.canvasSize();
  Expected<GraphicsContext, RenderError> context =
      CompositionRenderer::makeBitmapContext(std::int64_t(std::ceil(canvas.width * scale)),
                                             std::int64_t(std::ceil(canvas.height * scale)));
  EXPECT_TRUE(context);
  context->translateBy(0, context->height());
  context->scaleBy(scale, -scale);
  return std::move(*context);
}

QImage drawnBase(const CaptureSnapshot& snapshot,
                 const CompositionRenderer::BasePassOptions& options = {}) {
  GraphicsContext context = canvasContext(snapshot);
  CompositionRenderer::drawBase(snapshot, context, options);
  return context.makeImage();
}

// Image 100 x 60 at (20, 20) on a 140 x 100 canvas of the solid backdrop.
Composition paddedComposition(ScreenshotPresentationMode mode) {
  Composition composition = bareComposition();
  composition.presentationMode = mode;
  composition.padding = 20;
  composition.floatingShadow = 0;
  return composition;
}

TEST(ImageCornerRadiusTest, FollowsPresentationBorderAndStoredRadius) {
  struct Row {
    ScreenshotPresentationMode mode;
    bool border;
    std::optional<double> inner;
    double outer;
    double expected;
  };
  const Row rows[] = {
      // Framed without a border: square whatever the inner radius says.
      {ScreenshotPresentationMode::framed, false, 40, 60, 0},
      {ScreenshotPresentationMode::framed, false, std::nullopt, 60, 0},
      // Framed with a border and no stored radius: an eighth of each side at most.
      {ScreenshotPresentationMode::framed, true, std::nullopt, 200, 37.5},
      {ScreenshotPresentationMode::framed, true, std::nullopt, 60, 22.5},
      {ScreenshotPresentationMode::framed, true, 100, 60, 100},
      // Floating: at most half of each side.
      {ScreenshotPresentationMode::floating, false, 190, 60, 150},
      {ScreenshotPresentationMode::floating, false, 12, 60, 12},
      {ScreenshotPresentationMode::floating, false, std::nullopt, 60, 18},
  };
  for (const Row& row : rows) {
    Composition composition;
    composition.presentationMode = row.mode;
    composition.borderEnabled = row.border;
    composition.innerCornerRadius = row.inner;
    composition.cornerRadius = row.outer;
    const CaptureSnapshot snapshot =
        makeSnapshot(filledImage(8, 8, red, QImage::Format_RGB32), composition);
    EXPECT_DOUBLE_EQ(CompositionRenderer::imageCornerRadius(snapshot, Rect(0, 0, 400, 300)),
                     row.expected)
        << int(row.mode) << " " << row.border << " " << row.outer;
  }
}

TEST(OutlinePathTest, CanvasWithOuterRadiusOrImageForTransparent) {
  Composition composition;
  composition.padding = 20;
  composition.cornerRadius = 200;
  const CaptureSnapshot framedCanvas =
      makeSnapshot(filledImage(100, 60, red, QImage::Format_RGB32), composition);
  EXPECT_EQ(CompositionRenderer::outlinePath(framedCanvas),
            Path::roundedRect(Rect(0, 0, 140, 100), 50, 50));

  composition.background = Background::transparent;
  composition.presentationMode = ScreenshotPresentationMode::framed;
  composition.borderEnabled = true;
  composition.borderWidth = 6;
  composition.innerCornerRadius = 10;
  const CaptureSnapshot transparent =
      makeSnapshot(filledImage(100, 60, red, QImage::Format_RGB32), composition);
  const Rect frame = transparent.imageFrame();
  EXPECT_EQ(frame, Rect(6, 6, 100, 60));
  EXPECT_EQ(CompositionRenderer::outlinePath(transparent),
            Path::roundedRect(Rect(0, 0, 112, 72), 16, 16));
}

TEST(BasePassTest, ImageCornersSquareWhenFramedRoundedWhenFloating) {
  const QImage image = filledImage(100, 60, red, QImage::Format_RGB32);
  const QImage framed =
      drawnBase(makeSnapshot(image, paddedComposition(ScreenshotPresentationMode::framed)));
  for (auto [x, y] : {std::pair{20, 20}, {119, 20}, {20, 79}, {119, 79}}) {
    EXPECT_TRUE(near(pixel(framed, x, y), red)) << x << ", " << y;
  }
  // Just outside the image: backdrop.
  EXPECT_TRUE(near(pixel(framed, 19, 19), backdropGrey));

  Composition floating = paddedComposition(ScreenshotPresentationMode::floating);
  floating.innerCornerRadius = 16;
  const QImage rounded = drawnBase(makeSnapshot(image, floating));
  for (auto [x, y] : {std::pair{20, 20}, {119, 20}, {20, 79}, {119, 79}}) {
    EXPECT_TRUE(near(pixel(rounded, x, y), backdropGrey)) << x << ", " << y;
  }
  EXPECT_TRUE(near(pixel(rounded, 70, 20), red));
  EXPECT_TRUE(near(pixel(rounded, 20, 50), red));
}

TEST(BasePassTest, NoBackdropUnderAnOpaqueFramedImage) {
  // The image drawn is transparent, so what lies under it shows.
  CompositionRenderer::BasePassOptions options;
  options.cropPreviewSource = filledImage(100, 60, Qt::transparent, QImage::Format_ARGB32);
  const Composition composition = paddedComposition(ScreenshotPresentationMode::framed);

  const QImage opaque = drawnBase(
      makeSnapshot(filledImage(100, 60, red, QImage::Format_RGB32), composition), options);
  EXPECT_EQ(pixel(opaque, 70, 50).alpha(), 0);
  EXPECT_EQ(pixel(opaque, 22, 50).alpha(), 0);
  // The outer point of the image edge still has backdrop under it.
  EXPECT_TRUE(near(pixel(opaque, 20, 50), backdropGrey));
  EXPECT_TRUE(near(pixel(opaque, 10, 50), backdropGrey));

  // An image with an alpha channel, even a fully opaque one, gets the backdrop under it.
  const QImage withAlpha = drawnBase(
      makeSnapshot(filledImage(100, 60, red, QImage::Format_ARGB32_Premultiplied), composition),
      options);
  EXPECT_TRUE(near(pixel(withAlpha, 70, 50), backdropGrey));

  // Floating images never punch the hole.
  Composition floating = paddedComposition(ScreenshotPresentationMode::floating);
  const QImage floatingImage =
      drawnBase(makeSnapshot(filledImage(100, 60, red, QImage::Format_RGB32), floating), options);
  EXPECT_TRUE(near(pixel(floatingImage, 70, 50), backdropGrey));
}

// Three vertical stripes: red, green, blue.
QImage stripes() {
  QImage image(90, 30, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, 30, 30, QColor(255, 0, 0));
  painter.fillRect(30, 0, 30, 30, QColor(0, 255, 0));
  painter.fillRect(60, 0, 30, 30, QColor(0, 0, 255));
  return image;
}

TEST(BasePassTest, CropMagnifiesAboutTheOffsetWindow) {
  struct Row {
    double crop;
    Point offset;
    QColor centre;
    QColor left;
    QColor right;
  };
  const QColor r(255, 0, 0), g(0, 255, 0), b(0, 0, 255);
  const Row rows[] = {
      // Scale 1 fills the frame exactly whatever the offset.
      {0, {1, 0}, g, r, b},
      {0, {-1, 0}, g, r, b},
      // Scale 3: the left third at offset (1, 0), the right third at (-1, 0), the middle centred.
      {1, {1, 0}, r, r, r},
      {1, {-1, 0}, b, b, b},
      {1, {0, 0}, g, g, g},
  };
  for (const Row& row : rows) {
    Composition composition = bareComposition();
    composition.crop = row.crop;
    composition.cropOffset = row.offset;
    const QImage drawn = drawnBase(makeSnapshot(stripes(), composition));
    EXPECT_TRUE(near(pixel(drawn, 45, 15), row.centre, 8)) << row.crop << " " << row.offset.x;
    EXPECT_TRUE(near(pixel(drawn, 2, 15), row.left, 8)) << row.crop << " " << row.offset.x;
    EXPECT_TRUE(near(pixel(drawn, 87, 15), row.right, 8)) << row.crop << " " << row.offset.x;
  }
}

TEST(BasePassTest, TransparentBackdropDrawsOnlyTheImage) {
  Composition composition;
  composition.background = Background::transparent;
  composition.innerCornerRadius = 10;
  const CaptureSnapshot snapshot =
      makeSnapshot(filledImage(100, 60, red, QImage::Format_RGB32), composition);
  const QImage drawn = drawnBase(snapshot);
  EXPECT_EQ(pixel(drawn, 0, 0).alpha(), 0);
  EXPECT_TRUE(near(pixel(drawn, 50, 30), red));

  GraphicsContext matte = canvasContext(snapshot);
  CompositionRenderer::drawMatte(snapshot, matte);
  EXPECT_TRUE(test::isBlank(matte.image()));
}

TEST(BasePassTest, LeavesStateAndThreadEntryAsFound) {
  const CaptureSnapshot snapshot =
      makeSnapshot(filledImage(100, 60, red, QImage::Format_RGB32),
                   paddedComposition(ScreenshotPresentationMode::floating));
  GraphicsContext context = canvasContext(snapshot, 2);
  const AffineTransform transform = context.currentTransform();
  const Rect clip = context.clipBoundingBox();
  CompositionRenderer::BasePassOptions options;
  options.cropPreviewSource = snapshot.image.image();
  CompositionRenderer::drawBase(snapshot, context, options);
  CompositionRenderer::drawMatte(snapshot, context);
  CompositionRenderer::drawCheckerboard(snapshot, context, 5);
  EXPECT_EQ(context.currentTransform(), transform);
  EXPECT_EQ(context.clipBoundingBox(), clip);
  EXPECT_FALSE(RenderThreadState::previewArtworkEnabled().has_value());
}

TEST(MatteTest, ShadowsOnlyOutsideTheOutline) {
  Composition composition = paddedComposition(ScreenshotPresentationMode::floating);
  composition.cornerRadius = 10;
  const CaptureSnapshot snapshot =
      makeSnapshot(filledImage(100, 60, red, QImage::Format_RGB32), composition);
  // Room around the canvas for the matte.
  Expected<GraphicsContext, RenderError> made = CompositionRenderer::makeBitmapContext(180, 140);
  ASSERT_TRUE(made);
  GraphicsContext& context = *made;
  context.translateBy(0, 140);
  context.scaleBy(1, -1);
  context.translateBy(20, 20);
  CompositionRenderer::drawMatte(snapshot, context);
  const QImage& image = context.image();
  EXPECT_EQ(pixel(image, 90, 70).alpha(), 0);   // inside the canvas
  EXPECT_GT(pixel(image, 90, 122).alpha(), 0);  // below it, where the shadow falls
  EXPECT_GT(pixel(image, 90, 122).alpha(), pixel(image, 90, 18).alpha());
  EXPECT_EQ(pixel(image, 90, 139).alpha() < pixel(image, 90, 122).alpha(), true);
}

TEST(CheckerboardTest, CellsInsideTheRoundedImageOnly) {
  Composition composition;
  composition.background = Background::transparent;
  composition.innerCornerRadius = 8;
  const CaptureSnapshot snapshot =
      makeSnapshot(filledImage(60, 40, red, QImage::Format_RGB32), composition);
  GraphicsContext context = canvasContext(snapshot);
  CompositionRenderer::drawCheckerboard(snapshot, context, 10);
  const QImage& image = context.image();
  const QColor light(235, 235, 235), dark(209, 209, 209);
  EXPECT_TRUE(near(pixel(image, 15, 5), dark));
  EXPECT_TRUE(near(pixel(image, 25, 5), light));
  EXPECT_TRUE(near(pixel(image, 15, 15), light));
  EXPECT_TRUE(near(pixel(image, 55, 35), light));  // row 3, column 5
  EXPECT_EQ(pixel(image, 0, 0).alpha(), 0);        // the rounded corner
  EXPECT_TRUE(near(pixel(image, 5, 20), light));

  // Only for the transparent backdrop, and only for a positive cell.
  for (auto [background, cell] :
       {std::pair{Background::solid, 10.0}, {Background::transparent, 0.0}}) {
    Composition other = composition;
    other.background = background;
    const CaptureSnapshot snapshot2 =
        makeSnapshot(filledImage(60, 40, red, QImage::Format_RGB32), other);
    GraphicsContext blank = canvasContext(snapshot2);
    CompositionRenderer::drawCheckerboard(snapshot2, blank, cell);
    EXPECT_EQ(pixel(blank.image(), 25, 25).alpha(), 0);
  }
}

TEST(CheckerboardTest, PartialRedrawKeepsThePattern) {
  Composition composition;
  composition.background = Background::transparent;
  composition.innerCornerRadius = 0;
  const CaptureSnapshot snapshot =
      makeSnapshot(filledImage(60, 40, red, QImage::Format_RGB32), composition);
  GraphicsContext whole = canvasContext(snapshot);
  CompositionRenderer::drawCheckerboard(snapshot, whole, 7);
  GraphicsContext part = canvasContext(snapshot);
  part.clipToRect(Rect(23, 11, 30, 20));
  CompositionRenderer::drawCheckerboard(snapshot, part, 7);
  for (int y = 11; y < 31; ++y) {
    for (int x = 23; x < 53; ++x) {
      ASSERT_EQ(whole.image().pixel(x, y), part.image().pixel(x, y)) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace quillmark
