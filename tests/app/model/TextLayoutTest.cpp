#include "app/model/TextLayout.h"

#include "app/model/AnnotationTextAttributes.h"
#include "app/model/TextBoxes.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextLayoutEngine.h"
#include "tests/app/model/PathsTestSupport.h"

#include <cmath>

namespace quillmark {
namespace {

using test::expectRectNear;

class TextLayoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  }
};

Annotation text(const QString& body, Point start = {100, 50}, Point end = {400, 250},
                double fontSize = 20) {
  Annotation a(Tool::text, start, end);
  a.text = body;
  a.fontName = QStringLiteral("Helvetica");
  a.fontSize = fontSize;
  return a;
}

TEST_F(TextLayoutTest, ContainerIsTheSpannedBoxAtLeastOnePointEachWay) {
  expectRectNear(CompositionRenderer::textContainerRect(text("a")), Rect(100, 50, 300, 200));
  // An end left of and above the start.
  expectRectNear(CompositionRenderer::textContainerRect(text("a", {100, 50}, {40, 10})),
                 Rect(100, 50, 1, 1));
}

TEST_F(TextLayoutTest, BackdropTextNarrowsToItsMeasuredWidth) {
  Annotation plain = text("Hello");
  Annotation boxed = plain;
  boxed.textBackdrop = Ink{0, 0, 0, 0.5};
  const double measured = CompositionRenderer::measuredTextSize(plain).width;
  EXPECT_EQ(CompositionRenderer::textContainerRect(plain).width(), 300);
  EXPECT_EQ(CompositionRenderer::textContainerRect(boxed).width(), std::ceil(measured) + 2);
  // Never wider than the box, never narrower than 1.
  boxed.end.x = boxed.start.x + 10;
  EXPECT_EQ(CompositionRenderer::textContainerRect(boxed).width(), 10);
  boxed.text.clear();
  EXPECT_EQ(CompositionRenderer::textContainerRect(boxed).width(), 2);
  // A transparent backdrop is no backdrop; a banner without title narrows too.
  boxed = plain;
  boxed.textBackdrop = Ink{0, 0, 0, 0};
  EXPECT_EQ(CompositionRenderer::textContainerRect(boxed).width(), 300);
  boxed.textBanner = TextBannerStyle::pill;
  EXPECT_EQ(CompositionRenderer::textContainerRect(boxed).width(), std::ceil(measured) + 2);
  boxed.textBoxHeight = 80;  // a fixed height keeps the whole box
  EXPECT_EQ(CompositionRenderer::textContainerRect(boxed).width(), 300);
}

TEST_F(TextLayoutTest, EmptyAndBlankTexts) {
  Annotation empty = text("");
  const Rect container = CompositionRenderer::textContainerRect(empty);
  expectRectNear(CompositionRenderer::textFrame(empty), container);
  EXPECT_TRUE(CompositionRenderer::textLayoutRect(empty).isNull());
  EXPECT_TRUE(CompositionRenderer::textBaselines(empty).empty());
  empty.textBoxHeight = 90;
  EXPECT_TRUE(CompositionRenderer::textLayoutRect(empty).isNull());

  Annotation blank = text("   ");
  EXPECT_TRUE(CompositionRenderer::textLayoutRect(blank).isNull());
  EXPECT_TRUE(CompositionRenderer::textBaselines(blank).empty());
  blank.textBoxHeight = 90;
  const double measured = CompositionRenderer::measuredTextSize(blank).height;
  expectRectNear(CompositionRenderer::textLayoutRect(blank),
                 Rect(100, 50, 300, std::max(90.0, std::ceil(measured) + 2)));
  blank.textBoxHeight = 3;
  expectRectNear(CompositionRenderer::textLayoutRect(blank),
                 Rect(100, 50, 300, std::ceil(measured) + 2));
}

TEST_F(TextLayoutTest, BaselinesOfOneAndSeveralLines) {
  const std::vector<double> one = CompositionRenderer::textBaselines(text("Single"));
  ASSERT_EQ(one.size(), 1u);
  const Rect layout = CompositionRenderer::textLayoutRect(text("Single"));
  EXPECT_GT(one[0], layout.minY());
  EXPECT_LT(one[0], layout.maxY());
  EXPECT_GT(one[0], 50);

  const std::vector<double> three = CompositionRenderer::textBaselines(text("one\ntwo\nthree"));
  ASSERT_EQ(three.size(), 2u);
  const double step = (three[1] - three[0]) / 2;
  EXPECT_GT(step, 15);
  EXPECT_NEAR(three[0], one[0], 1e-9);
}

TEST_F(TextLayoutTest, WrapsWithinTheBoxWidth) {
  Annotation narrow = text("many words that cannot share one line", {0, 0}, {120, 400});
  const Rect layout = CompositionRenderer::textLayoutRect(narrow);
  EXPECT_GE(layout.minX(), 0);
  EXPECT_LE(layout.maxX(), 120);
  const std::vector<double> baselines = CompositionRenderer::textBaselines(narrow);
  ASSERT_EQ(baselines.size(), 2u);
  const Size measured = CompositionRenderer::measuredTextSize(narrow);
  EXPECT_LE(measured.width, 120);
  // Several lines: the measured height spans them all.
  EXPECT_GT(baselines[1] - baselines[0], 2 * 20);
  EXPECT_GT(measured.height, baselines[1] - baselines[0]);
}

TEST_F(TextLayoutTest, UnderlineWidensTheLayoutRect) {
  Annotation plain = text("ABC");
  Annotation underlined = plain;
  underlined.underline = true;
  const Rect without = CompositionRenderer::textLayoutRect(plain);
  const Rect with = CompositionRenderer::textLayoutRect(underlined);
  EXPECT_GT(with.maxY(), without.maxY());
  EXPECT_EQ(with.minY(), without.minY());
}

TEST_F(TextLayoutTest, BoxedTextSpansItsContainerWidth) {
  Annotation boxed = text("Hi");
  boxed.textBanner = TextBannerStyle::white;
  const Rect container = CompositionRenderer::textContainerRect(boxed);
  const Rect layout = CompositionRenderer::textLayoutRect(boxed);
  EXPECT_EQ(layout.minX(), container.minX());
  EXPECT_EQ(layout.width(), container.width());
  // With a fixed height the layout fills the box from its top.
  boxed.textBoxHeight = 120;
  expectRectNear(CompositionRenderer::textLayoutRect(boxed), Rect(100, 50, 300, 120));
}

TEST_F(TextLayoutTest, GlyphRectLiesInsideTheContainer) {
  const Annotation a = text("Glyphs");
  const Rect glyphs = CompositionRenderer::textFrame(a);
  const Rect container = CompositionRenderer::textContainerRect(a);
  EXPECT_TRUE(container.contains(glyphs));
  EXPECT_LT(glyphs.width(), container.width());
  EXPECT_NEAR(glyphs.minY(), CompositionRenderer::textLayoutRect(a).minY(), 1e-9);
}

TEST_F(TextLayoutTest, ColourSharesTheMeasuredSizeButNotTheDrawnFrame) {
  TextLayoutEngine::clearCaches();
  Annotation pink = text("Shared measurement");
  Annotation blue = pink;
  blue.color = Ink{0, 0, 1, 1};
  const TextLayoutStatistics before = TextLayoutEngine::statistics();
  const Size first = CompositionRenderer::measuredTextSize(pink);
  EXPECT_EQ(CompositionRenderer::measuredTextSize(blue), first);
  EXPECT_EQ(CompositionRenderer::measuredTextSize(pink), first);
  const TextLayoutStatistics after = TextLayoutEngine::statistics();
  EXPECT_EQ(after.sizeMisses - before.sizeMisses, 1u);
  EXPECT_EQ(after.sizeHits - before.sizeHits, 2u);

  // Repeated geometry reuses the geometry frame.
  CompositionRenderer::textLayoutRect(pink);
  const TextLayoutStatistics laidOut = TextLayoutEngine::statistics();
  CompositionRenderer::textLayoutRect(pink);
  CompositionRenderer::textBaselines(blue);
  const TextLayoutStatistics repeated = TextLayoutEngine::statistics();
  EXPECT_EQ(repeated.frameMisses, laidOut.frameMisses);
  EXPECT_EQ(repeated.frameHits - laidOut.frameHits, 2u);

  // Frames drawn in the annotation's colour are kept apart.
  const Size container = CompositionRenderer::textContainerRect(pink).size;
  const auto pinkFrame = CompositionRenderer::cachedTextFrame(
      pink.text, CompositionRenderer::textAttributes(pink, pink.color, false), container);
  const auto blueFrame = CompositionRenderer::cachedTextFrame(
      blue.text, CompositionRenderer::textAttributes(blue, blue.color, false), container);
  EXPECT_NE(pinkFrame.get(), blueFrame.get());
  EXPECT_EQ(pinkFrame->lines(), blueFrame->lines());
}

TEST_F(TextLayoutTest, UnusableNumbersLayOutNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Annotation a = text("Numbers");
  a.fontSize = nan;
  EXPECT_TRUE(CompositionRenderer::textLayoutRect(a).isNull());
  EXPECT_EQ(CompositionRenderer::measuredTextSize(a), (Size{0, 0}));
  a = text("Numbers", {0, 0}, {nan, nan});
  expectRectNear(CompositionRenderer::textContainerRect(a), Rect(0, 0, 1, 1));
  a.textBanner = TextBannerStyle::titleInfo;
  const Rect banner = CompositionRenderer::textLayoutRect(a);
  EXPECT_TRUE(std::isfinite(banner.height()));
}

}  // namespace
}  // namespace quillmark
