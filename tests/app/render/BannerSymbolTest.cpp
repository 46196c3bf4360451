#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/DefaultTextFont.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/render/BannerSampleDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
#include "app/render/RasterImageCache.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/text/FontRegistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace quillmark {
namespace {

using test::flippedContext;

using test::near;
using test::pixel;

const QString kSymbolsFolder = QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols");

QImage drawn(int width, int height, const std::function<void(GraphicsContext&)>& draw,
             double scale = 1) {
  GraphicsContext context = flippedContext(width, height);
  context.scaleBy(scale, scale);
  draw(context);
  return context.makeImage();
}

Rect opaqueBounds(const QImage& image, int threshold = 0) {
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

int countNear(const QImage& image, const Rect& area, QColor colour, int tolerance) {
  int count = 0;
  for (int y = std::max(0, int(area.minY())); y < std::min(image.height(), int(area.maxY())); ++y) {
    for (int x = std::max(0, int(area.minX())); x < std::min(image.width(), int(area.maxX()));
         ++x) {
      if (near(pixel(image, x, y), colour, tolerance)) ++count;
    }
  }
  return count;
}

QColor qcolor(const Ink& ink) {
  return QColor::fromRgbF(float(ink.r), float(ink.g), float(ink.b), float(ink.a));
}

Annotation banner(TextBannerStyle style, Point start = {20, 20}, Point end = {220, 140},
                  double fontSize = 16) {
  Annotation annotation(Tool::text, start, end);
  annotation.textBanner = style;
  annotation.text = QStringLiteral("A short description");
  annotation.bannerTitle = QStringLiteral("Title");
  annotation.fontName = QStringLiteral("Helvetica");
  annotation.fontSize = fontSize;
  return annotation;
}

class BannerSymbolTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
    CompositionRenderer::setBannerSymbolFolder(kSymbolsFolder);
  }
};

struct TileRow {
  double pixels;
  std::optional<int> tile;
};

TEST(BannerSymbolTileTest, TakesTheFirstTileThatIsNotSmaller) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const TileRow rows[] = {
      {40, 64},          {20, 32},           {0.5, 32},           {32, 32},
      {33, 64},          {512, 512},         {513, 1024},         {5000, 1024},
      {0, std::nullopt}, {-3, std::nullopt}, {nan, std::nullopt}, {infinity, std::nullopt}};
  for (const TileRow& row : rows) {
    EXPECT_EQ(CompositionRenderer::bannerSymbolTileSize(row.pixels), row.tile) << row.pixels;
  }
}

TEST_F(BannerSymbolTest, TileFollowsTheDeviceScale) {
  // 0.3 × 100 = 30 is held to 1.25 × 16 = 20 points.
  Annotation annotation = banner(TextBannerStyle::titleClassic, {10, 10}, {110, 90});
  annotation.bannerIcon = BannerIcon::bookmark;
  EXPECT_EQ(CompositionRenderer::bannerSymbolRect(annotation), Rect(10, 10, 20, 20));
  RasterImageCache& cache = RasterImageCache::bannerSymbols();
  drawn(80, 80, [&](GraphicsContext& c) { CompositionRenderer::drawBannerSymbol(annotation, c); });
  EXPECT_TRUE(cache.contains(CompositionRenderer::bannerSymbolKey(BannerIcon::bookmark, 32)));
  drawn(
      160, 160, [&](GraphicsContext& c) { CompositionRenderer::drawBannerSymbol(annotation, c); },
      2);
  EXPECT_TRUE(cache.contains(CompositionRenderer::bannerSymbolKey(BannerIcon::bookmark, 64)));
}

TEST_F(BannerSymbolTest, ClassicSymbolSitsAtTheCornerOthersOnTheTitlesCapHeight) {
  const Annotation classic = banner(TextBannerStyle::titleClassic);
  const Annotation info = banner(TextBannerStyle::titleInfo);
  EXPECT_EQ(CompositionRenderer::bannerSymbolRect(classic), Rect(20, 20, 20, 20));

  const Rect rect = CompositionRenderer::bannerSymbolRect(info);
  EXPECT_EQ(rect.minX(), 20);
  EXPECT_EQ(rect.width(), 20);
  EXPECT_EQ(rect.height(), 20);
  const Annotation title = CompositionRenderer::bannerParts(info).title;
  const std::vector<double> baselines = CompositionRenderer::textBaselines(title);
  ASSERT_FALSE(baselines.empty());
  // Centred between the baseline and the top of the capitals.
  EXPECT_LT(rect.midY(), baselines.front() - 0.2 * title.fontSize);
  EXPECT_GT(rect.midY(), baselines.front() - 0.5 * title.fontSize);
}

TEST_F(BannerSymbolTest, HiddenIconDrawsNothingShownIconDrawsInItsColour) {
  Annotation annotation = banner(TextBannerStyle::titleInfo);
  annotation.bannerIcon = BannerIcon::info;
  annotation.bannerIconColor = Ink{0, 0.6, 0.2, 1};
  const Rect rect = CompositionRenderer::bannerSymbolRect(annotation);
  const auto render = [&](const Annotation& a) {
    return drawn(240, 160,
                 [&](GraphicsContext& c) { CompositionRenderer::drawBannerSymbol(a, c); });
  };
  const QImage shown = render(annotation);
  EXPECT_GT(countNear(shown, rect, QColor(0, 153, 51), 2), 40);
  const Rect bounds = opaqueBounds(shown);
  EXPECT_TRUE(rect.insetBy(-1, -1).contains(bounds)) << bounds.minX() << "," << bounds.minY();

  annotation.bannerIconVisible = false;
  EXPECT_TRUE(test::isBlank(render(annotation)));
  annotation.bannerIconVisible = true;
  EXPECT_FALSE(test::isBlank(render(annotation)));
}

TEST_F(BannerSymbolTest, RepeatedDrawsTakeTheTileFromTheCache) {
  RasterImageCache& cache = RasterImageCache::bannerSymbols();
  Annotation annotation = banner(TextBannerStyle::titleSoft);
  annotation.bannerIcon = BannerIcon::star;
  const std::string key = CompositionRenderer::bannerSymbolKey(BannerIcon::star, 32);
  const auto render = [&] {
    return drawn(240, 160,
                 [&](GraphicsContext& c) { CompositionRenderer::drawBannerSymbol(annotation, c); });
  };
  const QImage first = render();
  ASSERT_TRUE(cache.contains(key));
  const int count = cache.count();
  const QImage second = render();
  EXPECT_EQ(cache.count(), count);
  EXPECT_EQ(test::compareImages(second, first, 0), "");

  // A tile planted under another key is what the next draw shows.
  Annotation planted = annotation;
  planted.bannerIcon = BannerIcon::shield;
  planted.fontSize = 80;
  planted.end = Point{620, 400};
  const Rect rect = CompositionRenderer::bannerSymbolRect(planted);
  ASSERT_EQ(CompositionRenderer::bannerSymbolTileSize(rect.width()), 128);
  QImage square(128, 128, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::white);
  cache.insert(square, CompositionRenderer::bannerSymbolKey(BannerIcon::shield, 128));
  const QImage image = drawn(
      700, 420, [&](GraphicsContext& c) { CompositionRenderer::drawBannerSymbol(planted, c); });
  const Rect inner = rect.insetBy(1, 1);
  const int area = int(inner.width()) * int(inner.height());
  EXPECT_EQ(countNear(image, inner, qcolor(planted.bannerIconInk()), 1), area);
}

TEST_F(BannerSymbolTest, SymbolThatCannotBeReadDrawsNothing) {
  const std::filesystem::path empty = test::makeTemporaryFolder();
  CompositionRenderer::setBannerSymbolFolder(QString::fromStdString(empty.string()));
  Annotation annotation = banner(TextBannerStyle::titleSuccess);
  annotation.bannerIcon = BannerIcon::bell;
  const QImage image = drawn(
      960, 640, [&](GraphicsContext& c) { CompositionRenderer::drawBannerSymbol(annotation, c); },
      4);
  CompositionRenderer::setBannerSymbolFolder(kSymbolsFolder);
  EXPECT_TRUE(test::isBlank(image));
  EXPECT_FALSE(RasterImageCache::bannerSymbols().contains(
      CompositionRenderer::bannerSymbolKey(BannerIcon::bell, 128)));
}

struct ShadowPathRow {
  const char* name;
  TextBannerStyle style;
  std::optional<Ink> backdrop;
  std::optional<Ink> background;
  bool casts;
};

class BannerShadowPathTest : public BannerSymbolTest,
                             public testing::WithParamInterface<ShadowPathRow> {};

TEST_P(BannerShadowPathTest, CastsOnlyForABox) {
  const ShadowPathRow& row = GetParam();
  Annotation annotation = banner(row.style);
  annotation.textBackdrop = row.backdrop;
  annotation.bannerBackgroundColor = row.background;
  EXPECT_EQ(CompositionRenderer::bannerShadowPath(annotation).has_value(), row.casts);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, BannerShadowPathTest,
    testing::Values(
        ShadowPathRow{"plain", TextBannerStyle::none, std::nullopt, std::nullopt, false},
        ShadowPathRow{"plain_backdrop", TextBannerStyle::none, Ink::white, std::nullopt, true},
        ShadowPathRow{"clear_backdrop", TextBannerStyle::none, Ink::clear, std::nullopt, false},
        ShadowPathRow{"handwritten", TextBannerStyle::handwritten, std::nullopt, std::nullopt,
                      false},
        ShadowPathRow{"gradient_text", TextBannerStyle::gradientText, std::nullopt, Ink::white,
                      false},
        ShadowPathRow{"bracket", TextBannerStyle::bracket, std::nullopt, std::nullopt, false},
        ShadowPathRow{"bracket_background", TextBannerStyle::bracket, std::nullopt, Ink::white,
                      true},
        ShadowPathRow{"underline", TextBannerStyle::underline, std::nullopt, std::nullopt, false},
        ShadowPathRow{"underline_background", TextBannerStyle::underline, std::nullopt, Ink::white,
                      true},
        ShadowPathRow{"pink", TextBannerStyle::pink, std::nullopt, std::nullopt, true},
        ShadowPathRow{"title", TextBannerStyle::titleInfo, std::nullopt, std::nullopt, true},
        ShadowPathRow{"marker_note", TextBannerStyle::markerNote, std::nullopt, std::nullopt,
                      true}),
    [](const testing::TestParamInfo<ShadowPathRow>& info) { return std::string(info.param.name); });

TEST_F(BannerSymbolTest, BackdropSilhouetteFollowsTheRounding) {
  Annotation annotation = banner(TextBannerStyle::none);
  annotation.textBackdrop = Ink{1, 1, 0, 1};
  annotation.textBackdropRounding = 0.0;
  const Rect box = CompositionRenderer::bannerBoxRect(annotation);
  const Point corner{box.minX() + 0.3, box.minY() + 0.3};
  const std::optional<Path> square = CompositionRenderer::bannerShadowPath(annotation);
  ASSERT_TRUE(square);
  const Rect bounds = square->boundingBoxOfPath();
  EXPECT_NEAR(bounds.minX(), box.minX(), 1e-9);
  EXPECT_NEAR(bounds.minY(), box.minY(), 1e-9);
  EXPECT_NEAR(bounds.maxX(), box.maxX(), 1e-9);
  EXPECT_NEAR(bounds.maxY(), box.maxY(), 1e-9);
  EXPECT_TRUE(square->contains(corner));
  annotation.textBackdropRounding = 1.0;
  const std::optional<Path> round = CompositionRenderer::bannerShadowPath(annotation);
  ASSERT_TRUE(round);
  EXPECT_FALSE(round->contains(corner));
  EXPECT_TRUE(round->contains(Point{box.midX(), box.midY()}));
}

TEST_F(BannerSymbolTest, CaptionSilhouetteHasItsTailAndTurnsWithTheText) {
  Annotation annotation = banner(TextBannerStyle::caption);
  annotation.text = QStringLiteral("Caption");
  const Rect box = CompositionRenderer::bannerBoxRect(annotation);
  const double u = annotation.fontSize;
  const Point inTail{box.minX() + 0.33 * box.height(), box.maxY() + 0.05 * u};
  const std::optional<Path> upright = CompositionRenderer::bannerShadowPath(annotation);
  ASSERT_TRUE(upright);
  EXPECT_TRUE(upright->contains(inTail));
  EXPECT_NEAR(upright->boundingBoxOfPath().maxY(), box.maxY() + 0.23 * u, 1e-9);

  annotation.textRotation = 90;
  const std::optional<Path> turned = CompositionRenderer::bannerShadowPath(annotation);
  ASSERT_TRUE(turned);
  const AffineTransform rotation = CompositionRenderer::textRotationTransform(annotation);
  const Point turnedTail = inTail.applying(rotation);
  EXPECT_TRUE(turned->contains(turnedTail));
  EXPECT_FALSE(turned->contains(inTail));
}

TEST_F(BannerSymbolTest, TitleAndDescriptionTakeTheirOwnColours) {
  Annotation annotation = banner(TextBannerStyle::titleInfo);
  annotation.bannerTitleColor = Ink{0.9, 0.1, 0.1, 1};
  annotation.bannerTextColor = Ink{0.1, 0.1, 0.9, 1};
  const CompositionRenderer::BannerParts parts = CompositionRenderer::bannerParts(annotation);
  const QImage image = drawn(260, 180, [&](GraphicsContext& c) {
    CompositionRenderer::drawBannerTitleText(annotation, c);
  });
  const auto partArea = [](const Annotation& part) {
    return Rect(part.start.x, part.start.y, part.end.x - part.start.x, part.end.y - part.start.y);
  };
  const QColor red(230, 26, 26), blue(26, 26, 230);
  EXPECT_GT(countNear(image, partArea(parts.title), red, 3), 20);
  EXPECT_EQ(countNear(image, partArea(parts.title), blue, 3), 0);
  EXPECT_GT(countNear(image, partArea(parts.description), blue, 3), 20);
  EXPECT_EQ(countNear(image, partArea(parts.description), red, 3), 0);
}

TEST_F(BannerSymbolTest, EditorBackdropPaintsTheBoxWithoutTheText) {
  Annotation annotation = banner(TextBannerStyle::none);
  annotation.color = Ink::black;
  annotation.textBackdrop = Ink{0.2, 0.8, 0.4, 1};
  annotation.textBackdropRounding = 0.0;
  const Rect box = CompositionRenderer::bannerBoxRect(annotation);
  const QImage image = drawn(260, 180, [&](GraphicsContext& c) {
    CompositionRenderer::drawBannerBehindEditor(annotation,
                                                CompositionRenderer::BannerEffects::none, c, 1);
  });
  const QColor green(51, 204, 102);
  const int area = int(box.width() - 2) * int(box.height() - 2);
  EXPECT_EQ(countNear(image, box.insetBy(1, 1), green, 2), area);
  EXPECT_EQ(opaqueBounds(image), box.integral());

  Annotation plain = banner(TextBannerStyle::none);
  EXPECT_TRUE(test::isBlank(drawn(260, 180, [&](GraphicsContext& c) {
    CompositionRenderer::drawBannerBehindEditor(
        plain, CompositionRenderer::BannerEffects::shadowAndGlow, c, 1);
  })));
}

TEST_F(BannerSymbolTest, EditorBackdropOfATitleBannerShowsItsSymbol) {
  Annotation annotation = banner(TextBannerStyle::titleSuccess);
  annotation.bannerIcon = BannerIcon::flag;
  annotation.bannerIconColor = Ink{0.8, 0.1, 0.6, 1};
  const Rect symbol = CompositionRenderer::bannerSymbolRect(annotation);
  const QImage image = drawn(260, 180, [&](GraphicsContext& c) {
    CompositionRenderer::drawBannerBehindEditor(annotation,
                                                CompositionRenderer::BannerEffects::none, c, 1);
  });
  EXPECT_GT(countNear(image, symbol, QColor(204, 26, 153), 2), 20);
  annotation.bannerIconVisible = false;
  const QImage hidden = drawn(260, 180, [&](GraphicsContext& c) {
    CompositionRenderer::drawBannerBehindEditor(annotation,
                                                CompositionRenderer::BannerEffects::none, c, 1);
  });
  EXPECT_EQ(countNear(hidden, symbol, QColor(204, 26, 153), 2), 0);
}

class BannerStyleSampleTest : public BannerSymbolTest,
                              public testing::WithParamInterface<TextBannerStyle> {};

// The sample is centred in its card and fits it, whatever the card's shape.
TEST_P(BannerStyleSampleTest, IsCentredInTheCard) {
  for (const Rect card : {Rect(20, 30, 200, 100), Rect(40, 10, 120, 140)}) {
    const QImage image = drawn(260, 180, [&](GraphicsContext& c) {
      CompositionRenderer::drawBannerStyleSample(GetParam(), c, card);
    });
    const Rect bounds = opaqueBounds(image, 8);
    ASSERT_FALSE(bounds.isNull());
    EXPECT_TRUE(card.insetBy(-2, -2).contains(bounds))
        << bounds.minX() << "," << bounds.minY() << " " << bounds.width() << "x" << bounds.height();
    EXPECT_NEAR(bounds.midX(), card.midX(), 0.12 * card.width());
    EXPECT_NEAR(bounds.midY(), card.midY(), 0.12 * card.height());
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, BannerStyleSampleTest,
                         testing::Values(TextBannerStyle::none, TextBannerStyle::handwritten,
                                         TextBannerStyle::gradientText, TextBannerStyle::titleInfo,
                                         TextBannerStyle::lockCard, TextBannerStyle::blue),
                         [](const testing::TestParamInfo<TextBannerStyle>& info) {
                           return std::to_string(static_cast<int>(info.param));
                         });

TEST_F(BannerSymbolTest, TitledSampleScalesWithItsCard) {
  const auto render = [](const Rect& card) {
    return drawn(400, 400, [&](GraphicsContext& c) {
      CompositionRenderer::drawTitledBannerSample(TextBannerStyle::titleHighlight, c, card);
    });
  };
  const Rect small = opaqueBounds(render(Rect(10, 10, 150, 150)), 8);
  const Rect large = opaqueBounds(render(Rect(20, 20, 300, 300)), 8);
  ASSERT_FALSE(small.isNull());
  EXPECT_TRUE(Rect(10, 10, 150, 150).insetBy(-1, -1).contains(small));
  EXPECT_NEAR(large.width(), 2 * small.width(), 3);
  EXPECT_NEAR(large.minX() - 20, 2 * (small.minX() - 10), 3);
  EXPECT_NEAR(large.minY() - 20, 2 * (small.minY() - 10), 3);
}

TEST(BannerSampleFontTest, DefaultTextFontIsImpact) {
  EXPECT_EQ(defaultTextFontName(), QStringLiteral("Impact"));
  EXPECT_EQ(CompositionRenderer::defaultShadowLighting, (ShadowLighting{120, 1}));
}

// Symbols and title lines of two title banners, drawn without their boxes.
TEST_F(BannerSymbolTest, SymbolAndTitleTextMatchReference) {
  GraphicsContext context = flippedContext(300, 200, 1, Qt::white);
  Annotation classic = banner(TextBannerStyle::titleClassic, {10, 10}, {150, 190}, 14);
  classic.bannerIcon = BannerIcon::lightbulb;
  Annotation info = banner(TextBannerStyle::titleInfo, {160, 10}, {295, 190}, 14);
  info.bannerIcon = BannerIcon::checkmark;
  for (const Annotation& annotation : {classic, info}) {
    CompositionRenderer::drawBannerSymbol(annotation, context);
    CompositionRenderer::drawBannerTitleText(annotation, context);
  }
  // Antialiased glyph and symbol edges: ±6 per channel.
  EXPECT_EQ(test::compareWithReference(context.makeImage(), "text-banner-title", 6), "");
}

}  // namespace
}  // namespace quillmark
