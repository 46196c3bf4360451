// Style changes kept as tool defaults: the key each change lands under, the
// separate shape styles, resetting a tool, and the undoable save.

#include "app/model/Annotation.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/ToolStyleChange.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsNotifications.h"
#include "platform/coding/Json.h"
#include "platform/undo/UndoManager.h"
#include "tests/app/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::colorValue;
using test::jsonData;
using Change = ToolStyleChange;
using Posting = AppSettings::Posting;

const std::string toolStylesChanged(SettingsNotifications::toolStylesChanged);

std::map<std::string, KeyedValue> contents(UserDefaults& defaults) {
  std::map<std::string, KeyedValue> map;
  for (auto& [key, value] : defaults.dictionaryRepresentation()) map.emplace(key, value);
  return map;
}

// The keys whose value differs between two contents.
std::set<std::string> changedKeys(const std::map<std::string, KeyedValue>& before,
                                  const std::map<std::string, KeyedValue>& after) {
  std::set<std::string> keys;
  for (const auto& [key, value] : before) {
    const auto found = after.find(key);
    if (found == after.end() || !(found->second == value)) keys.insert(key);
  }
  for (const auto& [key, value] : after) {
    if (!before.contains(key)) keys.insert(key);
  }
  return keys;
}

bool isSplitKey(const std::string& key) {
  return key == "separateShapeStyles" || key.starts_with("rectangle.") ||
         key.starts_with("circle.");
}

struct StyleRow {
  Tool tool;
  Change change;
  // What each key holds afterwards; none means removed.
  std::vector<std::pair<std::string, std::optional<KeyedValue>>> expect;
  // Stored before the change.
  KeyedValue::Dictionary also = {};
  // The stored value reads back as the change, so saving it again is a no-op.
  bool repeatable = true;
};

const Ink blue{0, 0, 1, 1};
const Ink halfRed{1, 0, 0, 0.5};

std::vector<StyleRow> styleRows() {
  const KeyedValue blueValue = colorValue(0, 0, 1, 1);
  const KeyedValue halfRedValue = colorValue(1, 0, 0, 0.5);
  const KeyedValue subtleShadow = jsonData(AnnotationShadow::subtleDefault.encode());
  return {
      {Tool::freehand, Change::freehandStyle(FreehandInkStyle::marker), {{"freehand.style", 1}}},
      {Tool::freehand, Change::freehandMode(FreehandMode::straightLine), {{"freehand.mode", 1}}},
      {Tool::freehand, Change::freehandOpacity(0.5), {{"freehand.opacity", 0.5}}},
      {Tool::freehand, Change::freehandOpacity(2), {{"freehand.opacity", 1.0}}, {}, false},
      {Tool::freehand,
       Change::freehandSmoothing(std::numeric_limits<double>::quiet_NaN()),
       {{"freehand.smoothing", 0.75}},
       {{"freehand.smoothing", 0.5}},
       false},
      {Tool::freehand, Change::freehandGlowColor(blue), {{"freehand.glowColor", blueValue}}},
      {Tool::freehand,
       Change::freehandGlowColor(std::nullopt),
       {{"freehand.glowColor", std::nullopt}},
       {{"freehand.glowColor", blueValue}}},
      {Tool::freehand, Change::freehandInnerColor(blue), {{"freehand.innerColor", blueValue}}},
      {Tool::freehand, Change::color(blue), {{"freehand.color", blueValue}}},
      {Tool::freehand, Change::width(12), {{"freehand.width", 12.0}}},
      {Tool::freehand, Change::width(100), {{"freehand.width", 64.0}}, {}, false},
      {Tool::freehand, Change::shapeGlow(0.5), {{"freehand.glow", 0.5}}},
      {Tool::freehand,
       Change::shadow(AnnotationShadow::subtleDefault),
       {{"shadow.9", subtleShadow}}},
      {Tool::redact, Change::redactionPatternSize(0.25), {{"redact.patternSize", 0.25}}},
      {Tool::redact, Change::redactionShowsLabel(true), {{"redact.showsLabel", true}}},
      {Tool::redact,
       Change::redactionLabelText("Top\tsecret"),
       {{"redact.labelText", "Top secret"}},
       {},
       false},
      {Tool::redact,
       Change::redactionCustomColor(Ink{0.2, 0.4, 0.6, 0.5}),
       {{"redact.customColor", jsonData(Ink{0.2, 0.4, 0.6, 1}.encode())}},
       {},
       false},
      {Tool::redact,
       Change::redactionCustomColor(std::nullopt),
       {{"redact.customColor", std::nullopt}},
       {{"redact.customColor", jsonData(Ink::white.encode())}}},
      {Tool::redact, Change::redactionTextSize(0.5), {{"redact.textSize", 0.5}}},
      {Tool::redact, Change::shapeSize(100), {{"redact.shapeSize", 100.0}}},
      {Tool::redact, Change::rectangleRounding(0.5), {{"redact.rectangleRounding", 0.5}}},
      {Tool::redact,
       Change::redactionTreatment(RedactionTreatment::pattern),
       {{"redact.treatment", 2}, {"redact.showsLabel", true}},
       {{"redact.treatment", 1}}},
      {Tool::redact,
       Change::redactionTreatment(RedactionTreatment::pattern),
       {{"redact.treatment", 2}, {"redact.showsLabel", false}},
       {{"redact.treatment", 1}, {"redact.showsLabel", false}}},
      {Tool::redact,
       Change::redactionColor(RedactionColor::white),
       {{"redact.color", 1}, {"redact.customColor", std::nullopt}},
       {{"redact.customColor", jsonData(blue.encode())}}},
      {Tool::redact, Change::redactionPadding(10), {{"redact.padding", 10.0}}},
      {Tool::redact, Change::redactionPadding(-5), {{"redact.padding", 0.0}}, {}, false},
      {Tool::highlight, Change::highlightColor(blue), {{"highlight.color", blueValue}}},
      {Tool::highlight, Change::highlightIntensity(0.5), {{"highlight.intensity", 0.5}}},
      {Tool::highlight, Change::highlightStyle(HighlightStyle::handmade), {{"highlight.style", 1}}},
      {Tool::highlight, Change::highlightSnap(false), {{"highlight.snap", false}}},
      {Tool::highlight, Change::rectangleRounding(0.5), {{"highlight.rounding", 0.5}}},
      {Tool::text,
       Change::bannerColors(blue, std::nullopt),
       {{"bannerTextColor", blueValue}, {"bannerBackgroundColor", std::nullopt}},
       {{"bannerBackgroundColor", halfRedValue}}},
      {Tool::text, Change::bannerTitleColor(blue), {{"bannerTitleColor", blueValue}}},
      {Tool::text, Change::bannerIconColor(blue), {{"bannerIconColor", blueValue}}},
      {Tool::text, Change::bannerIcon(BannerIcon::lock), {{"bannerIcon", 4}}},
      {Tool::text,
       Change::bannerIcon(std::nullopt),
       {{"bannerIcon", std::nullopt}},
       {{"bannerIcon", 4}}},
      {Tool::text, Change::bannerIconVisible(false), {{"bannerIconVisible", false}}},
      {Tool::text, Change::bannerBorderColor(blue), {{"bannerBorderColor", blueValue}}},
      {Tool::text, Change::textBackdrop(halfRed), {{"textBackdrop", halfRedValue}}},
      {Tool::text,
       Change::textBackdrop(Ink{1, 0, 0, 0}),
       {{"textBackdrop", std::nullopt}},
       {{"textBackdrop", halfRedValue}},
       false},
      {Tool::text, Change::textBackdropRounding(0.5), {{"textBackdropRounding", 0.5}}},
      {Tool::text, Change::handwritingWeight(true), {{"handwritingBold", true}}},
      {Tool::text,
       Change::color(blue),
       {{"textColor", blueValue}, {"inkR", 0.0}, {"inkG", 0.0}, {"inkB", 1.0}}},
      {Tool::text, Change::size(20), {{"fontSize", 20.0}}},
      {Tool::text, Change::textScale(10), {{"textSizePercent", 10.0}}},
      {Tool::text, Change::width(10), {{"shapeWidth", 10.0}}},
      {Tool::text, Change::bold(true), {{"textBold", true}}},
      {Tool::text, Change::italic(true), {{"textItalic", true}}},
      {Tool::text, Change::underline(true), {{"textUnderline", true}}},
      {Tool::text,
       Change::banner(TextBannerStyle::ribbon),
       {{"textBanner", 13}, {"lastTextBanner", 13}}},
      {Tool::text, Change::textAlignment(TextAlignment::center), {{"textAlignment", 1}}},
      {Tool::text, Change::bannerGradient(TextBannerGradient::aurora), {{"bannerGradient", 1}}},
      {Tool::text, Change::textRotation(40), {{"textRotation", 45.0}}, {}, false},
      {Tool::text, Change::textRotation(45), {{"textRotation", 45.0}}},
      {Tool::rectangle,
       Change::shapeBorderStyle(ShapeBorderStyle::dashed),
       {{"rectangle.shapeBorderStyle", 1}}},
      {Tool::rectangle, Change::shapeKind(Tool::circle), {{"shapeKind", 5}}},
      {Tool::rectangle, Change::shapeGlow(0.5), {{"rectangle.shapeGlow", 0.5}}},
      {Tool::circle, Change::shapeOpacity(0.5), {{"circle.shapeOpacity", 0.5}}},
      {Tool::circle, Change::color(blue), {{"circle.shapeColor", blueValue}}},
      {Tool::rectangle, Change::width(10), {{"rectangle.shapeWidth", 10.0}}},
      {Tool::circle, Change::filled(true), {{"circle.shapeFilled", true}}},
      {Tool::rectangle, Change::shapeFillColor(blue), {{"rectangle.shapeFillColor", blueValue}}},
      {Tool::circle, Change::shapeSize(80), {{"circle.shapeSize", 80.0}}},
      {Tool::rectangle, Change::rectangleRounding(0.5), {{"rectangleRounding", 0.5}}},
      {Tool::rectangle,
       Change::shapeShadow(0.5),
       {{"shadow.3", std::nullopt}, {"rectangle.shapeShadow", 0.5}},
       {{"shadow.3", subtleShadow}}},
      {Tool::rectangle, Change::shapeShadow(3), {{"rectangle.shapeShadow", 1.0}}, {}, false},
      {Tool::arrow,
       Change::shapeShadow(0.5),
       {{"shadow.1", std::nullopt}},
       {{"shadow.1", subtleShadow}},
       false},
      {Tool::arrow,
       Change::shadow(AnnotationShadow::defaultShadow),
       {{"shadow.1", jsonData(AnnotationShadow::defaultShadow.encode())}}},
      // Without a stored shadow the counter reads its own default shadow again.
      {Tool::counter,
       Change::shadow(std::nullopt),
       {{"shadow.4", std::nullopt}},
       {{"shadow.4", subtleShadow}},
       false},
      {Tool::counter,
       Change::shadow(std::nullopt),
       {{"shadow.4", std::nullopt}},
       {{"shadow.4", subtleShadow}, {"counterShadow", 0}}},
      {Tool::arrow, Change::arrowGlowColor(blue), {{"arrowGlowColor", blueValue}}},
      {Tool::arrow, Change::arrowGlowAmount(0.5), {{"arrowGlowAmount", 0.5}}},
      {Tool::arrow, Change::arrowStroke(false), {{"arrowStrokeVisible", false}}},
      {Tool::arrow, Change::arrowPreset(ArrowPreset::marker), {{"arrowPreset", 3}}},
      {Tool::arrow, Change::arrowPath(ArrowPathStyle::angled), {{"arrowPathStyle", 2}}},
      {Tool::arrow, Change::arrowCurvature(0.4), {{"arrowCurvature", 0.4}}},
      {Tool::arrow, Change::arrowStraighten(0.5), {{"arrowStraighten", 0.5}}},
      {Tool::arrow,
       Change::arrowShadow(true),
       {{"arrowShadow", true}, {"shadow.1", std::nullopt}},
       {{"shadow.1", subtleShadow}}},
      {Tool::arrow, Change::arrowGlow(true), {{"arrowGlow", true}}},
      {Tool::arrow, Change::color(blue), {{"arrowColor", blueValue}}},
      {Tool::arrow, Change::width(20), {{"arrowWidth", 20.0}}},
      {Tool::arrow, Change::width(100), {{"arrowWidth", 72.0}}, {}, false},
      {Tool::arrow, Change::head(ArrowHeadStyle::filled), {{"arrowHead", 0}}},
      {Tool::arrow, Change::flipCurve(true), {{"arrowFlipCurve", true}}},
      {Tool::arrow, Change::fadeTail(false), {{"arrowFadeTail", false}}},
      {Tool::arrow, Change::arrowBorder(blue), {{"arrowBorder", blueValue}}},
      {Tool::arrow, Change::arrowBorderWidth(10), {{"arrowBorderWidth", 10.0}}},
      {Tool::counter, Change::color(blue), {{"counterBackground", blueValue}}},
      {Tool::counter, Change::size(40), {{"counterSize", 40.0}}},
      {Tool::counter, Change::counterScale(10), {{"counterSizePercent", 10.0}}},
      {Tool::counter, Change::foreground(blue), {{"counterForeground", blueValue}}},
      {Tool::counter, Change::counterBorder(blue), {{"counterBorder", blueValue}}},
      {Tool::counter, Change::counterBorderWidth(10), {{"counterBorderWidth", 10.0}}},
      {Tool::counter,
       Change::counterTreatment(CounterTreatment::filledSquare),
       {{"counterTreatment", 2}}},
      {Tool::counter,
       Change::counterShadow(1),
       {{"counterShadow", 1.0}, {"shadow.4", std::nullopt}},
       {{"shadow.4", subtleShadow}}},
      {Tool::counter, Change::counterRotation(40), {{"counterRotation", 45.0}}, {}, false},
      {Tool::spotlight, Change::color(blue), {{"spotlightColor", blueValue}}},
      {Tool::spotlight, Change::width(4), {{"spotlightWidth", 4.0}}},
      {Tool::spotlight, Change::filled(false), {{"spotlightFilled", false}}},
      {Tool::spotlight, Change::shapeFillColor(blue), {{"spotlightFillColor", blueValue}}},
      {Tool::spotlight, Change::shapeSize(400), {{"spotlightSize", 400.0}}},
      {Tool::spotlight, Change::spotlightIntensity(0.5), {{"spotlightIntensity", 0.5}}},
      {Tool::spotlight, Change::spotlightFillIntensity(0.25), {{"spotlightFillIntensity", 0.25}}},
      {Tool::spotlight, Change::spotlightGlowIntensity(0.25), {{"spotlightGlowIntensity", 0.25}}},
  };
}

TEST(AppSettingsToolStyles, EachChangeLandsUnderItsKey) {
  for (const StyleRow& row : styleRows()) {
    SCOPED_TRACE(std::string(title(row.tool)) + " change " +
                 std::to_string(int(row.change.kind())));
    test::SettingsHarness harness(test::alreadySeeded());
    for (const auto& [key, value] : row.also) ASSERT_TRUE(harness.defaults().set(key, value));
    const auto before = contents(harness.defaults());

    harness.settings().saveToolStyle(row.change, row.tool, nullptr, Posting::post);

    const auto after = contents(harness.defaults());
    std::set<std::string> expectedKeys;
    for (const auto& [key, value] : row.expect) {
      expectedKeys.insert(key);
      EXPECT_EQ(harness.defaults().objectForKey(key), value) << key;
    }
    for (const std::string& key : changedKeys(before, after)) {
      EXPECT_TRUE(expectedKeys.contains(key) || (isShape(row.tool) && isSplitKey(key)))
          << "unexpected change of " << key;
    }
    EXPECT_EQ(harness.posted(), std::vector<std::string>{toolStylesChanged});

    if (row.repeatable) {
      harness.clearPosted();
      harness.settings().saveToolStyle(row.change, row.tool, nullptr, Posting::post);
      EXPECT_EQ(contents(harness.defaults()), after);
      EXPECT_TRUE(harness.posted().empty());
    }
  }
}

TEST(AppSettingsToolStyles, ChangesAToolDoesNotKeepStoreNothing) {
  const std::vector<std::pair<Tool, Change>> ignored{
      {Tool::arrow, Change::arrowRotation(30)},
      {Tool::arrow, Change::arrowLength(200)},
      {Tool::highlight, Change::color(Ink{0, 0, 1, 1})},
      {Tool::redact, Change::width(40)},
      {Tool::freehand, Change::bold(true)},
      {Tool::freehand, Change::shapeOpacity(0.5)},
      // Cases that have no key for the tool: no undo step that does nothing.
      {Tool::text, Change::shapeOpacity(0.5)},
      {Tool::text, Change::shapeBorderStyle(ShapeBorderStyle::dashed)},
      {Tool::circle, Change::rectangleRounding(0.5)},
      {Tool::rectangle, Change::shapeKind(Tool::text)},
      {Tool::text, Change::spotlightZoom(2)},
  };
  for (const auto& [tool, change] : ignored) {
    SCOPED_TRACE(std::string(title(tool)) + " change " + std::to_string(int(change.kind())));
    test::SettingsHarness harness(test::alreadySeeded());
    UndoManager undo;
    const auto before = contents(harness.defaults());
    harness.settings().saveToolStyle(change, tool, &undo, Posting::post);
    EXPECT_EQ(contents(harness.defaults()), before);
    EXPECT_TRUE(harness.posted().empty());
    EXPECT_FALSE(undo.canUndo());
  }
}

TEST(AppSettingsToolStyles, TheFirstShapeStyleSeparatesBothShapesFromTheSharedKeys) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  settings.setShapeColor(Ink{0, 0.5, 0, 1});
  settings.setShapeWidth(40);
  harness.defaults().set("shapeBorderStyle", 2);
  harness.defaults().set("shapeGlow", 0.5);
  const Annotation circleBefore = settings.defaultAnnotation(Tool::circle, 0, 0);

  settings.saveToolStyle(Change::width(10), Tool::rectangle, nullptr, Posting::silent);

  EXPECT_EQ(settings.shapeKeyPrefix(Tool::rectangle), "rectangle.");
  EXPECT_EQ(settings.shapeKeyPrefix(Tool::circle), "circle.");
  EXPECT_EQ(settings.shapeKeyPrefix(Tool::arrow), "");
  for (const char* prefix : {"rectangle.", "circle."}) {
    const std::string p(prefix);
    EXPECT_EQ(harness.defaults().objectForKey(p + "shapeColor"), colorValue(0, 0.5, 0, 1));
    EXPECT_EQ(harness.defaults().objectForKey(p + "shapeFillColor"), colorValue(1, 1, 1, 1));
    EXPECT_EQ(harness.defaults().objectForKey(p + "shapeFilled"), KeyedValue(false));
    EXPECT_EQ(harness.defaults().objectForKey(p + "shapeBorderStyle"), KeyedValue(2));
    EXPECT_EQ(harness.defaults().objectForKey(p + "shapeShadow"), KeyedValue(0.0));
    EXPECT_EQ(harness.defaults().objectForKey(p + "shapeSize"), KeyedValue(60.0));
    // Glow and opacity are not copied.
    EXPECT_FALSE(harness.defaults().hasValue(p + "shapeGlow"));
    EXPECT_FALSE(harness.defaults().hasValue(p + "shapeOpacity"));
  }
  EXPECT_EQ(harness.defaults().objectForKey("rectangle.shapeWidth"), KeyedValue(10.0));
  EXPECT_EQ(harness.defaults().objectForKey("circle.shapeWidth"), KeyedValue(40.0));
  EXPECT_EQ(harness.defaults().objectForKey("shapeWidth"), KeyedValue(40.0));

  // The circle keeps its look, apart from the glow that stays shared-only.
  Annotation circleAfter = settings.defaultAnnotation(Tool::circle, 0, 0);
  circleAfter.id = circleBefore.id;
  Annotation expected = circleBefore;
  expected.shapeGlow = 0;
  EXPECT_EQ(circleAfter, expected);

  // Once separate, the shared keys no longer feed the shapes.
  settings.setShapeWidth(70);
  settings.splitShapeStyles();
  EXPECT_EQ(settings.defaultAnnotation(Tool::circle, 0, 0).shapeWidth, 40);
  EXPECT_EQ(settings.defaultAnnotation(Tool::text, 0, 0).shapeWidth, 70);
}

TEST(AppSettingsToolStyles, ResettingAToolRestoresItsFactoryStylesAsOneUndoStep) {
  for (Tool tool : allCases<Tool>()) {
    SCOPED_TRACE(std::string(title(tool)));
    test::SettingsHarness harness(test::alreadySeeded());
    AppSettings& settings = harness.settings();
    UndoManager undo;
    // Move every style of the tool away from the factory first.
    for (const Change& change : styleChanges(ArrowPreset::cartoon)) {
      settings.saveToolStyle(change, tool, nullptr, Posting::silent);
    }
    settings.saveToolStyle(Change::color(Ink{0, 0.5, 0.5, 1}), tool, nullptr, Posting::silent);
    settings.saveToolStyle(Change::rectangleRounding(0.9), tool, nullptr, Posting::silent);
    settings.saveToolStyle(Change::redactionPadding(20), tool, nullptr, Posting::silent);
    settings.saveToolStyle(Change::freehandOpacity(0.3), tool, nullptr, Posting::silent);
    settings.saveToolStyle(Change::spotlightIntensity(0.3), tool, nullptr, Posting::silent);
    Annotation before = settings.defaultAnnotation(tool, 0, 0);
    harness.clearPosted();

    settings.resetToolDefaults(tool, &undo);

    const Annotation reset = settings.defaultAnnotation(tool, 0, 0);
    for (const Change& change : Change::resetChanges(tool)) {
      EXPECT_TRUE(carries(reset, change)) << "change " << int(change.kind());
    }
    EXPECT_EQ(harness.posted(), std::vector<std::string>{toolStylesChanged});
    EXPECT_EQ(undo.undoStepCount(), 1u);
    EXPECT_EQ(undo.groupingLevel(), 0);

    ASSERT_TRUE(undo.undo());
    Annotation undone = settings.defaultAnnotation(tool, 0, 0);
    undone.id = before.id;
    EXPECT_EQ(undone, before);
  }
}

TEST(AppSettingsToolStyles, ResettingTheTextToolKeepsTheArrowColourThatFollowedIt) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  harness.defaults().removeObject("arrowColor");
  settings.setTextColor(Ink{0, 0.5, 0, 1});
  ASSERT_EQ(settings.arrowColor(), (Ink{0, 0.5, 0, 1}));
  UndoManager undo;
  settings.resetToolDefaults(Tool::text, &undo);
  EXPECT_EQ(settings.arrowColor(), (Ink{0, 0.5, 0, 1}));
  EXPECT_NE(settings.textColor(), (Ink{0, 0.5, 0, 1}));
}

TEST(AppSettingsToolStyles, AnUndoableSaveRegistersItsNamedActionAndUndoesAndRedoes) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  UndoManager undo;
  const double widthBefore = settings.arrowWidth();

  settings.saveToolStyle(Change::width(50), Tool::arrow, &undo, Posting::post);
  EXPECT_EQ(undo.undoActionName(), "Style Arrow");
  EXPECT_EQ(undo.groupingLevel(), 0);
  EXPECT_EQ(settings.arrowWidth(), 50);

  harness.clearPosted();
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings.arrowWidth(), widthBefore);
  EXPECT_EQ(harness.posted(), std::vector<std::string>{toolStylesChanged});
  EXPECT_EQ(undo.redoActionName(), "Style Arrow");

  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(settings.arrowWidth(), 50);
  EXPECT_TRUE(undo.canUndo());

  // Inside a caller's group the save joins it.
  undo.beginUndoGrouping();
  settings.saveToolStyle(Change::shapeSize(100), Tool::circle, &undo, Posting::silent);
  settings.saveToolStyle(Change::width(30), Tool::circle, &undo, Posting::silent);
  EXPECT_EQ(undo.groupingLevel(), 1);
  undo.endUndoGrouping();
  EXPECT_EQ(undo.undoActionName(), "Style Circle");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings.defaultAnnotation(Tool::circle, 0, 0).shapeSize, 60);
  EXPECT_EQ(settings.defaultAnnotation(Tool::circle, 0, 0).shapeWidth, 24);
  EXPECT_EQ(settings.arrowWidth(), 50);

  // Saving what is stored registers nothing.
  const std::size_t steps = undo.undoStepCount();
  settings.saveToolStyle(Change::width(50), Tool::arrow, &undo, Posting::post);
  EXPECT_EQ(undo.undoStepCount(), steps);
}

TEST(AppSettingsToolStyles, UndoAfterTheStoreIsGoneDoesNothing) {
  UndoManager undo;
  {
    test::SettingsHarness harness(test::alreadySeeded());
    harness.settings().saveToolStyle(Change::width(50), Tool::arrow, &undo, Posting::post);
  }
  EXPECT_TRUE(undo.undo());
}

TEST(AppSettingsToolStyles, APresetRedactionColourRemovesTheCustomColourAndUndoBringsItBack) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  UndoManager undo;
  const Ink custom{0.2, 0.4, 0.6, 1};
  settings.saveToolStyle(Change::redactionCustomColor(custom), Tool::redact, nullptr,
                         Posting::silent);
  ASSERT_EQ(settings.customColorBeforeChange(Tool::redact, Change::redactionColor({})), custom);
  EXPECT_EQ(settings.customColorBeforeChange(Tool::arrow, Change::redactionColor({})),
            std::nullopt);

  // The preset is the stored one already; the save still removes the custom colour.
  settings.saveToolStyle(Change::redactionColor(RedactionColor::black), Tool::redact, &undo,
                         Posting::post);
  EXPECT_FALSE(harness.defaults().hasValue("redact.customColor"));
  EXPECT_EQ(settings.defaultAnnotation(Tool::redact, 0, 0).redactionCustomColor, std::nullopt);

  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings.defaultAnnotation(Tool::redact, 0, 0).redactionCustomColor, custom);
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(settings.defaultAnnotation(Tool::redact, 0, 0).redactionCustomColor, std::nullopt);

  // A different preset: undo restores both the preset and the custom colour.
  settings.saveToolStyle(Change::redactionCustomColor(custom), Tool::redact, nullptr,
                         Posting::silent);
  settings.saveToolStyle(Change::redactionColor(RedactionColor::white), Tool::redact, &undo,
                         Posting::post);
  ASSERT_TRUE(undo.undo());
  const Annotation redact = settings.defaultAnnotation(Tool::redact, 0, 0);
  EXPECT_EQ(redact.redactionColor, RedactionColor::black);
  EXPECT_EQ(redact.redactionCustomColor, custom);
}

TEST(AppSettingsToolStyles, ChangingTheFontKeepsTheBoldAndItalicItShowed) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  const bool bold = settings.textBold();
  const bool italic = settings.textItalic();
  settings.saveToolStyle(Change::font("Helvetica-BoldOblique"), Tool::text, nullptr,
                         Posting::silent);
  EXPECT_EQ(settings.fontName(), "Helvetica-BoldOblique");
  EXPECT_EQ(harness.defaults().objectForKey("textBold"), KeyedValue(bold));
  EXPECT_EQ(harness.defaults().objectForKey("textItalic"), KeyedValue(italic));
  EXPECT_EQ(settings.defaultAnnotation(Tool::text, 0, 0).bold, bold);
}

TEST(AppSettingsToolStyles, TheSpotlightZoomIsStoredWithItsSizeClampedAndUndoable) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  UndoManager undo;

  Annotation zoomed = settings.defaultAnnotation(Tool::spotlight, 0, 0);
  zoomed.apply(Change::spotlightZoom(5));
  ASSERT_NE(zoomed.currentShapeSize(), 320);
  settings.saveToolStyle(Change::spotlightZoom(5), Tool::spotlight, &undo, Posting::post);
  EXPECT_EQ(harness.defaults().objectForKey("spotlightZoom"), KeyedValue(3.0));
  EXPECT_EQ(harness.defaults().objectForKey("spotlightSize"),
            KeyedValue(zoomed.currentShapeSize()));
  EXPECT_EQ(undo.undoActionName(), "Zoom Spotlight");
  EXPECT_EQ(harness.posted(), std::vector<std::string>{toolStylesChanged});

  harness.clearPosted();
  settings.saveSpotlightZoom(&undo, Posting::post, 3, zoomed.currentShapeSize());
  EXPECT_TRUE(harness.posted().empty());

  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings.spotlightZoom(), 1);
  EXPECT_EQ(settings.spotlightSize(), 320);
}

}  // namespace
}  // namespace quillmark
