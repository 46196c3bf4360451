// Banner boxes: the outline of every style, the colour rules, shadows and
// glows, the decorations and the cards, probed on small flipped contexts, and
// two reference sheets of the boxed looks.

#include "RenderTestSupport.h"
#include "app/model/TextBannerStyle.h"
#include "app/render/BannerDrawing.h"
#include "app/render/IllustratedBannerDrawing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::flippedContext;

using CompositionRenderer::BannerBox;
using CompositionRenderer::bannerBoxPath;
using CompositionRenderer::drawBanner;
using CompositionRenderer::markerStrokesPath;
using Style = TextBannerStyle;
using test::near;
using test::pixel;

QImage render(const BannerBox& banner, int width = 120, int height = 80, double scale = 1) {
  GraphicsContext context = flippedContext(width, height, scale);
  drawBanner(banner, context);
  return context.makeImage();
}

BannerBox box(Style style, Rect rect = Rect{20, 20, 80, 40}, double size = 20) {
  BannerBox banner;
  banner.style = style;
  banner.rect = rect;
  banner.size = size;
  return banner;
}

QColor qcolor(const Ink& ink) {
  return QColor::fromRgbF(float(ink.r), float(ink.g), float(ink.b), float(ink.a));
}

std::vector<Style> allStyles() {
  std::vector<Style> styles;
  for (int raw = 0; raw < EnumerationRange<Style>::count; ++raw) styles.push_back(Style(raw));
  return styles;
}

bool isIllustrated(Style style) {
  return style == Style::comicBurst || style == Style::retroLetterpress;
}

// Sum of alpha over a rectangle of pixels (rows from the top).
int alphaSum(const QImage& image, int x0, int y0, int x1, int y1) {
  int sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) sum += pixel(image, x, y).alpha();
  }
  return sum;
}

// ---- Box outlines -------------------------------------------------------

struct OutlineProbe {
  const char* name;
  Style style;
  Rect rect;
  double size;
  std::vector<Point> inside;
  std::vector<Point> outside;
};

class BannerOutline : public testing::TestWithParam<OutlineProbe> {};

TEST_P(BannerOutline, ContainsWhatTheLookCovers) {
  const OutlineProbe& probe = GetParam();
  const Path path = bannerBoxPath(probe.style, probe.rect, probe.size);
  for (const Point& point : probe.inside) {
    EXPECT_TRUE(path.contains(point)) << "(" << point.x << ", " << point.y << ")";
  }
  for (const Point& point : probe.outside) {
    EXPECT_FALSE(path.contains(point)) << "(" << point.x << ", " << point.y << ")";
  }
}

// Rect (0, 0, 200, 40) unless said otherwise; U = 20 unless said otherwise.
INSTANTIATE_TEST_SUITE_P(
    Styles, BannerOutline,
    testing::Values(
        // n = min(0.25 U, 0.1 w) = 5: the left notch reaches 5 in at midY.
        OutlineProbe{"white",
                     Style::white,
                     {0, 0, 200, 40},
                     20,
                     {{5.5, 20}, {195, 1}, {194.5, 20}},
                     {{4.5, 20}, {195.5, 20}}},
        // A large U against a narrow box: the notch stops at 0.1 w = 4.
        OutlineProbe{"white_narrow",
                     Style::white,
                     {0, 0, 40, 40},
                     100,
                     {{4.2, 20}, {35.8, 20}},
                     {{3.8, 20}, {36.2, 20}}},
        // n = min(0.75 U, h / 2, w / 4) = 15.
        OutlineProbe{"ribbon",
                     Style::ribbon,
                     {0, 0, 200, 40},
                     20,
                     {{1, 20}, {184.5, 20}, {199, 1}},
                     {{185.5, 20}}},
        // Zigzag: d = 0.07 U = 1.4; odd points reach maxX + d, even ones maxX - d.
        OutlineProbe{"sticky",
                     Style::sticky,
                     {0, 0, 200, 40},
                     20,
                     {{100, 0.2}, {201.2, 5}, {-1.2, 35}, {100, 39.8}},
                     {{199.2, 10}, {0.8, 30}, {201.6, 5}, {100, -0.2}}},
        OutlineProbe{"tape", Style::tape, {0, 0, 200, 40}, 20, {{201.2, 5}}, {{199.2, 10}}},
        // f = min(0.55 U, 0.4 h) = 11: the bottom-right corner is cut.
        OutlineProbe{"corner_fold",
                     Style::cornerFold,
                     {0, 0, 200, 40},
                     20,
                     {{199.5, 28.5}, {193, 33}, {0.5, 39.5}},
                     {{199.5, 39.5}, {195, 35}}},
        // A short box: f = 0.4 h = 4.
        OutlineProbe{"corner_fold_short",
                     Style::cornerFold,
                     {0, 0, 200, 10},
                     20,
                     {{199.5, 5.5}},
                     {{199.5, 7}, {198, 9}}},
        // One line (h = 1.8 U): r = min(0.9 U, h / 2) = 18, nearly round ends.
        OutlineProbe{"pill_one_line",
                     Style::pill,
                     {0, 0, 200, 36},
                     20,
                     {{18, 0.5}, {0.5, 18}},
                     {{3, 3}, {197, 33}}},
        // h = 4.8 U: r = 0.45 U = 9.
        OutlineProbe{"pill_tall", Style::pill, {0, 0, 200, 96}, 20, {{3, 3}}, {{2, 2}}},
        OutlineProbe{"holographic", Style::holographic, {0, 0, 200, 36}, 20, {}, {{3, 3}}},
        OutlineProbe{"neon", Style::neon, {0, 0, 200, 36}, 20, {}, {{3, 3}}},
        // r = 0.2 U = 4.
        OutlineProbe{"solid", Style::solid, {0, 0, 200, 40}, 20, {{1.5, 1.5}}, {{0.9, 0.9}}},
        // r = min(0.45 U, 0.38 h) = 1.9 for h = 5 (9 for a tall box).
        OutlineProbe{
            "caption_short", Style::caption, {0, 0, 200, 5}, 20, {{0.7, 0.7}}, {{0.4, 0.4}}},
        OutlineProbe{"caption", Style::caption, {0, 0, 200, 40}, 20, {{3, 3}}, {{2, 2}}},
        // r = min(0.42 U, 0.2 h) = 8.4.
        OutlineProbe{"lock_card", Style::lockCard, {0, 0, 200, 100}, 20, {{3, 3}}, {{2, 2}}},
        // r = 0.2 h = 4 for h = 20.
        OutlineProbe{
            "lock_card_short", Style::lockCard, {0, 0, 200, 20}, 20, {{1.5, 1.5}}, {{0.9, 0.9}}},
        OutlineProbe{"letterpress",
                     Style::retroLetterpress,
                     {0, 0, 200, 40},
                     20,
                     {{0.1, 0.1}, {199.9, 39.9}},
                     {{-0.1, 20}}},
        // The rect alone: the upper bar starts 0.045 U = 0.9 in; the lower one at minX.
        OutlineProbe{"marker_note",
                     Style::markerNote,
                     {0, 0, 200, 40},
                     20,
                     {{1.5, 10}, {0.5, 30}},
                     {{0.5, 10}}}),
    [](const testing::TestParamInfo<OutlineProbe>& info) { return std::string(info.param.name); });

TEST(BannerOutlineBounds, ZigzagSidesStickOutAndTopStaysStraight) {
  const Rect bounds = bannerBoxPath(Style::tape, Rect{10, 10, 100, 30}, 50).boundingBox();
  // d = 0.07 × 50 = 3.5 on each side; no vertical growth.
  EXPECT_NEAR(bounds.minX(), 6.5, 1e-9);
  EXPECT_NEAR(bounds.maxX(), 113.5, 1e-9);
  EXPECT_NEAR(bounds.minY(), 10, 1e-9);
  EXPECT_NEAR(bounds.maxY(), 40, 1e-9);
}

TEST(BannerOutlineBounds, NegativeSizesAreStandardised) {
  EXPECT_EQ(bannerBoxPath(Style::ribbon, Rect{100, 40, -100, -40}, 20),
            bannerBoxPath(Style::ribbon, Rect{0, 0, 100, 40}, 20));
}

// ---- Marker strokes -----------------------------------------------------

TEST(MarkerStrokes, EmptyListGivesEmptyPath) {
  EXPECT_TRUE(markerStrokesPath({}, 20).isEmpty());
}

TEST(MarkerStrokes, ShiftedBarAlternatesThroughTheList) {
  // U = 10: shift j = 0.45, corner 2.6. Each word 100 × 20: upper bar
  // y 0 ... 11.4, lower bar y 8.6 ... 20. Three words on two lines.
  const std::vector<Rect> words{{0, 0, 100, 20}, {120, 0, 100, 20}, {0, 30, 100, 20}};
  const Path path = markerStrokesPath(words, 10);
  struct Row {
    double left;
    double top;
    bool upperShifted;
  };
  for (const Row& row : {Row{0, 0, true}, Row{120, 0, false}, Row{0, 30, true}}) {
    // Upper-only zone at y + 4, lower-only zone at y + 16.
    EXPECT_EQ(path.contains({row.left + 0.2, row.top + 4}), !row.upperShifted) << row.left;
    EXPECT_TRUE(path.contains({row.left + 0.7, row.top + 4})) << row.left;
    EXPECT_EQ(path.contains({row.left + 0.2, row.top + 16}), row.upperShifted) << row.left;
    EXPECT_TRUE(path.contains({row.left + 0.7, row.top + 16})) << row.left;
    // The two bars overlap by 0.14 of the line height.
    EXPECT_TRUE(path.contains({row.left + 50, row.top + 10})) << row.left;
  }
}

TEST(MarkerStrokes, NarrowWordKeepsPositiveBarWidth) {
  const Rect narrow[] = {Rect{0, 0, 0.02, 20}};
  const Path path = markerStrokesPath(narrow, 10);
  const Rect bounds = path.boundingBox();
  ASSERT_FALSE(bounds.isNull());
  // The shifted bar starts at 0.45 and keeps a width of 0.001.
  EXPECT_NEAR(bounds.maxX(), 0.451, 1e-9);
  EXPECT_NEAR(bounds.minX(), 0, 1e-9);
  for (const PathElement& element : path.elements()) {
    for (const Point& point : element.points) {
      EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
    }
  }
}

// ---- Entry guards and state ---------------------------------------------

TEST(BannerEntry, StylesWithoutBackdropAndEmptyRectsDrawNothing) {
  for (Style style : {Style::none, Style::handwritten, Style::gradientText}) {
    BannerBox banner = box(style);
    banner.background = Ink{1, 0, 0, 1};
    banner.border = Ink{0, 1, 0, 1};
    banner.shadow = true;
    banner.glow = true;
    EXPECT_TRUE(test::isBlank(render(banner))) << title(style);
  }
  for (const Rect& rect : {Rect{20, 20, 0, 40}, Rect{20, 20, 80, 0}, Rect::null()}) {
    EXPECT_TRUE(test::isBlank(render(box(Style::solid, rect))));
  }
  BannerBox notFinite = box(Style::solid);
  notFinite.size = std::nan("");
  EXPECT_TRUE(test::isBlank(render(notFinite)));
}

TEST(BannerEntry, EveryStyleLeavesTheGraphicsStateAsItFoundIt) {
  for (Style style : allStyles()) {
    GraphicsContext context = flippedContext(120, 80, 2);
    context.clipToRect(Rect{0, 0, 110, 70});
    context.setFillColor(Color{0.1, 0.2, 0.3, 1});
    context.setStrokeColor(Color{0.4, 0.5, 0.6, 1});
    context.setLineWidth(3);
    context.setLineCap(LineCap::square);
    context.setLineJoin(LineJoin::bevel);
    context.setAlpha(0.9);
    const AffineTransform transform = context.currentTransform();
    const Rect clip = context.clipBoundingBox();

    BannerBox banner = box(style, Rect{10, 10, 40, 20}, 10);
    banner.shadow = true;
    banner.glow = true;
    banner.background = Ink{0.3, 0.6, 0.9, 0.8};
    banner.border = Ink{0.9, 0.2, 0.1, 1};
    drawBanner(banner, context);

    EXPECT_EQ(context.currentTransform(), transform) << title(style);
    EXPECT_EQ(context.clipBoundingBox(), clip) << title(style);
    EXPECT_EQ(context.fillColor(), (Color{0.1, 0.2, 0.3, 1})) << title(style);
    EXPECT_EQ(context.strokeColor(), (Color{0.4, 0.5, 0.6, 1})) << title(style);
    EXPECT_EQ(context.lineWidth(), 3) << title(style);
    EXPECT_EQ(context.lineCap(), LineCap::square) << title(style);
    EXPECT_EQ(context.lineJoin(), LineJoin::bevel) << title(style);
    EXPECT_TRUE(context.lineDashLengths().empty()) << title(style);
    EXPECT_EQ(context.alpha(), 0.9) << title(style);
    EXPECT_EQ(context.blendMode(), BlendMode::normal) << title(style);
    EXPECT_FALSE(context.shadow().has_value()) << title(style);
    EXPECT_TRUE(context.shouldAntialias()) << title(style);
  }
}

TEST(BannerEntry, IllustratedStylesAreHandedOverWhole) {
  // comicBurst and retroLetterpress draw only their illustration, with the
  // resolved background, and none of the boxed sequence.
  for (Style style : {Style::comicBurst, Style::retroLetterpress}) {
    for (const std::optional<Ink>& background :
         {std::optional<Ink>(), std::optional<Ink>(Ink{0.2, 0.4, 0.9, 0.5})}) {
      BannerBox banner = box(style);
      banner.background = background;
      banner.shadow = true;
      banner.glow = true;
      GraphicsContext expected = flippedContext(120, 80);
      const Ink b = background.value_or(defaultBackgroundInk(style));
      CompositionRenderer::drawIllustratedBanner(banner, Color{b.r, b.g, b.b, b.a}, expected);
      EXPECT_EQ(test::compareImages(render(banner), expected.makeImage(), 0), "") << title(style);
    }
  }
}

TEST(BannerEntry, TranslucentContextKeepsEveryLayerTranslucent) {
  // At a context alpha of 0.25 a few overlapping layers build up, but no
  // part of a look (tubes, glows, rings) paints at full strength.
  for (Style style : allStyles()) {
    if (isIllustrated(style)) continue;
    GraphicsContext context = flippedContext(120, 80);
    context.setAlpha(0.25);
    BannerBox banner = box(style);
    banner.shadow = true;
    banner.glow = true;
    drawBanner(banner, context);
    const QImage image = context.makeImage();
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        strongest = std::max(strongest, pixel(image, x, y).alpha());
    }
    EXPECT_LT(strongest, 230) << title(style);
  }
}

// ---- Colour rules -------------------------------------------------------

TEST(BannerColours, DefaultAndCustomBackground) {
  for (Style style : {Style::solid, Style::blue, Style::outline, Style::titleSoft, Style::lockCard,
                      Style::markerNote}) {
    BannerBox banner = box(style);
    EXPECT_TRUE(near(pixel(render(banner), 60, 32), qcolor(defaultBackgroundInk(style)), 3))
        << title(style);
    banner.background = Ink{0.2, 0.7, 0.3, 1};
    EXPECT_TRUE(near(pixel(render(banner), 60, 32), QColor(51, 179, 77), 3)) << title(style);
  }
}

TEST(BannerColours, BorderCountsOnlyForStylesWithABorderColour) {
  // Styles whose hasBorderColor is false ignore a custom border entirely.
  for (Style style : {Style::blue, Style::filled, Style::solid, Style::shadow, Style::pill,
                      Style::caption, Style::ribbon, Style::sticky}) {
    BannerBox banner = box(style);
    banner.shadow = true;
    const QImage plain = render(banner);
    banner.border = Ink{0, 1, 0, 1};
    EXPECT_EQ(test::compareImages(render(banner), plain, 0), "") << title(style);
  }
  // outline strokes its box in the custom border, else in its default accent.
  BannerBox outline = box(Style::outline, Rect{20, 20, 80, 40}, 40);  // w0 = 2.2
  EXPECT_TRUE(near(pixel(render(outline), 60, 20), qcolor(defaultBorderInk(Style::outline)), 3));
  outline.border = Ink{0, 0.5, 0, 1};
  EXPECT_TRUE(near(pixel(render(outline), 60, 20), QColor(0, 128, 0), 3));
}

TEST(BannerColours, BaseLineWidthHasAFloor) {
  // At 8 device pixels a point: w0 = 0.75 (6 px) for U = 5 and for U = 10;
  // 0.055 × 40 = 2.2 (17.6 px) for U = 40. The stroke is centred on the edge.
  struct Row {
    double size;
    int lit;    // device pixels above the top edge still painted
    int clear;  // and the first that is not
  };
  for (const Row& row : {Row{5, 2, 4}, Row{10, 2, 4}, Row{40, 8, 10}}) {
    BannerBox banner = box(Style::outline, Rect{4, 4, 20, 10}, row.size);
    const QImage image = render(banner, 240, 160, 8);
    // The box's top edge lies on device row 32.
    EXPECT_GT(pixel(image, 100, 32 - row.lit).alpha(), 200) << row.size;
    EXPECT_EQ(pixel(image, 100, 32 - row.clear).alpha(), 0) << row.size;
  }
}

// ---- Shadows and glows --------------------------------------------------

bool isShadowedStyle(Style style) {
  switch (style) {
    case Style::shadow:
    case Style::white:
    case Style::tape:
    case Style::cornerFold:
    case Style::caption:
    case Style::pill:
    case Style::warning:
    case Style::filled:
    case Style::gradientFill:
    case Style::holographic:
      return true;
    default:
      return false;
  }
}

TEST(BannerShadow, OnlyTheShadowedStylesCastOne) {
  for (Style style : allStyles()) {
    if (isIllustrated(style)) continue;
    BannerBox banner = box(style);
    const QImage without = render(banner);
    banner.shadow = true;
    const QImage with = render(banner);
    if (!isShadowedStyle(style) || !hasBackdrop(style)) {
      EXPECT_EQ(test::compareImages(with, without, 0), "") << title(style);
      continue;
    }
    // Below the box, away from the caption's tail: shadow only with the flag.
    EXPECT_EQ(alphaSum(without, 70, 61, 100, 66), 0) << title(style);
    EXPECT_GT(alphaSum(with, 70, 61, 100, 66), 30 * 5 * 4) << title(style);
    // The box is knocked out of its shadow, so a translucent box shows none through.
    EXPECT_TRUE(near(pixel(with, 60, 40), pixel(without, 60, 40), 3)) << title(style);
  }
}

TEST(BannerShadow, TranslucentBoxDoesNotShowItsShadow) {
  BannerBox banner = box(Style::shadow);
  banner.background = Ink{1, 1, 1, 0.3};
  const QImage without = render(banner);
  banner.shadow = true;
  const QImage with = render(banner);
  EXPECT_GT(alphaSum(with, 70, 61, 100, 66), 0);
  EXPECT_TRUE(near(pixel(with, 60, 40), pixel(without, 60, 40), 3));
}

TEST(BannerGlow, GlowStyleGlowsInTheBorderColour) {
  BannerBox banner = box(Style::glow);
  EXPECT_EQ(pixel(render(banner), 60, 64).alpha(), 0);
  banner.glow = true;
  const QColor magenta = pixel(render(banner), 60, 64);
  EXPECT_GT(magenta.alpha(), 10);
  EXPECT_GT(magenta.red(), 200);
  EXPECT_LT(magenta.green(), 80);
  banner.border = Ink{0, 1, 0, 1};
  const QColor green = pixel(render(banner), 60, 64);
  EXPECT_GT(green.alpha(), 10);
  EXPECT_GT(green.green(), 200);
  EXPECT_LT(green.red(), 30);
}

TEST(BannerGlow, EffectStylesGlowOnlyWithTheFlag) {
  // Rows past every stroke and inside every glow: 5 below neon's and glass's
  // box; 3.5 past the lock card's ring, which lies 4.8 outside its card.
  struct Row {
    Style style;
    int outside;
  };
  for (const Row& row : {Row{Style::neon, 65}, Row{Style::glass, 65}, Row{Style::lockCard, 69}}) {
    BannerBox banner = box(row.style);
    const QImage plain = render(banner);
    banner.glow = true;
    const QImage glowing = render(banner);
    EXPECT_EQ(alphaSum(plain, 50, row.outside, 70, row.outside + 1), 0) << title(row.style);
    EXPECT_GT(alphaSum(glowing, 50, row.outside, 70, row.outside + 1), 20) << title(row.style);
  }
}

// ---- Standard-sequence looks --------------------------------------------

TEST(BannerLooks, StickyAndTapeStripes) {
  // Default sticky: pale yellow bands over the yellow fill; band 0 at alpha
  // 0.45, band 1 at 0.12. Box height 40: bands of 10.
  const QImage sticky = render(box(Style::sticky));
  EXPECT_TRUE(near(pixel(sticky, 60, 25), QColor(255, 232, 40), 3));
  EXPECT_TRUE(near(pixel(sticky, 60, 35), QColor(255, 219, 18), 3));

  // A custom background replaces the fill with four lighter bands.
  for (Style style : {Style::sticky, Style::tape}) {
    BannerBox banner = box(style);
    banner.background = Ink{0.5, 0, 0, 1};
    const QImage image = render(banner);
    EXPECT_TRUE(near(pixel(image, 60, 25), QColor(138, 20, 20), 2)) << title(style);
    EXPECT_TRUE(near(pixel(image, 60, 35), QColor(131, 8, 8), 2)) << title(style);
    EXPECT_TRUE(near(pixel(image, 60, 45), QColor(138, 20, 20), 2)) << title(style);
    // Without antialiasing the band seam is a hard step.
    EXPECT_TRUE(near(pixel(image, 60, 29), QColor(138, 20, 20), 2)) << title(style);
    EXPECT_TRUE(near(pixel(image, 60, 30), QColor(131, 8, 8), 2)) << title(style);
  }
}

TEST(BannerLooks, VerticalGradientsOnlyWithTheDefaultBackground) {
  // warning and ribbon run from their red down to (0.83, 0.09, 0.15).
  for (Style style : {Style::warning, Style::ribbon}) {
    BannerBox banner = box(style);
    const QImage image = render(banner);
    EXPECT_GT(pixel(image, 85, 22).green(), pixel(image, 85, 58).green() + 20) << title(style);
    banner.background = Ink{0.2, 0.4, 0.6, 1};
    const QImage flat = render(banner);
    EXPECT_TRUE(near(pixel(flat, 85, 22), pixel(flat, 85, 58), 2)) << title(style);
  }
  // filled and caption stay flat even with their default background.
  for (Style style : {Style::filled, Style::caption}) {
    const QImage image = render(box(style));
    EXPECT_TRUE(near(pixel(image, 85, 22), pixel(image, 85, 58), 2)) << title(style);
  }
}

TEST(BannerLooks, PinkGalleryRing) {
  // Line scale 0.5: width 2, 3 outside the box, dashes of 6 and 4.
  BannerBox banner = box(Style::pink);
  banner.lineScale = 0.5;
  const QImage image = render(banner);
  int lit = 0;
  for (int x = 30; x < 90; ++x) {
    const int alpha = pixel(image, x, 16).alpha();
    if (alpha > 128) ++lit;
    EXPECT_EQ(pixel(image, x, 14).alpha(), 0) << x;
    EXPECT_EQ(pixel(image, x, 18).alpha(), 0) << x;
  }
  EXPECT_NEAR(lit, 36, 3);  // 60 % of a straight run
}

TEST(BannerLooks, CaptionTailHangsBelowTheBox) {
  // h = 40, U = 20: the tail spans x 31.2 ... 46, down to maxY + 4.6.
  const QImage image = render(box(Style::caption));
  const QColor blue = qcolor(defaultBackgroundInk(Style::caption));
  EXPECT_TRUE(near(pixel(image, 33, 62), blue, 3));
  EXPECT_EQ(pixel(image, 33, 66).alpha(), 0);
  EXPECT_EQ(pixel(image, 80, 62).alpha(), 0);
}

TEST(BannerLooks, CornerFoldAndWarningBadge) {
  // f = 11: the flap runs from (89, 60) up to (100, 49); its gradient ends in brown.
  const QImage fold = render(box(Style::cornerFold));
  const QColor flap = pixel(fold, 92, 55);
  EXPECT_GT(flap.red(), 200);
  EXPECT_LT(flap.blue(), 170);
  EXPECT_EQ(pixel(fold, 99, 59).alpha(), 0);

  // d = min(0.76 h, 0.7 U) = 14: a white disc at (23.2 ... 37.2, 33 ... 47).
  const QImage warning = render(box(Style::warning));
  EXPECT_TRUE(near(pixel(warning, 26, 40), QColor(255, 255, 255), 3));
}

TEST(BannerEffects, GradientBorderAndFill) {
  // Default: the gradient's ends differ along the border; custom: one colour.
  BannerBox border = box(Style::gradientBorder, Rect{20, 20, 80, 40}, 40);  // width 3.96
  const QImage gradient = render(border);
  EXPECT_FALSE(near(pixel(gradient, 20, 40), pixel(gradient, 99, 40), 20));
  border.border = Ink{0, 0, 1, 1};
  const QImage single = render(border);
  EXPECT_TRUE(near(pixel(single, 20, 40), QColor(0, 0, 255), 3));
  EXPECT_TRUE(near(pixel(single, 99, 40), QColor(0, 0, 255), 3));

  BannerBox fill = box(Style::gradientFill);
  const QImage fillGradient = render(fill);
  EXPECT_FALSE(near(pixel(fillGradient, 25, 25), pixel(fillGradient, 95, 55), 20));
  fill.background = Ink{0.5, 0.5, 0.5, 1};
  const QImage flat = render(fill);
  EXPECT_TRUE(near(pixel(flat, 25, 25), QColor(128, 128, 128), 3));
  EXPECT_TRUE(near(pixel(flat, 95, 55), QColor(128, 128, 128), 3));
}

TEST(BannerEffects, GlassFillFollowsTheBackground) {
  BannerBox banner = box(Style::glass);
  const QImage glass = render(banner);
  EXPECT_FALSE(near(pixel(glass, 25, 25), pixel(glass, 95, 55), 6));
  banner.background = Ink{0.2, 0.3, 0.4, 1};
  const QImage flat = render(banner);
  EXPECT_TRUE(near(pixel(flat, 25, 25), QColor(51, 77, 102), 3));
  EXPECT_TRUE(near(pixel(flat, 95, 55), QColor(51, 77, 102), 3));
}

TEST(BannerEffects, HolographicWithATransparentCustomBackgroundOnlyStrokes) {
  BannerBox banner = box(Style::holographic);
  banner.background = Ink{1, 1, 1, 0};
  const QImage image = render(banner);
  EXPECT_EQ(pixel(image, 60, 40).alpha(), 0);
  EXPECT_GT(pixel(image, 60, 20).alpha(), 0);
}

TEST(BannerEffects, ShortNeonBoxLosesItsInnerTubeFirst) {
  // At 4 device pixels a point, U = 20. The inner tube's bright core runs
  // 0.14 U = 2.8 inside the top edge (device row 91).
  const QImage tall = render(box(Style::neon), 480, 320, 4);
  EXPECT_GT(pixel(tall, 240, 91).red(), 150);
  // A box 4 high (less than 0.28 U) keeps its outer tube, and its middle
  // shows the dark plate: no inner tube.
  const QImage flat = render(box(Style::neon, Rect{20, 20, 80, 4}), 480, 320, 4);
  EXPECT_GT(pixel(flat, 240, 80).red(), 150);
  EXPECT_TRUE(near(pixel(flat, 240, 88), qcolor(defaultBackgroundInk(Style::neon)), 3));
}

// ---- Cards --------------------------------------------------------------

TEST(BannerCards, TitleInfoBarAndClassicCorner) {
  // titleInfo's left bar: 0.22 U = 4.4 wide, blue by default, else the border.
  BannerBox info = box(Style::titleInfo);
  EXPECT_TRUE(near(pixel(render(info), 22, 40), QColor(0, 122, 255), 3));
  info.border = Ink{1, 0.5, 0, 1};
  EXPECT_TRUE(near(pixel(render(info), 22, 40), QColor(255, 128, 0), 3));

  // titleClassic's corner: V = min(0.2 w, 1.6 U, 0.25 h) = 10, tinted at
  // alpha 0.055 whatever the border.
  BannerBox classic = box(Style::titleClassic);
  const QColor plain = pixel(render(classic), 97, 23);
  const QColor card = pixel(render(classic), 60, 40);
  EXPECT_FALSE(near(plain, card, 2));
  classic.border = Ink{0, 0, 1, 1};
  EXPECT_TRUE(near(pixel(render(classic), 97, 23), plain, 2));
}

TEST(BannerCards, ShortClassicCardLimitsItsCornerToAQuarterOfTheHeight) {
  // U = 5 at 4 device pixels a point. A card 8 high: V = 0.25 h = 2, so the
  // tinted corner ends at y 22; a card 40 high: V = 1.6 U = 8.
  const auto cornerTinted = [](const Rect& rect, int deviceY) {
    const QImage image = render(box(Style::titleClassic, rect, 5), 480, 320, 4);
    return !near(pixel(image, 396, deviceY), pixel(image, 240, 96), 1);
  };
  EXPECT_TRUE(cornerTinted(Rect{20, 20, 80, 8}, 86));
  EXPECT_FALSE(cornerTinted(Rect{20, 20, 80, 8}, 92));
  EXPECT_TRUE(cornerTinted(Rect{20, 20, 80, 40}, 92));
}

TEST(BannerCards, LockCardRing) {
  // The ring lies 0.24 U = 4.8 outside the card, as white dashes 1.5 wide.
  BannerBox banner = box(Style::lockCard);
  banner.background = Ink{0.2, 0.2, 0.2, 1};
  const QImage image = render(banner);
  int white = 0;
  for (int x = 30; x < 90; ++x) {
    const QColor ring = pixel(image, x, 15);
    if (ring.alpha() > 200 && ring.red() > 245 && ring.blue() > 245) ++white;
  }
  EXPECT_GT(white, 20);
  EXPECT_LT(white, 50);
  EXPECT_EQ(alphaSum(image, 30, 17, 90, 20), 0);
  EXPECT_TRUE(near(pixel(image, 60, 40), QColor(51, 51, 51), 3));

  // A fully transparent accent: only the card, glow or not.
  banner.border = Ink{0, 0, 0, 0};
  banner.glow = true;
  const QImage card = render(banner);
  EXPECT_EQ(alphaSum(card, 0, 0, 120, 19), 0);
  EXPECT_TRUE(near(pixel(card, 60, 40), QColor(51, 51, 51), 3));
}

// Rows of a column in [y0, y1) whose pixel is near `colour`.
int matchingRows(const QImage& image, int x, int y0, int y1, QColor colour, int tolerance) {
  int rows = 0;
  for (int y = y0; y < y1; ++y) {
    if (near(pixel(image, x, y), colour, tolerance)) ++rows;
  }
  return rows;
}

TEST(BannerCards, MarkerNoteSwoosh) {
  // Default swoosh of the box (20, 20, 80, 40), U = 20: x from 17 after the
  // left edge to 3.2 before the right one, about 0.2 U above maxY, in the
  // accent (1, 0.16, 0.02); about 2 thick at the left end, 3 at the right.
  const QImage image = render(box(Style::markerNote));
  const QColor accent(255, 41, 5);
  EXPECT_EQ(matchingRows(image, 36, 44, 60, accent, 3), 0);
  EXPECT_GE(matchingRows(image, 40, 44, 60, accent, 3), 1);
  EXPECT_GE(matchingRows(image, 90, 44, 60, accent, 3), 2);
  EXPECT_EQ(matchingRows(image, 60, 20, 50, accent, 3), 0);
  EXPECT_TRUE(near(pixel(image, 30, 40), qcolor(defaultBackgroundInk(Style::markerNote)), 3));

  // A swoosh of height 0 still paints a stroke 0.5 thick (2 device rows at
  // 4 pixels a point), here in the custom border.
  BannerBox flat = box(Style::markerNote);
  flat.swoosh = Rect{40, 40, 40, 0};
  flat.border = Ink{0, 0, 1, 1};
  const QImage thin = render(flat, 480, 320, 4);
  int blueRows = 0;
  for (int y = 140; y < 170; ++y) {
    const QColor c = pixel(thin, 242, y);
    if (c.blue() > 128 && c.red() < 128) ++blueRows;
  }
  EXPECT_GE(blueRows, 1);
  EXPECT_LE(blueRows, 4);

  // Word rectangles replace the rect's own strokes.
  BannerBox words = box(Style::markerNote);
  words.markRects = std::vector<Rect>{{20, 20, 30, 16}, {60, 20, 30, 16}};
  const QImage marked = render(words);
  EXPECT_EQ(pixel(marked, 55, 28).alpha(), 0);
  EXPECT_GT(pixel(marked, 35, 28).alpha(), 200);
}

// ---- Reference sheets ---------------------------------------------------

constexpr int cellWidth = 96;
constexpr int cellHeight = 44;
constexpr int columns = 4;

QImage sheet(const std::vector<BannerBox>& banners) {
  const int rows = int((banners.size() + columns - 1) / columns);
  GraphicsContext context = flippedContext(cellWidth * columns, cellHeight * rows);
  context.setFillColor(Color{0.8, 0.82, 0.86, 1});
  context.fill(Rect{0, 0, double(cellWidth * columns), double(cellHeight * rows)});
  for (std::size_t index = 0; index < banners.size(); ++index) {
    BannerBox banner = banners[index];
    const double x = double(index % columns) * cellWidth;
    const double y = double(index / columns) * cellHeight;
    banner.rect = Rect{x + 14, y + 10, cellWidth - 28, cellHeight - 22};
    drawBanner(banner, context);
  }
  return context.makeImage();
}

TEST(BannerReference, BoxedStyles) {
  std::vector<BannerBox> banners;
  for (Style style : allStyles()) {
    if (!hasBackdrop(style) || isIllustrated(style)) continue;
    BannerBox banner = box(style, Rect{}, 12);
    banner.shadow = true;
    banners.push_back(banner);
  }
  EXPECT_EQ(test::compareWithReference(sheet(banners), "banner-styles"), "");
}

TEST(BannerReference, EffectsCardsAndCustomColours) {
  std::vector<BannerBox> banners;
  for (Style style : {Style::glow, Style::neon, Style::glass, Style::lockCard}) {
    BannerBox banner = box(style, Rect{}, 12);
    banner.glow = true;
    banners.push_back(banner);
  }
  struct Custom {
    Style style;
    std::optional<Ink> background;
    std::optional<Ink> border;
  };
  const Ink teal{0, 0.55, 0.55, 1};
  const Ink orange{1, 0.5, 0, 1};
  for (const Custom& custom :
       {Custom{Style::gradientBorder, std::nullopt, orange}, Custom{Style::gradientFill, teal, {}},
        Custom{Style::holographic, Ink{0.6, 0.6, 0.6, 1}, {}}, Custom{Style::neon, {}, orange},
        Custom{Style::glass, teal, orange}, Custom{Style::sticky, teal, {}},
        Custom{Style::tape, orange, {}}, Custom{Style::titleInfo, {}, orange},
        Custom{Style::bracket, Ink{1, 1, 1, 1}, orange},
        Custom{Style::underline, Ink{1, 1, 1, 1}, teal}, Custom{Style::pink, {}, teal},
        Custom{Style::lockCard, {}, teal}}) {
    BannerBox banner = box(custom.style, Rect{}, 12);
    banner.background = custom.background;
    banner.border = custom.border;
    banner.glow = true;
    banner.gradient = TextBannerGradient::ocean;
    banners.push_back(banner);
  }
  EXPECT_EQ(test::compareWithReference(sheet(banners), "banner-effects"), "");
}

}  // namespace
}  // namespace quillmark
