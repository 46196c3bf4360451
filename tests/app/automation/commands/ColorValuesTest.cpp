/*
 * Pins down how colours sent as automation values turn into Ink and back. parseColor takes a
 * preset name, hexadecimal text or four components, and each test feeds it one of these forms; a
 * refused value is caught by failureOf and compared as code and message together. The last test
 * sends parsed colours through colorValue, so reading and writing are held to the same component
 * scale of 0 to 1.
 */
#include "app/automation/commands/ColorValues.h"
#include "app/model/AnnotationColorPreset.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <limits>
#include <string>

namespace quillmark {
namespace {

namespace Catalog = AutomationCatalog;
using test::failureOf;
using test::invalid;

constexpr Ink pureRed{1, 0, 0, 1};

TEST(ColorValues, PresetNamesReadInAnyCase) {
  for (const char* name : {"red", "RED", "Red", "rEd"})
    EXPECT_EQ(Catalog::parseColor(name), (Ink{1, 59.0 / 255, 48.0 / 255, 1})) << name;
  // Walks the enum's own list rather than a copy, so a preset added there is checked here too,
  // through its upper-cased title.
  for (AnnotationColorPreset preset : allCases<AnnotationColorPreset>()) {
    const std::string upper = QString::fromUtf8(title(preset).data()).toUpper().toStdString();
    EXPECT_EQ(Catalog::parseColor(AutomationValue(upper)), ink(preset)) << upper;
  }
}

TEST(ColorValues, HexadecimalTextsReadWithOrWithoutTheHash) {
  struct Row {
    const char* text;
    Ink ink;
  };
  // Each channel is a byte divided by 255: 80 is 128, hence alpha 128/255, and six digits mean
  // alpha 1. A sign counts towards the length, so +FFFFF reads as 0FFFFF and red becomes 15/255.
  const Row rows[] = {
      {"#FF0000", pureRed},
      {"FF0000", pureRed},
      {"#ff0000", pureRed},
      {"#FF000080", {1, 0, 0, 128.0 / 255}},
      {"00FF00FF", {0, 1, 0, 1}},
      {"#0A6CFF", {10.0 / 255, 108.0 / 255, 1, 1}},
      // The platform's unsigned reading admits a sign: "+" before digits,
      // "-" before zeros only.
      {"+FFFFF", {15.0 / 255, 1, 1, 1}},
      {"#-00000", {0, 0, 0, 1}},
      {"-0000000", {0, 0, 0, 0}},
  };
  for (const Row& row : rows) EXPECT_EQ(Catalog::parseColor(row.text), row.ink) << row.text;
}

TEST(ColorValues, OtherTextsAreRefusedWithThePresetMessage) {
  const auto refusal = invalid("Color must be a preset name, #RRGGBB, #RRGGBBAA, or [r,g,b,a].");
  for (const char* text : {"#FF000", "#FF00000", "FF00G0", "", "#", "##FF0000", " red", "-00001",
                           "+-0000", "#FF0000 ", "rouge", "0xFF0000"})
    EXPECT_EQ(failureOf([&] { Catalog::parseColor(text); }), refusal) << '"' << text << '"';
}

TEST(ColorValues, ComponentArraysMustHoldFourNumbersInTheUnitRange) {
  using Array = AutomationValue::Array;
  EXPECT_EQ(Catalog::parseColor(Array{1, 0, 0, 1}), pureRed);
  EXPECT_EQ(Catalog::parseColor(Array{0.25, 0.5, 0.75, 0}), (Ink{0.25, 0.5, 0.75, 0}));

  // Length is judged before content: four entries with a text or null among them get the range
  // message, not the malformed one. The label uses json() because canonicalData() throws on
  // infinity.
  const auto outOfRange = invalid("Color components must be in 0...1.");
  for (const Array& components :
       {Array{1.5, 0, 0, 1}, Array{-0.1, 0, 0, 1}, Array{1, 0, 0, "1"}, Array{1, 0, nullptr, 1},
        Array{1, 0, 0, std::numeric_limits<double>::infinity()}})
    EXPECT_EQ(failureOf([&] { Catalog::parseColor(components); }), outOfRange)
        << AutomationValue(components).json();

  const auto malformed = invalid("Color components must be [r,g,b,a].");
  for (const AutomationValue& value :
       {AutomationValue(Array{1, 0, 0}), AutomationValue(Array{1, 0, 0, 1, 1}),
        AutomationValue(0xFF0000), AutomationValue(true), AutomationValue(nullptr),
        AutomationValue(AutomationValue::Object{{"r", 1}})})
    EXPECT_EQ(failureOf([&] { Catalog::parseColor(value); }), malformed) << value.json();
}

TEST(ColorValues, ColoursGoBackAsComponentArrays) {
  EXPECT_EQ(Catalog::colorValue(Catalog::parseColor("#00FF00")).canonicalData(), "[0,1,0,1]");
  EXPECT_EQ(Catalog::colorValue(Catalog::parseColor("red")),
            (AutomationValue::Array{1.0, 59.0 / 255, 48.0 / 255, 1.0}));
  EXPECT_TRUE(Catalog::colorValue(std::nullopt).isNull());
}

}  // namespace
}  // namespace quillmark
