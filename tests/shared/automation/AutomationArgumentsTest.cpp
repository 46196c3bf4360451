#include "shared/automation/AutomationArguments.h"

#include "shared/automation/AutomationFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int index = 0; index < count; ++index) text += piece;
  return text;
}

// A family of four: seven code points, one character.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::string flag = "\U0001F1E9\U0001F1EA";

struct FailureRow {
  const char* name;
  Object arguments;
  std::function<void(const Object&)> read;
  const char* code;
  std::string message;
};

TEST(AutomationArguments, RefuseWrongArgumentsWithTheirFixedSentences) {
  const auto string = [](const char* key, std::optional<std::string_view> fallback = {}) {
    return [=](const Object& arguments) { stringArgument(key, fallback, arguments); };
  };
  const auto number = [](const char* key, std::optional<double> fallback = {},
                         std::optional<AutomationArgumentRange> range = {}) {
    return [=](const Object& arguments) { numberArgument(key, fallback, range, arguments); };
  };
  const auto boolean = [](const char* key) {
    return [=](const Object& arguments) { booleanArgument(key, true, arguments); };
  };
  const auto array = [](const char* key) {
    return [=](const Object& arguments) { arrayArgument(key, arguments); };
  };
  const auto known = [](std::set<std::string, std::less<>> allowed) {
    return [=](const Object& arguments) { requireKnownArguments(allowed, arguments); };
  };
  const AutomationArgumentRange unit{0, 1};
  const std::string tooLong = repeated("a", 16'385);

  const std::vector<FailureRow> rows = {
      {"unknown key, first in sorted order",
       {{"d", 1}, {"b", 2}},
       known({"a", "c"}),
       "INVALID_ARGUMENT",
       "Unknown parameter: b."},
      {"nothing allowed", {{"page", 1}}, known({}), "INVALID_ARGUMENT", "Unknown parameter: page."},
      {"key written verbatim",
       {{"document_id", "x"}, {"Document ID \"x\"", 1}},
       known({"document_id"}),
       "INVALID_ARGUMENT",
       "Unknown parameter: Document ID \"x\"."},
      {"code point order",
       {{"\u00e9t\u00e9", 1}, {"zone", 1}},
       known({}),
       "INVALID_ARGUMENT",
       "Unknown parameter: zone."},

      {"string missing", {}, string("filename"), "INVALID_ARGUMENT", "filename must be a string."},
      {"string null with default",
       {{"filename", nullptr}},
       string("filename", "shot.png"),
       "INVALID_ARGUMENT",
       "filename must be a string."},
      {"string given a number",
       {{"filename", 3}},
       string("filename", "shot.png"),
       "INVALID_ARGUMENT",
       "filename must be a string."},
      {"string given an array",
       {{"filename", Array{"a"}}},
       string("filename"),
       "INVALID_ARGUMENT",
       "filename must be a string."},
      {"string too long",
       {{"text", tooLong}},
       string("text"),
       "LIMIT_EXCEEDED",
       "text is too long."},
      {"string of clusters too long",
       {{"text", repeated(family, 16'385)}},
       string("text"),
       "LIMIT_EXCEEDED",
       "text is too long."},

      {"number missing",
       {},
       number("page"),
       "INVALID_ARGUMENT",
       "page must be a finite number in the supported range."},
      {"number null",
       {{"page", nullptr}},
       number("page", 1),
       "INVALID_ARGUMENT",
       "page must be a finite number in the supported range."},
      {"number as text",
       {{"page", "2"}},
       number("page", 1),
       "INVALID_ARGUMENT",
       "page must be a finite number in the supported range."},
      {"number as boolean",
       {{"page", true}},
       number("page", 1),
       "INVALID_ARGUMENT",
       "page must be a finite number in the supported range."},
      {"number above range",
       {{"quality", 1.5}},
       number("quality", {}, unit),
       "INVALID_ARGUMENT",
       "quality must be a finite number in the supported range."},
      {"number below range",
       {{"quality", -0.01}},
       number("quality", {}, unit),
       "INVALID_ARGUMENT",
       "quality must be a finite number in the supported range."},
      {"default out of range",
       {},
       number("quality", 2, unit),
       "INVALID_ARGUMENT",
       "quality must be a finite number in the supported range."},
      {"not a number",
       {{"scale", nan}},
       number("scale"),
       "INVALID_ARGUMENT",
       "scale must be a finite number in the supported range."},
      {"infinite",
       {{"scale", -infinity}},
       number("scale", 1),
       "INVALID_ARGUMENT",
       "scale must be a finite number in the supported range."},
      {"infinite default",
       {},
       number("scale", infinity),
       "INVALID_ARGUMENT",
       "scale must be a finite number in the supported range."},

      {"boolean as 0",
       {{"confirm", 0}},
       boolean("confirm"),
       "INVALID_ARGUMENT",
       "confirm must be a boolean."},
      {"boolean as 1",
       {{"confirm", 1}},
       boolean("confirm"),
       "INVALID_ARGUMENT",
       "confirm must be a boolean."},
      {"boolean as text true",
       {{"confirm", "true"}},
       boolean("confirm"),
       "INVALID_ARGUMENT",
       "confirm must be a boolean."},
      {"boolean as text false",
       {{"confirm", "false"}},
       boolean("confirm"),
       "INVALID_ARGUMENT",
       "confirm must be a boolean."},
      {"boolean null",
       {{"confirm", nullptr}},
       boolean("confirm"),
       "INVALID_ARGUMENT",
       "confirm must be a boolean."},

      {"array missing",
       {},
       array("operations"),
       "INVALID_ARGUMENT",
       "operations must be an array."},
      {"array as object",
       {{"operations", Object{{"0", 1}}}},
       array("operations"),
       "INVALID_ARGUMENT",
       "operations must be an array."},
      {"array null",
       {{"operations", nullptr}},
       array("operations"),
       "INVALID_ARGUMENT",
       "operations must be an array."},
      {"array as text",
       {{"operations", "[]"}},
       array("operations"),
       "INVALID_ARGUMENT",
       "operations must be an array."},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.read(row.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const AutomationFailure& failure) {
      EXPECT_EQ(failure, AutomationFailure(row.code, row.message, Committed::no, Retryable::no));
    }
  }
}

TEST(AutomationArguments, KnownArgumentsPass) {
  EXPECT_NO_THROW(requireKnownArguments({}, {}));
  EXPECT_NO_THROW(requireKnownArguments({"a", "c"}, {}));
  EXPECT_NO_THROW(requireKnownArguments({"a", "c"}, {{"c", 1}, {"a", nullptr}}));
  // A key arrives in whichever composition the assistant wrote it: both are one key.
  EXPECT_NO_THROW(requireKnownArguments({"caf\u00e9"}, Object{{"cafe\u0301", 1}}));
}

TEST(AutomationArguments, StringsAreCountedInCharacters) {
  const std::vector<std::string> accepted = {"",
                                             "x/y",
                                             repeated("a", 16'384),
                                             repeated(family, 16'384),
                                             repeated(flag, 16'384),
                                             repeated("e\u0301", 16'384)};
  for (const std::string& text : accepted) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(stringArgument("text", std::nullopt, {{"text", text}}), text);
  }
  EXPECT_THROW(stringArgument("text", std::nullopt, {{"text", repeated(flag, 16'385)}}),
               AutomationFailure);
  // The default is the caller's own and is not measured.
  const std::string longDefault = repeated("a", 20'000);
  EXPECT_EQ(stringArgument("text", longDefault, {}), longDefault);
  EXPECT_EQ(stringArgument("filename", "shot.png", {{"other", 1}}), "shot.png");
}

TEST(AutomationArguments, NumbersBooleansAndArraysReadTheirValues) {
  const AutomationArgumentRange unit{0, 1};
  EXPECT_EQ(numberArgument("page", std::nullopt, std::nullopt, Object{{"page", 3}}), 3.0);
  EXPECT_EQ(numberArgument("quality", std::nullopt, unit, Object{{"quality", 0}}), 0.0);
  EXPECT_EQ(numberArgument("quality", std::nullopt, unit, Object{{"quality", 1}}), 1.0);
  EXPECT_EQ(numberArgument("quality", 0.9, unit, {}), 0.9);
  EXPECT_EQ(numberArgument("quality", 2, unit, Object{{"quality", 0.5}}), 0.5);
  EXPECT_EQ(numberArgument("delta", -1e300, std::nullopt, {}), -1e300);

  EXPECT_TRUE(booleanArgument("confirm", true, {}));
  EXPECT_FALSE(booleanArgument("confirm", false, {}));
  EXPECT_FALSE(booleanArgument("confirm", true, Object{{"confirm", false}}));
  EXPECT_TRUE(booleanArgument("confirm", false, Object{{"confirm", true}}));

  EXPECT_EQ(arrayArgument("regions", Object{{"regions", Array{}}}), Array{});
  const Array operations{Object{{"op", "add"}}, 2, nullptr};
  EXPECT_EQ(arrayArgument("operations", Object{{"operations", operations}}), operations);
}

}  // namespace
}  // namespace quillmark
