#include "shared/automation/AutomationValue.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "shared/automation/AutomationFailure.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;

const std::string precomposed = "caf\u00e9";  // é as one code point
const std::string decomposed = "cafe\u0301";  // e followed by a combining acute

void expectNumbersMustBeFinite(const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "a non-finite number was written";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "INVALID_ARGUMENT");
    EXPECT_EQ(failure.message, "Numbers must be finite.");
    EXPECT_FALSE(failure.committed);
    EXPECT_FALSE(failure.retryable);
  }
}

TEST(AutomationValue, DecodesEachJsonKindIntoItsCase) {
  struct Row {
    const char* json;
    AutomationValue expected;
  };
  const std::vector<Row> rows = {
      {"true", true},
      {"false", false},
      {"1", 1.0},
      {"-2.5", -2.5},
      {"1e3", 1000.0},
      {"\"1\"", "1"},
      {"null", nullptr},
      {"{}", Object{}},
      {"[]", Array{}},
      {"[1,\"a\",null,false]", Array{1, "a", nullptr, false}},
      {"{\"a\":{\"b\":[true]},\"c\":\"x\\/y\"}",
       Object{{"a", Object{{"b", Array{true}}}}, {"c", "x/y"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    const AutomationValue value = AutomationValue::fromJson(row.json);
    EXPECT_EQ(value.kind(), row.expected.kind());
    EXPECT_EQ(value, row.expected);
  }
}

TEST(AutomationValue, BooleansAndNumbersNeverCrossOver) {
  EXPECT_EQ(AutomationValue::fromJson("true").number(), std::nullopt);
  EXPECT_EQ(AutomationValue::fromJson("1").boolean(), std::nullopt);
  EXPECT_NE(AutomationValue(true), AutomationValue(1));
  EXPECT_NE(AutomationValue("1"), AutomationValue(1));
  EXPECT_NE(AutomationValue(nullptr), AutomationValue(Object{}));
  EXPECT_TRUE(AutomationValue::fromJson("null").isNull());
}

TEST(AutomationValue, RefusesNumbersThatAreNoFiniteDouble) {
  for (const char* json : {"1e400", "[1,-1e999]", "{\"a\":{\"b\":[1e400]}}", "{", "[1,]", ""}) {
    SCOPED_TRACE(json);
    EXPECT_THROW(AutomationValue::fromJson(json), DecodingError);
  }
}

TEST(AutomationValue, ReadsOnlyJsonKindsFromAKeyedTree) {
  EXPECT_THROW(AutomationValue::fromKeyedValue(KeyedValue(QByteArray("x"))), DecodingError);
  EXPECT_THROW(AutomationValue::fromKeyedValue(KeyedValue(Date{5})), DecodingError);
  KeyedValue nested = KeyedValue::dictionary();
  nested.set("n", std::numeric_limits<double>::infinity());
  EXPECT_THROW(AutomationValue::fromKeyedValue(nested), DecodingError);
  KeyedValue integer(std::int64_t{42});
  EXPECT_EQ(AutomationValue::fromKeyedValue(integer), AutomationValue(42));
}

TEST(AutomationValue, WritesDefaultAndCanonicalForms) {
  struct Row {
    AutomationValue value;
    const char* standard;
    const char* canonical;
  };
  const std::vector<Row> rows = {
      {Object{}, "{}", "{}"},
      {Array{}, "[]", "[]"},
      {nullptr, "null", "null"},
      {true, "true", "true"},
      {"text", "\"text\"", "\"text\""},
      {3, "3", "3"},
      {-0.25, "-0.25", "-0.25"},
      {0.1, "0.1", "0.1"},
      {Object{{"b", 1}, {"a", "x/y"}}, "{\"a\":\"x\\/y\",\"b\":1}", "{\"a\":\"x/y\",\"b\":1}"},
      {Array{Object{{"z", Array{}}, {"y", nullptr}}, 2.5, "/"},
       "[{\"y\":null,\"z\":[]},2.5,\"\\/\"]", "[{\"y\":null,\"z\":[]},2.5,\"/\"]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.canonical);
    EXPECT_EQ(row.value.json(), row.standard);
    EXPECT_EQ(row.value.canonicalData(), row.canonical);
  }
}

TEST(AutomationValue, CanonicalBytesIgnoreInsertionOrder) {
  Object forward;
  forward.emplace("alpha", 1);
  forward.emplace("beta", Array{"x"});
  forward.emplace("gamma", Object{{"k", false}});
  Object backward;
  backward.emplace("gamma", Object{{"k", false}});
  backward.emplace("beta", Array{"x"});
  backward.emplace("alpha", 1);
  const AutomationValue parsed =
      AutomationValue::fromJson("{\"gamma\":{\"k\":false},\"alpha\":1,\"beta\":[\"x\"]}");
  EXPECT_EQ(AutomationValue(forward), AutomationValue(backward));
  EXPECT_EQ(AutomationValue(forward).canonicalData(), AutomationValue(backward).canonicalData());
  EXPECT_EQ(parsed.canonicalData(), AutomationValue(forward).canonicalData());
}

TEST(AutomationValue, RoundTripsThroughBothForms) {
  const std::vector<AutomationValue> values = {
      Object{{"document_id", "3F2A"}, {"expected_version", 7}, {"path", "/tmp/a b"}},
      Array{0.1, 1e-300, -1.7976931348623157e308, 9007199254740993.0, 4.9e-324},
      Object{{"nested", Array{Array{Object{}}, nullptr, true, "\"quoted\"\\"}}},
      "line\nbreak\ttab\x01 caf\u00e9 \U0001F600",
      std::pow(2.0, 70),
  };
  for (const AutomationValue& value : values) {
    SCOPED_TRACE(value.canonicalData());
    EXPECT_EQ(AutomationValue::fromJson(value.json()), value);
    EXPECT_EQ(AutomationValue::fromJson(value.canonicalData()), value);
  }
  // Doubles must come back bit for bit, not just equal after rounding.
  const double awkward = 0.30000000000000004;
  EXPECT_EQ(AutomationValue::fromJson(AutomationValue(awkward).json()).number(), awkward);
}

TEST(AutomationValue, NonFiniteNumbersAreNeverWritten) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<AutomationValue> values = {
      nan,
      infinity,
      -infinity,
      Array{1, nan},
      Object{{"ok", 1}, {"deep", Object{{"bad", Array{-infinity}}}}},
  };
  for (const AutomationValue& value : values) {
    expectNumbersMustBeFinite([&] { (void)value.json(); });
    expectNumbersMustBeFinite([&] { (void)value.canonicalData(); });
    expectNumbersMustBeFinite([&] { (void)value.decode(); });
    expectNumbersMustBeFinite([&] { (void)value.toKeyedValue(); });
  }
  // A non-finite number may be held in memory; it just cannot leave.
  EXPECT_TRUE(std::isnan(*AutomationValue(nan).number()));
}

TEST(AutomationValue, EqualityIsStructural) {
  EXPECT_EQ(AutomationValue(Object{{"a", 1}, {"b", 2}}),
            AutomationValue::fromJson("{\"b\":2,\"a\":1}"));
  EXPECT_EQ(AutomationValue(0.0), AutomationValue(-0.0));
  EXPECT_NE(AutomationValue(Object{{"a", 1}}), AutomationValue(Object{{"a", 1}, {"b", 2}}));
  EXPECT_NE(AutomationValue(Object{{"a", 1}}), AutomationValue(Object{{"a", 2}}));
  EXPECT_NE(AutomationValue(Array{1, 2}), AutomationValue(Array{2, 1}));
  EXPECT_NE(AutomationValue(Array{1}), AutomationValue(Array{1, 1}));
  EXPECT_EQ(AutomationValue(nullptr), AutomationValue());
}

TEST(AutomationValue, TextComparesByCanonicalEquivalence) {
  EXPECT_EQ(AutomationValue(precomposed), AutomationValue(decomposed));
  EXPECT_NE(AutomationValue(precomposed), AutomationValue("cafe"));

  const AutomationValue spelledOneWay(Object{{decomposed, 1}});
  const AutomationValue spelledOtherWay = AutomationValue::fromJson("{\"cafe\\u0301\":1}");
  EXPECT_EQ(spelledOneWay, AutomationValue(Object{{precomposed, 1}}));
  EXPECT_EQ(spelledOtherWay, AutomationValue(Object{{precomposed, 1}}));
  ASSERT_NE(spelledOneWay[precomposed], nullptr);
  ASSERT_NE(spelledOneWay[decomposed], nullptr);
  EXPECT_EQ(spelledOneWay.object()->size(), 1u);

  // Two spellings of one key in the same object are one member; read from
  // JSON they are a repeated key, which is refused.
  const AutomationValue both(Object{{precomposed, 1}, {decomposed, 2}});
  EXPECT_EQ(both.object()->size(), 1u);
  EXPECT_THROW(AutomationValue::fromJson("{\"a\":{\"cafe\\u0301\":1,\"caf\\u00e9\":2}}"),
               DecodingError);
}

TEST(AutomationValue, AccessorsAnswerOnlyForTheirOwnCase) {
  const std::vector<AutomationValue> values = {
      Object{{"k", 1}}, Array{1}, "text", 2.0, true, nullptr,
  };
  for (const AutomationValue& value : values) {
    SCOPED_TRACE(static_cast<int>(value.kind()));
    const auto kind = value.kind();
    EXPECT_EQ(value.object() != nullptr, kind == AutomationValue::Kind::object);
    EXPECT_EQ(value.array() != nullptr, kind == AutomationValue::Kind::array);
    EXPECT_EQ(value.string() != nullptr, kind == AutomationValue::Kind::string);
    EXPECT_EQ(value.number().has_value(), kind == AutomationValue::Kind::number);
    EXPECT_EQ(value.boolean().has_value(), kind == AutomationValue::Kind::boolean);
    EXPECT_EQ(value.isNull(), kind == AutomationValue::Kind::null);
    EXPECT_EQ(value["k"] != nullptr, kind == AutomationValue::Kind::object);
  }
  EXPECT_EQ(AutomationValue(Object{})["k"], nullptr);
  EXPECT_EQ(AutomationValue(Object{{"k", 1}})["missing"], nullptr);
  EXPECT_EQ(*AutomationValue(Object{{"k", "v"}})["k"]->string(), "v");
}

TEST(AutomationValue, EncodesKeyedTreesThroughJson) {
  KeyedValue tree = KeyedValue::dictionary();
  tree.set("count", 3);
  tree.set("bytes", QByteArray("abc"));
  tree.set("when", Date{12.5});
  tree.set("list", KeyedValue(KeyedValue::Array{KeyedValue("x"), KeyedValue(true)}));
  EXPECT_EQ(AutomationValue::encode(tree),
            AutomationValue(Object{
                {"count", 3}, {"bytes", "YWJj"}, {"when", 12.5}, {"list", Array{"x", true}}}));

  // The writer's own failure passes through unchanged.
  KeyedValue bad = KeyedValue::array();
  bad.append(std::numeric_limits<double>::quiet_NaN());
  EXPECT_THROW(AutomationValue::encode(bad), EncodingError);
}

TEST(AutomationValue, DecodesIntoARecordReader) {
  const AutomationValue arguments(Object{{"page", 2}, {"name", "a/b"}, {"flags", Array{true}}});
  const KeyedValue tree = arguments.decode();
  const KeyedReader reader(tree);
  EXPECT_EQ(reader.requireInteger("page"), 2);
  EXPECT_EQ(reader.requireString("name"), "a/b");
  EXPECT_EQ(reader.require("flags").readArray().size(), 1u);
  EXPECT_EQ(AutomationValue::fromKeyedValue(tree), arguments);
}

}  // namespace
}  // namespace quillmark
