#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

using Dictionary = KeyedValue::Dictionary;
using Array = KeyedValue::Array;

struct WriterCase {
  const char* name;
  KeyedValue value;
  std::string standard;
  std::string canonical;
};

std::string bytes(const char* text, std::size_t size) {
  return std::string(text, size);
}

std::vector<WriterCase> writerCases() {
  return {
      {"null", KeyedValue(), "null", "null"},
      {"true", true, "true", "true"},
      {"false", false, "false", "false"},
      {"zero", 0, "0", "0"},
      {"negativeInteger", -42, "-42", "-42"},
      {"largestInteger", std::numeric_limits<std::int64_t>::max(), "9223372036854775807",
       "9223372036854775807"},
      {"smallestInteger", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808",
       "-9223372036854775808"},
      {"integralReal", 3.0, "3", "3"},
      {"largeIntegralReal", 1234567.0, "1234567", "1234567"},
      {"negativeZero", -0.0, "0", "0"},
      {"fraction", 0.1, "0.1", "0.1"},
      {"negativeFraction", -2.5, "-2.5", "-2.5"},
      {"third", 1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
      {"twoToThe53", 9007199254740992.0, "9007199254740992", "9007199254740992"},
      {"beyondTwoToThe53", 9007199254740994.0, "9007199254740994", "9007199254740994"},
      // Beyond 2^53 the shortest digits are padded with zeros, as in JavaScript.
      {"twoToThe62", 4611686018427387904.0, "4611686018427388000", "4611686018427388000"},
      {"tenToThe16", 1e16, "10000000000000000", "10000000000000000"},
      {"tenToThe20", 1e20, "100000000000000000000", "100000000000000000000"},
      {"integralWithTrailingZeros", 700000000.0, "700000000", "700000000"},
      {"fractionWithExponentDigits", 123456789.125, "123456789.125", "123456789.125"},
      {"millionth", 0.000001, "0.000001", "0.000001"},
      {"smallFraction", 0.00012345, "0.00012345", "0.00012345"},
      {"negativeSmall", -1.5e-7, "-1.5e-7", "-1.5e-7"},
      {"tenToThe21", 1e21, "1e+21", "1e+21"},
      {"hugeReal", 1.2345678901234568e29, "1.2345678901234568e+29", "1.2345678901234568e+29"},
      {"largestReal", std::numeric_limits<double>::max(), "1.7976931348623157e+308",
       "1.7976931348623157e+308"},
      {"tinyReal", 1e-7, "1e-7", "1e-7"},
      {"smallestSubnormal", 5e-324, "5e-324", "5e-324"},
      {"emptyString", "", "\"\"", "\"\""},
      {"slash", "a/b", "\"a\\/b\"", "\"a/b\""},
      {"quoteAndBackslash", "say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\"",
       "\"say \\\"hi\\\" \\\\ bye\""},
      {"namedEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"", "\"\\b\\f\\n\\r\\t\""},
      {"otherControls", bytes("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"",
       "\"\\u0000\\u0001\\u001f\x7f\""},
      {"unicode", "é € 😀 \u2028", "\"é € 😀 \u2028\"", "\"é € 😀 \u2028\""},
      {"data", QByteArray("\x00\x01\x02\xff", 4), "\"AAEC\\/w==\"", "\"AAEC/w==\""},
      {"emptyData", QByteArray(), "\"\"", "\"\""},
      {"date", Date{-1.5}, "-1.5", "-1.5"},
      {"bigDate", Date{1e22}, "1e+22", "1e+22"},
      {"integralDate", Date{700000000}, "700000000", "700000000"},
      {"emptyArray", KeyedValue::array(), "[]", "[]"},
      {"array", Array{1, "x", Array{KeyedValue(), 2.5}}, "[1,\"x\",[null,2.5]]",
       "[1,\"x\",[null,2.5]]"},
      {"emptyDictionary", KeyedValue::dictionary(), "{}", "{}"},
      {"dictionary", Dictionary{{"b", 1}, {"a", "x/y"}}, "{\"b\":1,\"a\":\"x\\/y\"}",
       "{\"a\":\"x/y\",\"b\":1}"},
      {"nested",
       Dictionary{{"z", Dictionary{{"y", 1}, {"x", 2}}},
                  {"a", Array{Dictionary{{"d", true}, {"c", false}}}}},
       "{\"z\":{\"y\":1,\"x\":2},\"a\":[{\"d\":true,\"c\":false}]}",
       "{\"a\":[{\"c\":false,\"d\":true}],\"z\":{\"x\":2,\"y\":1}}"},
      // Sorted by UTF-8 bytes: upper case before lower case, a prefix first,
      // non-ASCII last; escaped keys sort by their unescaped bytes.
      {"keyOrder",
       Dictionary{{"é", 1}, {"ab", 2}, {"a", 3}, {"B", 4}, {"", 5}, {"a/b", 6}, {"a\"", 7}},
       "{\"é\":1,\"ab\":2,\"a\":3,\"B\":4,\"\":5,\"a\\/b\":6,\"a\\\"\":7}",
       "{\"\":5,\"B\":4,\"a\":3,\"a\\\"\":7,\"a/b\":6,\"ab\":2,\"é\":1}"},
      {"manyKeys",
       Dictionary{{"k9", 9},
                  {"k8", 8},
                  {"k7", 7},
                  {"k6", 6},
                  {"k5", 5},
                  {"k4", 4},
                  {"k3", 3},
                  {"k2", 2},
                  {"k1", 1},
                  {"k0", 0}},
       "{\"k9\":9,\"k8\":8,\"k7\":7,\"k6\":6,\"k5\":5,\"k4\":4,\"k3\":3,\"k2\":2,\"k1\":1,\"k0\":"
       "0}",
       "{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":"
       "9}"},
  };
}

void PrintTo(const WriterCase& row, std::ostream* out) {
  *out << row.name;
}

class JsonWriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(JsonWriterTest, WritesBothFormsByteForByte) {
  const WriterCase& row = GetParam();
  EXPECT_EQ(writeJson(row.value, JsonForm::standard), row.standard);
  EXPECT_EQ(writeJson(row.value, JsonForm::canonical), row.canonical);
}

TEST_P(JsonWriterTest, OutputReadsBackAsTheSameValue) {
  const WriterCase& row = GetParam();
  for (JsonForm form : {JsonForm::standard, JsonForm::canonical, JsonForm::prettySorted}) {
    const KeyedValue back = parseJson(writeJson(row.value, form));
    if (row.value.isNumber()) {
      // Integral reals read back as integers; the numbers are the same.
      EXPECT_EQ(back.asNumber(), row.value.asNumber());
    } else if (row.value.isData()) {
      EXPECT_EQ(ValueReader(back).readData(), row.value.asData());
    } else if (row.value.isDate()) {
      EXPECT_EQ(ValueReader(back).readDate(), row.value.asDate());
    } else if (form == JsonForm::standard) {
      EXPECT_EQ(back, row.value);
    } else {
      EXPECT_EQ(writeJson(back, JsonForm::canonical), row.canonical);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, JsonWriterTest, testing::ValuesIn(writerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWriter, CanonicalFormDoesNotDependOnInsertionOrder) {
  const KeyedValue forward = Dictionary{{"a", 1}, {"b", Dictionary{{"c", 2}, {"d", 3}}}};
  const KeyedValue backward = Dictionary{{"b", Dictionary{{"d", 3}, {"c", 2}}}, {"a", 1}};
  EXPECT_EQ(writeJson(forward, JsonForm::canonical), writeJson(backward, JsonForm::canonical));
  EXPECT_NE(writeJson(forward), writeJson(backward));
}

TEST(JsonWriter, RefusesNonFiniteNumbersAnywhere) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<KeyedValue> values = {
      nan,
      infinity,
      -infinity,
      Date{nan},
      Date{infinity},
      Array{1, Array{2, nan}},
      Dictionary{{"ok", 1}, {"inner", Dictionary{{"bad", -infinity}}}},
  };
  for (const KeyedValue& value : values) {
    for (JsonForm form : {JsonForm::standard, JsonForm::canonical, JsonForm::prettySorted}) {
      try {
        writeJson(value, form);
        ADD_FAILURE() << "a non-finite number was written";
      } catch (const EncodingError& error) {
        EXPECT_STREQ(error.what(), "Numbers must be finite.");
      }
    }
  }
}

TEST(JsonWriter, RefusesTextThatIsNotUtf8AndRepeatedKeys) {
  Dictionary manyRepeated;
  for (int i = 0; i < 20; ++i) manyRepeated.emplace_back("k" + std::to_string(i), i);
  manyRepeated.emplace_back("k3", 0);
  const std::vector<KeyedValue> values = {
      std::string("\xff"),
      std::string("a\xc3"),             // truncated sequence
      std::string("\xc0\xaf"),          // overlong "/"
      std::string("\xed\xa0\x80"),      // surrogate
      std::string("\xf4\x90\x80\x80"),  // above U+10FFFF
      Dictionary{{std::string("\x80"), 1}},
      Dictionary{{"a", 1}, {"a", 2}},
      manyRepeated,
      Array{Dictionary{{"x", 1}, {"y", 2}, {"x", 3}}},
  };
  for (const KeyedValue& value : values) {
    for (JsonForm form : {JsonForm::standard, JsonForm::canonical, JsonForm::prettySorted}) {
      EXPECT_THROW(writeJson(value, form), EncodingError);
    }
  }
}

TEST(JsonWriter, PrettySortedFormLaysOutEachLevel) {
  const KeyedValue configuration = Dictionary{
      {"mcpServers",
       Dictionary{{"quillmark", Dictionary{{"command", "/opt/Quill mark/bin/QuillmarkMCP"},
                                           {"args", KeyedValue::array()}}}}}};
  EXPECT_EQ(writeJson(configuration, JsonForm::prettySorted),
            "{\n"
            "  \"mcpServers\" : {\n"
            "    \"quillmark\" : {\n"
            "      \"args\" : [\n"
            "\n"
            "      ],\n"
            "      \"command\" : \"\\/opt\\/Quill mark\\/bin\\/QuillmarkMCP\"\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(writeJson(Array{1, KeyedValue::dictionary(), "x"}, JsonForm::prettySorted),
            "[\n  1,\n  {\n\n  },\n  \"x\"\n]");
  EXPECT_EQ(writeJson(KeyedValue(2.5), JsonForm::prettySorted), "2.5");
}

}  // namespace
}  // namespace quillmark
