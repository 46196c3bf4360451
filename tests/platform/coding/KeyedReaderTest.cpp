#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace quillmark {
namespace {

using Dictionary = KeyedValue::Dictionary;
using Array = KeyedValue::Array;

const KeyedValue& record() {
  static const KeyedValue value = parseJson(R"({
    "name": "arrow", "count": 2, "ratio": 2.0, "half": 1.5, "note": null, "flag": true,
    "items": [{"id": 1}, {"id": 1.5}, {"id": "3"}],
    "style": {"color": "red", "width": 1e19},
    "bytes": "AAEC", "badBytes": "AAE", "when": -1.5,
    "uuid": "1a2b3c4d-0000-4000-8000-00000000000f", "badUuid": "{1A2B3C4D-0000-4000-8000-00000000000F}",
    "unknown": {"anything": [1, 2, 3]}
  })");
  return value;
}

TEST(KeyedReader, ReadsMembersOfTheRightKindAndIgnoresUnknownKeys) {
  const KeyedReader reader(record());
  EXPECT_EQ(reader.requireString("name"), "arrow");
  EXPECT_EQ(reader.requireInteger("count"), 2);
  EXPECT_EQ(reader.requireInteger("ratio"), 2);  // JSON does not tell 2 from 2.0
  EXPECT_EQ(reader.requireDouble("count"), 2.0);
  EXPECT_EQ(reader.requireDouble("half"), 1.5);
  EXPECT_TRUE(reader.requireBool("flag"));
  EXPECT_EQ(reader.requireDictionary("style").requireString("color"), "red");
  EXPECT_EQ(reader.require("items").element(0).readDictionary().requireInteger("id"), 1);
  EXPECT_EQ(reader.require("items").readArray().size(), 3u);
  EXPECT_EQ(reader.require("bytes").readData(), QByteArray("\x00\x01\x02", 3));
  EXPECT_EQ(reader.require("when").readDate(), Date{-1.5});
  EXPECT_EQ(reader.require("uuid").readUuid().string(), "1A2B3C4D-0000-4000-8000-00000000000F");
  EXPECT_EQ(reader.require("count").readInteger(0, 2), 2);
}

TEST(KeyedReader, NullMeansAbsentOnlyForOptionalMembers) {
  const KeyedReader reader(record());
  EXPECT_FALSE(reader.contains("note"));
  EXPECT_FALSE(reader.contains("missing"));
  EXPECT_TRUE(reader.contains("name"));
  EXPECT_EQ(reader.optionalString("note"), std::nullopt);
  EXPECT_EQ(reader.optionalString("missing"), std::nullopt);
  EXPECT_EQ(reader.optionalString("name"), "arrow");
  EXPECT_EQ(reader.optionalInteger("count"), 2);
  EXPECT_EQ(reader.optionalDouble("half"), 1.5);
  EXPECT_EQ(reader.optionalBool("flag"), true);
  EXPECT_FALSE(reader.optional("note").has_value());
  // Present but of the wrong kind is still a failure.
  EXPECT_THROW(reader.optionalString("count"), DecodingError);
  EXPECT_THROW(reader.optionalInteger("half"), DecodingError);
}

TEST(KeyedReader, ReadsNativeDataAndDates) {
  const KeyedValue value = Dictionary{{"data", QByteArray("xyz")}, {"date", Date{42.25}}};
  const KeyedReader reader(value);
  EXPECT_EQ(reader.require("data").readData(), QByteArray("xyz"));
  EXPECT_EQ(reader.require("date").readDate(), Date{42.25});
  EXPECT_EQ(ValueReader(KeyedValue(7)).readDate(), Date{7});
}

struct FailureCase {
  const char* name;
  std::function<void(const KeyedReader&)> read;
  std::string path;
  std::string message;
};

TEST(KeyedReader, FailuresNameThePathOfTheOffendingValue) {
  const std::vector<FailureCase> cases = {
      {"wrongKind", [](auto& r) { r.requireString("count"); }, "count",
       "expected string, found integer"},
      {"boolFromNumber", [](auto& r) { r.requireBool("count"); }, "count",
       "expected boolean, found integer"},
      {"numberFromString", [](auto& r) { r.requireDouble("name"); }, "name",
       "expected number, found string"},
      {"missingKey", [](auto& r) { r.requireInteger("absent"); }, "absent",
       "required key is missing"},
      {"nullForRequired", [](auto& r) { r.requireString("note"); }, "note",
       "required value is null"},
      {"fractionAsInteger", [](auto& r) { r.requireInteger("half"); }, "half",
       "expected integer, found a fraction"},
      {"fractionInArray",
       [](auto& r) { r.require("items").element(1).readDictionary().requireInteger("id"); },
       "items[1].id", "expected integer, found a fraction"},
      {"stringInArray",
       [](auto& r) { r.require("items").element(2).readDictionary().requireInteger("id"); },
       "items[2].id", "expected integer, found string"},
      {"nestedMissing", [](auto& r) { r.requireDictionary("style").requireString("font"); },
       "style.font", "required key is missing"},
      {"integerBeyondRange", [](auto& r) { r.requireDictionary("style").requireInteger("width"); },
       "style.width", "integer out of range"},
      {"outsideBounds", [](auto& r) { r.require("count").readInteger(3, 10); }, "count",
       "integer 2 is outside 3...10"},
      {"notADictionary", [](auto& r) { r.require("items").readDictionary(); }, "items",
       "expected dictionary, found array"},
      {"notAnArray", [](auto& r) { r.require("style").readArray(); }, "style",
       "expected array, found dictionary"},
      {"elementOutOfRange", [](auto& r) { r.require("items").element(3); }, "items",
       "no element 3"},
      {"badBase64", [](auto& r) { r.require("badBytes").readData(); }, "badBytes",
       "data is not valid Base64"},
      {"dateFromString", [](auto& r) { r.require("name").readDate(); }, "name",
       "expected date, found string"},
      {"badUuid", [](auto& r) { r.require("badUuid").readUuid(); }, "badUuid", "expected a UUID"},
      {"uuidFromNumber", [](auto& r) { r.require("count").readUuid(); }, "count",
       "expected string, found integer"},
      {"unknownCase",
       [](auto& r) {
         readEnumeration<int>(r.require("count"), [](std::int64_t raw) { return raw < 2; });
       },
       "count", "unknown case 2"},
  };
  const KeyedReader reader(record(), "record");
  const KeyedReader root(record());
  for (const FailureCase& row : cases) {
    try {
      row.read(root);
      ADD_FAILURE() << row.name << " did not fail";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.path(), row.path) << row.name;
      EXPECT_EQ(std::string(error.what()), row.path + ": " + row.message) << row.name;
    }
    try {
      row.read(reader);
      ADD_FAILURE() << row.name << " did not fail";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.path(), "record." + row.path) << row.name;
    }
  }
}

TEST(KeyedReader, RefusesValuesThatNoParserProduces) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const KeyedValue value = Dictionary{{"real", nan}, {"date", Date{nan}}, {"huge", 1e300}};
  const KeyedReader reader(value);
  EXPECT_THROW(reader.requireDouble("real"), DecodingError);
  EXPECT_THROW(reader.requireInteger("real"), DecodingError);
  EXPECT_THROW(reader.require("date").readDate(), DecodingError);
  EXPECT_THROW(reader.require("real").readDate(), DecodingError);
  EXPECT_THROW(reader.requireInteger("huge"), DecodingError);
  EXPECT_EQ(ValueReader(KeyedValue(-9223372036854775808.0)).readInteger(),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_THROW(ValueReader(KeyedValue(9223372036854775808.0)).readInteger(), DecodingError);
}

TEST(KeyedReader, RefusesARootThatIsNotADictionary) {
  try {
    KeyedReader(KeyedValue(Array{}), "payload");
    ADD_FAILURE() << "accepted an array";
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.path(), "payload");
    EXPECT_STREQ(error.what(), "payload: expected dictionary, found array");
  }
  try {
    KeyedReader{KeyedValue(3)};
    ADD_FAILURE() << "accepted a number";
  } catch (const DecodingError& error) {
    EXPECT_STREQ(error.what(), "expected dictionary, found integer");
  }
}

TEST(KeyedValue, SetReplacesInPlaceAndFindLooksUpMembers) {
  KeyedValue value = KeyedValue::dictionary();
  value.set("b", 1);
  value.set("a", 2);
  value.set("b", 3);
  EXPECT_EQ(value, KeyedValue(Dictionary{{"b", 3}, {"a", 2}}));
  EXPECT_EQ(*value.find("a"), KeyedValue(2));
  EXPECT_EQ(value.find("c"), nullptr);
  EXPECT_EQ(KeyedValue(1).find("a"), nullptr);
  KeyedValue list = KeyedValue::array();
  list.append("x");
  list.append(qint64{5});
  EXPECT_EQ(list, KeyedValue(Array{"x", 5}));
}

}  // namespace
}  // namespace quillmark
