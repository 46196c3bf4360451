#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace quillmark {
namespace {

using Dictionary = KeyedValue::Dictionary;
using Array = KeyedValue::Array;

std::string keysOf(const KeyedValue& value) {
  std::string keys;
  for (const auto& member : value.asDictionary()) keys += member.first;
  return keys;
}

TEST(JsonParser, ReadsEachKindOfValue) {
  EXPECT_TRUE(parseJson("null").isNull());
  EXPECT_EQ(parseJson("true"), KeyedValue(true));
  EXPECT_EQ(parseJson(" false "), KeyedValue(false));
  EXPECT_EQ(parseJson("\"1\""), KeyedValue("1"));
  EXPECT_EQ(parseJson("[]"), KeyedValue::array());
  EXPECT_EQ(parseJson("{}"), KeyedValue::dictionary());
  EXPECT_EQ(parseJson("\"\\u00e9\\ud83d\\ude00\\/\\\"\\u0000\""),
            KeyedValue(std::string("é😀/\"\0", 9)));
  EXPECT_EQ(parseJson("{\"a\":[1,{\"b\":null}]}"),
            KeyedValue(Dictionary{{"a", Array{1, Dictionary{{"b", KeyedValue()}}}}}));
}

TEST(JsonParser, GivesANumberAtAPathAsItWasWritten) {
  struct Row {
    std::string text;
    std::vector<std::string_view> path;
    std::optional<std::string> number;
  };
  const std::vector<Row> rows = {
      {R"({"id":9223372036854775808})", {"id"}, "9223372036854775808"},
      {R"({"id":1.0e+2,"x":1})", {"id"}, "1.0e+2"},
      {R"({"id":-7})", {"id"}, "-7"},
      {R"({"a":{"id":5},"id":6})", {"id"}, "6"},
      {R"({"params":{"requestId":1.50},"requestId":2})", {"params", "requestId"}, "1.50"},
      {R"({"params":[{"requestId":1}]})", {"params", "requestId"}, std::nullopt},
      {R"({"id":"5"})", {"id"}, std::nullopt},
      {R"({"id":{"id":5}})", {"id"}, std::nullopt},
      {R"([{"id":5}])", {"id"}, std::nullopt},
      {R"({"x":1})", {"id"}, std::nullopt},
      // The value is read before the parse would fail further on.
      {R"({"id":12345678901234567890,)", {"id"}, "12345678901234567890"},
      {R"({"x":)", {"id"}, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(jsonNumberText(row.text, row.path), row.number) << row.text;
}

TEST(JsonParser, KeepsMemberOrder) {
  const KeyedValue value = parseJson("{\"b\":1,\"a\":2,\"c\":{\"z\":1,\"y\":2}}");
  EXPECT_EQ(keysOf(value), "bac");
  EXPECT_EQ(keysOf(*value.find("c")), "zy");
}

struct NumberCase {
  const char* text;
  KeyedValue::Kind kind;
  double value;
};

TEST(JsonParser, ReadsIntegersInRangeAsIntegersAndOtherNumbersAsReals) {
  const std::vector<NumberCase> cases = {
      {"0", KeyedValue::Kind::integer, 0},
      {"-0", KeyedValue::Kind::integer, 0},
      {"42", KeyedValue::Kind::integer, 42},
      {"-42", KeyedValue::Kind::integer, -42},
      {"1.0", KeyedValue::Kind::real, 1},
      {"1e2", KeyedValue::Kind::real, 100},
      {"-2.5", KeyedValue::Kind::real, -2.5},
      {"1e-400", KeyedValue::Kind::real, 0},
      {"9223372036854775808", KeyedValue::Kind::real, 9223372036854775808.0},
      {"18446744073709551615", KeyedValue::Kind::real, 18446744073709551615.0},
      {"18446744073709551616", KeyedValue::Kind::real, 18446744073709551616.0},
      {"123456789012345678901234567890", KeyedValue::Kind::real, 1.2345678901234568e29},
  };
  for (const NumberCase& row : cases) {
    const KeyedValue value = parseJson(row.text);
    EXPECT_EQ(value.kind(), row.kind) << row.text;
    EXPECT_EQ(value.asNumber(), row.value) << row.text;
  }
  EXPECT_EQ(parseJson("9223372036854775807").asInteger(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parseJson("-9223372036854775808").asInteger(),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(std::signbit(parseJson("-0.0").asReal()));
}

TEST(JsonParser, RefusesMalformedText) {
  const std::vector<std::string> texts = {
      "",
      "   ",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{'a':1}",
      "{a:1}",
      "[1] x",
      "[1][2]",
      "tru",
      "nul",
      "01",
      "1.",
      ".5",
      "+1",
      "NaN",
      "Infinity",
      "1e400",
      "-1e400",
      "\"\\x\"",
      "\"a\nb\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"unterminated",
      "/* comment */ 1",
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xe2\x82\"",
      std::string("[1]\0", 4),
  };
  for (const std::string& text : texts) {
    try {
      parseJson(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.path(), "") << text;
      EXPECT_TRUE(std::string(error.what()).starts_with("invalid JSON: ")) << error.what();
    }
  }
}

TEST(JsonParser, RefusesRepeatedKeysWithThePathOfTheObject) {
  try {
    parseJson("{\"x\":[{\"k\":1},{\"k\":1,\"k\":2}]}");
    ADD_FAILURE() << "accepted a repeated key";
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.path(), "x[1]");
    EXPECT_NE(std::string(error.what()).find("\"k\""), std::string::npos);
  }
  // Large objects are checked through a set; make the repeat come late.
  std::string many = "{";
  for (int i = 0; i < 100; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  EXPECT_EQ(parseJson(many.substr(0, many.size() - 1) + "}").asDictionary().size(), 100u);
  EXPECT_THROW(parseJson(many + "\"k57\":0}"), DecodingError);
  EXPECT_THROW(parseJson(many + "\"k99\":0}"), DecodingError);
  // Same key in different objects is fine.
  EXPECT_NO_THROW(parseJson("{\"a\":{\"a\":{\"a\":1}}}"));
}

std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonParser, LimitsNesting) {
  EXPECT_NO_THROW(parseJson(nested(512)));
  EXPECT_THROW(parseJson(nested(513)), DecodingError);
  EXPECT_NO_THROW(parseJson(nested(3), 3));
  EXPECT_THROW(parseJson(nested(4), 3), DecodingError);
  EXPECT_NO_THROW(parseJson("7", 0));
  EXPECT_THROW(parseJson("[]", 0), DecodingError);
  // Far deeper than any stack: refused without recursion.
  EXPECT_THROW(parseJson(std::string(1'000'000, '[')), DecodingError);
  try {
    parseJson("{\"a\":[{\"b\":{\"c\":{}}}]}", 4);
    ADD_FAILURE() << "accepted five levels";
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.path(), "a[0].b");
  }
}

TEST(JsonParser, LimitsTheValuesOfATextBeforeBuildingItsTree) {
  // Containers count as values: {"x":[[1],[1]]} holds six.
  struct Row {
    std::string text;
    std::size_t limit;
    bool accepted;
  };
  const Row rows[] = {
      {R"({"x":[[1],[1]]})", 6, true},
      {R"({"x":[[1],[1]]})", 5, false},
      {R"({"a":1,"b":2,"c":3})", 4, true},
      {R"({"a":1,"b":2,"c":3})", 3, false},
      {R"("a long string is one value")", 1, true},
      {"[1,2,3]", 0, true},  // no bound
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " / " + std::to_string(row.limit));
    const JsonLimits limits{.maximumValues = row.limit};
    if (row.accepted) {
      EXPECT_EQ(parseJson(row.text, limits), parseJson(row.text));
    } else {
      EXPECT_THROW(parseJson(row.text, limits), JsonValueLimitError);
    }
  }
  // Malformed text and nesting are still named as such, not as too many values.
  EXPECT_THROW(parseJson("[1,2,", JsonLimits{.maximumValues = 2}), DecodingError);
  try {
    parseJson(nested(6), JsonLimits{.maximumDepth = 3, .maximumValues = 10});
    ADD_FAILURE() << "accepted";
  } catch (const JsonValueLimitError&) {
    ADD_FAILURE() << "too deep, reported as too many values";
  } catch (const DecodingError&) {
  }
}

TEST(JsonParser, RoundTripsWhatTheWriterWrites) {
  const KeyedValue record = Dictionary{
      {"id", "1A2B3C4D-0000-4000-8000-00000000000F"},
      {"path", "/tmp/a b/c.png"},
      {"text", "line\nbreak \"quoted\" \\ \x01 é 😀"},
      {"count", 7},
      {"big", std::numeric_limits<std::int64_t>::min()},
      {"ratio", 0.1},
      {"flags", Array{true, false, KeyedValue()}},
      {"nested", Dictionary{{"z", Array{}}, {"a", Dictionary{}}}},
  };
  EXPECT_EQ(parseJson(writeJson(record)), record);
  const std::string canonical = writeJson(record, JsonForm::canonical);
  EXPECT_EQ(writeJson(parseJson(canonical), JsonForm::canonical), canonical);
  const std::string pretty = writeJson(record, JsonForm::prettySorted);
  EXPECT_EQ(writeJson(parseJson(pretty), JsonForm::canonical), canonical);
}

TEST(JsonParser, EveryFiniteDoubleReadsBackExactly) {
  std::mt19937_64 random(20240601);
  int checked = 0;
  while (checked < 20000) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    ++checked;
    const KeyedValue back = parseJson(writeJson(KeyedValue(value)));
    ASSERT_EQ(back.asNumber(), value) << writeJson(KeyedValue(value));
    if (value != 0) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(back.asNumber()), std::bit_cast<std::uint64_t>(value));
    }
  }
  for (double value : {0.1, 1e21, 1e-7, 5e-324, 9007199254740993.0, 1e19, -1e300}) {
    EXPECT_EQ(parseJson(writeJson(KeyedValue(value))).asNumber(), value);
  }
}

}  // namespace
}  // namespace quillmark
