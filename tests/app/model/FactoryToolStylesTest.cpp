#include "app/model/Annotation.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/ToolStyleChange.h"
#include "platform/text/FontRegistry.h"
#include "tests/app/model/ToolStyleChangePrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using Change = ToolStyleChange;
using Kind = ToolStyleChange::Kind;

constexpr Ink blue{0.1, 0.2, 0.9, 1};

std::vector<Kind> kinds(const std::vector<Change>& changes) {
  std::vector<Kind> result;
  for (const Change& change : changes) result.push_back(change.kind());
  return result;
}

bool contains(const std::vector<Change>& changes, Kind kind) {
  return std::ranges::any_of(changes, [kind](const Change& c) { return c.kind() == kind; });
}

// The annotation of each tool with every style property changed away from the
// factory look.
Annotation restyled(Tool tool) {
  Annotation a(tool, Point{10, 10}, Point{130, 90});
  a.apply(std::vector<Change>{
      Change::color(blue),
      Change::width(tool == Tool::freehand ? 20 : 50),
      Change::filled(tool != Tool::spotlight),
      Change::shapeFillColor(blue),
      Change::shapeBorderStyle(ShapeBorderStyle::dotted),
      Change::shapeShadow(0.7),
      Change::shapeGlow(0.6),
      Change::shapeOpacity(0.3),
      Change::rectangleRounding(0.9),
      Change::shadow(AnnotationShadow{ShadowElevation::sticker, 2, 2, 20, 8, 0.3, blue}),
      Change::arrowPreset(ArrowPreset::marker),
      Change::arrowPath(ArrowPathStyle::angled),
      Change::arrowCurvature(0.5),
      Change::arrowStraighten(0.4),
      Change::arrowGlow(true),
      Change::arrowGlowColor(blue),
      Change::arrowGlowAmount(0.2),
      Change::arrowStroke(false),
      Change::arrowBorder(blue),
      Change::arrowBorderWidth(30),
      Change::flipCurve(true),
      Change::fadeTail(false),
      Change::head(ArrowHeadStyle::none),
      Change::font(QStringLiteral("Helvetica")),
      Change::bold(true),
      Change::italic(true),
      Change::underline(true),
      Change::textScale(11),
      Change::banner(TextBannerStyle::pill),
      Change::bannerColors(blue, blue),
      Change::bannerTitleColor(blue),
      Change::bannerIconColor(blue),
      Change::bannerIcon(BannerIcon::star),
      Change::bannerIconVisible(false),
      Change::bannerBorderColor(blue),
      Change::handwritingWeight(true),
      Change::textBackdrop(blue),
      Change::textBackdropRounding(0.7),
      Change::textAlignment(TextAlignment::right),
      Change::bannerGradient(TextBannerGradient::blueViolet),
      Change::textRotation(30),
      Change::foreground(blue),
      Change::counterBorder(blue),
      Change::counterBorderWidth(4),
      Change::counterTreatment(CounterTreatment::pin),
      Change::counterShadow(1.5),
      Change::counterRotation(90),
      Change::counterScale(30),
      Change::spotlightZoom(2.5),
      Change::spotlightIntensity(0.2),
      Change::spotlightFillIntensity(0.1),
      Change::spotlightGlowIntensity(0.9),
      Change::redactionTreatment(RedactionTreatment::pattern),
      Change::redactionColor(RedactionColor::yellow),
      Change::redactionCustomColor(blue),
      Change::redactionPadding(12),
      Change::redactionPatternSize(0.9),
      Change::redactionShowsLabel(true),
      Change::redactionLabelText(QStringLiteral("Hidden")),
      Change::redactionTextSize(0.5),
      Change::highlightColor(blue),
      Change::highlightIntensity(0.8),
      Change::highlightStyle(HighlightStyle::handmade),
      Change::highlightSnap(false),
      Change::freehandOpacity(0.4),
      Change::freehandSmoothing(0.2),
      Change::freehandGlowColor(blue),
      Change::freehandInnerColor(blue),
      Change::freehandStyle(FreehandInkStyle::calligraphy),
      Change::freehandMode(FreehandMode::straightLine),
  });
  return a;
}

TEST(FactoryToolStylesTest, ListLengthsPerTool) {
  struct Row {
    Tool tool;
    std::size_t factory;
    std::size_t reset;
  };
  for (const Row& row :
       {Row{Tool::arrow, 17, 17}, Row{Tool::text, 21, 20}, Row{Tool::rectangle, 11, 11},
        Row{Tool::circle, 10, 10}, Row{Tool::counter, 10, 9}, Row{Tool::spotlight, 10, 7},
        Row{Tool::redact, 10, 10}, Row{Tool::highlight, 5, 5}, Row{Tool::freehand, 10, 10}}) {
    SCOPED_TRACE(std::string(title(row.tool)));
    const std::vector<Change> factory = Change::defaultChanges(row.tool);
    const std::vector<Change> reset = Change::resetChanges(row.tool);
    EXPECT_EQ(factory.size(), row.factory);
    EXPECT_EQ(reset.size(), row.reset);
    // The reset list keeps the factory order.
    std::vector<Kind> filtered = kinds(factory);
    std::erase_if(filtered, [&reset](Kind kind) { return !contains(reset, kind); });
    EXPECT_EQ(filtered, kinds(reset));
    // Without an annotation nothing is adapted.
    EXPECT_EQ(reset, Change::resetChanges(row.tool));
  }
  EXPECT_FALSE(contains(Change::resetChanges(Tool::text), Kind::size));
  EXPECT_FALSE(contains(Change::resetChanges(Tool::counter), Kind::size));
  for (Kind kept : {Kind::color, Kind::width, Kind::filled}) {
    EXPECT_FALSE(contains(Change::resetChanges(Tool::spotlight), kept));
  }
}

// Every tool's factory list, written out with its constants: a change of any
// value, of the order or of the length shows here.
TEST(FactoryToolStylesTest, EveryFactoryListIsPinned) {
  const auto rgb = [](int r, int g, int b) { return inkFromBytes(r, g, b); };
  const auto shadow = [&](ShadowElevation elevation, std::optional<double> intensity,
                          std::optional<double> extent) {
    return Change::shadow(
        AnnotationShadow{elevation, intensity, extent, 12, 4, 0.14, rgb(15, 23, 42)});
  };
  const Ink white{1, 1, 1, 1};
  const Ink shapePink = rgb(255, 45, 146);
  // The text list's bold entry depends on the installed fonts.
  const std::vector<Change> text = Change::defaultChanges(Tool::text);
  ASSERT_EQ(text.size(), 21u);
  ASSERT_EQ(text[4].kind(), Kind::bold);
  const std::vector<Change> shape = {Change::color(shapePink),
                                     Change::shapeFillColor(white),
                                     Change::filled(false),
                                     Change::width(24),
                                     Change::shapeBorderStyle(ShapeBorderStyle::solid),
                                     Change::shapeSize(60),
                                     Change::rectangleRounding(0.2),
                                     Change::shapeShadow(0),
                                     Change::shapeGlow(0),
                                     Change::shapeOpacity(1),
                                     shadow(ShadowElevation::subtle, std::nullopt, std::nullopt)};
  std::vector<Change> circle = shape;
  circle.erase(circle.begin() + 6);

  const std::vector<std::pair<Tool, std::vector<Change>>> table = {
      {Tool::arrow,
       {Change::color(rgb(255, 59, 48)), Change::arrowPreset(ArrowPreset::basic),
        Change::arrowPath(ArrowPathStyle::curved), Change::arrowCurvature(0.22),
        Change::arrowStraighten(0), Change::arrowShadow(false), Change::arrowGlow(false),
        Change::arrowGlowColor(std::nullopt), Change::arrowGlowAmount(1), Change::arrowStroke(true),
        Change::width(30), Change::arrowBorder(rgb(255, 214, 10)), Change::arrowBorderWidth(12),
        Change::flipCurve(false), Change::fadeTail(true), Change::head(ArrowHeadStyle::open),
        shadow(ShadowElevation::subtle, std::nullopt, std::nullopt)}},
      {Tool::text,
       {Change::color(rgb(255, 20, 147)),
        Change::font(QStringLiteral("Impact")),
        Change::size(16),
        Change::textScale(6),
        text[4],
        Change::italic(false),
        Change::underline(false),
        Change::banner(TextBannerStyle::none),
        Change::bannerColors(std::nullopt, std::nullopt),
        Change::bannerTitleColor(std::nullopt),
        Change::bannerIconColor(std::nullopt),
        Change::bannerIcon(std::nullopt),
        Change::bannerIconVisible(true),
        Change::bannerBorderColor(std::nullopt),
        Change::handwritingWeight(std::nullopt),
        Change::textBackdrop(std::nullopt),
        Change::textBackdropRounding(0.2),
        Change::textAlignment(TextAlignment::left),
        Change::bannerGradient(TextBannerGradient::spectrum),
        Change::textRotation(0),
        shadow(ShadowElevation::subtle, std::nullopt, std::nullopt)}},
      {Tool::rectangle, shape},
      {Tool::circle, circle},
      {Tool::counter,
       {Change::color(white), Change::foreground(shapePink), Change::counterBorder(shapePink),
        Change::counterBorderWidth(18), Change::counterTreatment(CounterTreatment::filledCircle),
        Change::counterShadow(0), Change::counterRotation(0), Change::size(30),
        Change::counterScale(18), shadow(ShadowElevation::floating, 4.5, 2)}},
      {Tool::spotlight,
       {Change::color(Ink{1, 0.78, 0.13, 1}), Change::shapeFillColor(Ink{1, 1, 0.25, 1}),
        Change::filled(true), Change::width(2), Change::spotlightZoom(1), Change::shapeSize(320),
        Change::spotlightIntensity(0.7), Change::spotlightFillIntensity(0.5),
        Change::spotlightGlowIntensity(0.5),
        shadow(ShadowElevation::none, std::nullopt, std::nullopt)}},
      {Tool::redact,
       {Change::shapeSize(60), Change::rectangleRounding(0),
        Change::redactionTreatment(RedactionTreatment::solid),
        Change::redactionColor(RedactionColor::black), Change::redactionCustomColor(std::nullopt),
        Change::redactionPadding(0), Change::redactionPatternSize(0.5),
        Change::redactionShowsLabel(false), Change::redactionLabelText(QStringLiteral("Redacted")),
        Change::redactionTextSize(1)}},
      {Tool::highlight,
       {Change::highlightColor(rgb(255, 214, 10)), Change::highlightIntensity(0.35),
        Change::highlightStyle(HighlightStyle::clean), Change::highlightSnap(true),
        Change::rectangleRounding(0.15)}},
      {Tool::freehand,
       {Change::freehandOpacity(1), Change::freehandSmoothing(0.75),
        Change::freehandGlowColor(std::nullopt), Change::freehandInnerColor(std::nullopt),
        Change::freehandStyle(FreehandInkStyle::pen), Change::freehandMode(FreehandMode::freehand),
        Change::width(8), Change::color(Ink{1, 0.22, 0.3, 1}), Change::shapeGlow(0),
        shadow(ShadowElevation::custom, 0.0, std::nullopt)}},
  };
  ASSERT_EQ(table.size(), allCases<Tool>().size()) << "every tool has its row";
  for (const auto& [tool, expected] : table) {
    SCOPED_TRACE(std::string(title(tool)));
    EXPECT_EQ(Change::defaultChanges(tool), expected);
  }
}

TEST(FactoryToolStylesTest, ArrowListEmbedsTheStandardAppearance) {
  const std::vector<Change> arrow = Change::defaultChanges(Tool::arrow);
  EXPECT_EQ(arrow.front(), Change::color(inkFromBytes(255, 59, 48)));
  EXPECT_EQ(arrow.back(), Change::shadow(AnnotationShadow::subtleDefault));
  ArrowAppearance standard;
  standard.preset = ArrowPreset::basic;
  standard.path = ArrowPathStyle::curved;
  standard.curvature = 0.22;
  standard.width = 30;
  standard.border = inkFromBytes(255, 214, 10);
  standard.borderWidth = 12;
  standard.fadeTail = true;
  standard.head = ArrowHeadStyle::open;
  const std::vector<Change> look = styleChanges(standard);
  EXPECT_EQ(std::vector<Change>(arrow.begin() + 1, arrow.end() - 1), look);

  Annotation a(Tool::arrow, Point{0, 0}, Point{80, 0});
  a.apply(arrow);
  EXPECT_EQ(a.arrowAppearance(), standard);
}

TEST(FactoryToolStylesTest, FactoryListGivesTheFactoryLookWhateverTheStart) {
  for (Tool tool : allCases<Tool>()) {
    SCOPED_TRACE(std::string(title(tool)));
    const std::vector<Change> factory = Change::defaultChanges(tool);
    Annotation fresh(tool, Point{10, 10}, Point{130, 90});
    fresh.apply(factory);
    Annotation changed = restyled(tool);
    changed.apply(factory);
    EXPECT_TRUE(carries(fresh, factory));
    EXPECT_TRUE(carries(changed, factory));
    EXPECT_EQ(changed.shadow, fresh.shadow);
  }
  Annotation text(Tool::text, Point{0, 0}, Point{100, 40});
  text.apply(Change::defaultChanges(Tool::text));
  EXPECT_EQ(text.fontSize, 16);
  EXPECT_EQ(text.textSizePercent, 6);
  Annotation counter(Tool::counter, Point{0, 0}, Point{0, 0});
  counter.apply(Change::defaultChanges(Tool::counter));
  EXPECT_EQ(counter.counterSize, 30);
  EXPECT_EQ(counter.counterSizePercent, 18);
  EXPECT_EQ(counter.shadow->elevation, ShadowElevation::floating);
  EXPECT_EQ(counter.shadow->intensity, 4.5);
  EXPECT_EQ(counter.shadow->extent, 2);
}

TEST(FactoryToolStylesTest, ResetRestoresTheLookOfAChangedAnnotation) {
  for (Tool tool : allCases<Tool>()) {
    SCOPED_TRACE(std::string(title(tool)));
    Annotation changed = restyled(tool);
    ASSERT_FALSE(carries(changed, Change::resetChanges(tool)));
    const std::vector<Change> reset = Change::resetChanges(tool, changed);
    changed.apply(reset);
    EXPECT_TRUE(carries(changed, reset));
    EXPECT_TRUE(carries(changed, Change::resetChanges(tool, changed)));
  }

  // The reset leaves the absolute sizes alone and the spotlight's colour.
  Annotation text(Tool::text, Point{0, 0}, Point{100, 40});
  text.fontSize = 44;
  text.apply(Change::resetChanges(Tool::text));
  EXPECT_EQ(text.fontSize, 44);
  EXPECT_EQ(text.textSizePercent, 6);
  Annotation spotlight = restyled(Tool::spotlight);
  spotlight.apply(Change::resetChanges(Tool::spotlight, spotlight));
  EXPECT_EQ(spotlight.shapeColor, blue);
  EXPECT_EQ(spotlight.shapeWidth, 50);
}

TEST(FactoryToolStylesTest, ResetForAnAnnotationKeepsTheDrawnSize) {
  Annotation rectangle(Tool::rectangle, Point{0, 0}, Point{120, 80});
  rectangle.apply(Change::shapeSize(200));
  ASSERT_EQ(rectangle.originalShapeSize, 120);
  const std::vector<Change> reset = Change::resetChanges(Tool::rectangle, rectangle);
  EXPECT_TRUE(contains(reset, Kind::shapeSize));
  for (const Change& change : reset) {
    if (change.kind() == Kind::shapeSize) {
      EXPECT_EQ(change, Change::shapeSize(120));
    }
  }
  rectangle.apply(reset);
  EXPECT_DOUBLE_EQ(rectangle.bounds().width(), 120);
  EXPECT_DOUBLE_EQ(rectangle.bounds().height(), 80);

  Annotation drawn(Tool::circle, Point{0, 0}, Point{70, 30});
  for (const Change& change : Change::resetChanges(Tool::circle, drawn)) {
    if (change.kind() == Kind::shapeSize) {
      EXPECT_EQ(change, Change::shapeSize(70));
    }
  }
  Annotation spotlight(Tool::spotlight, Point{0, 0}, Point{90, 90});
  for (const Change& change : Change::resetChanges(Tool::spotlight, spotlight)) {
    if (change.kind() == Kind::shapeSize) {
      EXPECT_EQ(change, Change::shapeSize(320));
    }
  }
}

TEST(FactoryToolStylesTest, ResetForAnArrowRestoresItsDrawnLengthAndDirection) {
  Annotation arrow(Tool::arrow, Point{0, 0}, Point{50, 0});
  arrow.apply(Change::arrowLength(100));
  arrow.apply(Change::arrowRotation(45));
  const std::vector<Change> reset = Change::resetChanges(Tool::arrow, arrow);
  ASSERT_EQ(reset.size(), 19u);
  EXPECT_EQ(reset[17], Change::arrowLength(50));
  EXPECT_EQ(reset[18], Change::arrowRotation(0));
  arrow.apply(reset);
  EXPECT_NEAR(arrow.length(), 50, 1e-9);
  EXPECT_FALSE(arrow.arrowRotation.has_value());
  EXPECT_NEAR(arrow.start.y, 0, 1e-9);
  EXPECT_NEAR(arrow.end.y, 0, 1e-9);
  EXPECT_LT(arrow.start.x, arrow.end.x);

  // Never resized: the current length.
  Annotation fresh(Tool::arrow, Point{0, 0}, Point{30, 40});
  EXPECT_EQ(Change::resetChanges(Tool::arrow, fresh)[17], Change::arrowLength(50));
  // A recorded length that cannot be restored gives way to the current one.
  fresh.arrowOriginalLength = 0;
  EXPECT_EQ(Change::resetChanges(Tool::arrow, fresh)[17], Change::arrowLength(50));
}

TEST(FactoryToolStylesTest, TextListTakesBoldFromTheFactoryFont) {
  const auto boldEntry = [] {
    for (const Change& change : Change::defaultChanges(Tool::text)) {
      if (change.kind() == Kind::bold) return change;
    }
    return Change::underline(true);
  };
  const std::optional<FontFace> impact = FontRegistry::face(QStringLiteral("Impact"));
  EXPECT_EQ(boldEntry(), Change::bold(impact && impact->bold()));
  FontRegistry::hideFacesForTesting({QStringLiteral("Impact"), QStringLiteral("Anton")});
  EXPECT_EQ(boldEntry(), Change::bold(false));
  FontRegistry::hideFacesForTesting({});
}

TEST(FactoryToolStylesTest, ArrowPresetsAsChangeLists) {
  for (ArrowPreset preset : allCases<ArrowPreset>()) {
    SCOPED_TRACE(std::string(title(preset)));
    const std::vector<Change> changes = styleChanges(preset);
    ASSERT_EQ(changes.size(), 16u);
    EXPECT_EQ(changes.back(), Change::shadow(AnnotationShadow::defaultShadow));
    Annotation arrow(Tool::arrow, Point{0, 0}, Point{100, 0});
    arrow.apply(Change::shadow(AnnotationShadow::subtleDefault));
    arrow.apply(changes);
    EXPECT_TRUE(matches(preset, arrow));
    EXPECT_EQ(arrow.arrowAppearance(), appearance(preset));
    EXPECT_EQ(arrow.shadow, AnnotationShadow::defaultShadow);
    for (ArrowPreset other : allCases<ArrowPreset>()) {
      if (other != preset) {
        EXPECT_FALSE(matches(other, arrow));
      }
    }
    arrow.arrowWidth = appearance(preset).width + 1;
    EXPECT_FALSE(matches(preset, arrow));
  }
  const std::vector<Kind> order{
      Kind::arrowPreset,     Kind::arrowPath,       Kind::arrowCurvature,
      Kind::arrowStraighten, Kind::arrowShadow,     Kind::arrowGlow,
      Kind::arrowGlowColor,  Kind::arrowGlowAmount, Kind::arrowStroke,
      Kind::width,           Kind::arrowBorder,     Kind::arrowBorderWidth,
      Kind::flipCurve,       Kind::fadeTail,        Kind::head};
  EXPECT_EQ(kinds(styleChanges(appearance(ArrowPreset::cartoon))), order);
}

TEST(FactoryToolStylesTest, ArrowAppearanceReadsClampedValues) {
  Annotation arrow(Tool::arrow, Point{0, 0}, Point{100, 0});
  arrow.arrowStrokeVisible.reset();
  arrow.arrowGlowAmount = 2;
  arrow.arrowCurvature = std::nan("");
  arrow.arrowWidth = 500;
  arrow.arrowBorderWidth = -3;
  const ArrowAppearance look = arrow.arrowAppearance();
  EXPECT_TRUE(look.strokeVisible);
  EXPECT_EQ(look.glowAmount, 1);
  EXPECT_EQ(look.curvature, 0.22);
  EXPECT_EQ(look.width, 72);
  EXPECT_EQ(look.borderWidth, 0);
  arrow.arrowGlowAmount.reset();
  EXPECT_EQ(arrow.arrowAppearance().glowAmount, 1);

  // Writing an appearance applies its list.
  Annotation other(Tool::arrow, Point{0, 0}, Point{100, 0});
  other.apply(appearance(ArrowPreset::handDrawn));
  EXPECT_EQ(other.arrowAppearance(), appearance(ArrowPreset::handDrawn));
}

class BannerChangeListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  }
};

TEST_F(BannerChangeListTest, ListsPerStyle) {
  using S = TextBannerStyle;
  const Change shadow = Change::shadow(AnnotationShadow::defaultShadow);
  const auto font = [](const char* name) { return Change::font(QString::fromLatin1(name)); };
  const std::vector<Change> titled{font("Helvetica"),
                                   Change::bold(false),
                                   Change::italic(false),
                                   Change::underline(false),
                                   Change::textAlignment(TextAlignment::left),
                                   Change::textRotation(0),
                                   shadow};
  struct Row {
    TextBannerStyle style;
    std::vector<Change> expected;
  };
  const std::vector<Row> rows{
      {S::markerNote,
       {font("Kalam-Bold"), Change::bold(true), Change::italic(false), Change::underline(false),
        shadow}},
      {S::lockCard,
       {font("HelveticaNeue"), Change::bold(false), Change::italic(false), Change::underline(false),
        Change::textAlignment(TextAlignment::left), shadow}},
      {S::comicBurst,
       {font("HelveticaNeue-CondensedBlack"), Change::bold(true), Change::italic(true),
        Change::underline(false), Change::textRotation(-7), shadow}},
      {S::retroLetterpress,
       {font("HelveticaNeue-BoldItalic"), Change::bold(true), Change::italic(true),
        Change::underline(false), Change::textRotation(0), shadow}},
      {S::gradientText,
       {font("Helvetica"), Change::bold(true), Change::italic(false), Change::underline(false),
        Change::bannerGradient(TextBannerGradient::blueViolet), shadow}},
      {S::gradientBorder,
       {font("Impact"), Change::bold(false), Change::italic(false),
        Change::bannerGradient(TextBannerGradient::spectrum)}},
      {S::gradientFill,
       {font("Impact"), Change::bold(false), Change::italic(false),
        Change::bannerGradient(TextBannerGradient::spectrum)}},
      {S::titleClassic, titled},
      {S::titleInfo, titled},
      {S::titleSoft, titled},
      {S::titleHighlight, titled},
      {S::titleSuccess, titled},
      {S::solid, {font("Impact"), Change::bold(false), Change::italic(false)}},
      {S::none, {font("Impact"), Change::bold(false), Change::italic(false)}},
      {S::neon, {font("Impact"), Change::bold(false), Change::italic(false)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(title(row.style)));
    EXPECT_EQ(styleChanges(row.style), row.expected);
  }
  // No list carries the banner change itself.
  for (TextBannerStyle style : allCases<TextBannerStyle>()) {
    EXPECT_FALSE(contains(styleChanges(style), Kind::banner));
  }
}

TEST_F(BannerChangeListTest, HandwrittenTakesTheHandwritingFontFound) {
  const std::vector<Change> changes = styleChanges(TextBannerStyle::handwritten);
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[0], Change::font(fontName(TextBannerStyle::handwritten)));
  EXPECT_EQ(changes[3], Change::handwritingWeight(false));
  EXPECT_EQ(changes[4], Change::shadow(AnnotationShadow::defaultShadow));

  Annotation text(Tool::text, Point{0, 0}, Point{100, 40});
  text.handwritingBold = true;
  text.apply(changes);
  EXPECT_EQ(text.handwritingBold, false);
  EXPECT_EQ(text.bold, false);
}

}  // namespace
}  // namespace quillmark
