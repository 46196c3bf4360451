#include "app/model/TextBoxes.h"

#include "app/model/AnnotationTextAttributes.h"
#include "app/model/TextLayout.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/text/FontRegistry.h"
#include "tests/app/model/PathsTestSupport.h"

#include <cmath>

namespace quillmark {
namespace {

using test::contains;
using test::expectRectNear;

class TextBoxesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  }
};

Annotation banner(TextBannerStyle style, Point start = {100, 100}, Point end = {400, 160},
                  double fontSize = 20) {
  Annotation a(Tool::text, start, end);
  a.text = QStringLiteral("Description text");
  a.fontName = QStringLiteral("Helvetica");
  a.fontSize = fontSize;
  a.textBanner = style;
  a.bannerTitle = QStringLiteral("Title");
  return a;
}

TEST_F(TextBoxesTest, TitleBannersSplitIntoTitleAndDescription) {
  const double fs = 20;
  struct Row {
    TextBannerStyle style;
    std::optional<bool> iconVisible;
    double titleX;  // banner coordinates
    double titleY;
  };
  // Icon room for a 300-wide banner: min(0.4 × 300, 0.4 fs + min(0.3 × 300, 1.25 fs)) = 33.
  const Row rows[] = {
      {TextBannerStyle::titleClassic, std::nullopt, 0, 2.05 * fs},
      {TextBannerStyle::titleClassic, false, 0, 0.12 * fs},
      {TextBannerStyle::titleInfo, std::nullopt, 33, 0.12 * fs},
      {TextBannerStyle::titleSuccess, false, 0, 0.12 * fs},
      {TextBannerStyle::lockCard, true, 33, 0.12 * fs},
  };
  for (const Row& row : rows) {
    Annotation a = banner(row.style);
    a.bannerIconVisible = row.iconVisible;
    const CompositionRenderer::BannerParts parts = CompositionRenderer::bannerParts(a);
    const std::string label = std::string(title(row.style));
    EXPECT_NEAR(parts.title.start.x, 100 + row.titleX, 1e-9) << label;
    EXPECT_NEAR(parts.title.start.y, 100 + row.titleY, 1e-9) << label;
    EXPECT_EQ(parts.title.text, QStringLiteral("Title")) << label;
    EXPECT_EQ(parts.title.bold, true) << label;
    EXPECT_NEAR(parts.title.fontSize, 1.12 * fs, 1e-12) << label;
    EXPECT_EQ(parts.title.textBanner, TextBannerStyle::none) << label;
    EXPECT_EQ(parts.description.text, a.text) << label;
    EXPECT_EQ(parts.description.start.x, 100) << label;
    // The description begins at least 2 fs below the top, and 0.4 fs below the title.
    const double offset = CompositionRenderer::bannerDescriptionOffset(a);
    EXPECT_NEAR(parts.description.start.y, 100 + offset, 1e-9) << label;
    EXPECT_GE(offset, 2 * fs) << label;
    EXPECT_NEAR(offset, 0.4 * fs + std::max(parts.title.end.y - 100, 1.6 * fs), 1e-9) << label;
    // Its bottom is never above the annotation's end.
    EXPECT_GE(parts.description.end.y, a.end.y) << label;
    // Title baselines first, then the description's.
    const std::vector<double> baselines = CompositionRenderer::textBaselines(a);
    ASSERT_EQ(baselines.size(), 2u) << label;
    EXPECT_LT(baselines[0], parts.title.end.y) << label;
    EXPECT_GT(baselines[1], parts.description.start.y) << label;
  }
}

TEST_F(TextBoxesTest, NarrowBannersGiveTheIconWhatRoomThereIs) {
  Annotation a = banner(TextBannerStyle::titleInfo, {10, 10}, {12, 60});
  EXPECT_NEAR(CompositionRenderer::bannerParts(a).title.start.x, 10 + 0.8, 1e-9);
}

TEST_F(TextBoxesTest, WrappedTitlesPushTheDescriptionDown) {
  Annotation shortTitle = banner(TextBannerStyle::titleSoft);
  Annotation longTitle = shortTitle;
  longTitle.bannerTitle = QStringLiteral("A title long enough to wrap across several lines here");
  EXPECT_GT(CompositionRenderer::bannerDescriptionOffset(longTitle),
            CompositionRenderer::bannerDescriptionOffset(shortTitle) + 20);
  // A tall banner keeps its height.
  Annotation tall = shortTitle;
  tall.end.y = 600;
  EXPECT_EQ(CompositionRenderer::bannerParts(tall).description.end.y, 600);
  const Rect layout = CompositionRenderer::textLayoutRect(tall);
  EXPECT_EQ(layout.minY(), 100);
  EXPECT_NEAR(layout.height(), CompositionRenderer::measuredTextSize(tall).height, 1e-9);
}

TEST_F(TextBoxesTest, LockCardsWithoutTitleShowTheirTextAsTitle) {
  Annotation card = banner(TextBannerStyle::lockCard);
  card.bannerTitle.reset();
  card.text = QStringLiteral("Secret");
  card.bold = true;
  const CompositionRenderer::BannerParts parts = CompositionRenderer::bannerParts(card);
  EXPECT_EQ(parts.title.text, QStringLiteral("Secret"));
  EXPECT_TRUE(parts.description.text.isEmpty());
  EXPECT_EQ(parts.description.bold, false);
  // Its padding is at least 1.2 fs.
  const Rect banner = CompositionRenderer::bannerBoxRect(card);
  const Rect box = CompositionRenderer::textBoxRect(card, 1);
  EXPECT_NEAR(banner.minX() - box.minX(), 1.2 * 20, 1e-9);
}

TEST_F(TextBoxesTest, MarkerNotesMarkEveryWordAndSwooshTheLastLine) {
  Annotation note = banner(TextBannerStyle::markerNote);
  note.bannerTitle.reset();
  note.text = QStringLiteral("two words");
  const double fs = 20;
  const CompositionRenderer::MarkerNoteLayout layout = CompositionRenderer::markerNoteLayout(note);
  ASSERT_EQ(layout.words.size(), 2u);
  const Rect first = layout.words[0], second = layout.words[1];
  EXPECT_LT(first.maxX(), second.minX() + 0.48 * fs);
  const Rect united = first.unionWith(second);
  EXPECT_FALSE(layout.swoosh.isNull());
  EXPECT_NEAR(layout.swoosh.height(), 0.15 * fs, 1e-9);
  EXPECT_GT(layout.swoosh.minX(), united.minX());
  EXPECT_LT(layout.swoosh.maxX(), united.maxX());
  // The box is the union of the marks and the swoosh.
  expectRectNear(CompositionRenderer::bannerBoxRect(note), united.unionWith(layout.swoosh));

  note.text = QStringLiteral("   ");
  const CompositionRenderer::MarkerNoteLayout blank = CompositionRenderer::markerNoteLayout(note);
  EXPECT_TRUE(blank.words.empty());
  EXPECT_TRUE(blank.swoosh.isNull());
  EXPECT_TRUE(CompositionRenderer::bannerBoxRect(note).isNull());
}

TEST_F(TextBoxesTest, OnlyTheLastLinesMarksReachLower) {
  Annotation note = banner(TextBannerStyle::markerNote);
  note.bannerTitle.reset();
  note.text = QStringLiteral("two words");
  const Rect onLastLine = CompositionRenderer::markerNoteLayout(note).words.at(0);
  note.text = QStringLiteral("two\nwords");
  const CompositionRenderer::MarkerNoteLayout layout = CompositionRenderer::markerNoteLayout(note);
  ASSERT_EQ(layout.words.size(), 2u);
  EXPECT_NEAR(onLastLine.height() - layout.words[0].height(), 0.25 * 20, 1e-9);
  EXPECT_NEAR(onLastLine.minY(), layout.words[0].minY(), 1e-9);
  EXPECT_GT(layout.words[1].minY(), layout.words[0].maxY() - 0.36 * 20);
}

TEST_F(TextBoxesTest, BannerPaddingHasItsMinimums) {
  struct Row {
    double fontSize;
    double padding;
  };
  for (const Row& row : {Row{20, 8}, Row{120, 9.6}}) {
    Annotation pink = banner(TextBannerStyle::pink, {100, 100}, {900, 400}, row.fontSize);
    pink.bannerTitle.reset();
    const Rect inner = CompositionRenderer::bannerBoxRect(pink);
    const Rect box = CompositionRenderer::textBoxRect(pink, 1);
    EXPECT_NEAR(inner.minX() - box.minX(), row.padding, 1e-9) << row.fontSize;
    EXPECT_NEAR(box.maxY() - inner.maxY(), row.padding, 1e-9) << row.fontSize;
  }
}

TEST_F(TextBoxesTest, BannerBoxesGrowByTheirInsetsAndBadges) {
  Annotation plain = banner(TextBannerStyle::white);
  plain.bannerTitle.reset();
  const double fs = 20;
  const Rect layout = CompositionRenderer::textLayoutRect(plain);
  // white: 0.65 fs across and 0.32 fs up and down.
  expectRectNear(CompositionRenderer::bannerBoxRect(plain), layout.insetBy(-0.65 * fs, -0.32 * fs));

  Annotation warning = plain;
  warning.textBanner = TextBannerStyle::warning;
  const Rect warningLayout = CompositionRenderer::textLayoutRect(warning);
  const Rect warningBox = CompositionRenderer::bannerBoxRect(warning);
  EXPECT_NEAR(warningBox.minX(), warningLayout.minX() - 0.3 * fs - 0.85 * fs, 1e-9);
  EXPECT_NEAR(warningBox.maxX(), warningLayout.maxX() + 0.3 * fs, 1e-9);

  // Plain text: the layout rect grown by the text insets at the scale.
  Annotation text = plain;
  text.textBanner = TextBannerStyle::none;
  const Rect textLayout = CompositionRenderer::textLayoutRect(text);
  expectRectNear(CompositionRenderer::textBoxRect(text, 2),
                 textLayout.insetBy(-1, -1));  // 20 × 2 × 0.05 / 2
  expectRectNear(CompositionRenderer::textBoxRect(text, 0), textLayout.insetBy(-1.5, -1.5));
}

TEST_F(TextBoxesTest, RotationTurnsAboutTheLaidOutLines) {
  Annotation a = banner(TextBannerStyle::none);
  a.bannerTitle.reset();
  a.text = QStringLiteral("Turned");
  const Rect layout = CompositionRenderer::textLayoutRect(a);
  const Rect upright = CompositionRenderer::textBoxRect(a, 1);
  expectRectNear(CompositionRenderer::textBoxBounds(a, 1), upright);

  a.textRotation = 90;
  const Point centre{layout.midX(), layout.midY()};
  const AffineTransform rotation = CompositionRenderer::textRotationTransform(a);
  const Point mapped = centre.applying(rotation);
  EXPECT_NEAR(mapped.x, centre.x, 1e-9);
  EXPECT_NEAR(mapped.y, centre.y, 1e-9);
  const Rect turned = CompositionRenderer::textBoxBounds(a, 1);
  EXPECT_NEAR(turned.width(), upright.height(), 1e-6);
  EXPECT_NEAR(turned.height(), upright.width(), 1e-6);
  EXPECT_NEAR(turned.midX(), upright.midX() - (upright.midY() - centre.y), 1e-6);

  // The box path turns too and holds the rotated box's points.
  const QPainterPath path = CompositionRenderer::textBoxPath(a, 1, 4);
  test::expectRectNear(test::boundsOf(path), turned.insetBy(-4, -4), 1e-6);
  EXPECT_TRUE(contains(path, centre.x, turned.minY() + 2));
  EXPECT_FALSE(contains(path, upright.maxX() - 1, centre.y));

  // A given pivot replaces the laid-out lines' centre.
  const Point pivotMapped =
      Point{0, 0}.applying(CompositionRenderer::textRotationTransform(a, Rect(-10, -10, 20, 20)));
  EXPECT_NEAR(pivotMapped.x, 0, 1e-9);
  EXPECT_NEAR(pivotMapped.y, 0, 1e-9);
}

TEST_F(TextBoxesTest, EmptyTextHasNoBox) {
  Annotation a = banner(TextBannerStyle::none);
  a.bannerTitle.reset();
  a.text.clear();
  a.textRotation = 45;
  EXPECT_TRUE(CompositionRenderer::textBoxPath(a, 1, 3).isEmpty());
  EXPECT_TRUE(CompositionRenderer::textBoxBounds(a, 1).isNull());
  EXPECT_EQ(CompositionRenderer::textRotationTransform(a), AffineTransform::identity());
}

}  // namespace
}  // namespace quillmark
