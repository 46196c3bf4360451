// Shadows and transparency layers.

#include "platform/graphics/GraphicsContext.h"

#include "PixelProbe.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/graphics/Path.h"
#include "tests/support/Watchdog.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::blackPixel;
using test::devicePixel;
using test::largestDifference;
using test::makeContext;
using test::near;
using test::Pixel;
using test::redPixel;
using test::transparentPixel;

// Fills the device rectangle `device` in red through whatever transform is set.
void fillDeviceRect(GraphicsContext& context, const Rect& device) {
  context.setFillColor({1, 0, 0, 1});
  context.fill(context.convertToUserSpace(device));
}

TEST(EffectsTest, ShadowsLieInDeviceSpaceWhateverTheTransform) {
  struct Case {
    const char* name;
    std::function<void(GraphicsContext&)> transform;
  };
  const std::vector<Case> cases = {
      {"identity", [](GraphicsContext&) {}},
      {"flipped",
       [](GraphicsContext& c) {
         c.translateBy(0, 40);
         c.scaleBy(1, -1);
       }},
      {"scaled", [](GraphicsContext& c) { c.scaleBy(2, 2); }},
      {"rotated",
       [](GraphicsContext& c) {
         c.translateBy(40, 0);
         c.rotateBy(std::numbers::pi / 2);
       }},
  };
  GraphicsContext reference = makeContext(40, 40);
  reference.setShadow({6, 10}, 4, Color{0, 0, 0, 1});
  fillDeviceRect(reference, {10, 10, 10, 10});
  // The shadow goes up and to the right of the shape, with the blur's soft edge.
  EXPECT_EQ(devicePixel(reference, 15, 15), redPixel);
  EXPECT_GT(devicePixel(reference, 22, 25).a, 200);
  EXPECT_EQ(devicePixel(reference, 22, 25).r, 0);
  EXPECT_EQ(devicePixel(reference, 12, 5), transparentPixel);
  EXPECT_GT(devicePixel(reference, 26, 24).a, 0);
  EXPECT_LT(devicePixel(reference, 26, 24).a, 255);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicsContext context = makeContext(40, 40);
    c.transform(context);
    context.setShadow({6, 10}, 4, Color{0, 0, 0, 1});
    fillDeviceRect(context, {10, 10, 10, 10});
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        ASSERT_TRUE(near(devicePixel(context, x, y), devicePixel(reference, x, y), 2))
            << x << "," << y << " " << devicePixel(context, x, y);
      }
    }
  }
}

TEST(EffectsTest, ShadowBlurIsSymmetricAndTakesColourAndAlpha) {
  // A blur narrow enough to be worked at full resolution, where nothing
  // but the shape decides the shadow's shape.
  GraphicsContext context = makeContext(41, 41);
  context.setShadow({0, 0}, 7, Color{0, 0, 1, 1});
  context.setFillColor({0, 0, 0, 0});
  // An invisible shape still casts nothing: the shadow comes from what is drawn.
  context.fill(Rect{18, 18, 5, 5});
  EXPECT_EQ(devicePixel(context, 20, 20), transparentPixel);

  context.setFillColor({1, 0, 0, 1});
  context.fill(Rect{18, 18, 5, 5});
  const int left = devicePixel(context, 12, 20).a;
  EXPECT_GT(left, 0);
  EXPECT_EQ(devicePixel(context, 28, 20).a, left);
  EXPECT_NEAR(devicePixel(context, 20, 12).a, left, 1);
  EXPECT_NEAR(devicePixel(context, 20, 28).a, left, 1);
  EXPECT_EQ(devicePixel(context, 12, 20).b, left);  // blue, premultiplied
  EXPECT_EQ(devicePixel(context, 12, 20).r, 0);

  // The context alpha reaches the shadow as well as the shape.
  GraphicsContext faded = makeContext(10, 10);
  faded.setAlpha(0.5);
  faded.setShadow({0, -5}, 0, Color{0, 0, 0, 0.5});
  faded.fill(Rect{0, 5, 10, 5});
  EXPECT_NEAR(devicePixel(faded, 5, 2).a, 64, 2);
  EXPECT_NEAR(devicePixel(faded, 5, 7).a, 128, 2);
}

TEST(EffectsTest, AClippedAwayShapeStillCastsItsShadowThroughTheClip) {
  GraphicsContext context = makeContext(30, 30);
  Path outside = Path::rect({0, 0, 30, 30});
  outside.addRect({10, 10, 10, 10});
  context.clip(outside, FillRule::evenOdd);
  context.setShadow({5, -5}, 0, Color{0, 0, 0, 1});
  context.setFillColor({1, 0, 0, 1});
  context.fill(Rect{10, 10, 10, 10});
  EXPECT_EQ(devicePixel(context, 15, 15), transparentPixel);
  EXPECT_EQ(devicePixel(context, 22, 7), blackPixel);
  EXPECT_EQ(devicePixel(context, 17, 7), blackPixel);
  EXPECT_EQ(devicePixel(context, 16, 12), transparentPixel);  // shadow under the hole, clipped
}

TEST(EffectsTest, ShadowsCanBeTurnedOff) {
  GraphicsContext context = makeContext(20, 20);
  context.setShadow({5, 5}, 0);
  ASSERT_TRUE(context.shadow());
  EXPECT_NEAR(context.shadow()->color.a, 1.0 / 3.0, 1e-12);
  context.setShadow({5, 5}, 3, std::nullopt);
  EXPECT_FALSE(context.shadow());
  context.setShadow({5, 5}, 3, Color{0, 0, 0, 0});
  EXPECT_FALSE(context.shadow());
  context.fill(Rect{0, 0, 5, 5});
  EXPECT_EQ(devicePixel(context, 7, 7), transparentPixel);
}

TEST(EffectsTest, ShadowsRespectTheBlendMode) {
  GraphicsContext context = makeContext(10, 10);
  context.setFillColor({0.5, 0.5, 0.5, 1});
  context.fill(Rect{0, 0, 10, 10});
  context.setBlendMode(BlendMode::multiply);
  context.setShadow({0, -5}, 0, Color{0.5, 0.5, 0.5, 1});
  context.setFillColor({1, 1, 1, 1});
  context.fill(Rect{0, 5, 10, 5});
  EXPECT_NEAR(devicePixel(context, 5, 2).r, 64, 2);   // grey shadow multiplied
  EXPECT_NEAR(devicePixel(context, 5, 7).r, 128, 2);  // white multiplied leaves the grey
}

TEST(EffectsTest, TransparencyLayersApplyTheirAlphaOnce) {
  auto overlap = [](GraphicsContext& context) {
    context.fill(Rect{0, 0, 6, 4});
    context.fill(Rect{4, 0, 6, 4});
  };
  GraphicsContext direct = makeContext(10, 4);
  direct.setAlpha(0.5);
  overlap(direct);
  EXPECT_NEAR(devicePixel(direct, 5, 1).a, 191, 2);

  GraphicsContext layered = makeContext(10, 4);
  layered.setAlpha(0.5);
  layered.beginTransparencyLayer();
  EXPECT_EQ(layered.alpha(), 1);
  overlap(layered);
  layered.endTransparencyLayer();
  EXPECT_EQ(layered.alpha(), 0.5);
  EXPECT_NEAR(devicePixel(layered, 5, 1).a, 128, 1);
  EXPECT_NEAR(devicePixel(layered, 1, 1).a, 128, 1);
}

TEST(EffectsTest, ALayerCastsOneShadowForEverythingInIt) {
  auto overlap = [](GraphicsContext& context) {
    context.fill(Rect{0, 10, 6, 4});
    context.fill(Rect{4, 10, 6, 4});
  };
  GraphicsContext direct = makeContext(10, 14);
  direct.setShadow({0, -10}, 0, Color{0, 0, 0, 0.5});
  overlap(direct);
  EXPECT_NEAR(devicePixel(direct, 5, 1).a, 191, 2);

  GraphicsContext layered = makeContext(10, 14);
  layered.setShadow({0, -10}, 0, Color{0, 0, 0, 0.5});
  layered.beginTransparencyLayer();
  EXPECT_FALSE(layered.shadow());
  overlap(layered);
  layered.endTransparencyLayer();
  ASSERT_TRUE(layered.shadow());
  EXPECT_NEAR(devicePixel(layered, 5, 1).a, 128, 1);
  EXPECT_EQ(devicePixel(layered, 5, 11), blackPixel);
}

TEST(EffectsTest, LayersCompositeWithTheBlendModeAndClipOfTheirBeginning) {
  GraphicsContext context = makeContext(4, 1);
  context.setFillColor({1, 1, 1, 1});
  context.fill(Rect{0, 0, 4, 1});
  context.clipToRect({0, 0, 3, 1});
  context.setBlendMode(BlendMode::multiply);
  context.setFillColor({0, 1, 0, 1});
  context.beginTransparencyLayer();
  EXPECT_EQ(context.blendMode(), BlendMode::normal);
  context.setFillColor({0.5, 0.5, 0.5, 1});
  context.saveGState();  // left open: the end of the layer restores it
  context.setLineWidth(9);
  context.fill(Rect{1, 0, 3, 1});
  context.endTransparencyLayer();
  EXPECT_EQ(context.blendMode(), BlendMode::multiply);
  EXPECT_EQ(context.fillColor(), (Color{0, 1, 0, 1}));
  EXPECT_EQ(context.lineWidth(), 1);
  EXPECT_EQ(devicePixel(context, 0, 0), test::whitePixel);
  EXPECT_NEAR(devicePixel(context, 1, 0).r, 128, 1);
  EXPECT_EQ(devicePixel(context, 3, 0), test::whitePixel);  // clipped at the begin
}

TEST(EffectsTest, LayersCanBeLimitedToARectangleAndNest) {
  GraphicsContext context = makeContext(8, 8);
  context.beginTransparencyLayer({0, 0, 4, 4});
  context.fill(Rect{0, 0, 8, 8});
  context.setAlpha(0.5);
  context.beginTransparencyLayer();
  context.setFillColor({1, 0, 0, 1});
  context.fill(Rect{0, 0, 2, 2});
  context.endTransparencyLayer();
  context.endTransparencyLayer();
  EXPECT_EQ(devicePixel(context, 3, 3), blackPixel);
  EXPECT_EQ(devicePixel(context, 5, 5), transparentPixel);
  EXPECT_TRUE(near(devicePixel(context, 1, 1), {128, 0, 0, 255}, 1)) << devicePixel(context, 1, 1);
  // An end without a begin is ignored.
  context.endTransparencyLayer();
  EXPECT_EQ(devicePixel(context, 3, 3), blackPixel);
}

TEST(EffectsTest, ADestinationInLayerMasksWhatIsUnderIt) {
  // The tail fade of an arrow: content, then a gradient mask in a
  // destination-in layer over the same rectangle.
  GraphicsContext context = makeContext(10, 1);
  context.beginTransparencyLayer({0, 0, 10, 1});
  context.setFillColor({1, 0, 0, 1});
  context.fill(Rect{0, 0, 10, 1});
  context.setBlendMode(BlendMode::destinationIn);
  context.beginTransparencyLayer({0, 0, 10, 1});
  context.drawLinearGradient(Gradient::evenlySpaced(std::vector<Color>{{1, 1, 1, 0}, {1, 1, 1, 1}}),
                             {0, 0}, {4, 0}, GradientExtension::both);
  context.endTransparencyLayer();
  context.endTransparencyLayer();
  EXPECT_LT(devicePixel(context, 0, 0).a, 40);
  EXPECT_NEAR(devicePixel(context, 2, 0).a, 159, 3);
  EXPECT_EQ(devicePixel(context, 6, 0), redPixel);
}

TEST(EffectsTest, ADestinationInGradientInALayerKeepsWhatAMaskingLayerKeeps) {
  // A gradient spanning the clip, drawn in destination-in straight into a
  // layer, keeps each pixel by its alpha as the same gradient in a
  // destination-in layer of its own does: across the rows and down them,
  // over a shadowed shape that leaves most of the layer undrawn, on the
  // bitmap's grid and off it.
  const Color colors[] = {Color::gray(1, 0), Color::gray(1, 1), Color::gray(1, 0.3)};
  const Gradient gradient = Gradient::evenlySpaced(colors);
  const std::pair<Point, Point> axes[] = {{{30, 20}, {150, 90}}, {{0, 30}, {0, 32}}};
  for (const bool moved : {false, true}) {
    for (const auto& [start, end] : axes) {
      SCOPED_TRACE(std::to_string(end.y) + (moved ? " moved" : ""));
      auto scene = [&](GraphicsContext& context, bool ownLayer) {
        context.setFillColor({0.9, 0.9, 0.6, 1});
        context.fill(Rect{0, 0, 180, 120});
        if (moved) {
          context.translateBy(7.5, 3.25);
          context.scaleBy(0.9, 1.1);
        }
        context.beginTransparencyLayer(Rect{5, 5, 170, 110});
        context.setShadow({4, -3}, 10, Color{0, 0, 0.3, 0.7});
        context.setFillColor({0.2, 0.7, 0.1, 1});
        context.fillEllipse(Rect{50, 30, 40, 30});
        context.clearShadow();
        context.setBlendMode(BlendMode::destinationIn);
        if (ownLayer) {
          context.beginTransparencyLayer(Rect{5, 5, 170, 110});
          context.setBlendMode(BlendMode::normal);
        }
        context.drawLinearGradient(gradient, start, end, GradientExtension::both);
        if (ownLayer) context.endTransparencyLayer();
        context.endTransparencyLayer();
      };
      EXPECT_LE(test::largestDifferenceBetweenWays(180, 120, scene), 1);
    }
  }
}

TEST(EffectsTest, AClipFarFromTheShapeShowsTheWholeShadowThere) {
  // The shadow's layer is cut to what can reach the clip; what shows through
  // the clip is what the unclipped shadow has there, narrow blur and wide.
  for (double blur : {6.0, 30.0, 90.0}) {
    SCOPED_TRACE(blur);
    auto draw = [&](GraphicsContext& context, const std::optional<Rect>& clip) {
      context.setFillColor({0, 0, 0, 0});
      context.fill(Rect{0, 0, 300, 200});
      if (clip) context.clipToRect(*clip);
      context.setShadow({9, -4}, blur, Color{0.1, 0.2, 0.6, 1});
      context.setFillColor({1, 0, 0, 1});
      context.fillEllipse(Rect{40, 50, 120, 90});
    };
    GraphicsContext whole = makeContext(300, 200);
    draw(whole, std::nullopt);
    for (const Rect& window : {Rect{170, 60, 30, 40}, Rect{100, 3, 50, 20}, Rect{0, 0, 45, 200}}) {
      GraphicsContext clipped = makeContext(300, 200);
      draw(clipped, window);
      // The grid of a reduced blur follows its layer, so wide blurs may
      // differ by a level or two.
      EXPECT_LE(largestDifference(whole, clipped, window), blur > 16 ? 2 : 0);
    }
  }
}

TEST(EffectsTest, AShadowReachesNoFartherThanItsReach) {
  // Kernel blurs, box blurs and reduced ones, cast by a shape and by a
  // layer, at fractional places and offsets.
  const Rect shape{60.3, 70.6, 70, 45};
  const Size offset{9.5, -14.25};
  for (const double blur : {0.6, 2.0, 5.5, 11.0, 30.0, 90.0}) {
    for (const bool layered : {false, true}) {
      SCOPED_TRACE(testing::Message() << "blur " << blur << (layered ? " from a layer" : ""));
      GraphicsContext context = makeContext(460, 420);
      context.translateBy(130, 120);
      context.setShadow(offset, blur, Color{0, 0, 0, 1});
      context.setFillColor({1, 0, 0, 1});
      if (layered) {
        context.beginTransparencyLayer(Rect{0, 0, 300, 300});
        context.fillEllipse(shape);
        context.endTransparencyLayer();
      } else {
        context.fillEllipse(shape);
      }
      const double reach = GraphicsContext::shadowReach(blur);
      const Rect shadow = shape.offsetBy(130 + offset.width, 120 + offset.height);
      const Rect drawn = shape.offsetBy(130, 120);
      const Rect allowed = shadow.insetBy(-reach, -reach).unionWith(drawn);
      ASSERT_GT(allowed.minX(), 0);
      ASSERT_GT(allowed.minY(), 0);
      ASSERT_LT(allowed.maxX(), context.width());
      ASSERT_LT(allowed.maxY(), context.height());
      for (int y = 0; y < context.height(); ++y) {
        for (int x = 0; x < context.width(); ++x) {
          if (devicePixel(context, x, y).a == 0) continue;
          ASSERT_TRUE(x + 1 > allowed.minX() && x < allowed.maxX() && y + 1 > allowed.minY() &&
                      y < allowed.maxY())
              << "pixel (" << x << ", " << y << ")";
        }
      }
    }
  }
}

TEST(EffectsTest, ALayerCompositesAndShadowsOnlyWhatWasDrawnInIt) {
  const Rect shape{150, 120, 20, 16};
  auto scene = [&](GraphicsContext& context, bool layered, BlendMode mode) {
    context.setFillColor({0, 0.5, 0, 1});
    context.fill(Rect{0, 0, 200, 160});
    context.setBlendMode(mode);
    context.setShadow({-30, -20}, 24, Color{0, 0, 0, 0.8});
    if (layered) context.beginTransparencyLayer();
    context.setFillColor({1, 0, 0, 1});
    context.fill(shape);
    if (layered) context.endTransparencyLayer();
  };
  for (BlendMode mode : {BlendMode::normal, BlendMode::multiply, BlendMode::screen}) {
    SCOPED_TRACE(int(mode));
    GraphicsContext direct = makeContext(200, 160);
    GraphicsContext layered = makeContext(200, 160);
    scene(direct, false, mode);
    scene(layered, true, mode);
    EXPECT_LE(largestDifference(direct, layered, Rect{0, 0, 200, 160}), 1);
    EXPECT_EQ(devicePixel(layered, 10, 10), (Pixel{0, 128, 0, 255}));
    if (mode != BlendMode::screen) {
      EXPECT_LT(devicePixel(layered, 128, 108).g, 100);  // under the shadow
    }
  }
  // A copy layer replaces everything under it, drawn or not.
  GraphicsContext copied = makeContext(200, 160);
  copied.setFillColor({0, 0.5, 0, 1});
  copied.fill(Rect{0, 0, 200, 160});
  copied.setBlendMode(BlendMode::copy);
  copied.beginTransparencyLayer(Rect{100, 100, 100, 60});
  copied.setFillColor({1, 0, 0, 1});
  copied.fill(shape);
  copied.endTransparencyLayer();
  EXPECT_EQ(devicePixel(copied, 155, 125), redPixel);
  EXPECT_EQ(devicePixel(copied, 110, 110), transparentPixel);
  EXPECT_EQ(devicePixel(copied, 90, 110), (Pixel{0, 128, 0, 255}));
}

TEST(EffectsTest, ALayerStartsTransparentWhateverItsMemoryHeldBefore) {
  // Layers take memory that earlier layers gave back and clear only what
  // drawing reaches: a later layer must still read as transparent elsewhere.
  const Rect area{20, 20, 120, 90};
  for (BlendMode mode : {BlendMode::normal, BlendMode::copy, BlendMode::destinationIn}) {
    SCOPED_TRACE(int(mode));
    GraphicsContext context = makeContext(160, 130);
    context.setFillColor({0, 0.5, 0, 1});
    context.fill(Rect{0, 0, 160, 130});
    for (int round = 0; round < 2; ++round) {
      context.saveGState();
      context.setAlpha(0);
      context.beginTransparencyLayer(area);
      context.setFillColor({1, 0, 0, 1});
      context.fill(area);
      context.endTransparencyLayer();
      context.restoreGState();
    }
    context.saveGState();
    context.setBlendMode(mode);
    context.beginTransparencyLayer(area);
    context.setFillColor({0, 0, 1, 1});
    context.fill(Rect{100, 80, 10, 10});
    context.setFillColor({1, 1, 1, 1});
    context.setBlendMode(BlendMode::destinationOut);
    context.fill(Rect{102, 82, 2, 2});
    context.endTransparencyLayer();
    context.restoreGState();
    const Pixel outside = mode == BlendMode::normal ? Pixel{0, 128, 0, 255} : transparentPixel;
    EXPECT_EQ(devicePixel(context, 30, 30), outside);
    EXPECT_EQ(devicePixel(context, 60, 95), outside);
    EXPECT_EQ(devicePixel(context, 10, 10), (Pixel{0, 128, 0, 255}));
    if (mode != BlendMode::destinationIn) {
      EXPECT_EQ(devicePixel(context, 106, 86), test::bluePixel);
    }
  }
}

TEST(EffectsTest, AMaskingLayerInALayerActsOnlyWhereThatLayerWasDrawn) {
  // A layer composited in a mode that keeps clear pixels clear is worked only
  // over what the layer under it has drawn; the result must be that of a
  // layer drawn all over (a transparent fill counts as drawn and changes
  // nothing). The ring leaves its middle undrawn.
  const Gradient gradient =
      Gradient::evenlySpaced(std::vector<Color>{{1, 1, 1, 0}, {1, 1, 1, 1}, {0, 0, 1, 0.5}});
  const struct {
    const char* name;
    std::function<void(GraphicsContext&)> draw;
  } contents[] = {
      {"nothing", [](GraphicsContext&) {}},
      {"ring",
       [](GraphicsContext& c) {
         c.setStrokeColor({0.8, 0.1, 0.1, 0.9});
         c.setLineWidth(7);
         c.stroke(Rect{30.5, 20.25, 90, 60});
       }},
      {"shadowed",
       [](GraphicsContext& c) {
         c.setShadow({4, -3}, 10, Color{0, 0, 0.3, 0.7});
         c.setFillColor({0.2, 0.7, 0.1, 1});
         c.fillEllipse(Rect{50, 30, 40, 30});
       }},
  };
  for (const auto& content : contents) {
    for (BlendMode mode : {BlendMode::destinationIn, BlendMode::destinationOut,
                           BlendMode::sourceAtop, BlendMode::sourceIn}) {
      SCOPED_TRACE(std::string(content.name) + " " + std::to_string(int(mode)));
      auto scene = [&](GraphicsContext& context, bool drawnAllOver) {
        context.setFillColor({0.9, 0.9, 0.6, 1});
        context.fill(Rect{0, 0, 160, 110});
        context.beginTransparencyLayer(Rect{10, 5, 140, 100});
        if (drawnAllOver) {
          context.setFillColor({0, 0, 0, 0});
          context.fill(Rect{0, 0, 160, 110});
        }
        content.draw(context);
        context.clearShadow();
        context.setBlendMode(mode);
        context.beginTransparencyLayer(Rect{10, 5, 140, 100});
        context.setBlendMode(BlendMode::normal);
        context.drawLinearGradient(gradient, {20, 0}, {130, 0}, GradientExtension::both);
        context.setFillColor({0.1, 0.3, 0.9, 0.8});
        context.fill(Rect{60, 40, 30, 20});
        context.endTransparencyLayer();
        context.endTransparencyLayer();
      };
      GraphicsContext bounded = makeContext(160, 110);
      GraphicsContext whole = makeContext(160, 110);
      scene(bounded, false);
      scene(whole, true);
      // Gradients are stepped along each span, so where the layer starts
      // moves their colours by a level or two; all else is exact.
      EXPECT_LE(largestDifference(bounded, whole, Rect{0, 0, 160, 110}), 2);
    }
  }
}

TEST(EffectsTest, AShadowCastIntoALayerIsTheSameWhereverTheLayerHasDrawn) {
  // The first shadow into a layer's clear part is written rather than
  // composited, and its memory (held by earlier layers) is not cleared
  // first; what lies beside it within the layer's cleared bounds still is.
  // The result must match a layer drawn all over first with a clear fill.
  const Rect area{10, 10, 220, 160};
  const std::optional<Rect> earlier[] = {std::nullopt, Rect{200, 140, 20, 20}, Rect{60, 50, 30, 30},
                                         Rect{15, 150, 200, 8}};
  for (const std::optional<Rect>& before : earlier) {
    for (const double blur : {4.0, 40.0}) {
      SCOPED_TRACE(std::to_string(blur) + (before ? " after a drawing" : ""));
      auto scene = [&](GraphicsContext& context, bool drawnAllOver) {
        context.setFillColor({0, 0.5, 0, 1});
        context.fill(Rect{0, 0, 240, 180});
        // Memory given back by a layer that was filled and never shown.
        context.saveGState();
        context.setAlpha(0);
        context.beginTransparencyLayer(area);
        context.setFillColor({1, 0, 0, 1});
        context.fill(area);
        context.endTransparencyLayer();
        context.restoreGState();

        context.beginTransparencyLayer(area);
        if (drawnAllOver) {
          context.setFillColor({0, 0, 0, 0});
          context.fill(area);
        }
        if (before) {
          context.setFillColor({0, 0, 1, 0.5});
          context.fill(*before);
        }
        context.saveGState();
        context.setShadow({6, -5}, blur, Color{0.2, 0, 0.4, 0.6});
        context.beginTransparencyLayer(area);
        context.setFillColor({1, 1, 0, 1});
        context.fillEllipse(Rect{40, 30, 50, 40});
        context.endTransparencyLayer();
        context.restoreGState();
        // Over everything the layer holds, so that memory left uncleared shows.
        context.setFillColor({1, 1, 1, 0.25});
        context.fill(area);
        context.endTransparencyLayer();
      };
      GraphicsContext written = makeContext(240, 180);
      GraphicsContext composited = makeContext(240, 180);
      scene(written, false);
      scene(composited, true);
      EXPECT_EQ(largestDifference(written, composited, Rect{0, 0, 240, 180}), 0);
    }
  }
}

TEST(EffectsTest, LayersDrawnSideBySideMatchLayersDrawnInTurn) {
  // Each layer a shadowed shape, knocked out and masked, going in with a
  // blend mode, alpha and shadow of its own.
  const Rect area{20, 15, 200, 150};
  const auto setUp = [](int index, GraphicsContext& context) {
    const BlendMode modes[] = {BlendMode::multiply, BlendMode::normal, BlendMode::screen};
    context.setBlendMode(modes[index % 3]);
    context.setAlpha(1 - 0.2 * index);
    if (index == 1) context.setShadow({3, -4}, 6, Color{0, 0, 0.5, 0.5});
  };
  const auto content = [&](int index, GraphicsContext& context) {
    context.setShadow({4.0 * index, -3}, 4 + 12.0 * index, Color{0.3, 0, 0.2, 0.7});
    context.beginTransparencyLayer(area);
    context.setFillColor({1, 0.5 * index, 0, 1});
    context.fillEllipse(Rect{50.0 + 20 * index, 40, 70, 50});
    context.endTransparencyLayer();
    context.clearShadow();
    context.setBlendMode(BlendMode::destinationOut);
    context.fill(Rect{70.0 + 20 * index, 55, 20, 20});
    context.setBlendMode(BlendMode::destinationIn);
    context.beginTransparencyLayer(area);
    context.setBlendMode(BlendMode::normal);
    const Color colors[] = {Color::gray(1, 0.2), Color::gray(1, 1)};
    context.drawLinearGradient(Gradient::evenlySpaced(colors), Point{20, 0}, Point{220, 0},
                               GradientExtension::both);
    context.endTransparencyLayer();
  };
  struct Case {
    std::string name;
    std::function<void(GraphicsContext&)> before;
  };
  const Case cases[] = {
      {"on the bitmap", [](GraphicsContext&) {}},
      {"scaled and moved",
       [](GraphicsContext& context) {
         context.translateBy(13, 7);
         context.scaleBy(0.8, 1.1);
       }},
      {"inside a layer", [](GraphicsContext& context) { context.beginTransparencyLayer(); }},
      {"through a soft clip",
       [](GraphicsContext& context) {
         context.clip(Path::ellipse(Rect{30, 20, 180, 140}));
       }},
      {"through a small clip",
       [](GraphicsContext& context) {
         context.clipToRect(Rect{60, 30, 90, 70});
       }},
  };
  for (const Case& scenario : cases) {
    SCOPED_TRACE(scenario.name);
    auto scene = [&](GraphicsContext& context, bool sideBySide) {
      context.setFillColor({0.2, 0.7, 0.9, 1});
      context.fill(Rect{0, 0, 240, 180});
      context.saveGState();
      scenario.before(context);
      if (sideBySide) {
        context.drawLayers(3, area, content, setUp);
      } else {
        for (int index = 0; index < 3; ++index) {
          context.saveGState();
          setUp(index, context);
          context.beginTransparencyLayer(area);
          content(index, context);
          context.endTransparencyLayer();
          context.restoreGState();
        }
      }
      context.restoreGState();
      context.endTransparencyLayer();
    };
    EXPECT_EQ(test::largestDifferenceBetweenWays(240, 180, scene), 0);
  }
}

TEST(EffectsTest, ALayerThatFailsWhileDrawnSideBySidePassesTheFailureOn) {
  GraphicsContext context = makeContext(100, 100);
  const auto content = [](int index, GraphicsContext& layer) {
    if (index == 1) throw std::runtime_error("layer failed");
    layer.setFillColor({1, 0, 0, 1});
    layer.fill(Rect{0, 0, 100, 100});
  };
  EXPECT_THROW(context.drawLayers(3, Rect{0, 0, 100, 100}, content), std::runtime_error);
  // The context stands as it did, and draws on.
  fillDeviceRect(context, Rect{0, 0, 10, 10});
  EXPECT_EQ(devicePixel(context, 5, 5), redPixel);
}

TEST(EffectsTest, ALayerDrawnAheadGoesInAsTheLayerWould) {
  // One silhouette put in again and again, each time casting another
  // shadow inside a layer of its own, as shadow layers of an annotation do.
  const Rect area{10, 10, 220, 150};
  const auto silhouette = [](GraphicsContext& context) {
    context.setFillColor({0.9, 0.2, 0.1, 1});
    context.fillEllipse(Rect{60, 50, 90, 50});
    context.setBlendMode(BlendMode::destinationOut);
    context.setStrokeColor(Color::white);
    context.setLineWidth(3);
    context.strokeEllipse(Rect{60, 50, 90, 50});
  };
  for (const bool transformed : {false, true}) {
    SCOPED_TRACE(transformed ? "scaled and moved" : "upright");
    auto scene = [&](GraphicsContext& context, bool ahead) {
      context.setFillColor({0.8, 0.85, 0.9, 1});
      context.fill(Rect{0, 0, 240, 170});
      if (transformed) {
        context.translateBy(7, 5);
        context.scaleBy(0.9, 1.1);
      }
      context.setBlendMode(BlendMode::multiply);
      const GraphicsContext::DrawnLayer drawn =
          ahead ? context.drawLayerAhead(area, silhouette) : GraphicsContext::DrawnLayer{};
      for (int layer = 0; layer < 3; ++layer) {
        context.saveGState();
        context.beginTransparencyLayer(area);
        context.setShadow({3.0 * layer, -2}, 3 + 10.0 * layer, Color{0.2, 0, 0.3, 0.6});
        if (ahead) {
          context.drawLayer(drawn);
        } else {
          context.beginTransparencyLayer(area);
          silhouette(context);
          context.endTransparencyLayer();
        }
        context.clearShadow();
        context.setBlendMode(BlendMode::destinationOut);
        context.fillEllipse(Rect{70, 55, 70, 40});
        context.endTransparencyLayer();
        context.restoreGState();
      }
    };
    EXPECT_EQ(test::largestDifferenceBetweenWays(240, 170, scene), 0);
  }
}

TEST(EffectsTest, DrawingsApartMatchDrawingsInTurn) {
  // A row of shadowed, blended shapes, some overlapping the one before
  // (their order shows), with one that may touch anything among them.
  std::vector<Rect> areas;
  for (int i = 0; i < 12; ++i) {
    areas.push_back(i == 7 ? Rect::null()
                           : Rect{15.0 + 40 * (i % 6) + 9 * (i / 6), 20.0 + 55 * (i / 6), 60, 60});
  }
  const auto draw = [&](int index, GraphicsContext& context) {
    if (areas[std::size_t(index)].isNull()) {
      context.setFillColor({1, 1, 1, 0.3});
      context.fill(Rect{0, 70, 300, 12});
      return;
    }
    const Rect& area = areas[std::size_t(index)];
    context.saveGState();
    context.setBlendMode(index % 2 ? BlendMode::multiply : BlendMode::normal);
    context.setShadow({3, -3}, 6, Color{0, 0, 0, 0.5});
    context.setFillColor({0.9, 0.1 * index, 0.2, 0.8});
    context.fillEllipse(area.insetBy(14, 14));
    context.restoreGState();
  };
  auto scene = [&](GraphicsContext& context, bool apart) {
    context.setFillColor({0.8, 0.85, 0.9, 1});
    context.fill(Rect{0, 0, 300, 160});
    context.translateBy(4, 3);
    if (apart) {
      context.drawApart(areas, draw);
    } else {
      for (int index = 0; index < int(areas.size()); ++index) draw(index, context);
    }
    // Drawing goes on as before afterwards.
    context.setFillColor({0, 0, 1, 0.5});
    context.fill(Rect{100, 0, 30, 160});
  };
  EXPECT_EQ(test::largestDifferenceBetweenWays(300, 160, scene), 0);
}

// How drawings apart are laid over one another, for the table below.
enum class Arrangement { chain, apart, heaped, layered };

std::vector<Rect> arranged(Arrangement arrangement) {
  std::vector<Rect> areas;
  for (int i = 0; i < 60; ++i) {
    switch (arrangement) {
      case Arrangement::chain:  // each meets the one before and the one after
        areas.push_back(Rect{8.0 * i, 10.0 + (i % 3) * 6, 40, 40});
        break;
      case Arrangement::apart:
        areas.push_back(Rect{40.0 * (i % 12), 40.0 * (i / 12), 36, 36});
        break;
      case Arrangement::heaped:  // every one meets every other
      case Arrangement::layered:
        areas.push_back(Rect{100.0 + (i % 7) * 9, 60.0 + (i % 5) * 8, 120, 90});
        break;
    }
  }
  return areas;
}

TEST(EffectsTest, DrawingsApartFinishAndMatchDrawingsInTurnOnAnyNumberOfThreads) {
  using namespace std::chrono_literals;
  for (const Arrangement arrangement :
       {Arrangement::chain, Arrangement::apart, Arrangement::heaped, Arrangement::layered}) {
    const std::vector<Rect> areas = arranged(arrangement);
    const auto draw = [&](int index, GraphicsContext& context) {
      const Rect& area = areas[std::size_t(index)];
      context.saveGState();
      context.setFillColor({0.9, 0.004 * index, 0.2, 0.6});
      if (arrangement == Arrangement::layered) {
        // Worked in a layer first, which a drawing may do before those it
        // follows are done.
        context.setShadow({3, -3}, 8, Color{0, 0, 0, 0.5});
        context.beginTransparencyLayer(area);
        context.fillEllipse(area.insetBy(30, 30));
        context.endTransparencyLayer();
      } else {
        context.setBlendMode(index % 2 ? BlendMode::multiply : BlendMode::normal);
        context.fillEllipse(area.insetBy(4, 4));
      }
      context.restoreGState();
    };
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message()
                   << "arrangement " << int(arrangement) << ", " << threads << " threads");
      raster::setThreadCount(threads);
      int difference = -1;
      test::finishWithin(60s, "drawings apart", [&] {
        difference =
            test::largestDifferenceBetweenWays(480, 200, [&](GraphicsContext& context, bool apart) {
              context.setFillColor({0.8, 0.85, 0.9, 1});
              context.fill(Rect{0, 0, 480, 200});
              if (apart) {
                context.drawApart(areas, draw);
              } else {
                for (int index = 0; index < int(areas.size()); ++index) draw(index, context);
              }
            });
      });
      EXPECT_EQ(difference, 0);
    }
  }
  raster::setThreadCount(8);
}

TEST(EffectsTest, ADrawingApartThatFailsPassesTheFailureOn) {
  // Drawings after the failing one wait for it, and must not be left waiting.
  GraphicsContext context = makeContext(100, 100);
  std::vector<Rect> areas(40, Rect{0, 0, 50, 50});
  for (std::size_t i = 0; i < areas.size(); i += 2) areas[i] = Rect{50, 50, 50, 50};
  const auto draw = [](int index, GraphicsContext& target) {
    target.setFillColor({1, 0, 0, 1});
    target.fill(Rect{0, 0, 100, 100});
    if (index == 5) throw std::runtime_error("drawing failed");
  };
  EXPECT_THROW(context.drawApart(areas, draw), std::runtime_error);
  fillDeviceRect(context, Rect{0, 0, 10, 10});
  EXPECT_EQ(devicePixel(context, 5, 5), redPixel);
}

TEST(EffectsTest, ADrawingApartIsHeldToItsArea) {
  GraphicsContext context = makeContext(100, 100);
  const Rect areas[] = {Rect{0, 0, 40, 40}, Rect{60, 60, 40, 40}};
  context.drawApart(areas, [](int, GraphicsContext& target) {
    target.setFillColor({1, 0, 0, 1});
    target.fill(Rect{0, 0, 100, 100});
  });
  EXPECT_EQ(devicePixel(context, 20, 20), redPixel);
  EXPECT_EQ(devicePixel(context, 80, 80), redPixel);
  EXPECT_EQ(devicePixel(context, 50, 50), transparentPixel);
}

TEST(EffectsTest, AShadowAroundAHiddenMiddleIsTheShadowSeenThere) {
  // A floating frame's shadow: drawn through a clip that hides the frame,
  // it is worked only around it, and must equal the shadow drawn whole.
  const Rect frame{100, 80, 400, 240};
  for (const double blur : {3.0, 12.0, 40.0}) {
    SCOPED_TRACE(blur);
    auto scene = [&](GraphicsContext& context, bool clipped) {
      context.setFillColor({0.9, 0.9, 0.8, 1});
      context.fill(Rect{0, 0, 600, 400});
      if (clipped) {
        Path outside = Path::rect(Rect{0, 0, 600, 400});
        outside.addRoundedRect(frame, 30, 30);
        context.clip(outside, FillRule::evenOdd);
      }
      context.setBlendMode(BlendMode::multiply);
      context.setShadow({6, -14}, blur, Color{0.02, 0.03, 0.07, 0.4});
      context.setFillColor(Color::black);
      context.fillPath(Path::roundedRect(frame, 30, 30));
    };
    GraphicsContext clipped = makeContext(600, 400);
    GraphicsContext whole = makeContext(600, 400);
    scene(clipped, true);
    scene(whole, false);
    // Away from the frame's own edge, where the clip's rim blends.
    for (const Rect& band :
         {Rect{0, 0, 600, 76}, Rect{0, 324, 600, 76}, Rect{0, 0, 96, 400}, Rect{504, 0, 96, 400}}) {
      EXPECT_LE(largestDifference(clipped, whole, band), 2);
    }
    EXPECT_EQ(devicePixel(clipped, 300, 200), (Pixel{230, 230, 204, 255}));
  }
}

TEST(EffectsTest, DrawingThroughASoftClipBlendsByItsCoverage) {
  // Drawing goes straight in where the mask is whole and is mixed back with
  // what was there where it is partial; either way each pixel is the drawing
  // mixed with what was there by the clip's coverage.
  const int width = 260, height = 180;
  Path ring = Path::roundedRect(Rect{3.5, 2.25, 250, 170}, 45, 45);
  ring.addEllipse(Rect{70.5, 40, 110, 90});
  const struct {
    const char* name;
    Path clip;
    FillRule rule;
  } clips[] = {{"rounded", Path::roundedRect(Rect{3.5, 2.25, 250, 170}, 45, 45), FillRule::winding},
               {"ring", ring, FillRule::evenOdd}};
  const Gradient gradient =
      Gradient::evenlySpaced(std::vector<Color>{{1, 0, 0, 0.6}, {0, 0, 1, 1}, {1, 1, 0, 0.9}});
  QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgba(x * 6, y * 8, 200, 255));
  }
  const struct {
    const char* name;
    std::function<void(GraphicsContext&)> draw;
  } drawings[] = {
      {"gradient",
       [&](GraphicsContext& c) {
         c.drawLinearGradient(gradient, {0, 0}, {width, height}, GradientExtension::both);
       }},
      // Edges on fractional pixels inside the clip, resampled.
      {"image",
       [&](GraphicsContext& c) {
         c.setInterpolationQuality(InterpolationQuality::high);
         c.drawImage(Rect{20.5, 30.25, 211, 121.5}, picture);
       }},
  };
  auto background = [&](GraphicsContext& context) {
    context.setFillColor({0.2, 0.6, 0.2, 1});
    context.fill(Rect{0, 0, width, height});
  };
  for (const auto& clip : clips) {
    for (const auto& drawing : drawings) {
      for (BlendMode mode : {BlendMode::normal, BlendMode::multiply, BlendMode::copy}) {
        SCOPED_TRACE(std::string(clip.name) + " " + drawing.name + " " + std::to_string(int(mode)));
        GraphicsContext clipped = makeContext(width, height);
        background(clipped);
        clipped.clip(clip.clip, clip.rule);
        clipped.setBlendMode(mode);
        drawing.draw(clipped);

        GraphicsContext under = makeContext(width, height);
        background(under);
        GraphicsContext drawn = makeContext(width, height);
        background(drawn);
        drawn.setBlendMode(mode);
        drawing.draw(drawn);
        GraphicsContext coverage = makeContext(width, height);
        coverage.fillPath(clip.clip, clip.rule);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const int m = devicePixel(coverage, x, y).a;
            const Pixel a = devicePixel(drawn, x, y), b = devicePixel(under, x, y);
            auto mix = [&](int s, int d) { return (s * m + d * (255 - m) + 127) / 255; };
            const Pixel expected{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
            // Gradients are stepped along each span, so where a span starts
            // moves their colours by a level or two.
            ASSERT_TRUE(near(devicePixel(clipped, x, y), expected, 2))
                << x << "," << y << " " << devicePixel(clipped, x, y) << " " << expected;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillmark
