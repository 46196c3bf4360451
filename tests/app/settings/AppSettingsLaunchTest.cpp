// First-launch seeding, the launch migrations and the size conversions.

#include "app/model/Annotation.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/Composition.h"
#include "app/model/CounterSizing.h"
#include "app/model/PresetChangeLists.h"
#include "app/settings/AppSettings.h"
#include "tests/app/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::colorValue;

TEST(AppSettingsLaunch, AFirstLaunchOnEmptyDefaultsSeedsTheFactoryValues) {
  test::SettingsHarness harness;
  AppSettings& settings = harness.settings();
  UserDefaults& defaults = harness.defaults();
  EXPECT_EQ(defaults.objectForKey("initialAppearanceSeeded"), KeyedValue(true));
  EXPECT_EQ(defaults.objectForKey("setupWizardCompleted"), KeyedValue(false));
  EXPECT_TRUE(settings.needsSetupWizard());
  EXPECT_EQ(settings.compositionDefaults(), AppSettings::factoryComposition());
  EXPECT_TRUE(matches(ArrowPreset::handDrawn, settings.defaultAnnotation(Tool::arrow, 0, 0)));
  EXPECT_EQ(defaults.objectForKey("arrowColor"), colorValue(1, 59.0 / 255, 48.0 / 255, 1));
  EXPECT_EQ(settings.arrowPathStyle(), appearance(ArrowPreset::handDrawn).path);
  EXPECT_TRUE(harness.posted().empty());
}

TEST(AppSettingsLaunch, WhoCountsAsAnExistingUser) {
  struct Row {
    const char* key;
    KeyedValue value;
    bool existing;
  };
  const std::vector<Row> rows{
      // Keys of earlier versions.
      {"presentationMode", "framed", true},
      {"curved", true, true},
      {"background", 3, true},
      {"padding", 10, true},
      {"cornerRadius", 10, true},
      {"innerCornerRadius", 10, true},
      {"watermark", "x", true},
      {"watermarkIntensity", 0.5, true},
      {"watermarkStyle", QByteArray(), true},
      {"shadowLighting", QByteArray(), true},
      {"floatingShadow", 3, true},
      {"widescreen", true, true},
      {"widescreenLevel", 2, true},
      {"widescreenAlignment", 1, true},
      {"separateShapeStyles", false, true},
      // Prefixes.
      {"arrowWidth", 3, true},
      {"textColor", colorValue(0, 0, 1, 1), true},
      {"inkR", 0, true},
      {"fontSize", 20, true},
      {"shapeKind", 5, true},
      {"rectangleRounding", 0.1, true},
      {"counterSize", 40, true},
      {"spotlightZoom", 2, true},
      {"redact.color", 1, true},
      {"highlight.snap", false, true},
      {"shadow.3", QByteArray(), true},
      {"imageBorderEnabled", true, true},
      // Not markers.
      {"circle.shapeColor", colorValue(0, 0, 1, 1), false},
      {"gallery.borders.expanded.1", true, false},
      {"bannerIcon", 2, false},
      {"watermarkColor", 2, false},
      {"freehand.width", 10, false},
      {"copyClosesEditor", false, false},
      {"areaShortcut", QByteArray(), false},
      {"redact", 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    test::SettingsHarness harness({{row.key, row.value}});
    // An existing user has been through the setup; a new one without an
    // appearance has not, and gets the factory framing.
    EXPECT_EQ(harness.settings().needsSetupWizard(), !row.existing);
    EXPECT_EQ(harness.defaults().hasValue("imageBorderWidth"), !row.existing);
    EXPECT_EQ(harness.defaults().objectForKey("initialAppearanceSeeded"), KeyedValue(true));
  }
}

TEST(AppSettingsLaunch, ANewUserWithAnAppearanceSkipsTheSetup) {
  test::SettingsHarness harness({{"appearance", 1}});
  EXPECT_FALSE(harness.settings().needsSetupWizard());
  EXPECT_EQ(harness.settings().compositionDefaults(), AppSettings::factoryComposition());
  EXPECT_EQ(harness.settings().appearance(), 1);
}

TEST(AppSettingsLaunch, AnExistingUserKeepsTheirs) {
  test::SettingsHarness harness({{"textColor", colorValue(0, 0.5, 1, 1)}, {"padding", 12}});
  AppSettings& settings = harness.settings();
  UserDefaults& defaults = harness.defaults();
  EXPECT_FALSE(settings.needsSetupWizard());
  EXPECT_EQ(settings.textColor(), (Ink{0, 0.5, 1, 1}));
  EXPECT_EQ(defaults.objectForKey("arrowColor"), colorValue(0, 0.5, 1, 1));
  EXPECT_EQ(defaults.objectForKey("arrowPathStyle"), KeyedValue(1));
  EXPECT_EQ(settings.compositionDefaults().padding, 12);
  EXPECT_EQ(settings.compositionDefaults().background, Background::quillmark);
  EXPECT_FALSE(defaults.hasValue("arrowPreset"));
  EXPECT_FALSE(defaults.hasValue("shadow.1"));
}

TEST(AppSettingsLaunch, AStoredSetupAnswerIsKept) {
  test::SettingsHarness harness({{"padding", 12}, {"setupWizardCompleted", false}});
  EXPECT_TRUE(harness.settings().needsSetupWizard());
}

TEST(AppSettingsLaunch, ASeededStoreWithoutASetupFlagCountsAsSetUp) {
  test::SettingsHarness harness({{"initialAppearanceSeeded", false}});
  EXPECT_FALSE(harness.settings().needsSetupWizard());
  // Seeding does not run again, even though the flag is false.
  EXPECT_EQ(harness.defaults().objectForKey("initialAppearanceSeeded"), KeyedValue(false));
  EXPECT_FALSE(harness.defaults().hasValue("background"));
}

TEST(AppSettingsLaunch, TheLegacyKeysMigrate) {
  struct Row {
    KeyedValue::Dictionary stored;
    std::int64_t path;
  };
  for (const Row& row : {
           Row{{{"curved", false}}, 0},
           Row{{{"curved", true}}, 1},
           Row{{{"curved", "NO"}, {"arrowSoftEdges", true}}, 0},
           Row{{{"arrowSoftEdges", 0.5}, {"inkR", 0.5}}, 1},
           Row{{{"curved", false}, {"arrowPathStyle", 3}}, 3},
       }) {
    test::SettingsHarness harness(row.stored);
    UserDefaults& defaults = harness.defaults();
    EXPECT_EQ(defaults.objectForKey("arrowPathStyle"), KeyedValue(row.path));
    EXPECT_FALSE(defaults.hasValue("curved"));
    EXPECT_FALSE(defaults.hasValue("arrowSoftEdges"));
  }

  // With only an older text colour component, the arrow keeps following it.
  test::SettingsHarness harness({{"inkR", 0}});
  EXPECT_EQ(harness.defaults().objectForKey("arrowColor"),
            colorValue(0, 20.0 / 255, 147.0 / 255, 1));
}

TEST(AppSettingsLaunch, ASecondLaunchChangesNothing) {
  for (const KeyedValue::Dictionary& stored :
       {KeyedValue::Dictionary{}, KeyedValue::Dictionary{{"curved", false}, {"inkB", 0.5}}}) {
    test::SettingsHarness harness(stored);
    const KeyedValue::Dictionary first = harness.defaults().dictionaryRepresentation();
    AppSettings again(harness.defaults());
    EXPECT_EQ(harness.defaults().dictionaryRepresentation(), first);
  }
}

TEST(AppSettingsLaunch, TheTextSizeBecomesAPercentageOnce) {
  struct Row {
    std::optional<KeyedValue> fontSize;
    double width;
    double height;
    double percent;
  };
  for (const Row& row : {
           Row{KeyedValue(32), 800, 400, 8},
           Row{KeyedValue(16), 800, 400, 6},
           Row{KeyedValue(17), 800, 400, 4.25},
           Row{KeyedValue(20), 2000, 2000, 3},
           Row{KeyedValue(400), 800, 400, 24},
           Row{std::nullopt, 800, 400, 6},
           Row{KeyedValue("1e999"), 800, 400, 6},
       }) {
    test::SettingsHarness harness(test::alreadySeeded());
    AppSettings& settings = harness.settings();
    if (row.fontSize) harness.defaults().set("fontSize", *row.fontSize);
    settings.migrateTextSizePercent(row.width, row.height);
    EXPECT_EQ(harness.defaults().objectForKey("textSizePercent"), KeyedValue(row.percent));
    settings.setFontSize(100);
    settings.migrateTextSizePercent(row.width, row.height);
    EXPECT_EQ(harness.defaults().objectForKey("textSizePercent"), KeyedValue(row.percent));
  }
}

TEST(AppSettingsLaunch, TheCounterSizeBecomesAPercentageOnlyWhenLargerThanTheDefault) {
  constexpr double width = 400;
  constexpr double height = 300;
  const double defaultSize = CounterSizing::size(18, width, height, 1);
  ASSERT_GT(defaultSize, 30);
  ASSERT_LT(defaultSize, 60);
  struct Row {
    std::optional<KeyedValue> counterSize;
    double percent;
  };
  for (const Row& row : {
           Row{KeyedValue(30), 18},
           Row{KeyedValue(60), 20},
           // Read through the key's range (at most 432 pixels).
           Row{KeyedValue(1000), 144},
           Row{std::nullopt, 18},
       }) {
    test::SettingsHarness harness(test::alreadySeeded());
    AppSettings& settings = harness.settings();
    if (row.counterSize) harness.defaults().set("counterSize", *row.counterSize);
    settings.migrateCounterSizePercent(width, height, 1);
    EXPECT_EQ(harness.defaults().objectForKey("counterSizePercent"), KeyedValue(row.percent));
    settings.setCounterSize(200);
    settings.migrateCounterSizePercent(width, height, 1);
    EXPECT_EQ(harness.defaults().objectForKey("counterSizePercent"), KeyedValue(row.percent));
  }
}

}  // namespace
}  // namespace quillmark
