// Annotation bounds hold every pixel an annotation paints, and the hand-drawn
// border artwork is stable, seeded by identity and kept near its outline.

#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/render/AnnotationBounds.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/HandDrawnBorder.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>
#include <functional>
#include <string>

namespace quillmark {
namespace {

constexpr int canvasWidth = 560;
constexpr int canvasHeight = 500;
// Where the annotations' image points start on the canvas, so that wide
// glows and shadows stay on it.
constexpr double margin = 100;

CaptureSnapshot snapshot() {
  return test::makeSnapshot(test::windowImage(120, 80), Composition{});
}

Annotation shape(Tool tool, ShapeBorderStyle style) {
  Annotation a(tool, Point{140, 110}, Point{220, 170});
  a.id = *Uuid::parse("0B7E1A52-3C4D-4E5F-8A6B-7C8D9E0F1A2B");
  a.shapeBorderStyle = style;
  a.shapeWidth = 6;
  a.shapeColor = Ink{0.1, 0.4, 0.9, 1};
  return a;
}

struct BoundsCase {
  std::string name;
  std::function<Annotation()> make;
};

std::vector<BoundsCase> boundsCases() {
  std::vector<BoundsCase> cases;
  cases.push_back(
      {"rectangle_hand_drawn", [] { return shape(Tool::rectangle, ShapeBorderStyle::handDrawn); }});
  cases.push_back({"circle_hand_drawn_thick", [] {
                     Annotation a = shape(Tool::circle, ShapeBorderStyle::handDrawn);
                     a.shapeWidth = 14;
                     return a;
                   }});
  cases.push_back({"rectangle_glow_shadow", [] {
                     Annotation a = shape(Tool::rectangle, ShapeBorderStyle::solid);
                     a.shapeGlow = 1;
                     a.shapeShadow = 1;
                     a.shapeFilled = true;
                     return a;
                   }});
  cases.push_back({"circle_dashed", [] { return shape(Tool::circle, ShapeBorderStyle::dashed); }});
  for (const ArrowPathStyle path : {ArrowPathStyle::standard, ArrowPathStyle::curved}) {
    cases.push_back({path == ArrowPathStyle::curved ? "arrow_curved_glow" : "arrow_glow", [path] {
                       Annotation a(Tool::arrow, Point{120, 200}, Point{240, 100});
                       a.arrowPathStyle = path;
                       a.arrowWidth = 12;
                       a.arrowGlow = true;
                       a.color = Ink{0.9, 0.1, 0.3, 1};
                       return a;
                     }});
  }
  cases.push_back({"counter_pin", [] {
                     Annotation a(Tool::counter, Point{180, 140}, Point{180, 140});
                     a.counterSize = 40;
                     a.counterTreatment = CounterTreatment::pin;
                     a.counterRotation = 30;
                     a.counterBackground = Ink{0.9, 0.15, 0.3, 1};
                     return a;
                   }});
  for (const FreehandInkStyle style : {FreehandInkStyle::atomicGlow, FreehandInkStyle::pen}) {
    cases.push_back(
        {style == FreehandInkStyle::atomicGlow ? "freehand_atomic_glow" : "freehand", [style] {
           Annotation a(Tool::freehand, Point{130, 140}, Point{230, 140});
           a.freehandPoints =
               std::vector<Point>{{0, 0}, {20, -30}, {45, -20}, {60, 20}, {80, 30}, {100, 0}};
           a.freehandStyle = style;
           a.shapeWidth = 8;
           a.color = Ink{0.15, 0.3, 0.85, 1};
           return a;
         }});
  }
  return cases;
}

class AnnotationBoundsHoldDrawing : public testing::TestWithParam<BoundsCase> {};

TEST_P(AnnotationBoundsHoldDrawing, EveryPaintedPixelLiesInside) {
  const Annotation annotation = GetParam().make();
  const CaptureSnapshot snap = snapshot();
  GraphicsContext context = std::move(GraphicsContext::create(canvasWidth, canvasHeight).value());
  context.translateBy(0, canvasHeight);
  context.scaleBy(1, -1);
  context.translateBy(margin, margin);
  CompositionRenderer::drawAnnotation(annotation, AnnotationPieces::all, context, 0,
                                      snap.composition.effectiveShadowLighting());
  const QImage image = context.makeImage();
  ASSERT_FALSE(test::isBlank(image));
  const Rect bounds =
      CompositionRenderer::annotationBounds(annotation, snap).offsetBy(margin, margin);
  ASSERT_FALSE(bounds.isNull());
  // The canvas is large enough that the drawing is never cut off at its edge.
  ASSERT_GT(bounds.minX(), 0);
  ASSERT_GT(bounds.minY(), 0);
  ASSERT_LT(bounds.maxX(), canvasWidth);
  ASSERT_LT(bounds.maxY(), canvasHeight);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (test::pixel(image, x, y).alpha() == 0) continue;
      ASSERT_TRUE(x + 1 > bounds.minX() && x < bounds.maxX() && y + 1 > bounds.minY() &&
                  y < bounds.maxY())
          << "pixel (" << x << ", " << y << ") outside " << bounds.minX() << ", " << bounds.minY()
          << " … " << bounds.maxX() << ", " << bounds.maxY();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, AnnotationBoundsHoldDrawing, testing::ValuesIn(boundsCases()),
                         [](const testing::TestParamInfo<BoundsCase>& info) {
                           return info.param.name;
                         });

TEST(AnnotationBounds, GlowingShapeOutsetFollowsTheBorderWidth) {
  for (const auto& [width, outset] : {std::pair{2.0, 34.0}, std::pair{20.0, 76.0}}) {
    Annotation a = shape(Tool::rectangle, ShapeBorderStyle::solid);
    a.shapeWidth = width;
    a.shapeGlow = 1;
    const Rect drawn =
        fromQt(CompositionRenderer::shapePath(a, a.scaledShapeWidth()).boundingRect());
    const Rect layer = CompositionRenderer::shapeLayerBounds(a, 1);
    EXPECT_NEAR(drawn.minX() - layer.minX(), outset, 1e-9) << width;
    EXPECT_NEAR(layer.maxY() - drawn.maxY(), outset, 1e-9) << width;
  }
}

TEST(AnnotationBounds, TextGrowsWithFontSizeAndSpotlightByItsLargerSide) {
  const CaptureSnapshot snap = snapshot();
  for (const double size : {10.0, 40.0}) {
    Annotation text(Tool::text, Point{100, 100}, Point{200, 140});
    text.text = "Note";
    text.fontSize = size;
    const Rect visual =
        AnnotationInteraction::visualBounds(text, snap.annotationOutset(text), snap.density);
    const double reach = 2 * size + 4;
    EXPECT_EQ(CompositionRenderer::annotationBounds(text, snap),
              visual.isNull() ? visual : visual.insetBy(-reach, -reach))
        << size;
  }

  const Annotation spot(Tool::spotlight, Point{100, 100}, Point{160, 130});
  const Rect visual =
      AnnotationInteraction::visualBounds(spot, snap.annotationOutset(spot), snap.density);
  const double larger = std::max(visual.width(), visual.height());
  EXPECT_EQ(CompositionRenderer::annotationBounds(spot, snap), visual.insetBy(-larger, -larger));
}

TEST(HandDrawnArtwork, ZeroOrNegativeWidthIsEmpty) {
  for (const double width : {0.0, -3.0}) {
    Annotation a = shape(Tool::rectangle, ShapeBorderStyle::handDrawn);
    a.shapeWidth = width;
    const auto artwork = CompositionRenderer::handDrawnArtwork(a);
    EXPECT_TRUE(artwork->primary.isEmpty());
    EXPECT_TRUE(artwork->secondary.isEmpty());
  }
}

TEST(HandDrawnArtwork, SeededByIdentityAloneAndIndependentOfPosition) {
  const Annotation a = shape(Tool::rectangle, ShapeBorderStyle::handDrawn);
  Annotation moved = a;
  moved.start = Point{10, 20};
  moved.end = Point{90, 80};
  Annotation other = a;
  other.id = *Uuid::parse("0B7E1A52-3C4D-4E5F-8A6B-7C8D9E0F1A2C");
  const auto first = CompositionRenderer::handDrawnArtwork(a);
  const auto second = CompositionRenderer::handDrawnArtwork(moved);
  const auto third = CompositionRenderer::handDrawnArtwork(other);
  EXPECT_FALSE(first->primary.isEmpty());
  EXPECT_EQ(first->primary, second->primary);
  EXPECT_EQ(first->secondary, second->secondary);
  EXPECT_NE(first->primary, third->primary);
  EXPECT_NE(first->secondary, third->secondary);
}

TEST(HandDrawnArtwork, StaysNearTheOutline) {
  for (const Tool tool : {Tool::rectangle, Tool::circle}) {
    Annotation a = shape(tool, ShapeBorderStyle::handDrawn);
    a.start = Point{0, 0};
    a.end = Point{300, 200};
    const double w = a.scaledShapeWidth();
    const Rect centre = fromQt(CompositionRenderer::shapePath(a, w / 2).boundingRect());
    const double m = std::min(centre.width(), centre.height());
    const auto artwork = CompositionRenderer::handDrawnArtwork(a);
    // Wobble up to 4 % of the smaller side, drift up to 9 %, plus half the
    // widest stroke and a little spline overshoot.
    const Rect primary = artwork->primary.boundingBox();
    const Rect secondary = artwork->secondary.boundingBox();
    const double primaryReach = 0.04 * m + 0.6 * w + 1;
    const double secondaryReach = 0.55 * 0.04 * m + 0.09 * m + 0.45 * w + 1;
    EXPECT_TRUE(centre.insetBy(-primaryReach, -primaryReach).contains(primary));
    EXPECT_TRUE(centre.insetBy(-secondaryReach, -secondaryReach).contains(secondary));
    // It traces the whole outline, not a part of it.
    EXPECT_GT(primary.width(), centre.width() - 2 * primaryReach);
    EXPECT_GT(primary.height(), centre.height() - 2 * primaryReach);
  }
}

}  // namespace
}  // namespace quillmark
