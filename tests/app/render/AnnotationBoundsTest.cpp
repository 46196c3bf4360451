// Annotation bounds hold every pixel an annotation paints, and the hand-drawn
// border artwork is stable, seeded by identity and kept near its outline.

#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/Enumeration.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextLayout.h"
#include "app/model/ToolStyleChange.h"
#include "app/render/AnnotationBounds.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
#include "app/render/HandDrawnBorder.h"
#include "app/render/RenderThreadState.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/FontRegistry.h"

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

// The overlay draws annotations whose bounds lie apart at the same time:
// every tool, crowded and spread out, must come out as drawn one by one.
std::vector<Annotation> crowdedAnnotations() {
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  CompositionRenderer::setBannerSymbolFolder(
      QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  std::vector<Annotation> list;
  const auto styles = allCases<TextBannerStyle>();
  for (int i = 0; i < 36; ++i) {
    const double x = 30 + (i % 6) * 85 + (i / 18) * 40;
    const double y = 30 + (i / 6 % 3) * 120 + (i / 18) * 50;
    Annotation a(Tool::rectangle, Point{x, y}, Point{x + 70, y + 50});
    switch (i % 9) {
      case 0:
        a = Annotation(Tool::arrow, Point{x, y + 60}, Point{x + 90, y});
        a.arrowPathStyle = i % 2 ? ArrowPathStyle::curved : ArrowPathStyle::standard;
        a.arrowShadow = true;
        a.arrowGlow = i % 4 == 0;
        break;
      case 1:
        a.shapeShadow = 1;
        a.shapeGlow = 0.5;
        a.shapeBorderStyle = i % 2 ? ShapeBorderStyle::handDrawn : ShapeBorderStyle::solid;
        break;
      case 2:
        a = Annotation(Tool::circle, Point{x, y}, Point{x + 60, y + 60});
        a.shapeGlow = 0.6;
        a.shapeFilled = true;
        break;
      case 3:
        a = Annotation(Tool::counter, Point{x + 30, y + 30}, Point{x + 30, y + 30});
        a.number = i;
        a.shadow = AnnotationShadow::defaultShadow;
        break;
      case 4:
        a = Annotation(Tool::highlight, Point{x, y}, Point{x + 90, y + 20});
        a.highlightStyle = i % 2 ? HighlightStyle::handmade : HighlightStyle::clean;
        break;
      case 5: {
        a = Annotation(Tool::freehand, Point{x, y + 30}, Point{x + 80, y + 30});
        std::vector<Point> points;
        for (int k = 0; k <= 16; ++k) points.push_back(Point{k * 5.0, (k % 4 - 2) * 6.0});
        a.freehandPoints = points;
        a.freehandStyle = i % 2 ? FreehandInkStyle::atomicGlow : FreehandInkStyle::pen;
        break;
      }
      case 6: {
        const TextBannerStyle style = styles[1 + i % (styles.size() - 1)];
        a = Annotation(Tool::text, Point{x, y}, Point{x + 90, y + 1});
        a.text = QStringLiteral("Note %1").arg(i);
        a.fontSize = 14;
        a.apply(styleChanges(style));
        a.textBanner = style;
        a.end.y = y + std::ceil(CompositionRenderer::measuredTextSize(a).height) + 2;
        break;
      }
      case 7:
        a = Annotation(Tool::spotlight, Point{x, y}, Point{x + 60, y + 40});
        break;
      default:
        a = Annotation(Tool::redact, Point{x, y}, Point{x + 70, y + 30});
        break;
    }
    a.id = *Uuid::parse(QStringLiteral("0B7E1A52-3C4D-4E5F-8A6B-7C8D9E0F1A%1")
                            .arg(i, 2, 16, QLatin1Char('0'))
                            .toStdString());
    list.push_back(a);
  }
  return list;
}

TEST(AnnotationBounds, AnnotationsDrawnApartMatchAnnotationsDrawnInTurn) {
  const std::vector<Annotation> list = crowdedAnnotations();
  const CaptureSnapshot snap = snapshot();
  const ShadowLighting lighting = snap.composition.effectiveShadowLighting();
  std::vector<Rect> areas;
  for (const Annotation& annotation : list) {
    areas.push_back(CompositionRenderer::annotationBounds(annotation, snap));
  }
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive ? "live canvas" : "export");
    const RenderThreadState::PreviewArtworkScope artwork(interactive);
    const auto drawOne = [&](int index, GraphicsContext& target) {
      const RenderThreadState::PreviewArtworkScope sameArtwork(interactive);
      const Annotation& annotation = list[std::size_t(index)];
      CompositionRenderer::drawAnnotation(annotation, AnnotationPieces::all, target,
                                          snap.annotationOutset(annotation), lighting);
    };
    auto scene = [&](bool apart) {
      GraphicsContext context = test::flippedContext(640, 480, 1, QColor(236, 239, 244));
      if (apart) {
        context.drawApart(areas, drawOne);
      } else {
        for (int index = 0; index < int(list.size()); ++index) drawOne(index, context);
      }
      return context.makeImage();
    };
    const QImage inTurn = scene(false);
    // Every time alike: the drawings share out differently from run to run.
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(test::compareImages(scene(true), inTurn, 0), "");
    }
  }
}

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
