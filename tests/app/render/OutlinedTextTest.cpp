#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/AnnotationTextAttributes.h"
#include "app/model/TextLayout.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/OutlinedTextDrawing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFrame.h"
#include "platform/text/TextLayoutEngine.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::flippedContext;

using CompositionRenderer::IllustratedPathBox;

// A banner text in a fixed box, so its container is the box itself.
Annotation bannerText(const QString& text, TextBannerStyle style = TextBannerStyle::comicBurst,
                      double fontSize = 20) {
  Annotation annotation(Tool::text, Point{10, 10}, Point{210, 10 + 3 * fontSize});
  annotation.text = text;
  annotation.textBanner = style;
  annotation.fontName = QStringLiteral("Helvetica");
  annotation.bold = true;
  annotation.fontSize = fontSize;
  annotation.textBoxHeight = 3 * fontSize;
  return annotation;
}

QString postScriptName(const Annotation& annotation) {
  const std::optional<FontFace> face = annotation.textFace();
  return face ? face->postScriptName : QString();
}

TEST(IllustratedPathKeyTest, JoinsTextFontSizeTraitsContainerUnderlineAndAlignment) {
  struct Row {
    double fontSize;
    bool italic;
    bool underline;
    TextAlignment alignment;
    QString tail;
  };
  const Row rows[] = {
      {20, false, false, TextAlignment::left, "-20.0-2-(200.0, 60.0)-false-0"},
      {20.5, true, true, TextAlignment::center, "-20.5-3-(200.0, 60.0)-true-1"},
      {0.1, false, false, TextAlignment::right, "-0.1-2-(200.0, 60.0)-false-2"},
  };
  for (const Row& row : rows) {
    Annotation annotation = bannerText(QStringLiteral("Pow-wow"));
    annotation.fontSize = row.fontSize;
    annotation.italic = row.italic;
    annotation.underline = row.underline;
    annotation.textAlignment = row.alignment;
    const QString name = postScriptName(annotation);
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(CompositionRenderer::illustratedPathKey(annotation),
              QStringLiteral("Pow-wow-") + name + row.tail);
  }
}

class OutlinedTextCacheTest : public testing::Test {
 protected:
  void SetUp() override { CompositionRenderer::clearIllustratedPathCache(); }
};

TEST_F(OutlinedTextCacheTest, RepeatedPathsComeFromTheCache) {
  const Annotation annotation = bannerText(QStringLiteral("Kapow"));
  const auto before = CompositionRenderer::illustratedPathCacheStatistics();
  const std::shared_ptr<const IllustratedPathBox> first =
      CompositionRenderer::illustratedTextPath(annotation);
  const TextLayoutStatistics layout = TextLayoutEngine::statistics();
  const std::shared_ptr<const IllustratedPathBox> second =
      CompositionRenderer::illustratedTextPath(annotation);
  EXPECT_EQ(first, second);
  // The second call lays nothing out.
  EXPECT_EQ(TextLayoutEngine::statistics().frameMisses, layout.frameMisses);
  EXPECT_EQ(TextLayoutEngine::statistics().sizeMisses, layout.sizeMisses);
  const auto after = CompositionRenderer::illustratedPathCacheStatistics();
  EXPECT_EQ(after.builds, before.builds + 1);
  EXPECT_EQ(after.hits, before.hits + 1);
  EXPECT_EQ(after.count, 1U);
  EXPECT_EQ(after.cost, 512U * 5);

  // Drawing reuses it too, whatever the colours.
  GraphicsContext context = flippedContext(220, 80);
  Annotation recoloured = annotation;
  recoloured.bannerTextColor = Ink{0, 0.4, 1, 1};
  recoloured.bannerBackgroundColor = Ink{0.2, 0.9, 0.3, 1};
  CompositionRenderer::drawOutlinedText(annotation, context);
  CompositionRenderer::drawOutlinedText(recoloured, context);
  EXPECT_EQ(CompositionRenderer::illustratedTextPath(recoloured), first);
  EXPECT_EQ(CompositionRenderer::illustratedPathCacheStatistics().builds, after.builds);
}

TEST_F(OutlinedTextCacheTest, EveryLayoutChangeMakesANewPath) {
  const Annotation original = bannerText(QStringLiteral("Zap"));
  const auto box = CompositionRenderer::illustratedTextPath(original);
  using Change = void (*)(Annotation&);
  const Change changes[] = {
      [](Annotation& a) { a.text = QStringLiteral("Zap!"); },
      [](Annotation& a) { a.fontSize = 21; },
      [](Annotation& a) { a.italic = true; },
      [](Annotation& a) { a.fontName = QStringLiteral("Georgia"); },
      [](Annotation& a) { a.underline = true; },
      [](Annotation& a) { a.textAlignment = TextAlignment::center; },
      [](Annotation& a) { a.end.x += 1; },
      [](Annotation& a) { a.end.y += 1; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    Annotation changed = original;
    changes[i](changed);
    EXPECT_NE(CompositionRenderer::illustratedPathKey(changed),
              CompositionRenderer::illustratedPathKey(original))
        << i;
    EXPECT_NE(CompositionRenderer::illustratedTextPath(changed), box) << i;
  }
  // Moving the box keeps its path: the path is relative to the container.
  Annotation moved = original;
  moved.start = Point{40, 50};
  moved.end = Point{240, 110};
  EXPECT_EQ(CompositionRenderer::illustratedTextPath(moved), box);
}

TEST_F(OutlinedTextCacheTest, TextsOverTheLimitAreNeitherLookedUpNorStored) {
  struct Row {
    int length;
    bool cached;
  };
  for (const Row row : {Row{8192, true}, Row{8193, false}}) {
    CompositionRenderer::clearIllustratedPathCache();
    Annotation annotation = bannerText(QString(row.length, QLatin1Char('a')));
    annotation.fontSize = 4;
    const auto before = CompositionRenderer::illustratedPathCacheStatistics();
    const auto first = CompositionRenderer::illustratedTextPath(annotation);
    const auto second = CompositionRenderer::illustratedTextPath(annotation);
    const auto after = CompositionRenderer::illustratedPathCacheStatistics();
    EXPECT_EQ(first == second, row.cached) << row.length;
    EXPECT_EQ(after.builds - before.builds, row.cached ? 1U : 2U) << row.length;
    EXPECT_EQ(after.count, row.cached ? 1U : 0U) << row.length;
    EXPECT_EQ(after.cost, row.cached ? 512U * 8192 : 0U) << row.length;
    // Drawn all the same.
    EXPECT_FALSE(first->path.isEmpty()) << row.length;
  }
}

// The frame the path is made from, as the layout gives it.
std::shared_ptr<const TextFrame> layoutFrame(const Annotation& annotation) {
  const Rect container = CompositionRenderer::textContainerRect(annotation);
  return CompositionRenderer::cachedTextFrame(
      annotation.text, CompositionRenderer::textAttributes(annotation, Ink::white, false),
      container.size);
}

TEST_F(OutlinedTextCacheTest, GlyphsStandUprightInTheContainer) {
  Annotation annotation = bannerText(QStringLiteral("Hop\nla"));
  const auto frame = layoutFrame(annotation);
  ASSERT_EQ(frame->lines().size(), 2U);
  const Rect glyphs = frame->glyphBounds();
  const double h = CompositionRenderer::textContainerRect(annotation).height();
  const auto box = CompositionRenderer::illustratedTextPath(annotation);
  EXPECT_TRUE(box->fallback.empty());
  const Rect bounds = box->path.boundingBoxOfPath();
  // y down from the container's top: the frame's top glyph edge comes first.
  EXPECT_NEAR(bounds.minX(), glyphs.minX(), 0.01);
  EXPECT_NEAR(bounds.maxX(), glyphs.maxX(), 0.01);
  EXPECT_NEAR(bounds.minY(), h - glyphs.maxY(), 0.01);
  EXPECT_NEAR(bounds.maxY(), h - glyphs.minY(), 0.01);
  // The "H" of the first line: its crossbar is filled, above it between the
  // stems is not (an upside-down glyph would swap neither, a mirrored one
  // would move the stems).
  const TextFrameLine& first = frame->lines().front();
  const double baseline = h - first.origin.y;
  const double capHeight = first.glyphBounds.maxY();
  const double stem = first.runs.front().positions.front().x + 0.2 * 20;
  EXPECT_TRUE(box->path.contains(Point{stem, baseline - 0.5 * capHeight}));
  EXPECT_FALSE(box->path.contains(Point{stem, baseline + 2}));

  const Path outline = CompositionRenderer::illustratedTextOutline(annotation);
  const Rect moved = outline.boundingBoxOfPath();
  EXPECT_NEAR(moved.minX(), bounds.minX() + 10, 1e-9);
  EXPECT_NEAR(moved.minY(), bounds.minY() + 10, 1e-9);
}

TEST_F(OutlinedTextCacheTest, UnderlinesJoinTheGlyphPath) {
  Annotation annotation =
      bannerText(QStringLiteral("gypsy jig"), TextBannerStyle::retroLetterpress);
  annotation.underline = true;
  const auto box = CompositionRenderer::illustratedTextPath(annotation);
  const auto frame = layoutFrame(annotation);
  const double h = CompositionRenderer::textContainerRect(annotation).height();
  ASSERT_EQ(frame->underlineRects().size(), 1U);
  const Rect underline = frame->underlineRects().front();
  // Every point along the underline's middle is filled, also where it
  // crosses the descenders and under the space.
  const double y = h - underline.midY();
  int misses = 0;
  for (double x = underline.minX() + 0.25; x < underline.maxX() - 0.25; x += 0.25) {
    misses += !box->path.contains(Point{x, y});
  }
  EXPECT_EQ(misses, 0);
  Annotation plain = annotation;
  plain.underline = false;
  EXPECT_FALSE(CompositionRenderer::illustratedTextPath(plain)->path.contains(
      Point{underline.minX() + 0.5, y}));
}

TEST_F(OutlinedTextCacheTest, EmptyTextGivesAnEmptyPath) {
  const auto box = CompositionRenderer::illustratedTextPath(bannerText(QString()));
  EXPECT_TRUE(box->path.isEmpty());
  EXPECT_TRUE(box->fallback.empty());
  GraphicsContext context = flippedContext(40, 40);
  CompositionRenderer::drawOutlinedText(bannerText(QString()), context);
  EXPECT_TRUE(test::isBlank(context.image()));
}

// Which pixels the plain glyph path covers, drawn on its own.
QImage glyphCoverage(const Annotation& annotation, int width, int height) {
  GraphicsContext context = flippedContext(width, height);
  context.setFillColor(Color::black);
  context.fillPath(CompositionRenderer::illustratedTextOutline(annotation));
  return context.makeImage();
}

TEST(OutlinedTextDrawingTest, ComicLettersExtrudeDownAndRight) {
  Annotation annotation = bannerText(QStringLiteral("I"), TextBannerStyle::comicBurst, 40);
  annotation.bannerTextColor = Ink{0.9, 0.1, 0.1, 1};
  annotation.bannerBackgroundColor = Ink{1, 1, 0, 1};
  GraphicsContext context = flippedContext(220, 140);
  CompositionRenderer::drawOutlinedText(annotation, context);
  const QImage image = context.makeImage();
  const QImage coverage = glyphCoverage(annotation, 220, 140);
  const Rect stem = CompositionRenderer::illustratedTextOutline(annotation).boundingBoxOfPath();
  const int midY = static_cast<int>(stem.midY());
  const QColor dark = QColor::fromRgbF(0.06F, 0.06F, 0);
  // Beside the stem on the right: the extrusion (12 steps of 0.009 × 40).
  EXPECT_TRUE(test::near(test::pixel(image, static_cast<int>(stem.maxX()) + 2, midY), dark, 3));
  // On its left: nothing.
  EXPECT_EQ(test::pixel(image, static_cast<int>(stem.minX()) - 2, midY).alpha(), 0);
  // Below the foot: the extrusion; above the top: nothing.
  EXPECT_TRUE(test::near(
      test::pixel(image, static_cast<int>(stem.midX()) + 2, static_cast<int>(stem.maxY()) + 1),
      dark, 3));
  EXPECT_EQ(
      test::pixel(image, static_cast<int>(stem.midX()), static_cast<int>(stem.minY()) - 2).alpha(),
      0);
  // The face is the text colour with darker halftone dots on it.
  int face = 0;
  int dots = 0;
  const QColor dotColour =
      QColor::fromRgbF(0.9F + 0.48F * (0.06F - 0.9F), 0.1F + 0.48F * (0.06F - 0.1F), 0.1F * 0.52F);
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 220; ++x) {
      if (test::pixel(coverage, x, y).alpha() < 255) continue;
      const QColor c = test::pixel(image, x, y);
      face += test::near(c, QColor::fromRgbF(0.9F, 0.1F, 0.1F), 3);
      dots += test::near(c, dotColour, 3);
    }
  }
  EXPECT_GT(face, 20);
  EXPECT_GT(dots, 5);
}

TEST(OutlinedTextDrawingTest, LetterpressHasRimInkLineAndExtrusion) {
  Annotation annotation = bannerText(QStringLiteral("I"), TextBannerStyle::retroLetterpress, 60);
  // Four pixels a point, so the layers of a point or two each can be told apart.
  constexpr double scale = 4;
  GraphicsContext context = flippedContext(120, 400, scale);
  CompositionRenderer::drawOutlinedText(annotation, context);
  const QImage image = context.makeImage();
  const Rect stem = CompositionRenderer::illustratedTextOutline(annotation).boundingBoxOfPath();
  auto at = [&](double x) {
    return test::pixel(image, static_cast<int>(std::floor(x * scale)),
                       static_cast<int>(stem.midY() * scale));
  };
  const QColor red = QColor::fromRgbF(0.95F, 0.035F, 0.045F);
  struct Row {
    const char* layer;
    double x;
    QColor colour;
  };
  // The stroke of every paint is 0.046 × 60 = 2.76 wide; the near extrusion
  // reaches 6 × 0.222 to the right, the far one 12 × 0.222.
  const Row rows[] = {
      {"rim, left of the stem", stem.minX() - 0.7, Qt::white},
      {"ink line, inside the left edge", stem.minX() + 0.3, red},
      {"face", stem.midX(), QColor::fromRgbF(1, 0.7F, 0.2F)},
      {"near extrusion beyond the rim", stem.maxX() + 2, red},
      {"far extrusion", stem.maxX() + 3.4, QColor::fromRgbF(0.971F, 0.3143F, 0.1101F)},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(test::near(at(row.x), row.colour, 12))
        << row.layer << ": " << at(row.x).name(QColor::HexArgb).toStdString();
  }
  // Nothing up and to the left of the rim.
  EXPECT_EQ(at(stem.minX() - 2).alpha(), 0);
}

TEST(OutlinedTextDrawingTest, TranslucentFaceCompositesTheTextOnce) {
  for (const TextBannerStyle style :
       {TextBannerStyle::comicBurst, TextBannerStyle::retroLetterpress}) {
    Annotation annotation = bannerText(QStringLiteral("Wham"), style, 30);
    annotation.bannerTextColor = Ink{0.2, 0.5, 1, 1};
    GraphicsContext full = flippedContext(220, 110);
    CompositionRenderer::drawOutlinedText(annotation, full);
    annotation.bannerTextColor = Ink{0.2, 0.5, 1, 0.5};
    GraphicsContext half = flippedContext(220, 110);
    CompositionRenderer::drawOutlinedText(annotation, half);
    int opaque = 0;
    for (int y = 0; y < 110; ++y) {
      for (int x = 0; x < 220; ++x) {
        const QRgb f = full.image().pixel(x, y);
        const QRgb h = half.image().pixel(x, y);
        ASSERT_NEAR(qAlpha(h), qAlpha(f) / 2.0, 1.0) << x << ", " << y;
        ASSERT_NEAR(qBlue(h), qBlue(f) / 2.0, 1.0) << x << ", " << y;
        opaque += qAlpha(f) == 255;
      }
    }
    EXPECT_GT(opaque, 200);
  }
}

TEST(OutlinedTextDrawingTest, OtherStylesDrawNothing) {
  for (const TextBannerStyle style : {TextBannerStyle::none, TextBannerStyle::pink,
                                      TextBannerStyle::gradientText, TextBannerStyle::lockCard}) {
    GraphicsContext context = flippedContext(220, 80);
    context.setAlpha(0.4);
    CompositionRenderer::drawOutlinedText(bannerText(QStringLiteral("Quiet"), style), context);
    EXPECT_TRUE(test::isBlank(context.image())) << static_cast<int>(style);
    EXPECT_EQ(context.alpha(), 0.4);
  }
}

TEST(OutlinedTextDrawingTest, ColourEmojiAreDrawnFlatInTheirColours) {
  const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
  Annotation annotation = bannerText(QStringLiteral("A") + grin, TextBannerStyle::comicBurst, 30);
  // The colour font itself: the layout's own fallback may pick a font that
  // outlines the emoji.
  annotation.fontName = QStringLiteral("Noto Color Emoji");
  const auto box = CompositionRenderer::illustratedTextPath(annotation);
  ASSERT_EQ(box->fallback.size(), 1U);
  const CompositionRenderer::GlyphFallback& fallback = box->fallback.front();
  ASSERT_TRUE(fallback.run);
  EXPECT_FALSE(box->path.isEmpty());

  // The emoji alone, at twice the resolution.
  GraphicsContext context = flippedContext(440, 220, 2);
  CompositionRenderer::drawOutlinedText(annotation, context);
  const QImage image = context.makeImage();
  const Rect container = CompositionRenderer::textContainerRect(annotation);
  const Point position = fallback.run->positions[fallback.index];
  const double x = container.minX() + fallback.origin.x + position.x;
  const double baseline = container.maxY() - fallback.origin.y - position.y;
  int yellow = 0;
  for (int py = static_cast<int>(2 * (baseline - 25)); py < static_cast<int>(2 * baseline); ++py) {
    for (int px = static_cast<int>(2 * x); px < static_cast<int>(2 * (x + 30)) && px < 440; ++px) {
      const QColor c = test::pixel(image, px, py);
      // The grin's yellow face, neither the white frame colour nor the extrusion.
      yellow += c.alpha() == 255 && c.redF() > 0.9 && c.greenF() > 0.6 && c.blueF() < 0.4;
    }
  }
  EXPECT_GT(yellow, 200);
}

}  // namespace
}  // namespace quillmark
