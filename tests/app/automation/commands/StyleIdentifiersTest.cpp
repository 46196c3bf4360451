/*
 * Checks how automation input turns into style cases and setting values, and how those are written
 * back as text. Enumerations are checked in both directions: a case gives its identifier, and that
 * identifier must select the same case again. Backdrops have their own lookup, because some of
 * their identifiers differ from the case names and some backdrops are not offered. Refusals are
 * compared as whole failures, so the wording of a range or boolean message is part of the
 * contract. The tests share no state and can run in any order.
 */
#include "app/automation/commands/SettingValues.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/Background.h"
#include "app/model/BannerIcon.h"
#include "app/model/CounterTreatment.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/FreehandMode.h"
#include "app/model/HighlightStyle.h"
#include "app/model/ImageBorderStyle.h"
#include "app/model/RedactionColor.h"
#include "app/model/RedactionTreatment.h"
#include "app/model/ShadowElevation.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/Tool.h"
#include "app/model/WatermarkPlacement.h"
#include "app/model/WidescreenAlignment.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace Catalog = AutomationCatalog;
using test::failureOf;
using test::invalid;
using test::unsupportedStyle;

// Splits on whitespace, so repeated blanks give no empty entries. The expected lists span several
// adjacent literals, and each piece but the last must end in a blank: without it, "sticky" and
// "warning" would join into one word.
std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> result;
  for (std::string word; stream >> word;) result.push_back(word);
  return result;
}

// Every case's identifier in declaration order, and each read back to its case.
template <typename E>
void expectIdentifiers(const std::string& expected) {
  // Collecting the identifiers first lets one comparison catch a missing, extra, renamed or moved
  // case. E appears in no parameter, so callers must name it explicitly.
  std::vector<std::string> identifiers;
  for (E value : allCases<E>()) {
    identifiers.push_back(Catalog::styleID(value));
    // The same word can belong to several enumerations, such as "dashed" for inks, borders and
    // arrow paths, so the lookup must be told which enumeration to search.
    EXPECT_EQ(Catalog::style<E>(AutomationValue(identifiers.back())), value);
  }
  EXPECT_EQ(identifiers, words(expected));
}

// These lists are written out by hand rather than derived, so renaming or reordering an enumerator
// fails here until the list is changed too. Clients send these words, which makes a rename a
// visible change for them.
TEST(StyleIdentifiers, EveryEnumerationNamesItsCasesInDeclarationOrder) {
  expectIdentifiers<Tool>(
      "arrow text rectangle counter circle spotlight redact highlight freehand");
  expectIdentifiers<FreehandInkStyle>("pen marker pencil dashed calligraphy atomic_glow");
  expectIdentifiers<FreehandMode>("freehand straight_line");
  expectIdentifiers<HighlightStyle>("clean handmade");
  expectIdentifiers<ShapeBorderStyle>("solid dashed dotted hand_drawn");
  expectIdentifiers<ArrowPathStyle>("standard curved angled dashed");
  expectIdentifiers<ArrowHeadStyle>("filled open double_ended double_open none");
  expectIdentifiers<ArrowPreset>("basic hand_drawn cartoon marker");
  expectIdentifiers<CounterTreatment>(
      "filled_circle outline_circle filled_square outline_square pin");
  expectIdentifiers<TextAlignment>("left center right");
  expectIdentifiers<TextBannerGradient>("spectrum aurora sunset ocean blue_violet");
  expectIdentifiers<RedactionTreatment>("solid labeled pattern");
  expectIdentifiers<RedactionColor>("black white charcoal red yellow");
  expectIdentifiers<ShadowElevation>("none subtle floating sticker custom");
  expectIdentifiers<TextBannerStyle>(
      "none white pink blue outline filled gradient_border gradient_fill shadow glow pill sticky "
      "warning ribbon caption solid bracket underline corner_fold tape handwritten holographic "
      "neon glass title_classic title_info title_soft title_highlight title_success "
      "gradient_text marker_note lock_card comic_burst retro_letterpress");
  expectIdentifiers<BannerIcon>(
      "info sparkle document checkmark lock warning error question_mark star link cursor "
      "arrow_up arrow_right pin eye message comment mail camera image calendar clock target "
      "bell heart thumbs_up thumbs_down flag gear location lightbulb bookmark tag folder "
      "download upload shield");
  expectIdentifiers<ImageBorderStyle>(
      "gradient vivid_glow aurora glass soft_light neon premium_dark prism chrome champagne "
      "porcelain double_line gilded_flow chromatic_edge opal_glass electric_wave ice_blue "
      "moonstone champagne_luster velvet_obsidian solar_flare crisp_jade stratosphere "
      "diffraction liquid_platinum smoked_quartz white_frame");
  expectIdentifiers<WidescreenAlignment>("left center right");
  expectIdentifiers<WatermarkPlacement>(
      "top_left top_center top_right center_left center center_right bottom_left bottom_center "
      "bottom_right");
}

TEST(StyleIdentifiers, TheRuleLowersEachCapitalAfterAnUnderscore) {
  EXPECT_EQ(Catalog::snakeCaseIdentifier("straightLine"), "straight_line");
  EXPECT_EQ(Catalog::snakeCaseIdentifier("questionMark"), "question_mark");
  EXPECT_EQ(Catalog::snakeCaseIdentifier("titleClassic"), "title_classic");
  // A digit gets no underscore of its own: in "pin2Tag" just the T is a capital, which gives
  // "pin2_tag" and not "pin_2_tag".
  EXPECT_EQ(Catalog::snakeCaseIdentifier("pin2Tag"), "pin2_tag");
}

TEST(StyleIdentifiers, ToolTableHoldsTheNineTools) {
  // Nine entries, together with the nine distinct identifiers found below, leave no room for an
  // extra entry. The lookup is case-sensitive, so "Arrow" is not a key.
  ASSERT_EQ(Catalog::tools().size(), 9u);
  for (Tool tool : allCases<Tool>()) EXPECT_EQ(Catalog::tools().at(Catalog::styleID(tool)), tool);
  EXPECT_FALSE(Catalog::tools().contains("Arrow"));
}

TEST(StyleIdentifiers, BackdropOverridesReadBothWays) {
  struct Row {
    Background background;
    const char* identifier;
  };
  // The first seven rows are the overrides; coral and quicksilver show that other backdrops keep
  // their own names. Names cross over: "sunset" selects iridescent, while the sunset case is
  // called "coastal", so reading an identifier as a case name would pick the wrong backdrop.
  const Row rows[] = {
      {Background::ocean, "prism"},
      {Background::aurora, "radiance"},
      {Background::sunset, "coastal"},
      {Background::citrus, "mint"},
      {Background::transparent, "none"},
      {Background::iridescent, "sunset"},
      {Background::chromatic, "jade"},
      {Background::coral, "coral"},
      {Background::quicksilver, "quicksilver"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Catalog::backgroundID(row.background), row.identifier);
    EXPECT_EQ(Catalog::offeredBackground(row.identifier), row.background) << row.identifier;
  }
  EXPECT_EQ(Catalog::backgroundIDOverrides().size(), 7u);
  // "ocean" is the identifier of no backdrop; solid, blur and lavender are
  // never offered, though they have identifiers.
  for (const char* refused : {"ocean", "iridescent", "solid", "blur", "lavender", "Prism", ""})
    EXPECT_EQ(Catalog::offeredBackground(refused), std::nullopt) << refused;
  EXPECT_EQ(Catalog::backgroundID(Background::lavender), "lavender");

  // Every offered backdrop reads back from its own identifier.
  for (Background background : backgroundPickerOrder())
    EXPECT_EQ(Catalog::offeredBackground(Catalog::backgroundID(background)), background);
}

TEST(StyleIdentifiers, OnlyTheExactIdentifierSelectsACase) {
  EXPECT_EQ(Catalog::style<ArrowHeadStyle>(AutomationValue("double_ended")),
            ArrowHeadStyle::doubleEnded);
  // The strings are near misses in case, separator, trailing blank and camel case, which shows
  // that input is neither trimmed nor normalized. Values of other types get the same
  // unsupported-style failure, and an array holding a valid identifier is not unwrapped.
  const AutomationValue refused[] = {"Double_ended",
                                     "double-ended",
                                     "double_ended ",
                                     "doubleEnded",
                                     "",
                                     1,
                                     true,
                                     nullptr,
                                     AutomationValue::Array{"double_ended"}};
  for (const AutomationValue& value : refused)
    EXPECT_EQ(failureOf([&] { Catalog::style<ArrowHeadStyle>(value); }), unsupportedStyle())
        << value.json();
}

TEST(SettingValues, NumbersAreAcceptedExactlyWithinTheirBounds) {
  // Both ends belong to the range: 0 and 1 are accepted below.
  const AutomationArgumentRange unit{0, 1};
  EXPECT_EQ(Catalog::number(0.0, unit), 0);
  EXPECT_EQ(Catalog::number(1.0, unit), 1);
  EXPECT_EQ(Catalog::number(0.25, unit), 0.25);

  const auto refusal = invalid("Value must be in 0.0...1.0.");
  const double infinity = std::numeric_limits<double>::infinity();
  // nextafter gives the closest double beyond each bound, so refusing it rules out any tolerance
  // or clamping. NaN compares false with both bounds, so a check written as "below minimum or
  // above maximum" would let it through. Numeric text and booleans are not converted.
  const AutomationValue refused[] = {std::nextafter(1.0, 2.0),
                                     std::nextafter(0.0, -1.0),
                                     infinity,
                                     -infinity,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     "0.5",
                                     true,
                                     nullptr,
                                     AutomationValue::Array{0.5}};
  for (const AutomationValue& value : refused)
    EXPECT_EQ(failureOf([&] { Catalog::number(value, unit); }), refusal);

  // The message names the range, not the rejected value, and a whole bound is written with a
  // decimal: 96 becomes "96.0".
  EXPECT_EQ(failureOf([] {
              Catalog::number(100.0, {0.5, 96});
            }),
            invalid("Value must be in 0.5...96.0."));
}

TEST(SettingValues, BooleansAreOnlyTrueAndFalse) {
  EXPECT_TRUE(Catalog::boolean(true));
  EXPECT_FALSE(Catalog::boolean(false));
  // Neither 0 and 1 nor the text "true" is converted, so a client has to send a real boolean.
  for (const AutomationValue& value :
       {AutomationValue(0), AutomationValue(1), AutomationValue("true"), AutomationValue(nullptr)})
    EXPECT_EQ(failureOf([&] { Catalog::boolean(value); }), invalid("Value must be a boolean."));
}

TEST(SettingValues, BoundTextsAreTheShortestDecimalThatReadsBack) {
  struct Row {
    double value;
    const char* text;
  };
  // Whole numbers keep ".0" in plain form, and negative zero keeps its sign. The rows fix where
  // exponents begin: 0.0001 is plain but 0.00001 is "1e-05", and 9007199254740991 (2^53 - 1) is
  // plain but 1e16 is "1e+16", without ".0". One third needs sixteen digits to read back exactly.
  const Row rows[] = {
      {0, "0.0"},
      {1, "1.0"},
      {-2, "-2.0"},
      {3, "3.0"},
      {0.5, "0.5"},
      {96, "96.0"},
      {0.6, "0.6"},
      {0.15, "0.15"},
      {0.1, "0.1"},
      {-65536, "-65536.0"},
      {98304, "98304.0"},
      {1000000, "1000000.0"},
      {0.000001, "1e-06"},
      {0.00001, "1e-05"},
      {0.000015, "1.5e-05"},
      {0.0001, "0.0001"},
      {1.000001, "1.000001"},
      {1.0 / 3, "0.3333333333333333"},
      {-0.0, "-0.0"},
      {9007199254740991.0, "9007199254740991.0"},
      {1e16, "1e+16"},
  };
  for (const Row& row : rows) EXPECT_EQ(Catalog::decimalText(row.value), row.text) << row.text;
}

}  // namespace
}  // namespace quillmark
