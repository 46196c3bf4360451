#include "platform/coding/KeyedReader.h"
#include "platform/coding/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace quillmark {
namespace {

using Dictionary = KeyedValue::Dictionary;
using Array = KeyedValue::Array;

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

// Every kind the binary form holds, with the sizes at which its encoding
// changes (integer widths, counts from 15, two-byte references and offsets).
KeyedValue everyKind() {
  Array integers;
  for (std::int64_t value :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{255}, std::int64_t{256}, std::int64_t{65535},
        std::int64_t{65536}, std::int64_t{4294967295}, std::int64_t{4294967296}, int64Max,
        std::int64_t{-1}, std::int64_t{-256}, int64Min}) {
    integers.push_back(value);
  }
  Array many;
  for (int i = 0; i < 300; ++i) many.push_back("item " + std::to_string(i));
  QByteArray large(70000, '\0');
  for (int i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  return Dictionary{
      {"booleans", Array{true, false}},
      {"integers", integers},
      {"reals", Array{0.1, 1.0 / 3.0, -2.5, 1e300, 5e-324, 3.0, 0.0}},
      {"strings", Array{"", "ascii", "a longer ASCII string of many characters", "é",
                        "汉字 and 😀 beyond the basic plane", std::string("nul\0inside", 10)}},
      {"data", Array{QByteArray(), QByteArray("\x00\x01\x02", 3), QByteArray(40, 'x'), large}},
      {"dates", Array{Date{0}, Date{-0.5}, Date{700000000.123456789}, Date{1e10}, Date{-1e10}}},
      {"nested", Dictionary{{"zeta", Array{Array{}, Dictionary{}}},
                            {"alpha", Dictionary{{"é", 1}, {"", 2}}}}},
      {"many", many},
      {"repeated", Array{"same", "same", Dictionary{{"same", "same"}}}},
  };
}

TEST(BinaryPropertyList, EveryKindRoundTripsExactly) {
  const KeyedValue value = everyKind();
  const QByteArray bytes = writeBinaryPropertyList(value);
  ASSERT_TRUE(bytes.startsWith("bplist00"));
  const KeyedValue back = readPropertyList(bytes);
  EXPECT_EQ(back, value);
  EXPECT_EQ(readBinaryPropertyList(bytes), value);
  // Dictionaries keep their order (equality above already compares it).
  EXPECT_EQ(back.find("nested")->asDictionary().front().first, "zeta");
  const double date = back.find("dates")->asArray()[2].asDate().secondsSinceReferenceDate;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(date), std::bit_cast<std::uint64_t>(700000000.123456789));
}

TEST(BinaryPropertyList, ScalarRootsAndNegativeZeroRoundTrip) {
  for (const KeyedValue& value :
       {KeyedValue(true), KeyedValue(-7), KeyedValue(2.5), KeyedValue("x"),
        KeyedValue(QByteArray("y")), KeyedValue(Date{-1.25}), KeyedValue::array(),
        KeyedValue::dictionary()}) {
    EXPECT_EQ(readPropertyList(writeBinaryPropertyList(value)), value);
  }
  EXPECT_TRUE(std::signbit(readPropertyList(writeBinaryPropertyList(-0.0)).asReal()));
}

TEST(BinaryPropertyList, RefusesWhatItCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<KeyedValue> values = {
      KeyedValue(),
      Dictionary{{"optional", KeyedValue()}},
      Array{1, Array{KeyedValue()}},
      nan,
      Array{std::numeric_limits<double>::infinity()},
      Date{nan},
      std::string("\xff"),
      Dictionary{{std::string("\xc3"), 1}},
      Dictionary{{"a", 1}, {"a", 2}},
  };
  for (const KeyedValue& value : values) {
    EXPECT_THROW(writeBinaryPropertyList(value), EncodingError);
    EXPECT_THROW(writeXmlPropertyList(value), EncodingError);
  }
}

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

std::string stringOf(plist_t node) {
  char* text = nullptr;
  plist_get_string_val(node, &text);
  std::string result = text ? text : "";
  std::free(text);
  return result;
}

TEST(BinaryPropertyList, IsTheStandardFormat) {
  // libplist reads what we write...
  const KeyedValue value =
      Dictionary{{"name", "Quillmark é"}, {"count", 300}, {"negative", -5},
                 {"ratio", 0.25},         {"on", true},   {"blob", QByteArray("\x01\x02", 2)},
                 {"list", Array{"a", 1}}};
  const QByteArray ours = writeBinaryPropertyList(value);
  plist_t parsed = nullptr;
  plist_from_bin(ours.constData(), static_cast<std::uint32_t>(ours.size()), &parsed);
  ASSERT_NE(parsed, nullptr);
  const PlistNode root(parsed);
  EXPECT_EQ(stringOf(plist_dict_get_item(parsed, "name")), "Quillmark é");
  std::uint64_t integer = 0;
  plist_get_uint_val(plist_dict_get_item(parsed, "count"), &integer);
  EXPECT_EQ(integer, 300u);
  plist_get_uint_val(plist_dict_get_item(parsed, "negative"), &integer);
  EXPECT_EQ(static_cast<std::int64_t>(integer), -5);
  double real = 0;
  plist_get_real_val(plist_dict_get_item(parsed, "ratio"), &real);
  EXPECT_EQ(real, 0.25);
  EXPECT_EQ(plist_array_get_size(plist_dict_get_item(parsed, "list")), 2u);

  // ...and we read what libplist writes, in its order.
  char* theirs = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(parsed, &theirs, &length);
  ASSERT_NE(theirs, nullptr);
  const QByteArray bytes(theirs, static_cast<qsizetype>(length));
  plist_to_bin_free(theirs);
  EXPECT_EQ(readPropertyList(bytes), value);
}

// A hand-made file of the given objects with two-byte references and
// offsets; the first object is the top.
QByteArray handMade(const std::vector<QByteArray>& objects) {
  QByteArray bytes("bplist00");
  std::vector<qsizetype> offsets;
  for (const QByteArray& object : objects) {
    offsets.push_back(bytes.size());
    bytes.append(object);
  }
  const qsizetype table = bytes.size();
  for (qsizetype offset : offsets) bytes.append(char(offset >> 8)).append(char(offset));
  bytes.append(QByteArray(6, '\0'));
  bytes.append(char(2)).append(char(2));
  for (std::uint64_t field :
       {std::uint64_t(objects.size()), std::uint64_t{0}, std::uint64_t(table)}) {
    for (int i = 7; i >= 0; --i) bytes.append(char(field >> (8 * i)));
  }
  return bytes;
}

QByteArray hex(const char* digits) {
  return QByteArray::fromHex(digits);
}

// Object i is an array holding object i + 1; the last one refers to `last`.
std::vector<QByteArray> chain(int count, int last) {
  std::vector<QByteArray> objects;
  for (int i = 0; i < count; ++i) {
    const int reference = i + 1 == count ? last : i + 1;
    objects.push_back(
        QByteArray(1, char(0xA1)).append(char(reference >> 8)).append(char(reference)));
  }
  objects.push_back(hex("08"));
  return objects;
}

struct HandMadeCase {
  const char* name;
  std::vector<QByteArray> objects;
  std::optional<KeyedValue> expected;  // nullopt: reading fails
};

TEST(BinaryPropertyList, ReadsStandardEncodingsAndRefusesHostileOnes) {
  const std::vector<HandMadeCase> cases = {
      {"float", {hex("223FC00000")}, KeyedValue(1.5)},
      {"countAfterMarker", {hex("5F1003616263")}, KeyedValue("abc")},
      {"utf16Pair", {hex("62D83DDE00")}, KeyedValue("😀")},
      {"sixteenByteUnsigned", {hex("1400000000000000007FFFFFFFFFFFFFFF")}, KeyedValue(int64Max)},
      {"sixteenByteBeyondSigned",
       {hex("140000000000000000FFFFFFFFFFFFFFFF")},
       KeyedValue(18446744073709551615.0)},
      {"sixteenByteNegative", {hex("14FFFFFFFFFFFFFFFF8000000000000000")}, KeyedValue(int64Min)},
      {"sixteenByteTooLarge", {hex("1400000000000000010000000000000000")}, std::nullopt},
      {"sharedScalar", {hex("A200010001"), hex("5178")}, KeyedValue(Array{"x", "x"})},
      {"sharedContainer", {hex("A200010001"), hex("A0")}, std::nullopt},
      {"cycle", chain(1, 0), std::nullopt},
      {"longerCycle", chain(3, 1), std::nullopt},
      {"referenceOutOfRange", chain(2, 9), std::nullopt},
      {"deepButAllowed", chain(512, 512), KeyedValue()},
      {"tooDeep", chain(600, 600), std::nullopt},
      {"nonStringKey", {hex("D100010002"), hex("1005"), hex("08")}, std::nullopt},
      {"repeatedKey", {hex("D20001000100020002"), hex("516B"), hex("08")}, std::nullopt},
      {"null", {hex("00")}, std::nullopt},
      {"fill", {hex("0F")}, std::nullopt},
      {"uid", {hex("8001")}, std::nullopt},
      {"set", {hex("C0")}, std::nullopt},
      {"notANumber", {hex("237FF8000000000000")}, std::nullopt},
      {"infiniteDate", {hex("337FF0000000000000")}, std::nullopt},
      {"asciiWithHighByte", {hex("51C3")}, std::nullopt},
      {"unpairedSurrogate", {hex("61D800")}, std::nullopt},
      {"reversedSurrogates", {hex("62DE00D83D")}, std::nullopt},
      {"stringBeyondObjects", {hex("5F10FF41")}, std::nullopt},
      {"hugeArrayCount", {hex("AF13FFFFFFFFFFFFFFFF")}, std::nullopt},
      {"hugeDictionaryCount", {hex("DF137FFFFFFFFFFFFFFF")}, std::nullopt},
      {"oddIntegerSize", {hex("150000")}, std::nullopt},
  };
  for (const HandMadeCase& row : cases) {
    const QByteArray bytes = handMade(row.objects);
    if (row.expected) {
      if (row.expected->isNull()) {
        EXPECT_NO_THROW(readPropertyList(bytes)) << row.name;
      } else {
        EXPECT_EQ(readPropertyList(bytes), *row.expected) << row.name;
      }
    } else {
      EXPECT_THROW(readPropertyList(bytes), DecodingError) << row.name;
    }
  }
}

TEST(BinaryPropertyList, RefusesToWriteBeyondTheReadableDepth) {
  KeyedValue deep = KeyedValue::array();
  for (int i = 0; i < 512; ++i) deep = KeyedValue(Array{deep});
  EXPECT_EQ(readPropertyList(writeBinaryPropertyList(deep)), deep);
  deep = KeyedValue(Array{deep});
  EXPECT_THROW(writeBinaryPropertyList(deep), EncodingError);
}

TEST(BinaryPropertyList, DamagedFilesFailCleanly) {
  const QByteArray bytes = writeBinaryPropertyList(everyKind());
  // Every truncation fails (the trailer is gone or points outside the file).
  for (qsizetype size = 0; size < bytes.size(); size += size < 64 ? 1 : 997) {
    EXPECT_THROW(readPropertyList(bytes.left(size)), DecodingError) << size;
  }
  // Damaged bytes either still decode or fail with a DecodingError; nothing
  // else happens (no crash, no other exception).
  const QByteArray small = writeBinaryPropertyList(
      Dictionary{{"a", Array{1, "two", 3.0, Date{4}, QByteArray("5")}}, {"é", true}});
  for (qsizetype i = 8; i < small.size(); ++i) {
    for (int flip : {0x01, 0x0F, 0x80, 0xFF}) {
      QByteArray damaged = small;
      damaged[i] = static_cast<char>(damaged[i] ^ flip);
      try {
        readPropertyList(damaged);
      } catch (const DecodingError&) {
      }
    }
  }
  EXPECT_THROW(readPropertyList(QByteArray("bplist01") + bytes.mid(8)), DecodingError);
  EXPECT_THROW(readPropertyList(QByteArray("not a property list")), DecodingError);
  EXPECT_THROW(readPropertyList(QByteArray()), DecodingError);
}

TEST(XmlPropertyList, RoundTripsEveryKindItHolds) {
  const KeyedValue value = Dictionary{
      {"CFBundleName", "Quillmark"},
      {"CFBundleIdentifier", "app.quillmark.Quillmark"},
      {"LSUIElement", true},
      {"off", false},
      {"integers", Array{0, -1, int64Max, int64Min}},
      {"reals", Array{0.1, 1.0 / 3.0, -1e300}},
      {"text", "<&> \"quoted\" é 😀\ttab\nline"},
      {"data", QByteArray("\x00\xff\x10", 3)},
      {"dates", Array{Date{0}, Date{-86400}, Date{700000000}}},
      {"nested", Array{Dictionary{{"z", 1}, {"a", Array{}}}, Dictionary{}}},
  };
  const QByteArray xml = writeXmlPropertyList(value);
  EXPECT_TRUE(xml.startsWith("<?xml"));
  EXPECT_TRUE(xml.contains("<key>CFBundleName</key>"));
  EXPECT_TRUE(xml.contains("<string>Quillmark</string>"));
  EXPECT_TRUE(xml.contains("<integer>-9223372036854775808</integer>"));
  EXPECT_EQ(readPropertyList(xml), value);
}

TEST(XmlPropertyList, KeepsWholeSecondsOfDatesAndRefusesWhatXmlCannotHold) {
  EXPECT_EQ(readPropertyList(writeXmlPropertyList(Date{100.7})), KeyedValue(Date{100}));
  EXPECT_EQ(readPropertyList(writeXmlPropertyList(Date{-0.5})), KeyedValue(Date{-1}));
  EXPECT_THROW(writeXmlPropertyList(Date{1e10}), EncodingError);
  EXPECT_THROW(writeXmlPropertyList(KeyedValue(std::string("a\0b", 3))), EncodingError);
  EXPECT_THROW(writeXmlPropertyList(KeyedValue("bell \x07")), EncodingError);
  EXPECT_THROW(writeXmlPropertyList(Dictionary{{"\x01", 1}}), EncodingError);
  // libplist reads a repeated XML key as one member with the last value.
  EXPECT_EQ(readPropertyList(QByteArray("<?xml version=\"1.0\"?><plist><dict>"
                                        "<key>a</key><integer>1</integer>"
                                        "<key>b</key><integer>3</integer>"
                                        "<key>a</key><integer>2</integer></dict></plist>")),
            KeyedValue(Dictionary{{"a", 2}, {"b", 3}}));
  EXPECT_THROW(readPropertyList(QByteArray("<?xml version=\"1.0\"?><plist><dict>")), DecodingError);
}

// In a child process, as an abort or a stack overflow is what a failure looks
// like: the child exits 0 only when the reader refused the text with its error.
void expectRefusedInChild(const QByteArray& text, const char* name) {
  EXPECT_EXIT(
      {
        try {
          readPropertyList(text);
        } catch (const DecodingError&) {
          std::_Exit(0);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "")
      << name;
}

QByteArray repeated(const char* part, int count) {
  QByteArray result;
  for (int i = 0; i < count; ++i) result += part;
  return result;
}

TEST(XmlPropertyListDeathTest, RefusesWhatLibplistCannotReadSafely) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    QByteArray text;
  } cases[] = {
      {"nulInAKey", QByteArray("<key>\0</key>", 12)},
      {"nulInAString",
       QByteArray("<plist><dict><key>a</key><string>b\0c</string></dict></plist>", 61)},
      // libplist builds the whole tree and overflows the stack freeing it.
      {"deepNesting", repeated("<array>", 250000) + repeated("</array>", 250000)},
      {"tooDeepByOne", repeated("<array>", 514) + repeated("</array>", 514)},
      {"tooManyElements", "<array>" + repeated("<true/>", (1 << 20) + 1) + "</array>"},
      // Where the scan and libplist could read the text differently.
      {"quotedAngleBracket", "<array a=\"x><array>\"></array>"},
      {"internalSubset", "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>x</string></plist>"},
      {"unclosedQuote", "<?xml version=\"1.0?><array></array>"},
      {"mismatchedEnd", "<array><dict></array></dict>"},
      {"unclosed", "<plist><array>"},
  };
  for (const auto& row : cases) expectRefusedInChild(row.text, row.name);
}

TEST(XmlPropertyList, ReadsTheDeepestAndCommentedTextsItAllows) {
  KeyedValue deep = KeyedValue::array();
  for (int i = 0; i < 512; ++i) deep = KeyedValue(Array{deep});
  EXPECT_EQ(readPropertyList(repeated("<array>", 513) + repeated("</array>", 513)), deep);
  const QByteArray commented(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><!-- </dict> -->\n<dict>\n"
      "  <key>a</key><string>x &gt; y <![CDATA[</string>]]></string>\n"
      "  <key>b</key><array/><key>c</key><dict /><key>d</key><true/>\n"
      "</dict>\n</plist>\n");
  EXPECT_EQ(readPropertyList(commented),
            KeyedValue(Dictionary{
                {"a", "x > y </string>"}, {"b", Array{}}, {"c", Dictionary{}}, {"d", true}}));
}

// The peak resident size since the last reset, in bytes.
std::int64_t peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

TEST(BinaryPropertyListDeathTest, OneObjectReferencedOverAndOverStaysWithinTheBudget) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Our writer stores equal strings once: a 1 MiB file of one-byte references,
  // which would decode into 40 MiB of elements.
  const QByteArray bytes = writeBinaryPropertyList(Array(1 << 20, KeyedValue("x")));
  ASSERT_LT(bytes.size(), 1100000);
  const auto budget = static_cast<std::int64_t>(binaryPropertyListDecodingBudget(bytes.size()));
  EXPECT_EXIT(
      {
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::int64_t before = peakResidentBytes();
        bool refused = false;
        try {
          readPropertyList(bytes);
        } catch (const DecodingError&) {
          refused = true;
        }
        const std::int64_t grown = peakResidentBytes() - before;
        std::_Exit(refused && before > 0 && grown <= budget ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(BinaryPropertyList, SharedStringsWithinTheBudgetStillDecode) {
  // Keys and equal texts are written once and referenced from every use; this
  // decodes into ten times its size, beyond the budget's fixed part.
  Array records;
  for (int i = 0; i < 20000; ++i) {
    records.push_back(Dictionary{{"fontName", "Impact"}, {"tool", i % 9}, {"bold", true}});
  }
  const KeyedValue value = Dictionary{{"annotations", records}};
  const QByteArray bytes = writeBinaryPropertyList(value);
  ASSERT_GT(bytes.size(), 400000);
  EXPECT_EQ(readPropertyList(bytes), value);
}

}  // namespace
}  // namespace quillmark
