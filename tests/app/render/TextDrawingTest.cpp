#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/ShadowLighting.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/TextDrawing.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextLayoutEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace quillmark {
namespace {

using test::flippedContext;

using CompositionRenderer::AnnotationPass;
using test::near;
using test::pixel;

constexpr Color magenta{1, 20.0 / 255, 147.0 / 255, 1};

QImage drawn(int width, int height, const std::function<void(GraphicsContext&)>& draw) {
  GraphicsContext context = flippedContext(width, height);
  draw(context);
  return context.makeImage();
}

QColor qcolor(const Color& colour) {
  return QColor::fromRgbF(float(colour.r), float(colour.g), float(colour.b), float(colour.a));
}

// The box of pixels with an alpha above the threshold; null when none.
Rect opaqueBounds(const QImage& image, int threshold = 128) {
  int minX = image.width(), minY = image.height(), maxX = -1, maxY = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) <= threshold) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (maxX < 0) return Rect::null();
  return Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

void drawWord(GraphicsContext& context, const QString& text, const Color& colour, double outline,
              bool underline = false, std::optional<Color> stroke = std::nullopt,
              std::optional<TextBannerGradient> gradient = std::nullopt,
              std::optional<Ink> tint = std::nullopt) {
  CompositionRenderer::drawText(text, QStringLiteral("Impact"), colour, nullptr, underline,
                                TextAlignment::left, 40, Rect(10, 10, 220, 70), outline, gradient,
                                tint, stroke, context);
}

Annotation textAnnotation(const QString& text, Point start, Point end, double fontSize = 24) {
  Annotation annotation(Tool::text, start, end);
  annotation.text = text;
  annotation.fontSize = fontSize;
  return annotation;
}

// The box's height follows the text, as the canvas keeps it.
Annotation fittedText(const QString& text, Point start, double width, double fontSize) {
  Annotation annotation = textAnnotation(text, start, {start.x + width, start.y + 1}, fontSize);
  annotation.end.y =
      start.y + std::ceil(CompositionRenderer::measuredTextSize(annotation).height) + 2;
  return annotation;
}

class TextDrawingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  }
};

struct ContrastRow {
  const char* name;
  Color colour;
  std::optional<Color> stroke;
  Color expected;
};

class TextOutlineTest : public TextDrawingTest, public testing::WithParamInterface<ContrastRow> {};

// The rim is what the outlined text covers beyond the plain text.
TEST_P(TextOutlineTest, RimHasTheContrastingColour) {
  const ContrastRow& row = GetParam();
  const QImage plain =
      drawn(240, 90, [&](GraphicsContext& c) { drawWord(c, "HIH", row.colour, 0); });
  const QImage outlined = drawn(
      240, 90, [&](GraphicsContext& c) { drawWord(c, "HIH", row.colour, 3, false, row.stroke); });
  int rim = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (qAlpha(plain.pixel(x, y)) != 0 || qAlpha(outlined.pixel(x, y)) != 255) continue;
      ++rim;
      ASSERT_TRUE(near(pixel(outlined, x, y), qcolor(row.expected), 2))
          << x << "," << y << " " << pixel(outlined, x, y).name(QColor::HexArgb).toStdString();
    }
  }
  EXPECT_GT(rim, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, TextOutlineTest,
    testing::Values(
        ContrastRow{"white", Color::white, std::nullopt, Color::black},
        ContrastRow{"magenta", magenta, std::nullopt, Color::white},
        ContrastRow{"black", Color::black, std::nullopt, Color::white},
        ContrastRow{"translucent_white", Color::white.withAlpha(0.4), std::nullopt, Color::black},
        ContrastRow{"translucent_magenta", magenta.withAlpha(0.4), std::nullopt, Color::white},
        ContrastRow{"given_stroke", Color::white, Color{0, 0, 1, 1}, Color{0, 0, 1, 1}}),
    [](const testing::TestParamInfo<ContrastRow>& info) { return std::string(info.param.name); });

TEST_F(TextDrawingTest, WithoutOutlineOnlyTheTextColourIsDrawn) {
  const QImage image =
      drawn(240, 90, [&](GraphicsContext& c) { drawWord(c, "HIH", magenta, 0, true); });
  ASSERT_FALSE(test::isBlank(image));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = pixel(image, x, y);
      if (p.alpha() < 64) continue;
      ASSERT_TRUE(near(QColor(p.red(), p.green(), p.blue()), qcolor(magenta), 8)) << x << "," << y;
    }
  }
}

// Where the underline lies in the flipped context: the frame drawText lays
// out is the one the engine hands out for the same attributes.
Rect underlineInContext(const QString& text, const Rect& rect, const Color& colour) {
  TextAttributes attributes;
  attributes.face = FontRegistry::face(QStringLiteral("Impact"));
  attributes.fontSize = 40;
  attributes.underline = true;
  attributes.foreground = TextColor{colour.r, colour.g, colour.b, colour.a};
  const auto frame = TextLayoutEngine::frame(text, attributes, rect.size);
  const std::vector<Rect> underlines = frame->underlineRects();
  if (underlines.empty()) return Rect::null();
  const Rect& q = underlines.front();
  return Rect(rect.minX() + q.minX(), rect.maxY() - q.maxY(), q.width(), q.height());
}

TEST_F(TextDrawingTest, OutlinedUnderlineSitsOnARoundedBarOfTheOutlineWidth) {
  const Rect underline = underlineInContext("HH", Rect(10, 10, 220, 70), magenta);
  ASSERT_FALSE(underline.isNull());
  ASSERT_GE(underline.height(), 1);
  const QImage outlined =
      drawn(240, 90, [&](GraphicsContext& c) { drawWord(c, "HH", magenta, 3, true); });
  const QImage plain =
      drawn(240, 90, [&](GraphicsContext& c) { drawWord(c, "HH", magenta, 0, true); });
  const int midY = int(std::floor(underline.midY()));
  const int left = int(std::floor(underline.minX()));
  const int midX = int(std::floor(underline.midX()));
  const int bottom = int(std::ceil(underline.maxY()));

  EXPECT_TRUE(near(pixel(outlined, left - 2, midY), Qt::white, 2));
  EXPECT_EQ(pixel(outlined, left - 5, midY).alpha(), 0);
  EXPECT_TRUE(near(pixel(outlined, midX, bottom + 1), Qt::white, 2));
  EXPECT_EQ(pixel(outlined, midX, bottom + 4).alpha(), 0);
  EXPECT_TRUE(near(pixel(outlined, midX, midY), qcolor(magenta), 2));
  // Drawn plainly without an outline.
  EXPECT_TRUE(near(pixel(plain, midX, midY), qcolor(magenta), 2));
  EXPECT_EQ(pixel(plain, left - 2, midY).alpha(), 0);
  EXPECT_EQ(pixel(plain, midX, bottom + 1).alpha(), 0);
}

struct Bar {
  int x = 0;
  QColor colour;
};

// The centre of each glyph of "IIIIII" along the middle row, left to right.
std::vector<Bar> bars(const QImage& image) {
  std::vector<Bar> found;
  const Rect bounds = opaqueBounds(image, 250);
  if (bounds.isNull()) return found;
  const int y = int(bounds.midY());
  bool inside = false;
  int start = 0;
  for (int x = 0; x < image.width(); ++x) {
    const bool opaque = qAlpha(image.pixel(x, y)) == 255;
    if (opaque && !inside) start = x;
    if (!opaque && inside)
      found.push_back({(start + x - 1) / 2, pixel(image, (start + x - 1) / 2, y)});
    inside = opaque;
  }
  return found;
}

// The glyphs' box in the flipped context, from the frame drawText lays out.
Rect glyphBoxInContext(const QString& text, const Rect& rect, const Color& colour) {
  TextAttributes attributes;
  attributes.face = FontRegistry::face(QStringLiteral("Impact"));
  attributes.fontSize = 40;
  attributes.foreground = TextColor{colour.r, colour.g, colour.b, colour.a};
  const Rect b = TextLayoutEngine::frame(text, attributes, rect.size)->glyphBounds();
  return Rect(rect.minX() + b.minX(), rect.maxY() - b.maxY(), b.width(), b.height());
}

// Evenly spaced stops, straight interpolation.
QColor gradientColour(const std::vector<Ink>& stops, double t) {
  const double position = std::clamp(t, 0.0, 1.0) * double(stops.size() - 1);
  const std::size_t i = std::min(std::size_t(position), stops.size() - 2);
  const double f = position - double(i);
  const Ink& a = stops[i];
  const Ink& b = stops[i + 1];
  return QColor::fromRgbF(float(a.r + (b.r - a.r) * f), float(a.g + (b.g - a.g) * f),
                          float(a.b + (b.b - a.b) * f));
}

struct GradientRow {
  const char* name;
  TextBannerGradient gradient;
  std::optional<Ink> tint;
};

class TextGradientTest : public TextDrawingTest, public testing::WithParamInterface<GradientRow> {};

// The gradient spans the glyphs' box from its left edge to its right edge.
TEST_P(TextGradientTest, RunsAcrossTheGlyphBoxFromLeftToRight) {
  const GradientRow& row = GetParam();
  const QImage image = drawn(240, 90, [&](GraphicsContext& c) {
    drawWord(c, "IIIIII", magenta, 0, false, std::nullopt, row.gradient, row.tint);
  });
  const std::vector<Bar> found = bars(image);
  ASSERT_EQ(found.size(), 6u);
  const Rect box = glyphBoxInContext("IIIIII", Rect(10, 10, 220, 70), magenta);
  const std::vector<Ink> stops = colors(row.gradient, row.tint);
  for (const Bar& bar : found) {
    const QColor expected = gradientColour(stops, (bar.x + 0.5 - box.minX()) / box.width());
    EXPECT_TRUE(near(bar.colour, expected, 4))
        << bar.x << " " << bar.colour.name().toStdString() << " " << expected.name().toStdString();
  }
  // The gaps between the glyphs stay clear.
  const Rect bounds = opaqueBounds(image, 250);
  int clear = 0;
  for (int x = int(bounds.minX()); x < int(bounds.maxX()); ++x) {
    if (qAlpha(image.pixel(x, int(bounds.midY()))) == 0) ++clear;
  }
  EXPECT_GT(clear, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Gradients, TextGradientTest,
    testing::Values(GradientRow{"spectrum", TextBannerGradient::spectrum, std::nullopt},
                    GradientRow{"ocean", TextBannerGradient::ocean, std::nullopt},
                    GradientRow{"tinted", TextBannerGradient::sunset, Ink{0.1, 0.6, 0.2, 1}}),
    [](const testing::TestParamInfo<GradientRow>& info) { return std::string(info.param.name); });

TEST_F(TextDrawingTest, WhitespaceWithGradientAndOutlinePaintsNothing) {
  const QImage image = drawn(240, 90, [&](GraphicsContext& c) {
    drawWord(c, "   ", magenta, 4, false, std::nullopt, TextBannerGradient::spectrum);
  });
  EXPECT_TRUE(test::isBlank(image));
}

struct GlowRow {
  const char* name;
  TextBannerGradient gradient;
  std::optional<Ink> tint;
  bool flipped;
  bool glows;
};

class TextGradientGlowTest : public testing::TestWithParam<GlowRow> {};

// Without the glow every column has one colour; the glow lights the visual
// top left, whichever way the context's y axis points.
TEST_P(TextGradientGlowTest, LightsTheVisualTopLeftOfBlueVioletWithoutTint) {
  const GlowRow& row = GetParam();
  QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  GraphicsContext context(image);
  if (row.flipped) {
    context.translateBy(0, 40);
    context.scaleBy(1, -1);
  }
  const Rect rect(0, 0, 100, 40);
  CompositionRenderer::drawTextGradient(row.gradient, row.tint, row.flipped, context, rect,
                                        [&](GraphicsContext& target) {
                                          target.setFillColor(Color::white);
                                          target.fill(rect);
                                        });
  const QImage result = context.makeImage();
  const QColor top = pixel(result, 3, 2);
  const QColor bottom = pixel(result, 3, 37);
  EXPECT_EQ(top.alpha(), 255);
  const int difference = std::abs(top.red() - bottom.red()) +
                         std::abs(top.green() - bottom.green()) +
                         std::abs(top.blue() - bottom.blue());
  if (row.glows) {
    EXPECT_GT(difference, 20);
  } else {
    EXPECT_LE(difference, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextGradientGlowTest,
    testing::Values(
        GlowRow{"spectrum", TextBannerGradient::spectrum, std::nullopt, true, false},
        GlowRow{"blue_violet", TextBannerGradient::blueViolet, std::nullopt, true, true},
        GlowRow{"blue_violet_unflipped", TextBannerGradient::blueViolet, std::nullopt, false, true},
        GlowRow{"blue_violet_tinted", TextBannerGradient::blueViolet, Ink{0.9, 0.2, 0.2, 1}, true,
                false}),
    [](const testing::TestParamInfo<GlowRow>& info) { return std::string(info.param.name); });

TEST(TextGradientPlainTest, WithoutGradientTheClosureDrawsUnchanged) {
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  GraphicsContext context(image);
  CompositionRenderer::drawTextGradient(std::nullopt, Ink{1, 0, 0, 1}, true, context,
                                        Rect(0, 0, 20, 20), [](GraphicsContext& target) {
                                          target.setFillColor(Color{0, 0.5, 0, 1});
                                          target.fill(Rect(0, 0, 10, 20));
                                        });
  const QImage result = context.makeImage();
  EXPECT_TRUE(near(pixel(result, 5, 10), QColor(0, 128, 0), 1));
  EXPECT_EQ(pixel(result, 15, 10).alpha(), 0);
}

TEST(TextGradientPlainTest, SheenFadesWhiteInAndOut) {
  const Gradient sheen = CompositionRenderer::sheenGradient();
  ASSERT_EQ(sheen.stops.size(), 5u);
  const double alphas[] = {0, 0.55, 0.08, 0.45, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(sheen.stops[i].location, i / 4.0);
    EXPECT_EQ(sheen.stops[i].color, Color::white.withAlpha(alphas[i]));
  }
}

TEST_F(TextDrawingTest, DrawingLeavesTheGraphicsStateAsItFoundIt) {
  GraphicsContext context = flippedContext(240, 120);
  context.setFillColor(Color{0.2, 0.3, 0.4, 1});
  context.setLineJoin(LineJoin::bevel);
  context.setLineWidth(7);
  const AffineTransform before = context.currentTransform();
  drawWord(context, "HIH", magenta, 3, true, std::nullopt, TextBannerGradient::blueViolet);
  Annotation annotation = textAnnotation("Rotated", {20, 20}, {200, 80});
  annotation.textRotation = 30;
  annotation.textBackdrop = Ink{1, 1, 0, 1};
  CompositionRenderer::drawTextAnnotation(annotation, AnnotationPass::final, context, 2);
  EXPECT_EQ(context.currentTransform(), before);
  EXPECT_EQ(context.fillColor(), (Color{0.2, 0.3, 0.4, 1}));
  EXPECT_EQ(context.lineJoin(), LineJoin::bevel);
  EXPECT_EQ(context.lineWidth(), 7);
  EXPECT_EQ(context.blendMode(), BlendMode::normal);
}

struct RoundingRow {
  const char* name;
  std::optional<double> rounding;
  bool cornerFilled;
};

class TextBackdropTest : public TextDrawingTest, public testing::WithParamInterface<RoundingRow> {};

TEST_P(TextBackdropTest, FillsTheBoxWithRoundedOrSquareCornersUnderTheText) {
  const RoundingRow& row = GetParam();
  Annotation annotation = textAnnotation("Backdrop", {20, 20}, {220, 100}, 30);
  annotation.color = Ink::black;
  annotation.textBackdrop = Ink{1, 0.85, 0, 1};
  annotation.textBackdropRounding = row.rounding;
  const Rect box = CompositionRenderer::bannerBoxRect(annotation);
  ASSERT_FALSE(box.isEmpty());
  const QImage image = drawn(260, 140, [&](GraphicsContext& c) {
    CompositionRenderer::drawTextAnnotation(annotation, AnnotationPass::final, c, 0);
  });
  const QColor yellow(255, 217, 0);
  const QColor corner = pixel(image, int(box.minX()) + 1, int(box.minY()) + 1);
  if (row.cornerFilled) {
    EXPECT_TRUE(near(corner, yellow, 2));
  } else {
    EXPECT_EQ(corner.alpha(), 0);
  }
  EXPECT_TRUE(near(pixel(image, int(box.minX()) + 1, int(box.midY())), yellow, 2));
  EXPECT_EQ(pixel(image, int(box.minX()) - 2, int(box.midY())).alpha(), 0);
  // The text lies on the backdrop.
  const Rect glyphs = CompositionRenderer::textFrame(annotation);
  int black = 0;
  for (int x = int(glyphs.minX()); x < int(glyphs.maxX()); ++x) {
    if (near(pixel(image, x, int(glyphs.midY())), Qt::black, 2)) ++black;
  }
  EXPECT_GT(black, 5);
}

INSTANTIATE_TEST_SUITE_P(Roundings, TextBackdropTest,
                         testing::Values(RoundingRow{"square", 0.0, true},
                                         RoundingRow{"round", 1.0, false}),
                         [](const testing::TestParamInfo<RoundingRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(TextDrawingTest, RotationTurnsBackdropAndTextAboutTheLaidOutTextsCentre) {
  Annotation annotation = textAnnotation("Turn me", {60, 80}, {260, 160}, 30);
  annotation.textBackdrop = Ink{0.2, 0.5, 1, 1};
  const auto render = [&](double degrees) {
    Annotation turned = annotation;
    turned.textRotation = degrees;
    return drawn(320, 240, [&](GraphicsContext& c) {
      CompositionRenderer::drawTextAnnotation(turned, AnnotationPass::final, c, 0);
    });
  };
  const Rect upright = opaqueBounds(render(0));
  const Rect turned = opaqueBounds(render(90));
  ASSERT_FALSE(upright.isNull());
  ASSERT_FALSE(turned.isNull());
  const Rect layout = CompositionRenderer::textLayoutRect(annotation);
  EXPECT_NEAR(turned.width(), upright.height(), 3);
  EXPECT_NEAR(turned.height(), upright.width(), 3);
  EXPECT_NEAR(turned.midX(), layout.midX(), 2);
  EXPECT_NEAR(turned.midY(), layout.midY(), 2);
}

TEST_F(TextDrawingTest, AnnotationDrawingDispatchesTextToItsContent) {
  Annotation annotation = textAnnotation("Dispatch", {10, 10}, {200, 60}, 28);
  const double outline = annotation.textOutlineWidth(1);
  const QImage direct = drawn(220, 80, [&](GraphicsContext& c) {
    CompositionRenderer::drawTextAnnotation(annotation, AnnotationPass::final, c, outline);
  });
  const QImage dispatched = drawn(220, 80, [&](GraphicsContext& c) {
    CompositionRenderer::drawAnnotation(annotation, AnnotationPieces::all, c, outline,
                                        ShadowLighting::defaultLighting);
  });
  ASSERT_FALSE(test::isBlank(direct));
  EXPECT_EQ(test::compareImages(dispatched, direct, 0), "");
}

TEST_F(TextDrawingTest, BackdropCastsItsShadowOnlyOutsideTheBox) {
  Annotation annotation = textAnnotation("Shadow", {30, 20}, {200, 70}, 28);
  annotation.color = Ink::black;
  annotation.textBackdrop = Ink::white;
  annotation.textBackdropRounding = 0.0;
  const auto render = [&](const Annotation& a) {
    QImage ground(240, 120, QImage::Format_ARGB32_Premultiplied);
    ground.fill(QColor(200, 220, 240));
    GraphicsContext context(ground);
    context.translateBy(0, 120);
    context.scaleBy(1, -1);
    CompositionRenderer::drawAnnotation(a, AnnotationPieces::all, context, 0,
                                        ShadowLighting::defaultLighting);
    return context.makeImage();
  };
  const QImage plain = render(annotation);
  Annotation shadowed = annotation;
  shadowed.shadow = AnnotationShadow{ShadowElevation::floating};
  const QImage withShadow = render(shadowed);
  const Rect box = CompositionRenderer::bannerBoxRect(annotation);
  // Inside the box nothing changes; below it the ground darkens.
  EXPECT_EQ(pixel(withShadow, int(box.midX()), int(box.minY()) + 2),
            pixel(plain, int(box.midX()), int(box.minY()) + 2));
  const QColor below = pixel(withShadow, int(box.midX()), int(box.maxY()) + 3);
  const QColor ground = pixel(plain, int(box.midX()), int(box.maxY()) + 3);
  EXPECT_LT(below.red() + below.green() + below.blue(),
            ground.red() + ground.green() + ground.blue() - 6);
}

// Text without a box casts its shadow from its own glyphs, and the shadow
// never darkens them.
TEST_F(TextDrawingTest, PlainTextShadowFallsAroundTheGlyphsNotOnThem) {
  Annotation annotation = fittedText("Shade", {30, 20}, 180, 40);
  const auto render = [&](const Annotation& a) {
    QImage ground(240, 120, QImage::Format_ARGB32_Premultiplied);
    ground.fill(QColor(200, 220, 240));
    GraphicsContext context(ground);
    context.translateBy(0, 120);
    context.scaleBy(1, -1);
    CompositionRenderer::drawAnnotation(a, AnnotationPieces::all, context, a.textOutlineWidth(1),
                                        ShadowLighting::defaultLighting);
    return context.makeImage();
  };
  const QImage plain = render(annotation);
  Annotation shadowed = annotation;
  shadowed.shadow = AnnotationShadow{ShadowElevation::floating};
  const QImage withShadow = render(shadowed);
  int darker = 0;
  int glyphPixels = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      const QColor before = pixel(plain, x, y);
      const QColor after = pixel(withShadow, x, y);
      if (near(before, qcolor(magenta), 0)) {
        ++glyphPixels;
        ASSERT_EQ(after, before) << x << "," << y;
      } else if (after.red() + after.green() + after.blue() <
                 before.red() + before.green() + before.blue() - 6) {
        ++darker;
      }
    }
  }
  EXPECT_GT(glyphPixels, 100);
  EXPECT_GT(darker, 100);
}

// One sheet of the text looks: outlined magenta, outlined underline,
// gradient lettering with its rim, text on a backdrop, and the same turned.
TEST_F(TextDrawingTest, SheetMatchesReference) {
  QImage ground(320, 240, QImage::Format_ARGB32_Premultiplied);
  ground.fill(QColor(128, 132, 140));
  GraphicsContext context(ground);
  context.translateBy(0, 240);
  context.scaleBy(1, -1);

  Annotation outlined = fittedText("Outlined", {10, 6}, 170, 30);
  CompositionRenderer::drawTextAnnotation(outlined, AnnotationPass::final, context,
                                          outlined.textOutlineWidth(1));

  Annotation underlined = fittedText("Underlined", {10, 56}, 170, 26);
  underlined.color = Ink::white;
  underlined.underline = true;
  CompositionRenderer::drawTextAnnotation(underlined, AnnotationPass::final, context, 2);

  Annotation gradient = fittedText("Gradient", {10, 102}, 190, 34);
  gradient.textBanner = TextBannerStyle::gradientText;
  gradient.bannerGradient = TextBannerGradient::sunset;
  CompositionRenderer::drawTextAnnotation(gradient, AnnotationPass::final, context,
                                          gradient.textOutlineWidth(1));

  Annotation backdrop = fittedText("Backdrop", {14, 176}, 186, 26);
  backdrop.color = inkFromBytes(20, 30, 60);
  backdrop.textBackdrop = Ink{1, 0.84, 0.04, 1};
  CompositionRenderer::drawTextAnnotation(backdrop, AnnotationPass::final, context, 0);

  Annotation turned = fittedText("Turned", {205, 100}, 105, 22);
  turned.color = Ink::white;
  turned.textBackdrop = inkFromBytes(10, 108, 255);
  turned.textRotation = -30;
  CompositionRenderer::drawTextAnnotation(turned, AnnotationPass::final, context, 0);

  // Antialiased glyph edges: ±6 per channel leaves room for rasteriser rounding.
  EXPECT_EQ(test::compareWithReference(context.makeImage(), "text-sheet", 6), "");
}

}  // namespace
}  // namespace quillmark
