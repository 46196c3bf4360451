// Annotation bounds hold every pixel an annotation paints, and the hand-drawn
// border artwork is stable, seeded by identity and kept near its outline.

#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/Enumeration.h"
#include "app/model/HandDrawnBorder.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextLayout.h"
#include "app/model/ToolStyleChange.h"
#include "app/render/AnnotationBounds.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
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

void PrintTo(const BoundsCase& boundsCase, std::ostream* out) {
  *out << boundsCase.name;
}

Annotation arrow(ArrowPreset preset, ArrowPathStyle path) {
  Annotation a(Tool::arrow, Point{120, 200}, Point{240, 100});
  a.apply(styleChanges(preset));
  a.arrowPreset = preset;
  a.arrowPathStyle = path;
  a.arrowShadow = true;
  a.color = Ink{0.9, 0.1, 0.3, 1};
  return a;
}

AnnotationShadow shadowOf(ShadowElevation elevation, double intensity) {
  AnnotationShadow shadow = AnnotationShadow::defaultShadow;
  shadow.elevation = elevation;
  shadow.intensity = intensity;
  return shadow;
}

std::vector<BoundsCase> boundsCases() {
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  CompositionRenderer::setBannerSymbolFolder(
      QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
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
  cases.push_back({"circle_hand_drawn_glow_wide_shadow", [] {
                     Annotation a = shape(Tool::circle, ShapeBorderStyle::handDrawn);
                     a.shapeWidth = 20;
                     a.shapeGlow = 1;
                     AnnotationShadow wide = shadowOf(ShadowElevation::custom, 3);
                     wide.extent = 3;
                     wide.blur = 48;
                     wide.distance = 24;
                     a.shadow = wide;
                     return a;
                   }});
  cases.push_back({"circle_glow", [] {
                     Annotation a = shape(Tool::circle, ShapeBorderStyle::solid);
                     a.shapeWidth = 12;
                     a.shapeGlow = 1;
                     return a;
                   }});
  cases.push_back({"circle_dashed", [] { return shape(Tool::circle, ShapeBorderStyle::dashed); }});
  for (const ArrowPathStyle path : {ArrowPathStyle::standard, ArrowPathStyle::curved}) {
    const std::string curved = path == ArrowPathStyle::curved ? "_curved" : "";
    cases.push_back({"arrow" + curved + "_glow", [path] {
                       Annotation a(Tool::arrow, Point{120, 200}, Point{240, 100});
                       a.arrowPathStyle = path;
                       a.arrowWidth = 12;
                       a.arrowGlow = true;
                       a.color = Ink{0.9, 0.1, 0.3, 1};
                       return a;
                     }});
    for (const ArrowPreset preset : allCases<ArrowPreset>()) {
      cases.push_back({"arrow" + curved + "_shadow_preset_" + std::to_string(int(preset)),
                       [preset, path] { return arrow(preset, path); }});
    }
    cases.push_back({"arrow" + curved + "_sticker_strong", [path] {
                       Annotation a = arrow(ArrowPreset::basic, path);
                       a.shadow = shadowOf(ShadowElevation::sticker, 9);
                       a.arrowBorderWidth = 8;
                       return a;
                     }});
    cases.push_back({"arrow" + curved + "_floating_glow", [path] {
                       Annotation a = arrow(ArrowPreset::basic, path);
                       a.shadow = shadowOf(ShadowElevation::floating, 3);
                       a.arrowGlow = true;
                       a.arrowWidth = 20;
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
  for (const double intensity : {2.0, 9.0}) {
    cases.push_back({"counter_graded_shadow_" + std::to_string(int(intensity)), [intensity] {
                       Annotation a(Tool::counter, Point{180, 140}, Point{180, 140});
                       a.counterSize = 72;
                       a.shadow = shadowOf(ShadowElevation::subtle, intensity);
                       return a;
                     }});
  }
  cases.push_back({"counter_sticker", [] {
                     Annotation a(Tool::counter, Point{180, 140}, Point{180, 140});
                     a.counterSize = 50;
                     a.counterShadow = 2;
                     return a;
                   }});
  for (const FreehandInkStyle style : allCases<FreehandInkStyle>()) {
    cases.push_back({"freehand_ink_" + std::to_string(int(style)), [style] {
                       Annotation a(Tool::freehand, Point{130, 140}, Point{230, 140});
                       a.freehandPoints = std::vector<Point>{{0, 0},   {20, -30}, {45, -20},
                                                             {60, 20}, {80, 30},  {100, 0}};
                       a.freehandStyle = style;
                       a.shapeWidth = 8;
                       a.color = Ink{0.15, 0.3, 0.85, 1};
                       a.shadow = shadowOf(ShadowElevation::floating, 4);
                       return a;
                     }});
  }
  for (const TextBannerStyle style : allCases<TextBannerStyle>()) {
    cases.push_back({"text_banner_" + std::to_string(int(style)), [style] {
                       Annotation a = test::bannerAnnotation(style, Point{130, 130}, 120,
                                                             QStringLiteral("Shadowed note"), 18);
                       a.shadow = shadowOf(ShadowElevation::floating, 6);
                       return a;
                     }});
  }
  cases.push_back({"spotlight_shadow", [] {
                     Annotation a(Tool::spotlight, Point{150, 120}, Point{230, 170});
                     a.shadow = shadowOf(ShadowElevation::floating, 5);
                     return a;
                   }});
  return cases;
}

// Under the default light, and a low one from the side that throws shadows
// far; on a context of one pixel per point and on denser and sparser ones.
struct BoundsSetting {
  ShadowLighting lighting;
  double scale;
};

class AnnotationBoundsHoldDrawing : public testing::TestWithParam<BoundsCase> {};

TEST_P(AnnotationBoundsHoldDrawing, EveryPaintedPixelLiesInside) {
  const Annotation annotation = GetParam().make();
  for (const BoundsSetting& setting :
       {BoundsSetting{ShadowLighting::defaultLighting, 1}, BoundsSetting{{10, 2}, 1},
        BoundsSetting{{170, 0.25}, 2}, BoundsSetting{ShadowLighting::defaultLighting, 0.5}}) {
    const double scale = setting.scale;
    SCOPED_TRACE(testing::Message() << "light " << setting.lighting.angle << ", "
                                    << setting.lighting.elevation << "; scale " << scale);
    Composition composition;
    composition.shadowLighting = setting.lighting;
    const CaptureSnapshot snap = test::makeSnapshot(test::windowImage(120, 80), composition);
    // What the bounds of each kind hold.
    std::vector<std::pair<const char*, Rect>> held{
        {"painted bounds", CompositionRenderer::paintedBounds(annotation, snap, scale)}};
    if (scale >= 1) {
      held.emplace_back("annotation bounds",
                        CompositionRenderer::annotationBounds(annotation, snap));
    }
    // A canvas with room around all of them, so that a drawing that strays
    // is never cut off at its edge.
    Rect all = Rect::null();
    for (const auto& [name, rect] : held) {
      ASSERT_FALSE(rect.isNull()) << name;
      all = all.unionWith(rect);
    }
    const Rect room = all.insetBy(-20, -20);
    const int width = int(std::ceil(room.width() * scale));
    const int height = int(std::ceil(room.height() * scale));
    GraphicsContext context = std::move(GraphicsContext::create(width, height).value());
    context.translateBy(0, height);
    context.scaleBy(scale, -scale);
    context.translateBy(-room.minX(), -room.minY());
    // With the outline the overlay gives it.
    CompositionRenderer::drawAnnotation(annotation, AnnotationPieces::all, context,
                                        snap.annotationOutset(annotation),
                                        snap.composition.effectiveShadowLighting());
    const QImage image = context.makeImage();
    ASSERT_FALSE(test::isBlank(image));
    // The bounds in the canvas's pixels.
    for (auto& [name, rect] : held) {
      const Rect bounds = rect.offsetBy(-room.minX(), -room.minY());
      rect = Rect{bounds.minX() * scale, bounds.minY() * scale, bounds.width() * scale,
                  bounds.height() * scale};
    }
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(row[x]) == 0) continue;
        for (const auto& [name, bounds] : held) {
          ASSERT_TRUE(x + 1 > bounds.minX() && x < bounds.maxX() && y + 1 > bounds.minY() &&
                      y < bounds.maxY())
              << "pixel (" << x << ", " << y << ") outside the " << name << " " << bounds.minX()
              << ", " << bounds.minY() << " … " << bounds.maxX() << ", " << bounds.maxY();
        }
      }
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
    areas.push_back(CompositionRenderer::paintedBounds(annotation, snap, 1));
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
  // Painted bounds with no scale known fall back to these.
  EXPECT_EQ(CompositionRenderer::paintedBounds(spot, snap, 0),
            CompositionRenderer::annotationBounds(spot, snap));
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
