/*
 * Exercises the setup wizard as a real window over a private settings store, and reads back the
 * stored answers, the completion count and the window's state. A test may seed the settings first,
 * then calls open(), changes answers through the window's own change methods, and ends the wizard
 * by start(), skip(), a click, a key or closing. Until the wizard ends by applying, answers live
 * only in the window, so the tests compare the settings before and after. Seeding has to come
 * before open(), because the opening cards are checked against what was stored.
 */
#include "app/chrome/ControlImage.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/editor/SetupChoiceButton.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/model/Annotation.h"
#include "app/model/Composition.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/Tool.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsKeys.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillmark {
namespace {

// Makes each fixture's defaults name unique within the process, and the process id separates
// parallel runs. The second fixture in process 4321 uses "wizard-test-4321-2", so a case expecting
// factory settings does not see what an earlier case stored.
int suiteCount = 0;

// Member order matters: settings refers to defaults and the wizard is built on settings, so they
// are constructed in that order and the wizard is destroyed first.
struct WizardFixture {
  UserDefaults defaults{"wizard-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++suiteCount)};
  AppSettings settings{defaults};
  std::unique_ptr<SetupWizardWindowController> wizard;
  int completions = 0;

  // Kept apart from construction so that a test can store answers before the wizard exists. The
  // completion callback captures this, so the fixture has to stay in place while its wizard lives.
  void open() {
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
    wizard = std::make_unique<SetupWizardWindowController>(settings);
    wizard->onComplete = [this] { ++completions; };
  }

  // Cards come in the order of backgroundButtons(): the first is on for factory settings, the
  // second when no backdrop is stored. That position is not the argument of backgroundChanged(),
  // where 0 chooses no backdrop.
  std::vector<bool> backgroundsOn() const {
    std::vector<bool> on;
    for (SetupChoiceButton* card : wizard->backgroundButtons()) on.push_back(card->isOn());
    return on;
  }
  // Cards are in the numeric order of ArrowPreset, so a preset's value is also its index: cartoon
  // lights index 2 and marker index 3.
  std::vector<bool> arrowsOn() const {
    std::vector<bool> on;
    for (SetupChoiceButton* card : wizard->arrowButtons()) on.push_back(card->isOn());
    return on;
  }
};

TEST(SetupWizardWindowController, OpensOnTheStoredAnswers) {
  struct Case {
    const char* name;
    void (*store)(AppSettings&);
    std::vector<bool> backgrounds;
    std::vector<bool> arrows;
    int segment;
  };
  // An empty arrows list means the expected card is worked out from the settings at run time.
  // Segment 0 is light and 1 is dark; the stored value 2, which follows the system, also shows
  // segment 0.
  const Case cases[] = {
      {"factory settings, appearance following the desktop",
       [](AppSettings&) {},
       {true, false},
       {},
       0},
      {"no backdrop, marker, dark",
       [](AppSettings& s) {
         s.setCompositionDefaults(SetupChoices::composition(false));
         s.setArrowPreset(ArrowPreset::marker);
         s.setAppearance(1);
       },
       {false, true},
       {false, false, false, true},
       1},
      {"an appearance that follows the system counts as light",
       [](AppSettings& s) {
         s.setArrowPreset(ArrowPreset::cartoon);
         s.setAppearance(2);
       },
       {true, false},
       {false, false, true, false},
       0},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    WizardFixture fixture;
    item.store(fixture.settings);
    fixture.open();
    // Both sides come from the same settings, so this checks that the window agrees with the
    // store; the lists below then check which cards are lit.
    EXPECT_EQ(fixture.wizard->choices(), SetupChoices::from(fixture.settings));
    EXPECT_EQ(fixture.backgroundsOn(), item.backgrounds);
    std::vector<bool> arrows = item.arrows;
    if (arrows.empty()) {
      // The first launch's seeded preset.
      arrows.assign(4, false);
      // The preset's value serves as an index, so it must lie within the four entries just
      // assigned. A stored marker, value 3, gives {false, false, false, true}.
      arrows[static_cast<int>(fixture.settings.arrowPreset())] = true;
    }
    EXPECT_EQ(fixture.arrowsOn(), arrows);
    EXPECT_EQ(fixture.wizard->appearanceControl().selectedSegment(), item.segment);
    EXPECT_EQ(fixture.wizard->windowTitle(), QStringLiteral("Welcome to Quillmark"));
  }
}

// Five ways to end the wizard share one contract: completion is reported once, the setup counts as
// done and the window is hidden. Only "Get started" and Return also apply the answers.
TEST(SetupWizardWindowController, EveryEndCompletesOnceAndMarksTheSetupDone) {
  struct Case {
    const char* name;
    void (*end)(SetupWizardWindowController&);
    bool applies;
  };
  const Case cases[] = {
      {"Get started", [](SetupWizardWindowController& w) { w.getStartedButton()->click(); }, true},
      {"Skip for now", [](SetupWizardWindowController& w) { w.skipButton()->click(); }, false},
      {"the close button",
       [](SetupWizardWindowController& w) {
         // Shown first so that the later check for a hidden window starts from a visible one.
         w.show();
         w.close();
       },
       false},
      {"Return",
       [](SetupWizardWindowController& w) {
         w.show();
         QTest::keyClick(&w, Qt::Key_Return);
       },
       true},
      {"Escape",
       [](SetupWizardWindowController& w) {
         w.show();
         QTest::keyClick(&w, Qt::Key_Escape);
       },
       false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    WizardFixture fixture;
    fixture.open();
    int applied = 0;
    // Replacing this hook turns applying into a count, so the test sees how often it runs without
    // storing the answers. The test of stored answers leaves the hook alone.
    fixture.wizard->applyChoices = [&](const SetupChoices&) { ++applied; };
    fixture.wizard->backgroundChanged(0);
    // Changing an answer must not finish the setup by itself; otherwise the check after the end
    // would prove nothing.
    ASSERT_TRUE(fixture.settings.needsSetupWizard());
    item.end(*fixture.wizard);
    EXPECT_EQ(fixture.completions, 1);
    EXPECT_EQ(applied, item.applies ? 1 : 0);
    EXPECT_FALSE(fixture.settings.needsSetupWizard());
    EXPECT_FALSE(fixture.wizard->isVisible());
    // Anything after the end changes nothing: Return while the window goes,
    // its close button, the other button.
    fixture.wizard->start();
    // Each later call would be an end of its own on an open wizard. After "Skip for now", for
    // example, the start() above must leave applied at 0 and completions at 1.
    fixture.wizard->skip();
    fixture.wizard->close();
    EXPECT_EQ(fixture.completions, 1);
    EXPECT_EQ(applied, item.applies ? 1 : 0);
  }
}

TEST(SetupWizardWindowController, SkippingChangesNothingButTheCompletedFlag) {
  WizardFixture fixture;
  fixture.open();
  const Composition before = fixture.settings.compositionDefaults();
  const ArrowPreset preset = fixture.settings.arrowPreset();
  fixture.wizard->backgroundChanged(0);
  // Picks a preset that differs from the stored one, 0 for marker and 3 for the rest, so the later
  // equality cannot hold merely because the same preset was chosen.
  fixture.wizard->arrowChanged(preset == ArrowPreset::marker ? 0 : 3);
  fixture.wizard->appearanceChanged(1);
  fixture.wizard->skip();
  EXPECT_EQ(fixture.settings.compositionDefaults(), before);
  EXPECT_EQ(fixture.settings.arrowPreset(), preset);
  // Looks for the key itself, since reading the appearance could return a default and hide whether
  // anything was written.
  EXPECT_FALSE(fixture.defaults.hasValue(std::string(SettingsKeys::appearance)));
  EXPECT_FALSE(fixture.settings.needsSetupWizard());
}

TEST(SetupWizardWindowController, GetStartedStoresTheAnswersInTheSettings) {
  struct Case {
    ArrowPreset preset;
    bool dark;
    ShapeBorderStyle border;
  };
  // The hand-drawn preset also makes shape borders hand-drawn, while the other three leave them
  // solid.
  const Case cases[] = {
      {ArrowPreset::handDrawn, true, ShapeBorderStyle::handDrawn},
      {ArrowPreset::basic, false, ShapeBorderStyle::solid},
      {ArrowPreset::cartoon, true, ShapeBorderStyle::solid},
      {ArrowPreset::marker, false, ShapeBorderStyle::solid},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(std::string(title(item.preset)));
    WizardFixture fixture;
    // Starting from 2 means that both possible answers, 0 and 1, differ from the stored value, so
    // either result shows a write.
    fixture.settings.setAppearance(2);  // following the desktop
    fixture.open();
    fixture.wizard->arrowChanged(static_cast<int>(item.preset));
    fixture.wizard->arrowChanged(7);  // not a preset: ignored
    fixture.wizard->appearanceChanged(item.dark ? 1 : 0);
    fixture.wizard->backgroundChanged(0);
    fixture.wizard->start();
    EXPECT_EQ(fixture.settings.arrowPreset(), item.preset);
    EXPECT_EQ(fixture.settings.appearance(), item.dark ? 1 : 0) << "never the desktop's";
    EXPECT_EQ(fixture.settings.compositionDefaults(), SetupChoices::composition(false));
    // Border style is read from a fresh default annotation, as a drawing tool would get it, and
    // has to hold for both shapes.
    for (const Tool tool : {Tool::rectangle, Tool::circle}) {
      EXPECT_EQ(fixture.settings.defaultAnnotation(tool, 0, 0).resolvedShapeBorderStyle(),
                item.border);
    }
  }
}

TEST(SetupWizardWindowController, TheWindowPreviewsTheChosenAppearanceAtOnce) {
  // Pins the system side to light so the result does not depend on the machine's desktop. The
  // manager is shared by the whole process, so the override is cleared at the end for later tests.
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
  WizardFixture fixture;
  fixture.open();
  EXPECT_EQ(AppearanceManager::shared().effectiveAppearance(fixture.wizard.get()),
            Appearance::light);
  fixture.wizard->appearanceChanged(1);
  EXPECT_EQ(AppearanceManager::shared().effectiveAppearance(fixture.wizard.get()),
            Appearance::dark);
  // A card has to resolve to the same appearance as its window, or the preview would be half light
  // and half dark.
  EXPECT_EQ(AppearanceManager::shared().effectiveAppearance(fixture.wizard->arrowButtons()[0]),
            Appearance::dark)
      << "its cards too";
  EXPECT_EQ(fixture.wizard->appearanceControl().selectedSegment(), 1);
  EXPECT_FALSE(fixture.defaults.hasValue(std::string(SettingsKeys::appearance)))
      << "nothing stored yet";
  AppearanceManager::shared().setSystemAppearanceOverride(std::nullopt);
}

TEST(SetupWizardWindowController, CentresOnItsAnchorAndStaysPutWithoutOne) {
  WizardFixture fixture;
  fixture.open();
  fixture.wizard->resize(500, 400);
  QWidget anchor(nullptr, Qt::Window);
  anchor.setGeometry(100, 80, 300, 200);
  anchor.show();
  fixture.wizard->show();
  fixture.wizard->centerOnWindow(&anchor);
  const QRect frame = fixture.wizard->frameGeometry();
  const QRect screen = anchor.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(frame)) << "kept inside the screen";
  // Exact centring is checked only where keeping the frame on screen does not push it right. A
  // 500-wide frame over an anchor centred at x 249 would start at -1, left of a screen that begins
  // at 0. The tolerance of 1 covers halving whole pixels.
  if (frame.width() <= screen.width() &&
      anchor.frameGeometry().center().x() - frame.width() / 2 >= screen.left()) {
    EXPECT_NEAR(frame.center().x(), anchor.frameGeometry().center().x(), 1);
  }
  const QPoint placed = fixture.wizard->pos();
  fixture.wizard->centerOnWindow(nullptr);
  EXPECT_EQ(fixture.wizard->pos(), placed) << "no anchor moves nothing";
  fixture.wizard->centerOnWindow(fixture.wizard.get());
  EXPECT_EQ(fixture.wizard->pos(), placed) << "nor does its own window";
}

// Runs only when the environment names an output folder, and writes eight images: four presets in
// each appearance.
TEST(SetupWizardWindowController, SavesScreenshotsLightAndDark) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  for (const auto& [dark, name] : {std::pair{false, "light"}, {true, "dark"}}) {
    for (int preset = 0; preset < 4; ++preset) {
      WizardFixture fixture;
      fixture.open();
      fixture.wizard->resize(760, 866);
      fixture.wizard->appearanceChanged(dark ? 1 : 0);
      fixture.wizard->arrowChanged(preset);
      // Alternates the backdrop, on for presets 0 and 2 and off for 1 and 3, so both kinds appear
      // without doubling the number of images.
      fixture.wizard->backgroundChanged(preset % 2 == 0 ? 1 : 0);
      fixture.wizard->show();
      // The window must be exposed before grab(), so that the picture is taken after it has
      // reached the screen.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.wizard.get()));
      fixture.wizard->grab().save(QString::fromUtf8(folder) +
                                  QStringLiteral("/setup-wizard-%1-%2.png").arg(name).arg(preset));
    }
  }
}

}  // namespace
}  // namespace quillmark
