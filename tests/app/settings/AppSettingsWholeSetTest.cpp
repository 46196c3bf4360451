// The composition defaults and the operations on the whole managed set.

#include "app/model/Annotation.h"
#include "app/model/Composition.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/ToolStyleChange.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/SettingsNotifications.h"
#include "app/settings/SetupChoices.h"
#include "tests/app/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::colorValue;
using Posting = AppSettings::Posting;

const std::string appearanceChanged(SettingsNotifications::appearanceChanged);
const std::string alignmentChanged(SettingsNotifications::alignmentChanged);
const std::string toolStylesChanged(SettingsNotifications::toolStylesChanged);

std::map<std::string, KeyedValue> sorted(const AppSettings::PreferencesSnapshot& snapshot) {
  return {snapshot.begin(), snapshot.end()};
}

TEST(AppSettingsWholeSet, NotificationsUseTheApplicationsNames) {
  EXPECT_EQ(appearanceChanged, "QuillmarkAppearanceChanged");
  EXPECT_EQ(alignmentChanged, "QuillmarkAlignmentChanged");
  EXPECT_EQ(toolStylesChanged, "QuillmarkToolStylesChanged");

  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  settings.setAnnotationSnapping(true);
  EXPECT_TRUE(harness.posted().empty());
  EXPECT_FALSE(harness.defaults().hasValue("annotationSnapping"));
  settings.setAnnotationSnapping(false);
  settings.setAnnotationSnapping(false);
  EXPECT_EQ(harness.posted(), std::vector<std::string>{alignmentChanged});
}

TEST(AppSettingsWholeSet, AppearanceIsStoredAndAnnouncedAfterTheApplicationLetsGo) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  std::vector<std::string> events;
  settings.setApplicationAppearanceReset([&] { events.push_back("reset"); });

  EXPECT_EQ(settings.windowAppearance(), WindowAppearance::light);
  EXPECT_EQ(settings.storedAppearance(), std::nullopt);

  settings.setAppearance(1);
  events.insert(events.end(), harness.posted().begin(), harness.posted().end());
  EXPECT_EQ(events, (std::vector<std::string>{"reset", appearanceChanged}));
  EXPECT_EQ(settings.windowAppearance(), WindowAppearance::dark);
  EXPECT_EQ(settings.storedAppearance(), WindowAppearance::dark);

  settings.setAppearance(2);
  EXPECT_EQ(settings.windowAppearance(), std::nullopt);
  EXPECT_EQ(settings.storedAppearance(), std::nullopt);
  settings.setAppearance(0);
  EXPECT_EQ(settings.storedAppearance(), WindowAppearance::light);

  harness.clearPosted();
  settings.refreshAppearance();
  EXPECT_EQ(harness.posted(), std::vector<std::string>{appearanceChanged});
  EXPECT_EQ(settings.appearance(), 0);
}

TEST(AppSettingsWholeSet, CompositionDefaultsWithoutKeysDifferFromTheFactoryFraming) {
  test::SettingsHarness harness(test::alreadySeeded());
  const Composition stored = harness.settings().compositionDefaults();
  EXPECT_EQ(stored, Composition::defaults());
  EXPECT_EQ(stored.background, Background::quillmark);
  EXPECT_EQ(stored.padding, 32);
  EXPECT_EQ(stored.innerCornerRadius, 60);
  EXPECT_FALSE(stored.borderEnabled);
  EXPECT_EQ(stored.floatingShadow, std::nullopt);
  EXPECT_NE(stored, AppSettings::factoryComposition());

  const Composition factory = AppSettings::factoryComposition();
  EXPECT_EQ(factory.background, Background::ocean);
  EXPECT_EQ(factory.padding, 181);
  EXPECT_TRUE(factory.borderEnabled);
  EXPECT_EQ(factory.borderWidth, 14);
  EXPECT_EQ(SetupChoices::composition(true), factory);
}

TEST(AppSettingsWholeSet, ACompositionReadsBackAsWritten) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  Composition composition;
  composition.background = Background::lavender;
  composition.padding = 500;  // stored unclamped
  composition.customWatermark = "Draft";
  composition.cornerRadius = 12;
  composition.innerCornerRadius = 8;
  composition.shadowLighting = ShadowLighting{45, 1.5};
  composition.floatingShadow = 20;
  composition.spotlightDimBackground = false;
  composition.watermarkIntensity = 0.3;
  WatermarkStyle style;
  style.size = 30;
  composition.watermarkStyle = style;
  composition.borderEnabled = true;
  composition.borderStyle = ImageBorderStyle::neon;
  composition.borderWidth = 7;
  composition.widescreen = true;
  composition.widescreenLevel = 2;
  composition.widescreenAlignment = WidescreenAlignment::right;
  composition.presentationMode = ScreenshotPresentationMode::framed;
  settings.setCompositionDefaults(composition);
  EXPECT_EQ(settings.compositionDefaults(), composition);
  EXPECT_TRUE(harness.posted().empty());

  // Crop is never a default; values are stored through their effective form.
  Composition odd = composition;
  odd.crop = 0.5;
  odd.cropOffset = Point{0.5, -0.5};
  odd.cornerRadius = 900;
  odd.innerCornerRadius.reset();
  odd.borderWidth = std::numeric_limits<double>::infinity();
  odd.floatingShadow.reset();
  style.size = 500;
  odd.watermarkStyle = style;
  odd.shadowLighting.reset();
  odd.widescreen.reset();
  odd.widescreenLevel.reset();
  odd.widescreenAlignment.reset();
  settings.setCompositionDefaults(odd);
  for (const char* key :
       {"innerCornerRadius", "imageBorderWidth", "floatingShadow", "shadowLighting", "widescreen",
        "widescreenLevel", "widescreenAlignment"}) {
    EXPECT_FALSE(harness.defaults().hasValue(key)) << key;
  }
  EXPECT_EQ(harness.defaults().objectForKey("cornerRadius"), KeyedValue(200.0));
  const Composition read = settings.compositionDefaults();
  EXPECT_EQ(read.crop, 0);
  EXPECT_EQ(read.cropOffset, (Point{0, 0}));
  EXPECT_EQ(read.innerCornerRadius, 60);
  EXPECT_EQ(read.borderWidth, std::nullopt);
  EXPECT_EQ(read.watermarkStyle->size, 72);
}

TEST(AppSettingsWholeSet, RememberingADocumentsFramingKeepsTheStoredWatermark) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  Composition stored = AppSettings::factoryComposition();
  stored.customWatermark = "Mine";
  stored.watermarkIntensity = 0.4;
  stored.spotlightDimBackground = false;
  settings.setCompositionDefaults(stored);

  Composition document = Composition::defaults();
  document.background = Background::sunset;
  document.padding = 10;
  document.customWatermark = "Theirs";
  document.watermarkIntensity = 0.9;
  document.crop = 0.5;
  settings.rememberComposition(document);

  const Composition remembered = settings.compositionDefaults();
  EXPECT_EQ(remembered.background, Background::sunset);
  EXPECT_EQ(remembered.padding, 10);
  EXPECT_EQ(remembered.customWatermark, "Mine");
  EXPECT_EQ(remembered.watermarkIntensity, 0.4);
  EXPECT_FALSE(remembered.spotlightDimBackground);
  EXPECT_EQ(remembered.crop, 0);
}

TEST(AppSettingsWholeSet, TheManagedSetIsTheListedKeysAndPrefixes) {
  for (const char* key : {"appearance",
                          "initialAppearanceSeeded",
                          "presentationMode",
                          "curved",
                          "background",
                          "padding",
                          "cornerRadius",
                          "innerCornerRadius",
                          "shadowLighting",
                          "floatingShadow",
                          "widescreen",
                          "widescreenLevel",
                          "widescreenAlignment",
                          "separateShapeStyles",
                          "lastTextBanner",
                          "recentTextBanners",
                          "handwritingBold",
                          "annotationSnapping",
                          "arrowColor",
                          "textColor",
                          "inkR",
                          "fontName",
                          "shapeWidth",
                          "rectangleRounding",
                          "circle.shapeColor",
                          "counterSize",
                          "spotlightDimBackground",
                          "redact.color",
                          "highlight.snap",
                          "shadow.9",
                          "bannerIcon",
                          "imageBorderStyle",
                          "watermark",
                          "watermarkStyle",
                          "gallery.borders.expanded.1"}) {
    EXPECT_TRUE(AppSettings::isManagedKey(key)) << key;
  }
  for (const char* key : {"setupWizardCompleted", "copyClosesEditor", "areaShortcut",
                          "fullShortcut", "freehand.color", "assistantConnectionsEnabled",
                          "screenshotsFolderBookmark", "circle", "redact", "Arrow", "gallery"}) {
    EXPECT_FALSE(AppSettings::isManagedKey(key)) << key;
  }
}

TEST(AppSettingsWholeSet, SnapshotAndRestoreLeaveTheUnmanagedKeysAlone) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  UserDefaults& defaults = harness.defaults();
  settings.setArrowWidth(40);
  settings.setAnnotationSnapping(false);
  settings.setCopyClosesEditor(false);
  settings.setAreaShortcut(CaptureShortcut{0, 0x100});
  defaults.set("freehand.width", 20.0);
  defaults.set("assistantConnectionsEnabled", true);
  const AppSettings::PreferencesSnapshot snapshot = settings.preferencesSnapshot();
  for (const auto& [key, value] : snapshot) EXPECT_TRUE(AppSettings::isManagedKey(key)) << key;
  EXPECT_TRUE(std::any_of(snapshot.begin(), snapshot.end(),
                          [](const auto& member) { return member.first == "arrowWidth"; }));

  settings.setArrowWidth(60);
  settings.setAnnotationSnapping(true);
  settings.setShapeWidth(50);
  settings.setCopyClosesEditor(true);
  defaults.set("freehand.width", 30.0);
  harness.clearPosted();

  AppSettings::PreferencesSnapshot withForeignKeys = snapshot;
  withForeignKeys.emplace_back("copyClosesEditor", false);
  withForeignKeys.emplace_back("fullShortcut", "not a shortcut");
  settings.restorePreferences(withForeignKeys, Posting::silent);

  EXPECT_EQ(sorted(settings.preferencesSnapshot()), sorted(snapshot));
  EXPECT_EQ(settings.arrowWidth(), 40);
  EXPECT_FALSE(settings.annotationSnapping());
  EXPECT_FALSE(defaults.hasValue("shapeWidth"));
  EXPECT_TRUE(settings.copyClosesEditor());
  EXPECT_EQ(settings.areaShortcut(), (CaptureShortcut{0, 0x100}));
  EXPECT_FALSE(defaults.hasValue("fullShortcut"));
  EXPECT_EQ(defaults.objectForKey("freehand.width"), KeyedValue(30.0));
  EXPECT_EQ(defaults.objectForKey("assistantConnectionsEnabled"), KeyedValue(true));
  EXPECT_TRUE(harness.posted().empty());

  // A snapshot that lacks a managed key removes it.
  AppSettings::PreferencesSnapshot withoutSnapping;
  for (const auto& member : snapshot) {
    if (member.first != "annotationSnapping") withoutSnapping.push_back(member);
  }
  settings.restorePreferences(withoutSnapping, Posting::post);
  EXPECT_FALSE(defaults.hasValue("annotationSnapping"));
  EXPECT_TRUE(settings.annotationSnapping());
  EXPECT_EQ(harness.posted(), (std::vector<std::string>{toolStylesChanged, alignmentChanged}));
}

TEST(AppSettingsWholeSet, ARestoreAnnouncesTheAppearanceOnlyWhenItChanged) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  settings.setAppearance(1);
  const AppSettings::PreferencesSnapshot dark = settings.preferencesSnapshot();
  harness.clearPosted();
  settings.restorePreferences(dark, Posting::post);
  EXPECT_EQ(harness.posted(), (std::vector<std::string>{toolStylesChanged, alignmentChanged}));

  settings.setAppearance(0);
  harness.clearPosted();
  settings.restorePreferences(dark, Posting::post);
  EXPECT_EQ(harness.posted(),
            (std::vector<std::string>{appearanceChanged, toolStylesChanged, alignmentChanged}));
  EXPECT_EQ(settings.appearance(), 1);
}

TEST(AppSettingsWholeSet, ResetAllStoresTheFactoryDefaultsAndAsksForTheSetupAgain) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  UserDefaults& defaults = harness.defaults();
  std::vector<std::string> events;
  settings.setApplicationAppearanceReset([&] { events.push_back("reset"); });
  settings.setAppearance(1);
  settings.markSetupWizardCompleted();
  settings.setTextColor(Ink{0, 0, 1, 1});
  settings.setArrowWidth(60);
  settings.setAreaShortcut(CaptureShortcut{0, 0x100});
  settings.setCopyClosesEditor(false);
  defaults.set("freehand.color", colorValue(0, 1, 0, 1));
  events.clear();
  harness.clearPosted();

  settings.resetAll();

  events.insert(events.end(), harness.posted().begin(), harness.posted().end());
  EXPECT_EQ(events, (std::vector<std::string>{"reset", appearanceChanged, toolStylesChanged,
                                              alignmentChanged}));
  EXPECT_TRUE(settings.needsSetupWizard());
  EXPECT_FALSE(defaults.hasValue("appearance"));
  EXPECT_EQ(settings.windowAppearance(), WindowAppearance::light);
  EXPECT_EQ(settings.storedAppearance(), std::nullopt);
  EXPECT_EQ(defaults.objectForKey("initialAppearanceSeeded"), KeyedValue(true));
  EXPECT_EQ(settings.compositionDefaults(), AppSettings::factoryComposition());
  EXPECT_TRUE(matches(ArrowPreset::handDrawn, settings.defaultAnnotation(Tool::arrow, 0, 0)));
  EXPECT_EQ(defaults.objectForKey("arrowColor"), colorValue(1, 59.0 / 255, 48.0 / 255, 1));
  EXPECT_FALSE(defaults.hasValue("textColor"));
  EXPECT_TRUE(defaults.hasValue("arrowPathStyle"));
  // Not managed: untouched.
  EXPECT_EQ(settings.areaShortcut(), (CaptureShortcut{0, 0x100}));
  EXPECT_FALSE(settings.copyClosesEditor());
  EXPECT_EQ(defaults.objectForKey("freehand.color"), colorValue(0, 1, 0, 1));
}

TEST(AppSettingsWholeSet, SetupChoicesApplyInOrderWithTheirNotifications) {
  struct Row {
    SetupChoices choices;
    ShapeBorderStyle shapeBorder;
    std::int64_t appearance;
  };
  for (const Row& row : {
           Row{SetupChoices{false, ArrowPreset::cartoon, true}, ShapeBorderStyle::solid, 1},
           Row{SetupChoices{true, ArrowPreset::handDrawn, false}, ShapeBorderStyle::handDrawn, 0},
       }) {
    test::SettingsHarness harness(test::alreadySeeded());
    AppSettings& settings = harness.settings();
    harness.defaults().set("setupWizardCompleted", false);
    // A border left over from before is replaced by the one the preset asks for.
    settings.saveToolStyle(ToolStyleChange::shapeBorderStyle(ShapeBorderStyle::dotted),
                           Tool::circle, nullptr, Posting::silent);
    std::vector<std::string> events;
    settings.setApplicationAppearanceReset([&] { events.push_back("reset"); });
    harness.clearPosted();

    settings.applySetupChoices(row.choices);

    events.insert(events.end(), harness.posted().begin(), harness.posted().end());
    EXPECT_EQ(events, (std::vector<std::string>{"reset", appearanceChanged, toolStylesChanged,
                                                alignmentChanged}));
    EXPECT_EQ(settings.compositionDefaults(), SetupChoices::composition(row.choices.background));
    EXPECT_TRUE(matches(row.choices.arrow, settings.defaultAnnotation(Tool::arrow, 0, 0)));
    for (Tool shape : {Tool::rectangle, Tool::circle}) {
      EXPECT_EQ(settings.defaultAnnotation(shape, 0, 0).resolvedShapeBorderStyle(),
                row.shapeBorder);
    }
    EXPECT_EQ(settings.appearance(), row.appearance);
    EXPECT_FALSE(settings.needsSetupWizard());
  }
}

TEST(AppSettingsWholeSet, WithoutABackdropTheSetupFramesNothing) {
  const Composition plain = SetupChoices::composition(false);
  EXPECT_EQ(plain.background, Background::transparent);
  EXPECT_EQ(plain.padding, 0);
  EXPECT_EQ(plain.cornerRadius, 0);
  EXPECT_EQ(plain.innerCornerRadius, 0);
  EXPECT_EQ(plain.floatingShadow, 0);
  EXPECT_EQ(plain.widescreenLevel, 0);
  EXPECT_EQ(plain.borderWidth, std::nullopt);
  EXPECT_FALSE(plain.borderEnabled);
  EXPECT_EQ(plain.presentationMode, ScreenshotPresentationMode::framed);
}

}  // namespace
}  // namespace quillmark
