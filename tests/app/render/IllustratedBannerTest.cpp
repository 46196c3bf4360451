#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/TextBoxes.h"
#include "app/render/BannerDrawing.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/IllustratedBannerDrawing.h"
#include "app/render/OutlinedTextDrawing.h"
#include "app/render/RasterImageCache.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

using test::flippedContext;

using CompositionRenderer::BannerBox;
using CompositionRenderer::BannerTexture;

BannerBox illustratedBox(TextBannerStyle style, const Rect& rect, double size = 40) {
  BannerBox box;
  box.style = style;
  box.rect = rect;
  box.size = size;
  return box;
}

Color color(const Ink& ink) {
  return Color{ink.r, ink.g, ink.b, ink.a};
}

QImage drawBanner(const BannerBox& box, const Color& background, int width, int height) {
  GraphicsContext context = flippedContext(width, height);
  CompositionRenderer::drawIllustratedBanner(box, background, context);
  return context.makeImage();
}

const Color comicYellow = color(defaultBackgroundInk(TextBannerStyle::comicBurst));
const Color letterpressRed = color(defaultBackgroundInk(TextBannerStyle::retroLetterpress));

TEST(StarburstTest, StretchesTheDesignIntoTheRect) {
  // Design points (x, y up) and where they land; a 2:1 rect stretches the
  // burst rather than letterboxing it.
  for (const Rect rect : {Rect(10, 20, 650, 650), Rect(0, 0, 400, 200), Rect(-30, 5, 100, 300)}) {
    SCOPED_TRACE(testing::Message() << rect.width() << "x" << rect.height());
    const Path burst = CompositionRenderer::starburstPath(rect);
    auto map = [&](double x, double y) {
      return Point{rect.minX() + x * rect.width() / 1000, rect.maxY() - y * rect.height() / 650};
    };
    const std::vector<PathElement>& elements = burst.elements();
    ASSERT_EQ(elements.size(), 12U);
    EXPECT_EQ(elements.front().kind, PathElement::Kind::moveTo);
    EXPECT_EQ(elements.back().kind, PathElement::Kind::closeSubpath);
    const Point tips[] = {{330, 465}, {90, 500},  {15, 115},  {300, 30},  {505, 15},
                          {830, 65},  {985, 235}, {930, 555}, {600, 460}, {505, 625}};
    for (std::size_t i = 0; i < 10; ++i) {
      const PathElement& element = elements[i + 1];
      ASSERT_EQ(element.kind, PathElement::Kind::quadCurveTo);
      const Point expected = map(tips[i].x, tips[i].y);
      EXPECT_NEAR(element.points[1].x, expected.x, 1e-9);
      EXPECT_NEAR(element.points[1].y, expected.y, 1e-9);
    }
    // The outline reaches from the leftmost to the rightmost tip and from the
    // top tip to the bottom one, proportionally in both axes.
    const Rect bounds = burst.boundingBoxOfPath();
    EXPECT_NEAR(bounds.minX(), map(15, 0).x, 1e-6);
    EXPECT_NEAR(bounds.maxX(), map(985, 0).x, 1e-6);
    EXPECT_NEAR(bounds.minY(), map(0, 625).y, 1e-6);
    EXPECT_NEAR(bounds.maxY(), map(0, 15).y, 1e-6);
    EXPECT_TRUE(burst.contains(map(500, 325)));
    EXPECT_FALSE(burst.contains(map(5, 640)));
  }
}

TEST(StarburstTest, ActionMarksAreThreeTeardropsOutsideTheCentre) {
  const Rect rect(0, 0, 1000, 650);
  const Path marks = CompositionRenderer::actionMarksPath(rect);
  int subpaths = 0;
  for (const PathElement& element : marks.elements()) {
    if (element.kind == PathElement::Kind::moveTo) ++subpaths;
  }
  EXPECT_EQ(subpaths, 3);
  // Inside each teardrop, between its tip and its round end; y flipped.
  for (const Point inside : {Point{240, 650 - 455}, Point{615, 650 - 555}, Point{420, 650 - 60}}) {
    EXPECT_TRUE(marks.contains(inside)) << inside.x << ", " << inside.y;
  }
  EXPECT_FALSE(marks.contains(Point{500, 325}));
}

TEST(BannerTextureTest, TileSizeSteps) {
  struct Row {
    double scale;
    std::optional<int> tileSize;
  };
  const double infinity = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {0, 64},
      {0.2, 64},
      {0.25, 64},
      {0.2501, 128},
      {1, 256},
      {1.01, 320},
      {3.75, 960},
      {3.76, 1024},
      {1e9, 1024},
      {infinity, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CompositionRenderer::bannerTextureTileSize(row.scale), row.tileSize) << row.scale;
  }
}

TEST(BannerTextureTest, KeysWriteEveryNumberInShortestForm) {
  struct Row {
    BannerTexture texture;
    int tileSize;
    Color color;
    std::string key;
  };
  const Row rows[] = {
      {BannerTexture::halftone,
       256,
       {0.9904, 0.7656, 0.12, 1},
       "false-256.0-0.9904-0.7656-0.12-1.0"},
      {BannerTexture::letterpressGrain, 1024, {1, 0, 0.5, 1}, "true-1024.0-1.0-0.0-0.5-1.0"},
      {BannerTexture::halftone,
       64,
       {0.1 + 0.2, 1.0 / 3, 0, 1},
       "false-64.0-0.30000000000000004-0.3333333333333333-0.0-1.0"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CompositionRenderer::bannerTextureKey(row.texture, row.tileSize, row.color), row.key);
  }
  // Colours a last digit apart keep apart.
  EXPECT_NE(CompositionRenderer::bannerTextureKey(BannerTexture::halftone, 64, {0.3, 0, 0, 1}),
            CompositionRenderer::bannerTextureKey(BannerTexture::halftone, 64,
                                                  {0.30000000000000004, 0, 0, 1}));
}

TEST(BannerTextureTest, PatternsContinueAcrossTileEdges) {
  const Path& dots = CompositionRenderer::halftoneDotsPath();
  // The dot centred on the tile's corner (radius 3.2) shows in all four corners.
  for (const Point corner : {Point{1, 1}, Point{127, 1}, Point{1, 127}, Point{127, 127}}) {
    EXPECT_TRUE(dots.contains(corner)) << corner.x << ", " << corner.y;
  }
  // Odd rows are offset by half a column.
  EXPECT_TRUE(dots.contains(Point{8, 16}));
  EXPECT_FALSE(dots.contains(Point{0, 16}));
  EXPECT_FALSE(dots.contains(Point{8, 8}));

  const Path& grain = CompositionRenderer::letterpressGrainPath();
  ASSERT_FALSE(grain.isEmpty());
  const Rect bounds = grain.boundingBoxOfPath();
  // Segments repeated a tile to each side, so the cut ones continue.
  EXPECT_LT(bounds.minX(), -120);
  EXPECT_GT(bounds.maxX(), 248);
  EXPECT_LT(bounds.minY(), -120);
  EXPECT_GT(bounds.maxY(), 248);
}

// Texture colours no other test uses, so the process-wide cache starts
// without their tiles.
Color uniqueColor(double seed) {
  return Color{0.123456 + seed * 1e-6, 0.5, 0.25, 1};
}

TEST(BannerTextureTest, TilesAreCachedPerColourPatternAndStep) {
  RasterImageCache& cache = RasterImageCache::bannerTextures();
  const Color colour = uniqueColor(1);
  const Path square = Path::rect(Rect(0, 0, 40, 40));
  struct Row {
    double scale;
    BannerTexture texture;
    int expectedTile;
  };
  // Halftone at U = 100 is one pattern unit a point; grain at U = 400 too.
  const Row rows[] = {
      {1, BannerTexture::halftone, 256},
      {1.1, BannerTexture::halftone, 320},
      {1.2, BannerTexture::halftone, 320},
      {1, BannerTexture::letterpressGrain, 256},
  };
  int entries = cache.count();
  for (const Row& row : rows) {
    const std::string key =
        CompositionRenderer::bannerTextureKey(row.texture, row.expectedTile, colour);
    const bool known = cache.contains(key);
    GraphicsContext context = flippedContext(80, 80, row.scale);
    const double size = row.texture == BannerTexture::halftone ? 100 : 400;
    CompositionRenderer::drawBannerTexture(square, row.texture, colour, size, context);
    EXPECT_TRUE(cache.contains(key)) << row.scale;
    if (!known) ++entries;
    EXPECT_EQ(cache.count(), entries) << row.scale;
    EXPECT_FALSE(test::isBlank(context.image()));
  }
}

TEST(BannerTextureTest, TilesStopAt1024Pixels) {
  RasterImageCache& cache = RasterImageCache::bannerTextures();
  const Color colour = uniqueColor(2);
  GraphicsContext context = flippedContext(64, 64);
  // 40 device pixels a pattern unit would ask for a tile of 10240 pixels.
  CompositionRenderer::drawBannerTexture(Path::rect(Rect(0, 0, 64, 64)), BannerTexture::halftone,
                                         colour, 4000, context);
  const std::string key =
      CompositionRenderer::bannerTextureKey(BannerTexture::halftone, 1024, colour);
  ASSERT_TRUE(cache.contains(key));
  const std::optional<QImage> tile = cache.image(key);
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->size(), QSize(1024, 1024));
}

TEST(BannerTextureTest, ClipsToThePathAndLeavesTheStateAlone) {
  GraphicsContext context = flippedContext(60, 60);
  context.setFillColor(Color{0, 1, 0, 1});
  context.setAlpha(0.75);
  const AffineTransform before = context.currentTransform();
  CompositionRenderer::drawBannerTexture(Path::ellipse(Rect(10, 10, 40, 40)),
                                         BannerTexture::halftone, Color{0, 0, 1, 1}, 20, context);
  EXPECT_EQ(context.currentTransform(), before);
  EXPECT_EQ(context.fillColor(), (Color{0, 1, 0, 1}));
  EXPECT_EQ(context.alpha(), 0.75);
  const QImage image = context.makeImage();
  EXPECT_EQ(test::pixel(image, 2, 2).alpha(), 0);
  EXPECT_EQ(test::pixel(image, 57, 57).alpha(), 0);
  bool dotInside = false;
  for (int y = 20; y < 40; ++y) {
    for (int x = 20; x < 40; ++x) dotInside |= test::pixel(image, x, y).alpha() > 0;
  }
  EXPECT_TRUE(dotInside);

  // No texture at all for a size or a device scale that is not finite.
  for (const double size : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    GraphicsContext other = flippedContext(20, 20);
    CompositionRenderer::drawBannerTexture(Path::rect(Rect(0, 0, 20, 20)), BannerTexture::halftone,
                                           Color{0, 0, 1, 1}, size, other);
    EXPECT_TRUE(test::isBlank(other.image()));
  }
}

// Counts the pixels within `tolerance` of a colour.
int countPixels(const QImage& image, const QColor& wanted, int tolerance = 3) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      count += test::near(test::pixel(image, x, y), wanted, tolerance);
  }
  return count;
}

TEST(IllustratedBannerTest, ComicBurstPrintsPaperDotsOutlineAndMarks) {
  const Rect rect(10, 10, 200, 100);
  const QImage image =
      drawBanner(illustratedBox(TextBannerStyle::comicBurst, rect), comicYellow, 220, 120);
  // The corners of the rect lie outside the burst.
  EXPECT_EQ(test::pixel(image, 12, 12).alpha(), 0);
  EXPECT_EQ(test::pixel(image, 207, 107).alpha(), 0);
  // Yellow paper with orange dots.
  EXPECT_GT(countPixels(image, QColor::fromRgbF(1, 0.9F, 0.12F)), 1000);
  EXPECT_GT(countPixels(image, QColor::fromRgbF(0.9904F, 0.7656F, 0.12F)), 50);
  // The near-black outline (0.06 × yellow) at the rightmost tip, which the
  // stretched design puts close to the rect's right edge.
  const QColor ink = QColor::fromRgbF(0.06F, 0.054F, 0.0072F);
  EXPECT_GT(countPixels(image, ink, 4), 200);
  const int tipX = static_cast<int>(rect.minX() + 0.985 * rect.width());
  const int tipY = static_cast<int>(rect.maxY() - 235.0 / 650 * rect.height());
  EXPECT_TRUE(test::near(test::pixel(image, tipX - 1, tipY), ink, 6));
  // Inside the first action mark.
  const int markX = static_cast<int>(rect.minX() + 0.24 * rect.width());
  const int markY = static_cast<int>(rect.maxY() - 455.0 / 650 * rect.height());
  EXPECT_TRUE(test::near(test::pixel(image, markX, markY), ink, 6));
}

TEST(IllustratedBannerTest, LetterpressIsAPaleSlabWithPinkGrain) {
  const Rect rect(4, 4, 120, 60);
  const QImage image =
      drawBanner(illustratedBox(TextBannerStyle::retroLetterpress, rect), letterpressRed, 128, 68);
  EXPECT_EQ(test::pixel(image, 2, 2).alpha(), 0);
  // The whole rect is printed, corners included.
  EXPECT_EQ(test::pixel(image, 4, 4).alpha(), 255);
  EXPECT_EQ(test::pixel(image, 123, 63).alpha(), 255);
  EXPECT_GT(countPixels(image, QColor::fromRgbF(0.995F, 0.9035F, 0.9045F)), 3000);
  // The grain: pinker pixels, not the paper, anywhere in the slab.
  int grain = 0;
  for (int y = 4; y < 64; ++y) {
    for (int x = 4; x < 124; ++x) grain += test::pixel(image, x, y).greenF() < 0.85;
  }
  EXPECT_GT(grain, 100);
}

TEST(IllustratedBannerTest, TextColourTintsOnlyTheComicDots) {
  const Rect rect(0, 0, 100, 60);
  const Ink blue{0.1, 0.2, 0.9, 1};
  for (const TextBannerStyle style :
       {TextBannerStyle::comicBurst, TextBannerStyle::retroLetterpress}) {
    BannerBox plain = illustratedBox(style, rect);
    BannerBox tinted = plain;
    tinted.text = blue;
    const Color background = style == TextBannerStyle::comicBurst ? comicYellow : letterpressRed;
    const std::string difference = test::compareImages(drawBanner(tinted, background, 100, 60),
                                                       drawBanner(plain, background, 100, 60), 0);
    if (style == TextBannerStyle::retroLetterpress) {
      EXPECT_EQ(difference, "");
    } else {
      EXPECT_NE(difference, "");
      const Color dots{comicYellow.r + 0.16 * (blue.r - comicYellow.r),
                       comicYellow.g + 0.16 * (blue.g - comicYellow.g),
                       comicYellow.b + 0.16 * (blue.b - comicYellow.b), 1};
      EXPECT_TRUE(RasterImageCache::bannerTextures().contains(
          CompositionRenderer::bannerTextureKey(BannerTexture::halftone, 128, dots)));
    }
  }
}

TEST(IllustratedBannerTest, TranslucentBackgroundCompositesTheWholePrintOnce) {
  for (const TextBannerStyle style :
       {TextBannerStyle::comicBurst, TextBannerStyle::retroLetterpress}) {
    const Color opaque = style == TextBannerStyle::comicBurst ? comicYellow : letterpressRed;
    const BannerBox box = illustratedBox(style, Rect(5, 5, 150, 90));
    const QImage full = drawBanner(box, opaque, 160, 100);
    const QImage half = drawBanner(box, opaque.withAlpha(0.5), 160, 100);
    int compared = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        const QRgb f = full.pixel(x, y);
        const QRgb h = half.pixel(x, y);
        // Premultiplied: every channel halves where one layer is composited.
        ASSERT_NEAR(qAlpha(h), qAlpha(f) / 2.0, 1.0) << x << ", " << y;
        ASSERT_NEAR(qRed(h), qRed(f) / 2.0, 1.0) << x << ", " << y;
        ASSERT_NEAR(qGreen(h), qGreen(f) / 2.0, 1.0) << x << ", " << y;
        compared += qAlpha(f) == 255;
      }
    }
    EXPECT_GT(compared, 1000);
  }
}

TEST(IllustratedBannerTest, OtherStylesAndEmptyRectsDrawNothing) {
  struct Row {
    TextBannerStyle style;
    Rect rect;
  };
  const Row rows[] = {
      {TextBannerStyle::pink, Rect(0, 0, 40, 40)},
      {TextBannerStyle::none, Rect(0, 0, 40, 40)},
      {TextBannerStyle::comicBurst, Rect(0, 0, 0, 40)},
      {TextBannerStyle::retroLetterpress, Rect::null()},
  };
  for (const Row& row : rows) {
    GraphicsContext context = flippedContext(40, 40);
    context.setAlpha(0.6);
    CompositionRenderer::drawIllustratedBanner(illustratedBox(row.style, row.rect), comicYellow,
                                               context);
    EXPECT_TRUE(test::isBlank(context.image())) << static_cast<int>(row.style);
    EXPECT_EQ(context.alpha(), 0.6);
  }
}

// Both looks with their text, as a text annotation draws them: the box, then
// the outlined letters.
TEST(IllustratedBannerTest, MatchesReferenceSheet) {
  GraphicsContext context = flippedContext(400, 140);
  struct Row {
    TextBannerStyle style;
    Point start;
    QString text;
  };
  const Row rows[] = {
      {TextBannerStyle::comicBurst, {50, 40}, QStringLiteral("POW!")},
      {TextBannerStyle::retroLetterpress, {240, 50}, QStringLiteral("Retro")},
  };
  for (const Row& row : rows) {
    Annotation annotation(Tool::text, row.start, Point{row.start.x + 300, row.start.y + 60});
    annotation.text = row.text;
    annotation.textBanner = row.style;
    annotation.fontName = fontName(row.style);
    annotation.bold = true;
    annotation.italic = true;
    annotation.fontSize = 30;
    const Rect boxRect = CompositionRenderer::bannerBoxRect(annotation);
    BannerBox box = illustratedBox(row.style, boxRect, annotation.fontSize);
    box.text = annotation.bannerTextInk();
    CompositionRenderer::drawIllustratedBanner(box, color(defaultBackgroundInk(row.style)),
                                               context);
    CompositionRenderer::drawOutlinedText(annotation, context);
  }
  EXPECT_EQ(test::compareWithReference(context.makeImage(), "illustrated-banners", 6), "");
}

}  // namespace
}  // namespace quillmark
