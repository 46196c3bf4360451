// The Boolean, integer and real readers over every kind of stored value.

#include "platform/defaults/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace quillmark {
namespace {

struct CoercionRow {
  std::string label;
  KeyedValue value;
  bool expectedBool;
  std::int64_t expectedInteger;
  double expectedDouble;
};

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
const double infinity = std::numeric_limits<double>::infinity();

const CoercionRow coercionRows[] = {
    {"true", true, true, 1, 1},
    {"false", false, false, 0, 0},
    {"integer 0", 0, false, 0, 0},
    {"integer 7", 7, true, 7, 7},
    {"integer -3", -3, true, -3, -3},
    {"integer max", int64Max, true, int64Max, 9223372036854775807.0},
    {"real 2.9", 2.9, true, 2, 2.9},
    {"real -2.9", -2.9, true, -2, -2.9},
    {"real 0.25", 0.25, true, 0, 0.25},
    {"real 0", 0.0, false, 0, 0},
    {"real 1e300", 1e300, true, int64Max, 1e300},
    {"real -1e300", -1e300, true, int64Min, -1e300},
    {"text YES", "YES", true, 0, 0},
    {"text yes", "yes", true, 0, 0},
    {"text NO", "NO", false, 0, 0},
    {"text true", "true", true, 0, 0},
    {"text TRUE", "TRUE", true, 0, 0},
    {"text false", "false", false, 0, 0},
    {"text 1", "1", true, 1, 1},
    {"text 0", "0", false, 0, 0},
    {"text 007", "007", true, 7, 7},
    {"text -7", "-7", true, -7, -7},
    {"text +12", "+12", true, 12, 12},
    {"text with leading space and tail", "  42abc", true, 42, 42},
    {"text 3.9", "3.9", true, 3, 3.9},
    {"text 0.5", "0.5", false, 0, 0.5},
    {"text .5", ".5", false, 0, 0.5},
    {"text with exponent", "2.5e1x", true, 2, 25},
    {"text with bare exponent mark", "4e", true, 4, 4},
    {"text empty", "", false, 0, 0},
    {"text word", "maybe", false, 0, 0},
    {"text nan", "nan", false, 0, 0},
    {"text inf", "inf", false, 0, 0},
    {"text hexadecimal", "0x10", false, 0, 0},
    {"text too large for an integer", "99999999999999999999", true, int64Max, 1e20},
    {"text too small for an integer", "-99999999999999999999", true, int64Min, -1e20},
    {"text overflowing a real", "1e999", true, 1, infinity},
    {"text underflowing a real", "1e-999", true, 1, 0},
    {"data", QByteArray("1"), false, 0, 0},
    {"date", Date{5}, false, 0, 0},
    {"array", KeyedValue::Array{KeyedValue(1)}, false, 0, 0},
    {"dictionary", KeyedValue::Dictionary{{"a", KeyedValue(1)}}, false, 0, 0},
};

class ValueCoercion : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (test::makeTemporaryFolder("coercion") / "config").c_str(), 1);
  }
};

TEST_F(ValueCoercion, ReadersConvertEveryKindOfValue) {
  UserDefaults defaults("com.example.coercion");
  for (const CoercionRow& row : coercionRows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(defaults.set("value", row.value));
    EXPECT_EQ(defaults.boolForKey("value"), row.expectedBool);
    EXPECT_EQ(defaults.integerForKey("value"), row.expectedInteger);
    EXPECT_EQ(defaults.doubleForKey("value"), row.expectedDouble);
  }
}

TEST_F(ValueCoercion, ReadersGiveTheSameAnswersAfterARoundTripThroughTheFile) {
  {
    UserDefaults writer("com.example.coercion");
    int index = 0;
    for (const CoercionRow& row : coercionRows) {
      ASSERT_TRUE(writer.set("value" + std::to_string(index++), row.value));
    }
  }
  UserDefaults reader("com.example.coercion");
  int index = 0;
  for (const CoercionRow& row : coercionRows) {
    SCOPED_TRACE(row.label);
    const std::string key = "value" + std::to_string(index++);
    EXPECT_EQ(reader.boolForKey(key), row.expectedBool);
    EXPECT_EQ(reader.integerForKey(key), row.expectedInteger);
    EXPECT_EQ(reader.doubleForKey(key), row.expectedDouble);
  }
}

TEST_F(ValueCoercion, AbsentKeysReadZeroFalseAndNothing) {
  UserDefaults defaults("com.example.coercion");
  EXPECT_FALSE(defaults.boolForKey("missing"));
  EXPECT_EQ(defaults.integerForKey("missing"), 0);
  EXPECT_EQ(defaults.doubleForKey("missing"), 0.0);
  EXPECT_EQ(defaults.stringForKey("missing"), std::nullopt);
  EXPECT_EQ(defaults.dataForKey("missing"), std::nullopt);
  EXPECT_EQ(defaults.arrayForKey("missing"), std::nullopt);
  EXPECT_EQ(defaults.dictionaryForKey("missing"), std::nullopt);
  EXPECT_EQ(defaults.objectForKey("missing"), std::nullopt);
}

}  // namespace
}  // namespace quillmark
