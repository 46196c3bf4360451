#include "RenderTestSupport.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/FloatingShadow.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::filledImage;
using test::makeSnapshot;
using test::pixel;

struct ShadowCase {
  ScreenshotPresentationMode mode = ScreenshotPresentationMode::floating;
  std::optional<double> amount = 100;
  double padding = 32;
  // 400 points on the shorter side and 32 of padding give the full spread.
  int imageSide = 400;
};

// The shadow over a white canvas; the image sits at (padding, padding).
QImage drawnShadow(const ShadowCase& shadow) {
  Composition composition;
  composition.presentationMode = shadow.mode;
  composition.floatingShadow = shadow.amount;
  composition.padding = shadow.padding;
  composition.cornerRadius = 20;
  composition.innerCornerRadius = 10;
  const CaptureSnapshot snapshot = makeSnapshot(
      filledImage(shadow.imageSide, shadow.imageSide, Qt::red, QImage::Format_RGB32), composition);
  const Size canvas = snapshot.canvasSize();
  Expected<GraphicsContext, RenderError> context = CompositionRenderer::makeBitmapContext(
      std::int64_t(canvas.width), std::int64_t(canvas.height));
  EXPECT_TRUE(context);
  context->translateBy(0, canvas.height);
  context->scaleBy(1, -1);
  context->setFillColor(Color::white);
  context->fill(Rect(0, 0, canvas.width, canvas.height));
  CompositionRenderer::drawFloatingShadow(snapshot, *context);
  return context->makeImage();
}

int darkness(const QImage& image, int x, int y) {
  return 255 - pixel(image, x, y).red();
}

TEST(FloatingShadowTest, NothingWithoutFloatingShadowAmountOrPadding) {
  const ShadowCase none[] = {
      {ScreenshotPresentationMode::framed, 100, 32, 100},
      {ScreenshotPresentationMode::floating, 0, 32, 100},
      {ScreenshotPresentationMode::floating, -20, 32, 100},
      {ScreenshotPresentationMode::floating, 100, 0, 100},
  };
  for (const ShadowCase& shadow : none) {
    const QImage image = drawnShadow(shadow);
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) {
        ASSERT_EQ(darkness(image, x, y), 0) << int(shadow.mode) << " " << shadow.amount.value_or(-1)
                                            << " " << shadow.padding << " at " << x << ", " << y;
      }
    }
  }
}

TEST(FloatingShadowTest, FallsBelowAndRightOutsideTheImageOnly) {
  // Image at (32, 32)...(432, 432) on a 464-point canvas.
  const QImage image = drawnShadow({});
  EXPECT_GT(darkness(image, 232, 440), 20);
  EXPECT_GT(darkness(image, 232, 440), darkness(image, 232, 24));
  EXPECT_GT(darkness(image, 440, 232), darkness(image, 24, 232));
  // The image itself is never darkened, and the canvas corners outside the outline stay white.
  for (auto [x, y] :
       {std::pair{40, 40}, {232, 232}, {426, 426}, {32, 300}, {431, 60}, {300, 431}}) {
    EXPECT_EQ(darkness(image, x, y), 0) << x << ", " << y;
  }
  EXPECT_EQ(darkness(image, 463, 463), 0);
}

TEST(FloatingShadowTest, AmountDarkensAndPaddingSpreads) {
  const int below = 432 + 8;
  const QImage standard = drawnShadow({ScreenshotPresentationMode::floating, std::nullopt});
  const QImage full = drawnShadow({ScreenshotPresentationMode::floating, 100});
  const QImage doubled = drawnShadow({ScreenshotPresentationMode::floating, 200});
  EXPECT_GT(darkness(full, 232, below), darkness(standard, 232, below));
  EXPECT_GT(darkness(doubled, 232, below), darkness(full, 232, below));

  // A quarter of the padding: a quarter of the spread, so less reaches 6 points out.
  const QImage tight = drawnShadow({ScreenshotPresentationMode::floating, 100, 8});
  EXPECT_LT(darkness(tight, 208, 408 + 6), darkness(full, 232, 432 + 6));
  EXPECT_GT(darkness(tight, 208, 408 + 1), 0);
}

}  // namespace
}  // namespace quillmark
