#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/CounterTreatment.h"
#include "app/model/EnumerationCoding.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/FreehandMode.h"
#include "app/model/HighlightStyle.h"
#include "app/model/RedactionTreatment.h"
#include "app/model/ShadowElevation.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/TextAlignment.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillmark {
namespace {

// Titles in raw order; raw values are positions from 0.
template <typename E>
void expectEnumeration(const std::vector<std::string_view>& titles) {
  const auto cases = allCases<E>();
  ASSERT_EQ(cases.size(), titles.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(titles[i]));
    EXPECT_EQ(rawValue(cases[i]), int(i));
    EXPECT_EQ(title(cases[i]), titles[i]);
    const KeyedValue encoded = encodeEnumeration(cases[i]);
    EXPECT_EQ(encoded, KeyedValue(std::int64_t(i)));
    EXPECT_EQ(decodeEnumeration<E>(ValueReader(encoded)), cases[i]);
  }
  const auto count = std::int64_t(titles.size());
  EXPECT_EQ(fromRawValue<E>(count), std::nullopt);
  EXPECT_EQ(fromRawValue<E>(-1), std::nullopt);
  EXPECT_THROW(decodeEnumeration<E>(ValueReader(KeyedValue(count))), DecodingError);
  EXPECT_THROW(decodeEnumeration<E>(ValueReader(KeyedValue(-1))), DecodingError);
}

TEST(StyleEnumerationsTest, CasesTitlesAndCoding) {
  expectEnumeration<FreehandInkStyle>(
      {"Pen", "Marker", "Pencil", "Dashed", "Calligraphy", "Atomic Glow"});
  expectEnumeration<ShapeBorderStyle>({"Solid", "Dashed", "Dotted", "Hand-drawn"});
  expectEnumeration<RedactionTreatment>({"Solid", "Labeled", "Pattern"});
  expectEnumeration<ShadowElevation>({"None", "Subtle", "Floating", "Pop / Sticker", "Custom"});
  expectEnumeration<ArrowHeadStyle>({"Filled", "Open", "Double", "Double Open", "None"});
  expectEnumeration<ArrowPathStyle>({"Standard", "Curved", "Angled", "Dashed"});
  expectEnumeration<CounterTreatment>(
      {"Circle", "Outlined circle", "Square", "Outlined square", "Pin"});
  expectEnumeration<TextAlignment>({"Left", "Center", "Right"});
  expectEnumeration<HighlightStyle>({"Clean", "Hand-made"});
  expectEnumeration<ArrowPreset>({"Basic", "Hand-drawn", "Cartoon", "Marker"});
}

TEST(StyleEnumerationsTest, FreehandModeHasTwoUntitledCases) {
  EXPECT_EQ(allCases<FreehandMode>().size(), 2u);
  EXPECT_EQ(fromRawValue<FreehandMode>(1), FreehandMode::straightLine);
  EXPECT_EQ(fromRawValue<FreehandMode>(2), std::nullopt);
  EXPECT_THROW(decodeEnumeration<FreehandMode>(ValueReader(KeyedValue(2))), DecodingError);
  EXPECT_THROW(decodeEnumeration<FreehandMode>(ValueReader(KeyedValue(0.5))), DecodingError);
}

TEST(StyleEnumerationsTest, DerivedPredicatesAndPickerOrders) {
  for (ShapeBorderStyle style : allCases<ShapeBorderStyle>()) {
    EXPECT_EQ(isPatterned(style),
              style == ShapeBorderStyle::dashed || style == ShapeBorderStyle::dotted);
  }
  for (ArrowHeadStyle head : allCases<ArrowHeadStyle>()) {
    EXPECT_EQ(isOpen(head), head == ArrowHeadStyle::open || head == ArrowHeadStyle::doubleOpen);
  }
  for (ArrowPathStyle path : allCases<ArrowPathStyle>()) {
    EXPECT_EQ(isBent(path), path == ArrowPathStyle::curved || path == ArrowPathStyle::angled);
  }

  const auto inkOrder = freehandInkStylePickerOrder();
  EXPECT_EQ(
      std::vector<FreehandInkStyle>(inkOrder.begin(), inkOrder.end()),
      (std::vector<FreehandInkStyle>{FreehandInkStyle::pen, FreehandInkStyle::marker,
                                     FreehandInkStyle::pencil, FreehandInkStyle::calligraphy,
                                     FreehandInkStyle::atomicGlow, FreehandInkStyle::dashed}));
  const auto treatmentOrder = redactionTreatmentPickerOrder();
  EXPECT_EQ(
      std::vector<RedactionTreatment>(treatmentOrder.begin(), treatmentOrder.end()),
      (std::vector<RedactionTreatment>{RedactionTreatment::solid, RedactionTreatment::pattern}));
}

}  // namespace
}  // namespace quillmark
