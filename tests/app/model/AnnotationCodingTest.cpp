#include "app/model/Annotation.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/PropertyList.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The keys of an annotation as it is created: the 45 fields that may not be
// absent, and the two spotlight intensities that a new annotation carries.
const std::vector<std::string> kDefaultKeys{"id",
                                            "tool",
                                            "start",
                                            "end",
                                            "text",
                                            "number",
                                            "fontName",
                                            "fontSize",
                                            "color",
                                            "arrowPreset",
                                            "arrowCurvature",
                                            "arrowStraighten",
                                            "arrowShadow",
                                            "arrowGlow",
                                            "arrowWidth",
                                            "arrowBorder",
                                            "arrowBorderWidth",
                                            "arrowPathStyle",
                                            "flipCurve",
                                            "fadeTail",
                                            "arrowHead",
                                            "shapeColor",
                                            "shapeWidth",
                                            "shapeFilled",
                                            "shapeShadow",
                                            "counterBackground",
                                            "counterForeground",
                                            "counterSize",
                                            "underline",
                                            "counterBorder",
                                            "counterBorderWidth",
                                            "counterTreatment",
                                            "counterRotation",
                                            "counterShadow",
                                            "shapeSize",
                                            "rectangleRounding",
                                            "redactionTreatment",
                                            "redactionColor",
                                            "redactionPadding",
                                            "textBanner",
                                            "textAlignment",
                                            "bannerGradient",
                                            "spotlightIntensity",
                                            "spotlightFillIntensity",
                                            "spotlightGlowIntensity",
                                            "spotlightZoom",
                                            "textRotation"};

// Every field, in declaration order.
const std::vector<std::string> kAllKeys{"id",
                                        "automation",
                                        "tool",
                                        "start",
                                        "end",
                                        "freehandPoints",
                                        "freehandStyle",
                                        "freehandMode",
                                        "freehandOpacity",
                                        "freehandSmoothing",
                                        "freehandGlowColor",
                                        "freehandInnerColor",
                                        "freehandProcessedPoints",
                                        "freehandSmoothingVersion",
                                        "freehandEllipse",
                                        "highlightRects",
                                        "highlightColor",
                                        "highlightIntensity",
                                        "highlightStyle",
                                        "highlightSnap",
                                        "text",
                                        "number",
                                        "fontName",
                                        "fontSize",
                                        "color",
                                        "arrowPreset",
                                        "arrowCurvature",
                                        "arrowStraighten",
                                        "shadow",
                                        "arrowShadow",
                                        "arrowGlow",
                                        "arrowGlowColor",
                                        "arrowGlowAmount",
                                        "arrowStrokeVisible",
                                        "arrowOriginalLength",
                                        "arrowRotation",
                                        "arrowWidth",
                                        "strokeScale",
                                        "arrowBorder",
                                        "arrowBorderWidth",
                                        "arrowPathStyle",
                                        "flipCurve",
                                        "fadeTail",
                                        "arrowHead",
                                        "shapeColor",
                                        "shapeWidth",
                                        "shapeFilled",
                                        "shapeBorderStyle",
                                        "shapeGlow",
                                        "shapeOpacity",
                                        "shapeShadow",
                                        "counterBackground",
                                        "counterForeground",
                                        "counterSize",
                                        "bold",
                                        "italic",
                                        "underline",
                                        "textSizePercent",
                                        "counterSizePercent",
                                        "counterBorder",
                                        "counterBorderWidth",
                                        "counterTreatment",
                                        "counterRotation",
                                        "counterShadow",
                                        "shapeFillColor",
                                        "shapeSize",
                                        "originalShapeSize",
                                        "rectangleRounding",
                                        "redactionTreatment",
                                        "redactionColor",
                                        "redactionPadding",
                                        "redactionPatternSize",
                                        "redactionShowsLabel",
                                        "redactionLabelText",
                                        "redactionCustomColor",
                                        "redactionTextSize",
                                        "textBanner",
                                        "handwritingBold",
                                        "textBackdrop",
                                        "bannerTitle",
                                        "bannerTitleColor",
                                        "bannerIconColor",
                                        "bannerIcon",
                                        "bannerIconVisible",
                                        "bannerBorderColor",
                                        "bannerTextColor",
                                        "bannerBackgroundColor",
                                        "textBackdropRounding",
                                        "textAlignment",
                                        "bannerGradient",
                                        "spotlightIntensity",
                                        "spotlightFillIntensity",
                                        "spotlightGlowIntensity",
                                        "spotlightZoom",
                                        "textBoxHeight",
                                        "textRotation"};

std::vector<std::string> keysOf(const KeyedValue& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.asDictionary()) keys.push_back(key);
  return keys;
}

Annotation throughJson(const Annotation& annotation) {
  const KeyedValue parsed = parseJson(writeJson(annotation.encode()));
  return Annotation::decode(ValueReader(parsed));
}

Annotation throughPropertyList(const Annotation& annotation) {
  const KeyedValue read = readPropertyList(writeBinaryPropertyList(annotation.encode()));
  return Annotation::decode(ValueReader(read));
}

// Every optional field present and every other field away from its default.
Annotation fullyPopulated() {
  Annotation a(Tool::freehand, Point{12.5, -3}, Point{40, 80.25});
  a.automation = AnnotationAutomation{Uuid::random(), Uuid::random(), QStringLiteral("pointer"),
                                      QStringLiteral("Save button")};
  a.freehandPoints = std::vector<Point>{{0, 0}, {3.5, 4}, {-2, 7.125}};
  a.freehandStyle = FreehandInkStyle::atomicGlow;
  a.freehandMode = FreehandMode::straightLine;
  a.freehandOpacity = 0.75;
  a.freehandSmoothing = 0.4;
  a.freehandGlowColor = Ink{0.1, 0.2, 0.3, 0.4};
  a.freehandInnerColor = Ink{0.9, 0.8, 0.7, 1};
  a.freehandProcessedPoints = std::vector<Point>{{0, 0}, {1, 1}};
  a.freehandSmoothingVersion = 3;
  a.freehandEllipse = FreehandEllipse{{5, 6}, {7, 8}, 0.5, 0.9, 1.25, true};
  a.highlightRects = std::vector<Rect>{Rect(0, 0, 0.5, 0.25), Rect(0.1, 0.5, 0.9, 0.5)};
  a.highlightColor = Ink{1, 1, 0, 0.5};
  a.highlightIntensity = 0.6;
  a.highlightStyle = HighlightStyle::handmade;
  a.highlightSnap = false;
  a.text = QStringLiteral("Caf\u00e9 / \"quoted\"\nline two \U0001F600");
  a.number = 42;
  a.fontName = QStringLiteral("Kalam-Bold");
  a.fontSize = 33.5;
  a.color = Ink{0.2, 0.4, 0.6, 0.8};
  a.arrowPreset = ArrowPreset::marker;
  a.arrowCurvature = 0.36;
  a.arrowStraighten = 0.1;
  a.shadow = AnnotationShadow{ShadowElevation::custom, 2, 1.5, 20, 8, 0.3, Ink{0, 0, 0.5, 1}};
  a.arrowShadow = true;
  a.arrowGlow = true;
  a.arrowGlowColor = Ink{0, 1, 0, 1};
  a.arrowGlowAmount = 0.25;
  a.arrowStrokeVisible = false;
  a.arrowOriginalLength = 123.456;
  a.arrowRotation = -27;
  a.arrowWidth = 13;
  a.strokeScale = 1.5;
  a.arrowBorder = Ink{0.1, 0.1, 0.1, 1};
  a.arrowBorderWidth = 7;
  a.arrowPathStyle = ArrowPathStyle::angled;
  a.flipCurve = true;
  a.fadeTail = true;
  a.arrowHead = ArrowHeadStyle::doubleOpen;
  a.shapeColor = Ink{0.3, 0.3, 0.3, 1};
  a.shapeWidth = 9;
  a.shapeFilled = true;
  a.shapeBorderStyle = ShapeBorderStyle::dotted;
  a.shapeGlow = 0.5;
  a.shapeOpacity = 0.9;
  a.shapeShadow = 0.7;
  a.counterBackground = Ink{0, 0, 0, 0};
  a.counterForeground = Ink{1, 0, 1, 1};
  a.counterSize = 44;
  a.bold = true;
  a.italic = false;
  a.underline = true;
  a.textSizePercent = 7.5;
  a.counterSizePercent = 18;
  a.counterBorder = Ink{0.5, 0.5, 0.5, 1};
  a.counterBorderWidth = 4;
  a.counterTreatment = CounterTreatment::pin;
  a.counterRotation = 15;
  a.counterShadow = 1.2;
  a.shapeFillColor = Ink{0.7, 0.7, 0.2, 1};
  a.shapeSize = 300;
  a.originalShapeSize = 250;
  a.rectangleRounding = 0.3;
  a.redactionTreatment = RedactionTreatment::pattern;
  a.redactionColor = RedactionColor::yellow;
  a.redactionPadding = 6;
  a.redactionPatternSize = 0.8;
  a.redactionShowsLabel = true;
  a.redactionLabelText = QStringLiteral("Secret");
  a.redactionCustomColor = Ink{0.2, 0, 0, 1};
  a.redactionTextSize = 1.2;
  a.textBanner = TextBannerStyle::retroLetterpress;
  a.handwritingBold = true;
  a.textBackdrop = Ink{1, 1, 1, 0.5};
  a.bannerTitle = QStringLiteral("Heads up");
  a.bannerTitleColor = Ink{0, 0, 1, 1};
  a.bannerIconColor = Ink{0, 1, 1, 1};
  a.bannerIcon = BannerIcon::shield;
  a.bannerIconVisible = true;
  a.bannerBorderColor = Ink{1, 0, 0, 0.2};
  a.bannerTextColor = Ink{0.1, 0.1, 0.3, 1};
  a.bannerBackgroundColor = Ink{0.9, 0.9, 1, 1};
  a.textBackdropRounding = 0.45;
  a.textAlignment = TextAlignment::right;
  a.bannerGradient = TextBannerGradient::blueViolet;
  a.spotlightIntensity = 0.9;
  a.spotlightFillIntensity = 0.25;
  a.spotlightGlowIntensity = 0.75;
  a.spotlightZoom = 2.5;
  a.textBoxHeight = 120;
  a.textRotation = -7;
  return a;
}

TEST(AnnotationTest, NewAnnotationHasTheInitialiserDefaults) {
  const Annotation a(Tool::arrow, Point{0, 0}, Point{10, 10});
  EXPECT_NE(a.id, Uuid());
  EXPECT_EQ(a.fontName, "Impact");
  EXPECT_EQ(a.fontSize, 16);
  EXPECT_EQ(a.color, Ink::defaultMarkup);
  EXPECT_EQ(a.arrowCurvature, 0.22);
  EXPECT_EQ(a.arrowWidth, 30);
  EXPECT_EQ(a.arrowBorderWidth, 5);
  EXPECT_EQ(a.arrowHead, ArrowHeadStyle::open);
  EXPECT_EQ(a.arrowPathStyle, ArrowPathStyle::standard);
  EXPECT_EQ(a.shapeColor, inkFromBytes(255, 45, 146));
  EXPECT_EQ(a.shapeWidth, 24);
  EXPECT_EQ(a.counterSize, 30);
  EXPECT_EQ(a.counterBorderWidth, 18);
  EXPECT_EQ(a.shapeSize, 60);
  EXPECT_EQ(a.spotlightIntensity, 0.7);
  EXPECT_EQ(a.spotlightFillIntensity, 0.5);
  EXPECT_EQ(a.spotlightGlowIntensity, 0.5);
  EXPECT_EQ(a.spotlightZoom, 1);
  EXPECT_FALSE(a.automation || a.freehandPoints || a.shadow || a.bold || a.italic ||
               a.textBoxHeight || a.shapeFillColor || a.bannerIcon || a.highlightRects);
}

TEST(AnnotationTest, EqualityIsExactOnEveryField) {
  const Annotation first(Tool::text, Point{1, 2}, Point{3, 4});
  const Annotation second(Tool::text, Point{1, 2}, Point{3, 4});
  EXPECT_NE(first, second);
  Annotation copy = second;
  copy.id = first.id;
  EXPECT_EQ(copy, first);

  Annotation changed = first;
  changed.textRotation = 1e-12;
  EXPECT_NE(changed, first);
  changed = first;
  changed.spotlightFillIntensity = std::nullopt;
  EXPECT_NE(changed, first);
  changed = first;
  changed.bold = false;
  EXPECT_NE(changed, first);

  Annotation notANumber = first;
  notANumber.arrowCurvature = nan;
  EXPECT_NE(notANumber, notANumber);

  Annotation negativeZero = first;
  negativeZero.textRotation = -0.0;
  EXPECT_EQ(negativeZero, first);

  // Rectangles compare as Core Graphics does: standardised.
  Annotation left = first;
  Annotation right = first;
  left.highlightRects = std::vector<Rect>{Rect(0, 0, 10, 10)};
  right.highlightRects = std::vector<Rect>{Rect(10, 10, -10, -10)};
  EXPECT_EQ(left, right);
  right.highlightRects->push_back(Rect(0, 0, 1, 1));
  EXPECT_NE(left, right);
}

struct DefaultKeysRow {
  Tool tool;
  std::vector<std::string> keys;
};

TEST(AnnotationCodingTest, DefaultAnnotationOfEveryToolWritesTheAlwaysPresentKeys) {
  ASSERT_EQ(kDefaultKeys.size(), 47u);
  const std::vector<DefaultKeysRow> rows{
      {Tool::arrow, kDefaultKeys},     {Tool::text, kDefaultKeys},
      {Tool::rectangle, kDefaultKeys}, {Tool::counter, kDefaultKeys},
      {Tool::circle, kDefaultKeys},    {Tool::spotlight, kDefaultKeys},
      {Tool::redact, kDefaultKeys},    {Tool::highlight, kDefaultKeys},
      {Tool::freehand, kDefaultKeys},
  };
  ASSERT_EQ(rows.size(), allCases<Tool>().size());
  for (const DefaultKeysRow& row : rows) {
    SCOPED_TRACE(std::string(title(row.tool)));
    const Annotation annotation(row.tool, Point{5, 6}, Point{70.5, 80});
    const KeyedValue record = annotation.encode();
    EXPECT_EQ(keysOf(record), row.keys);
    EXPECT_EQ(*record.find("tool"), KeyedValue(std::int64_t(rawValue(row.tool))));
    EXPECT_EQ(throughJson(annotation), annotation);
    EXPECT_EQ(throughPropertyList(annotation), annotation);
  }
}

TEST(AnnotationCodingTest, EveryPresentFieldIsWrittenInDeclarationOrderAndReadBack) {
  ASSERT_EQ(kAllKeys.size(), 96u);
  const Annotation annotation = fullyPopulated();
  const KeyedValue record = annotation.encode();
  EXPECT_EQ(keysOf(record), kAllKeys);
  EXPECT_EQ(throughJson(annotation), annotation);
  EXPECT_EQ(throughPropertyList(annotation), annotation);

  // The element forms of a stored record.
  EXPECT_EQ(*record.find("id"), KeyedValue(annotation.id.string()));
  EXPECT_EQ(record.find("id")->asString(),
            QString::fromStdString(annotation.id.string()).toUpper().toStdString());
  EXPECT_EQ(*record.find("start"),
            KeyedValue(KeyedValue::Array{KeyedValue(12.5), KeyedValue(-3.0)}));
  EXPECT_EQ(writeJson(*record.find("highlightRects")),
            "[[[0,0],[0.5,0.25]],[[0.1,0.5],[0.9,0.5]]]");
  EXPECT_EQ(writeJson(*record.find("freehandPoints")), "[[0,0],[3.5,4],[-2,7.125]]");
  EXPECT_EQ(writeJson(*record.find("color")), R"({"r":0.2,"g":0.4,"b":0.6,"a":0.8})");
  EXPECT_EQ(*record.find("number"), KeyedValue(std::int64_t{42}));
  EXPECT_EQ(*record.find("bannerIcon"), KeyedValue(std::int64_t{36}));
  EXPECT_EQ(writeJson(*record.find("automation")),
            R"({"groupID":")" + annotation.automation->groupID.string() + R"(","targetID":")" +
                annotation.automation->targetID->string() +
                R"(","role":"pointer","label":"Save button"})");
}

TEST(AnnotationCodingTest, AbsentAndNullOptionalFieldsReadAsAbsent) {
  Annotation annotation(Tool::highlight, Point{0, 0}, Point{1, 1});
  KeyedValue record = annotation.encode();
  record.set("highlightColor", KeyedValue());
  record.set("bannerTitle", KeyedValue());
  record.set("somethingNew", KeyedValue("ignored"));
  EXPECT_EQ(Annotation::decode(ValueReader(record)), annotation);

  // An old record without the spotlight intensities holds them absent, unlike
  // a new annotation.
  KeyedValue::Dictionary& members = record.asDictionary();
  std::erase_if(members, [](const KeyedValue::Member& member) {
    return member.first == "spotlightFillIntensity" || member.first == "spotlightGlowIntensity";
  });
  const Annotation decoded = Annotation::decode(ValueReader(record));
  EXPECT_EQ(decoded.spotlightFillIntensity, std::nullopt);
  EXPECT_EQ(decoded.spotlightGlowIntensity, std::nullopt);
  EXPECT_NE(decoded, annotation);

  // An automation tag without its optional members.
  Annotation tagged = annotation;
  tagged.automation = AnnotationAutomation{Uuid::random(), std::nullopt,
                                           QStringLiteral("annotation"), std::nullopt};
  const KeyedValue taggedRecord = tagged.encode();
  ASSERT_TRUE(taggedRecord.find("automation"));
  EXPECT_EQ(keysOf(*taggedRecord.find("automation")),
            (std::vector<std::string>{"groupID", "role"}));
  EXPECT_EQ(throughJson(tagged), tagged);
}

struct FailureRow {
  const char* name;
  std::function<void(KeyedValue&)> corrupt;
};

void removeKey(KeyedValue& record, const std::string& key) {
  std::erase_if(record.asDictionary(),
                [&](const KeyedValue::Member& member) { return member.first == key; });
}

TEST(AnnotationCodingTest, StrictDecodingRefusesTheWholeRecord) {
  const auto set = [](const char* key, KeyedValue value) {
    return [key, value](KeyedValue& record) { record.set(key, value); };
  };
  const auto remove = [](const char* key) {
    return [key](KeyedValue& record) { removeKey(record, key); };
  };
  const KeyedValue::Array threeNumbers{KeyedValue(1.0), KeyedValue(2.0), KeyedValue(3.0)};
  const std::vector<FailureRow> rows{
      {"missing fontSize", remove("fontSize")},
      {"missing id", remove("id")},
      {"missing tool", remove("tool")},
      {"missing textRotation", remove("textRotation")},
      {"null fontSize", set("fontSize", KeyedValue())},
      {"fontSize as text", set("fontSize", KeyedValue("16"))},
      {"text as number", set("text", KeyedValue(3))},
      {"number as fraction", set("number", KeyedValue(1.5))},
      {"flag as integer", set("underline", KeyedValue(1))},
      {"point as number", set("start", KeyedValue(4.0))},
      {"point of three numbers", set("end", KeyedValue(threeNumbers))},
      {"colour without alpha",
       set("color", KeyedValue(KeyedValue::Dictionary{{"r", 1.0}, {"g", 1.0}, {"b", 1.0}}))},
      {"id not a UUID", set("id", KeyedValue("not-a-uuid"))},
      {"optional colour of the wrong kind", set("highlightColor", KeyedValue(true))},
      {"optional points of the wrong kind", set("freehandPoints", KeyedValue(threeNumbers))},
      {"tool 0", set("tool", KeyedValue(0))},
      {"tool 10", set("tool", KeyedValue(10))},
      {"arrowHead 5", set("arrowHead", KeyedValue(5))},
      {"textBanner 34", set("textBanner", KeyedValue(34))},
      {"optional bannerIcon 37", set("bannerIcon", KeyedValue(37))},
      {"redactionColor -1", set("redactionColor", KeyedValue(-1))},
      {"not a record", [](KeyedValue& record) { record = KeyedValue(KeyedValue::Array{}); }},
  };
  const KeyedValue valid = fullyPopulated().encode();
  ASSERT_NO_THROW(Annotation::decode(ValueReader(valid)));
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    KeyedValue record = valid;
    row.corrupt(record);
    EXPECT_THROW(Annotation::decode(ValueReader(record)), DecodingError);
    // The same after a trip through stored JSON.
    EXPECT_THROW(Annotation::decode(ValueReader(parseJson(writeJson(record)))), DecodingError);
  }
}

TEST(AnnotationCodingTest, EncodingRefusesWhatCannotBeReadBack) {
  Annotation annotation(Tool::arrow, Point{0, 0}, Point{10, 10});
  annotation.arrowCurvature = nan;
  EXPECT_THROW(writeJson(annotation.encode()), EncodingError);
  EXPECT_THROW(writeBinaryPropertyList(annotation.encode()), EncodingError);

  Annotation broken(Tool::text, Point{0, 0}, Point{10, 10});
  broken.text = QString(QChar(0xD800));
  EXPECT_THROW(broken.encode(), EncodingError);
  broken.text.clear();
  broken.bannerTitle = QString(QChar(0xDC00));
  EXPECT_THROW(broken.encode(), EncodingError);
}

TEST(AnnotationCodingTest, FiniteAnnotationsOfEveryToolRoundTripThroughBothForms) {
  for (Tool tool : allCases<Tool>()) {
    SCOPED_TRACE(std::string(title(tool)));
    Annotation annotation = fullyPopulated();
    annotation.tool = tool;
    annotation.start = Point{-1e-7, 1e15};
    annotation.end = Point{0.1 + 0.2, -0.0};
    EXPECT_EQ(throughJson(annotation), annotation);
    EXPECT_EQ(throughPropertyList(annotation), annotation);
    EXPECT_EQ(throughJson(throughPropertyList(annotation)).encode(), annotation.encode());
  }
}

}  // namespace
}  // namespace quillmark
