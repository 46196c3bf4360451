// Image frames: whole framed documents against reference images for each
// family of frame recipes, and pixel probes on the bands of the ring.

#include "RenderTestSupport.h"
#include "app/model/Background.h"
#include "app/model/BackgroundBorderDesign.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/ImageBorderDrawing.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <QColor>

#include <optional>
#include <string>

namespace quillmark {
namespace {

using test::near;
using test::pixel;

struct FrameCase {
  const char* name;
  ImageBorderStyle style;
  Background background;
};

class FramedDocumentReference : public testing::TestWithParam<FrameCase> {};

TEST_P(FramedDocumentReference, MatchesReference) {
  Composition composition;
  composition.background = GetParam().background;
  composition.presentationMode = ScreenshotPresentationMode::framed;
  composition.padding = 18;
  composition.cornerRadius = 10;
  composition.innerCornerRadius = 6;
  composition.borderEnabled = true;
  composition.borderStyle = GetParam().style;
  composition.borderWidth = 10;
  const CaptureSnapshot snapshot = test::makeSnapshot(test::windowImage(90, 50), composition);
  ASSERT_EQ(snapshot.effectiveBorderStyle(), GetParam().style);
  Expected<QImage, RenderError> image =
      CompositionRenderer::renderImage(snapshot, 160, RenderResolution::limited);
  ASSERT_TRUE(image);
  EXPECT_EQ(test::compareWithReference(*image, std::string("borders/") + GetParam().name), "");
}

// One style per recipe: ring gradient (with and without the backdrop's
// design), outer glow, translucent glass, soft light, the darkened double
// pass, flat colour, double line, backdrop tint (own palette, and the
// backdrop's design without tint), diffraction, velvet, platinum, white frame.
INSTANTIATE_TEST_SUITE_P(
    Recipes, FramedDocumentReference,
    testing::Values(
        FrameCase{"gradient", ImageBorderStyle::gradient, Background::solid},
        FrameCase{"gradient-ocean", ImageBorderStyle::gradient, Background::ocean},
        FrameCase{"vivid-glow", ImageBorderStyle::vividGlow, Background::midnight},
        FrameCase{"glass", ImageBorderStyle::glass, Background::ocean},
        FrameCase{"glass-holographic", ImageBorderStyle::glass, Background::holographic},
        FrameCase{"soft-light", ImageBorderStyle::softLight, Background::midnight},
        FrameCase{"premium-dark", ImageBorderStyle::premiumDark, Background::dune},
        FrameCase{"crisp-jade", ImageBorderStyle::crispJade, Background::citrus},
        FrameCase{"double-line", ImageBorderStyle::doubleLine, Background::electric},
        FrameCase{"gilded-flow", ImageBorderStyle::gildedFlow, Background::solid},
        FrameCase{"gilded-flow-gilded", ImageBorderStyle::gildedFlow, Background::gilded},
        FrameCase{"diffraction", ImageBorderStyle::diffraction, Background::solid},
        FrameCase{"velvet-obsidian", ImageBorderStyle::velvetObsidian, Background::nocturne},
        FrameCase{"liquid-platinum", ImageBorderStyle::liquidPlatinum, Background::quicksilver},
        FrameCase{"white-frame", ImageBorderStyle::whiteFrame, Background::orbit}),
    [](const testing::TestParamInfo<FrameCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

constexpr int side = 120;

// A transparent flipped canvas with the frame drawn into `rect`.
QImage drawFrame(ImageBorderStyle style, const Rect& rect, double radius, double width,
                 const std::optional<BackgroundBorderDesign>& design = std::nullopt) {
  GraphicsContext context = std::move(GraphicsContext::create(side, side).value());
  context.translateBy(0, side);
  context.scaleBy(1, -1);
  CompositionRenderer::drawImageBorder(style, context, design, rect, radius, width);
  return context.makeImage();
}

TEST(ImageBorder, DegenerateRingsDrawNothingAndLeaveTheStateAlone) {
  GraphicsContext context = std::move(GraphicsContext::create(side, side).value());
  context.setFillColor(Color{0.2, 0.3, 0.4, 1});
  context.setAlpha(0.5);
  const Rect clipBefore = context.clipBoundingBox();
  for (const auto& [rect, width] :
       {std::pair{Rect(10, 10, 100, 100), 0.0}, std::pair{Rect(10, 10, 100, 100), -4.0},
        std::pair{Rect(10, 10, 20, 100), 10.0}, std::pair{Rect(10, 10, 100, 20), 10.0}}) {
    CompositionRenderer::drawImageBorder(ImageBorderStyle::gradient, context, std::nullopt, rect, 8,
                                         width);
  }
  EXPECT_TRUE(test::isBlank(context.makeImage()));
  // A drawn frame restores everything too.
  CompositionRenderer::drawImageBorder(ImageBorderStyle::softLight, context, std::nullopt,
                                       Rect(10, 10, 100, 100), 8, 10);
  EXPECT_EQ(context.fillColor(), (Color{0.2, 0.3, 0.4, 1}));
  EXPECT_EQ(context.alpha(), 0.5);
  EXPECT_EQ(context.clipBoundingBox(), clipBefore);
  EXPECT_FALSE(context.shadow().has_value());
}

TEST(ImageBorder, FlatColourFillsOnlyTheRing) {
  const QImage image = drawFrame(ImageBorderStyle::crispJade, Rect(10, 10, 100, 100), 0, 10);
  EXPECT_TRUE(near(pixel(image, 15, 60), QColor(0x75, 0xB3, 0x9F)));
  EXPECT_TRUE(near(pixel(image, 60, 105), QColor(0x75, 0xB3, 0x9F)));
  EXPECT_EQ(pixel(image, 60, 60).alpha(), 0);
  EXPECT_EQ(pixel(image, 25, 25).alpha(), 0);
  EXPECT_EQ(pixel(image, 5, 60).alpha(), 0);
}

TEST(ImageBorder, RadiusBelowTheWidthLeavesASquareInnerCorner) {
  const QImage image = drawFrame(ImageBorderStyle::crispJade, Rect(10, 10, 100, 100), 4, 10);
  // The inner corner at (20, 20) is sharp: just inside it is clear, just
  // outside along both edges painted.
  EXPECT_EQ(pixel(image, 21, 21).alpha(), 0);
  EXPECT_GT(pixel(image, 19, 21).alpha(), 250);
  EXPECT_GT(pixel(image, 21, 19).alpha(), 250);
  // The outer corner is rounded.
  EXPECT_EQ(pixel(image, 10, 10).alpha(), 0);
}

TEST(ImageBorder, WhiteFrameLeavesAGapBetweenItsOuterLineAndBand) {
  // w = 40: outer line 0...4.4, gap 4.4...14, band 14...40 from the edge.
  const QImage image = drawFrame(ImageBorderStyle::whiteFrame, Rect(0, 0, 120, 120), 0, 40);
  EXPECT_TRUE(near(pixel(image, 2, 60), QColor(255, 255, 255)));
  EXPECT_EQ(pixel(image, 9, 60).alpha(), 0);
  EXPECT_TRUE(near(pixel(image, 25, 60), QColor(255, 255, 255)));
  EXPECT_EQ(pixel(image, 60, 60).alpha(), 0);
}

TEST(ImageBorder, DoubleLineStrokesTwoLines) {
  // w = 40: lines of width 8 centred 4 and 28 from the edge.
  const QImage image = drawFrame(ImageBorderStyle::doubleLine, Rect(0, 0, 120, 120), 0, 40);
  EXPECT_TRUE(near(pixel(image, 4, 60), QColor(0xF9, 0xFC, 0xFF)));
  EXPECT_EQ(pixel(image, 16, 60).alpha(), 0);
  EXPECT_TRUE(near(pixel(image, 28, 60), QColor(0xF9, 0xFC, 0xFF)));
  EXPECT_EQ(pixel(image, 36, 60).alpha(), 0);
}

TEST(ImageBorder, GlassUsesTheDesignOpacityOnlyWithADesign) {
  const Rect rect(10, 10, 100, 100);
  const int plain = pixel(drawFrame(ImageBorderStyle::glass, rect, 0, 10), 15, 60).alpha();
  EXPECT_NEAR(plain, 0.195 * 255, 2);
  BackgroundBorderDesign design;
  design.style = ImageBorderStyle::glass;
  design.colors = {0xEDF1F9, 0xE4E9F3, 0xD0D6E2};
  design.locations = {0, 0.5, 1};
  design.angle = 135;
  design.opacity = 0.95;
  const int designed =
      pixel(drawFrame(ImageBorderStyle::glass, rect, 0, 10, design), 15, 60).alpha();
  EXPECT_NEAR(designed, 0.65 * 0.95 * 255, 2);
}

TEST(ImageBorder, DesignAngleRunsFromBottomToTopAtZero) {
  // At 0 degrees the first colour lies at the bottom edge, the last at the top.
  BackgroundBorderDesign design;
  design.style = ImageBorderStyle::gradient;
  design.colors = {0xFF0000, 0x0000FF};
  design.locations = {0, 1};
  design.angle = 0;
  const QImage image = drawFrame(ImageBorderStyle::gradient, Rect(0, 0, 120, 120), 0, 10, design);
  const QColor top = pixel(image, 60, 1);
  const QColor bottom = pixel(image, 60, 118);
  EXPECT_GT(top.blue(), 240);
  EXPECT_LT(top.red(), 15);
  EXPECT_GT(bottom.red(), 240);
  EXPECT_LT(bottom.blue(), 15);
}

TEST(ImageBorder, HalosReachOutsideTheFrame) {
  for (const ImageBorderStyle style : {ImageBorderStyle::softLight, ImageBorderStyle::vividGlow}) {
    const QImage image = drawFrame(style, Rect(30, 30, 60, 60), 0, 10);
    EXPECT_GT(pixel(image, 27, 60).alpha(), 0) << static_cast<int>(style);
    // The halo is clipped 2·w beyond the frame.
    EXPECT_EQ(pixel(image, 8, 60).alpha(), 0) << static_cast<int>(style);
  }
}

TEST(ImageBorder, SoftLightBrightensTowardTheInnerEdge) {
  const QImage image = drawFrame(ImageBorderStyle::softLight, Rect(10, 10, 100, 100), 0, 16);
  const int outer = pixel(image, 10, 60).alpha();
  const int inner = pixel(image, 25, 60).alpha();
  EXPECT_NEAR(inner, 0.695 * 255, 3);
  EXPECT_LT(outer, inner);
}

}  // namespace
}  // namespace quillmark
