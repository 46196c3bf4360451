#include "app/model/Annotation.h"

#include "app/model/HandwritingFonts.h"
#include "app/model/TextLayout.h"
#include "platform/geometry/Size.h"
#include "platform/text/FontRegistry.h"

#include <QFont>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr Ink navy{0.035, 0.03, 0.13, 1};
constexpr Ink blue{0.1, 0.2, 0.9, 1};
constexpr Ink translucentRed{0.9, 0.1, 0.1, 0.5};

// One presentation value of an annotation as set up by the row.
struct NumberRow {
  const char* name;
  Tool tool;
  std::function<void(Annotation&)> setUp;
  std::function<double(const Annotation&)> read;
  double expected;
};

TEST(AnnotationPresentationTest, NumbersOnATable) {
  using A = Annotation;
  const auto scaled = [](const A& a) { return a.scaledShapeWidth(); };
  const auto corner = [](const A& a) { return a.cornerRadius(); };
  const auto border = [](const A& a) { return a.effectiveCounterBorderWidth(); };
  const auto dim = [](const A& a) { return a.spotlightDimAlpha(); };
  const auto ring = [](const A& a) { return a.spotlightRingWidth(); };
  const auto outline = [](double scale) {
    return [scale](const A& a) { return a.textOutlineWidth(scale); };
  };
  const auto intensity = [](double value) {
    return [value](A& a) { a.spotlightIntensity = value; };
  };
  const auto none = [](A&) {};
  const std::vector<NumberRow> rows{
      {"rectangle width, stroke scale 2", Tool::rectangle,
       [](A& a) {
         a.shapeWidth = 10;
         a.strokeScale = 2;
       },
       scaled, 20},
      {"rectangle width, stroke scale -1", Tool::rectangle,
       [](A& a) {
         a.shapeWidth = 10;
         a.strokeScale = -1;
       },
       scaled, 10},
      {"freehand width ignores stroke scale", Tool::freehand,
       [](A& a) {
         a.shapeWidth = 10;
         a.strokeScale = 2;
       },
       scaled, 10},
      {"corner of 100x40 at rounding 0.5", Tool::rectangle, [](A& a) { a.rectangleRounding = 0.5; },
       corner, 8},
      {"corner rounding capped at 1", Tool::redact, [](A& a) { a.rectangleRounding = 3; }, corner,
       16},
      {"corner rounding NaN", Tool::rectangle, [](A& a) { a.rectangleRounding = nan; }, corner, 0},
      {"corner of a circle", Tool::circle, [](A& a) { a.rectangleRounding = 0.5; }, corner, 0},
      {"counter border transparent", Tool::counter,
       [](A& a) {
         a.counterBorder = Ink::clear;
         a.counterBorderWidth = 10;
       },
       border, 0},
      {"counter border 30", Tool::counter, [](A& a) { a.counterBorderWidth = 30; }, border, 24},
      {"counter border NaN", Tool::counter, [](A& a) { a.counterBorderWidth = nan; }, border, 18},
      {"dim at 0.7", Tool::spotlight, intensity(0.7), dim, 0.6},
      {"dim at 2", Tool::spotlight, intensity(2), dim, 0.75},
      {"dim at 0.1", Tool::spotlight, intensity(0.1), dim, 0.325},
      {"dim at NaN", Tool::spotlight, intensity(nan), dim, 0.6},
      {"ring at 0.7", Tool::spotlight, intensity(0.7), ring, 2.0},
      {"ring at 2", Tool::spotlight, intensity(2), ring, 2.6},
      {"ring at 0.1", Tool::spotlight, intensity(0.1), ring, 0.9},
      {"ring at infinity", Tool::spotlight, intensity(infinity), ring, 2.0},
      {"outline 16pt at scale 2", Tool::text, none, outline(2), 0.8},
      {"outline 8pt at scale 1", Tool::text, [](A& a) { a.fontSize = 8; }, outline(1), 1.5},
      {"outline 400pt at scale 1", Tool::text, [](A& a) { a.fontSize = 400; }, outline(1), 16},
      {"outline NaN font size", Tool::text, [](A& a) { a.fontSize = nan; }, outline(1), 1.5},
      {"outline at scale NaN counts 1", Tool::text, [](A& a) { a.fontSize = 40; }, outline(nan), 2},
      {"outline of gradient text at 0.5", Tool::text,
       [](A& a) { a.textBanner = TextBannerStyle::gradientText; }, outline(0.5), 4},
      {"outline of gradient text at 4", Tool::text,
       [](A& a) { a.textBanner = TextBannerStyle::gradientText; }, outline(4), 1},
      {"outline of a banner", Tool::text, [](A& a) { a.textBanner = TextBannerStyle::pill; },
       outline(1), 0},
      {"outline with a backdrop", Tool::text, [](A& a) { a.textBackdrop = translucentRed; },
       outline(1), 0},
      {"outline with a clear backdrop", Tool::text, [](A& a) { a.textBackdrop = Ink::clear; },
       outline(2), 0.8},
  };
  for (const NumberRow& row : rows) {
    SCOPED_TRACE(row.name);
    Annotation annotation(row.tool, Point{0, 0}, Point{100, 40});
    row.setUp(annotation);
    EXPECT_DOUBLE_EQ(row.read(annotation), row.expected);
  }
}

TEST(AnnotationPresentationTest, RedactionValues) {
  Annotation redact(Tool::redact, Point{0, 0}, Point{100, 40});
  struct LabelRow {
    std::optional<QString> stored;
    QString expected;
  };
  for (const LabelRow& row :
       {LabelRow{std::nullopt, QStringLiteral("Redacted")},
        LabelRow{QStringLiteral("   "), QStringLiteral("Redacted")},
        LabelRow{QStringLiteral("  top\tsecret  "), QStringLiteral("top secret")},
        LabelRow{QStringLiteral("\n"), QStringLiteral("Redacted")},
        LabelRow{QString(300, QLatin1Char('y')), QString(128, QLatin1Char('y'))}}) {
    redact.redactionLabelText = row.stored;
    EXPECT_EQ(redact.redactionLabel(), row.expected);
  }

  struct InkRow {
    RedactionColor preset;
    Ink label;
  };
  for (const InkRow& row :
       {InkRow{RedactionColor::black, Ink::white}, InkRow{RedactionColor::charcoal, Ink::white},
        InkRow{RedactionColor::white, Ink::black}, InkRow{RedactionColor::red, Ink::black},
        InkRow{RedactionColor::yellow, Ink::black}}) {
    SCOPED_TRACE(std::string(title(row.preset)));
    redact.redactionColor = row.preset;
    EXPECT_EQ(redact.resolvedRedactionColor(), ink(row.preset));
    EXPECT_EQ(redact.redactionLabelInk(), row.label);
  }
  redact.redactionCustomColor = Ink{0.9, 1.4, nan, 0.2};
  EXPECT_EQ(redact.resolvedRedactionColor(), (Ink{0.9, 1, 0, 1}));

  for (double padding : {40.0, -5.0, nan}) {
    redact.redactionPadding = padding;
    const double grown = padding == 40 ? 32 : 0;
    EXPECT_EQ(redact.redactionRect(), Rect(-grown, -grown, 100 + 2 * grown, 40 + 2 * grown));
  }

  redact.shapeWidth = 7;
  redact.shapeFilled = false;
  redact.shapeShadow = 0.4;
  redact.rectangleRounding = nan;
  redact.redactionPadding = 50;
  const Annotation settled = redact.withResolvedRedactionColor();
  EXPECT_EQ(settled.shapeColor, (Ink{0.9, 1, 0, 1}));
  EXPECT_EQ(settled.shapeFillColor, (Ink{0.9, 1, 0, 1}));
  EXPECT_TRUE(settled.shapeFilled);
  EXPECT_EQ(settled.shapeWidth, 1);
  EXPECT_EQ(settled.shapeShadow, 0);
  EXPECT_EQ(settled.rectangleRounding, 0);
  EXPECT_EQ(settled.redactionPadding, 32);
  EXPECT_EQ(redact.shapeWidth, 7);
}

TEST(AnnotationPresentationTest, LockCardTitles) {
  Annotation card(Tool::text, Point{0, 0}, Point{100, 40});
  card.textBanner = TextBannerStyle::lockCard;
  card.text = QStringLiteral("Secret");
  card.bold = true;
  card.bannerTextColor = blue;
  EXPECT_TRUE(card.isLockCardWithoutTitle());
  EXPECT_EQ(card.resolvedBannerTitle(), QStringLiteral("Secret"));
  EXPECT_TRUE(card.bodyText().isEmpty());
  EXPECT_EQ(card.bannerTextInk(), navy);
  EXPECT_EQ(card.bannerTitleInk(), blue);
  card.normalizeLockCardTitle();
  EXPECT_EQ(card.bannerTitle, QStringLiteral("Secret"));
  EXPECT_TRUE(card.text.isEmpty());
  EXPECT_EQ(card.bold, false);
  EXPECT_EQ(card.bannerTitleColor, blue);
  EXPECT_FALSE(card.bannerTextColor.has_value());
  // Settled once, it stays as it is.
  const Annotation settled = card;
  card.normalizeLockCardTitle();
  EXPECT_EQ(card, settled);

  Annotation empty(Tool::text, Point{0, 0}, Point{100, 40});
  empty.textBanner = TextBannerStyle::lockCard;
  empty.normalizeLockCardTitle();
  EXPECT_EQ(empty.bannerTitle, QStringLiteral("Title"));
  EXPECT_EQ(empty.bannerTitleInk(), navy);

  // An empty title is a title.
  Annotation titled(Tool::text, Point{0, 0}, Point{100, 40});
  titled.textBanner = TextBannerStyle::lockCard;
  titled.bannerTitle = QString();
  titled.text = QStringLiteral("Body");
  titled.bannerTextColor = blue;
  EXPECT_FALSE(titled.isLockCardWithoutTitle());
  EXPECT_EQ(titled.bodyText(), QStringLiteral("Body"));
  EXPECT_EQ(titled.bannerTitleInk(), navy);
  EXPECT_EQ(titled.bannerTextInk(), blue);

  Annotation other(Tool::text, Point{0, 0}, Point{100, 40});
  other.textBanner = TextBannerStyle::pill;
  other.text = QStringLiteral("Plain");
  EXPECT_EQ(other.resolvedBannerTitle(), QStringLiteral("Title"));
  const Annotation before = other;
  other.normalizeLockCardTitle();
  EXPECT_EQ(other, before);
}

TEST(AnnotationPresentationTest, BackdropAndBoxOfText) {
  Annotation text(Tool::text, Point{0, 0}, Point{100, 40});
  text.textBackdrop = translucentRed;
  EXPECT_EQ(text.resolvedTextBackdrop(), translucentRed);
  EXPECT_TRUE(text.hasTextBackground());
  EXPECT_EQ(text.textBackdropInsets(), (BannerMetrics{0.3, 0.2}));
  EXPECT_EQ(text.bannerPadding(), paddingMetrics(TextBannerStyle::filled));
  text.textBackdrop = Ink{1, 0, 0, 0};
  EXPECT_FALSE(text.resolvedTextBackdrop().has_value());
  EXPECT_FALSE(text.hasTextBackground());
  EXPECT_EQ(text.bannerPadding(), paddingMetrics(TextBannerStyle::none));

  // Only unboxed text tools have a backdrop.
  text.textBackdrop = translucentRed;
  text.textBanner = TextBannerStyle::gradientText;
  EXPECT_FALSE(text.resolvedTextBackdrop().has_value());
  EXPECT_FALSE(text.hasTextBackground());
  text.textBanner = TextBannerStyle::neon;
  EXPECT_FALSE(text.resolvedTextBackdrop().has_value());
  EXPECT_TRUE(text.hasTextBackground());
  EXPECT_EQ(text.textBackdropInsets(), backdropInsets(TextBannerStyle::neon));
  EXPECT_EQ(text.bannerPadding(), paddingMetrics(TextBannerStyle::neon));
  Annotation counter(Tool::counter, Point{0, 0}, Point{0, 0});
  counter.textBackdrop = translucentRed;
  EXPECT_FALSE(counter.resolvedTextBackdrop().has_value());

  for (const std::optional<double>& height :
       {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(nan)}) {
    text.textBoxHeight = height;
    EXPECT_FALSE(text.resolvedTextBoxHeight().has_value());
  }
  text.textBoxHeight = 48;
  EXPECT_EQ(text.resolvedTextBoxHeight(), 48);
}

TEST(AnnotationPresentationTest, BannerColoursIconAndGradientPerStyle) {
  using S = TextBannerStyle;
  Annotation text(Tool::text, Point{0, 0}, Point{100, 40});
  text.color = blue;
  text.bannerTextColor = translucentRed;
  text.bannerBorderColor = translucentRed;
  text.bannerBackgroundColor = translucentRed;
  text.bannerGradient = TextBannerGradient::blueViolet;

  for (S style : {S::none, S::handwritten}) {
    text.textBanner = style;
    EXPECT_EQ(text.bannerTextInk(), blue);
    EXPECT_FALSE(text.resolvedBannerBackgroundColor().has_value());
  }
  text.textBanner = S::gradientText;
  EXPECT_EQ(text.resolvedBannerGradient(), TextBannerGradient::blueViolet);
  EXPECT_EQ(text.textGradientTint(), translucentRed);
  EXPECT_FALSE(text.resolvedBannerBackgroundColor().has_value());
  EXPECT_EQ(text.bannerBorderInk(), translucentRed);

  text.textBanner = S::blue;
  EXPECT_FALSE(hasBorderColor(S::blue));
  EXPECT_FALSE(text.resolvedBannerBorderColor().has_value());
  EXPECT_EQ(text.bannerBorderInk(), defaultBorderInk(S::blue));
  EXPECT_FALSE(text.resolvedBannerGradient().has_value());
  EXPECT_FALSE(text.textGradientTint().has_value());
  EXPECT_EQ(text.resolvedBannerBackgroundColor(), translucentRed);
  EXPECT_EQ(text.bannerTextInk(), translucentRed);

  // Defaults when nothing is stored.
  Annotation plain(Tool::text, Point{0, 0}, Point{100, 40});
  for (S style : {S::titleInfo, S::pink, S::warning}) {
    SCOPED_TRACE(std::string(title(style)));
    plain.textBanner = style;
    EXPECT_EQ(plain.bannerTextInk(), defaultTextInk(style));
    const Ink accent = defaultAccentInk(style);
    EXPECT_EQ(plain.bannerTitleInk(), (Ink{accent.r, accent.g, accent.b, 1}));
    EXPECT_EQ(plain.bannerBorderInk(), defaultBorderInk(style));
    EXPECT_EQ(plain.bannerIconInk(), defaultIconInk(style));
  }
  plain.bannerIconColor = blue;
  plain.bannerTitleColor = translucentRed;
  EXPECT_EQ(plain.bannerIconInk(), blue);
  EXPECT_EQ(plain.bannerTitleInk(), translucentRed);

  struct IconRow {
    S style;
    BannerIcon icon;
  };
  for (const IconRow& row :
       {IconRow{S::lockCard, BannerIcon::lock}, IconRow{S::titleSuccess, BannerIcon::checkmark},
        IconRow{S::titleClassic, BannerIcon::document},
        IconRow{S::titleHighlight, BannerIcon::document},
        IconRow{S::titleSoft, BannerIcon::sparkle}, IconRow{S::titleInfo, BannerIcon::info},
        IconRow{S::pill, BannerIcon::info}}) {
    plain.textBanner = row.style;
    EXPECT_EQ(plain.resolvedBannerIcon(), row.icon);
  }
  plain.bannerIcon = BannerIcon::star;
  EXPECT_EQ(plain.resolvedBannerIcon(), BannerIcon::star);
}

class TextFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  }
};

TEST_F(TextFontTest, FlagsAdjustTheNamedFace) {
  Annotation text(Tool::text, Point{0, 0}, Point{100, 40});
  text.fontName = QStringLiteral("Kalam-Bold");
  ASSERT_TRUE(text.textFace().has_value());
  EXPECT_TRUE(text.textFace()->bold());
  text.bold = false;
  EXPECT_EQ(text.textFace()->postScriptName, QStringLiteral("Kalam-Regular"));
  text.bold = true;
  EXPECT_EQ(text.textFace()->postScriptName, QStringLiteral("Kalam-Bold"));
  // Kalam has no italic: the named face stays.
  text.bold.reset();
  text.italic = true;
  EXPECT_EQ(text.textFace()->postScriptName, QStringLiteral("Kalam-Bold"));

  // A missing font gives the system face.
  text.fontName = QStringLiteral("No Such Font 12345");
  text.italic.reset();
  EXPECT_EQ(text.textFace(), FontRegistry::systemFace());

  const QFont font = text.textFont(30);
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 30);
  EXPECT_DOUBLE_EQ(text.textFont().pointSizeF(), 16);
  EXPECT_DOUBLE_EQ(text.bannerTitleFont().pointSizeF(), 16 * 1.12);
}

TEST_F(TextFontTest, HandwrittenStyleTakesTheHandwritingFace) {
  Annotation text(Tool::text, Point{0, 0}, Point{100, 40});
  text.textBanner = TextBannerStyle::handwritten;
  text.bold = false;
  EXPECT_EQ(text.textFace(), handwritingFonts().regular);
  text.handwritingBold = true;
  EXPECT_EQ(text.textFace(), handwritingFonts().bold);
}

TEST_F(TextFontTest, TitleFaceIsBold) {
  Annotation text(Tool::text, Point{0, 0}, Point{100, 40});
  text.textBanner = TextBannerStyle::titleInfo;
  text.fontName = QStringLiteral("Kalam-Regular");
  ASSERT_TRUE(text.bannerTitleFace().has_value());
  EXPECT_EQ(text.bannerTitleFace()->postScriptName, QStringLiteral("Kalam-Bold"));
  text.textBanner = TextBannerStyle::titleClassic;
  const std::optional<FontFace> georgia = FontRegistry::face(QStringLiteral("Georgia-Bold"));
  if (georgia) {
    EXPECT_EQ(text.bannerTitleFace(), georgia);
  }
}

TEST_F(TextFontTest, TextBoxScalesWithTheFontSize) {
  Annotation before(Tool::text, Point{10, 20}, Point{210, 20});
  before.text = QStringLiteral("Scaled with the font");
  before.fontName = QStringLiteral("Kalam-Regular");
  const double oldText = CompositionRenderer::measuredTextSize(before).height;
  ASSERT_GT(oldText, 0);
  before.end.y = 20 + oldText + 10;
  before.textBoxHeight = 30;

  Annotation after = before;
  after.fontSize = 32;
  after.scaleTextBox(before);
  EXPECT_EQ(after.start, before.start);
  EXPECT_DOUBLE_EQ(after.end.x, 410);
  EXPECT_EQ(after.textBoxHeight, 60);
  const double newText = CompositionRenderer::measuredTextSize(after).height;
  EXPECT_GT(newText, oldText);
  EXPECT_NEAR(after.end.y - after.start.y - newText, 20, 1e-9);

  // Without a usable fixed height the box follows its text.
  before.textBoxHeight = -4;
  Annotation free = before;
  free.fontSize = 24;
  free.scaleTextBox(before);
  EXPECT_FALSE(free.textBoxHeight.has_value());

  for (double oldSize : {0.0, -3.0, nan, infinity}) {
    Annotation previous = before;
    previous.fontSize = oldSize;
    Annotation unchanged = before;
    unchanged.fontSize = 32;
    const Annotation expected = unchanged;
    unchanged.scaleTextBox(previous);
    EXPECT_EQ(unchanged, expected);
  }
  Annotation tiny = before;
  tiny.fontSize = 1e-300;
  Annotation huge = before;
  huge.fontSize = 1e300;
  const Annotation unscaled = huge;
  huge.scaleTextBox(tiny);
  EXPECT_EQ(huge, unscaled);
  Annotation rectangle(Tool::rectangle, Point{0, 0}, Point{100, 40});
  Annotation larger = rectangle;
  larger.fontSize = 40;
  const Annotation rectangleBefore = larger;
  larger.scaleTextBox(rectangle);
  EXPECT_EQ(larger, rectangleBefore);
}

}  // namespace
}  // namespace quillmark
