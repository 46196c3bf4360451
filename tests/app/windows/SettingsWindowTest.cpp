#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ShortcutRecorder.h"
#include "app/settings/SettingsKeys.h"
#include "app/windows/SettingsControls.h"
#include "app/windows/SettingsWindow.h"
#include "tests/app/windows/WindowsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace quillmark {
namespace {

TEST(SettingsWindowController, ContentSizeFollowsTheScreen) {
  const QSizeF small = SettingsWindowController::contentSize(QSizeF(1000, 800));
  EXPECT_DOUBLE_EQ(small.width(), 920);
  EXPECT_NEAR(small.height(), 718.3, 0.05);
  const QSizeF none = SettingsWindowController::contentSize(std::nullopt);
  EXPECT_DOUBLE_EQ(none.width(), 1060);
  // A short screen limits the width through the height.
  EXPECT_NEAR(SettingsWindowController::contentSize(QSizeF(2000, 700)).width(), 620.0 * 1204 / 940,
              1e-9);
}

struct SettingsFixture : ::testing::Test {
  test::WindowsEnvironment environment;
  std::unique_ptr<AppUpdates> updates = test::makeUpdates(environment.defaults, false);
  SettingsWindowController controller{environment.settings, updates.get()};
  SettingsView& view = controller.settingsView();
  std::vector<std::pair<CaptureShortcut, CaptureShortcut>> offered;
  std::optional<std::string> refusal;
  std::vector<bool> recordingChanges;

  void SetUp() override {
    controller.onShortcuts = [this](const CaptureShortcut& area,
                                    const CaptureShortcut& full) -> Expected<void, ShortcutError> {
      offered.emplace_back(area, full);
      if (refusal)
        return unexpected(ShortcutError{ShortcutError::handlerUnavailableCode, *refusal});
      return {};
    };
    controller.onRecordingChanged = [this](bool recording) {
      recordingChanges.push_back(recording);
    };
    controller.resize(1000, 720);
    controller.show();
  }
  void TearDown() override { controller.hide(); }
  CaptureShortcut storedArea() const { return environment.settings.areaShortcut(); }
  CaptureShortcut storedFull() const { return environment.settings.fullShortcut(); }
};

TEST_F(SettingsFixture, OpensOnShortcutsAndAnUnknownTagShowsShortcuts) {
  EXPECT_EQ(view.page(), SettingsPage::shortcuts);
  controller.navigate(2);
  EXPECT_EQ(view.page(), SettingsPage::appearance);
  EXPECT_EQ(view.navigation()[2]->accessibleDescription(), QStringLiteral("Selected"));
  EXPECT_TRUE(view.navigation()[2]->selected());
  controller.navigate(7);
  EXPECT_EQ(view.page(), SettingsPage::shortcuts);
  controller.navigate(-1);
  EXPECT_EQ(view.page(), SettingsPage::shortcuts);
  EXPECT_TRUE(view.label(QStringLiteral("Global Capture Shortcuts")));
}

TEST_F(SettingsFixture, EscapeClosesTheWindowUnlessARecorderListens) {
  // Listening, the recorder takes Escape: recording ends, the window stays.
  ShortcutRecorder& recorder = controller.areaRecorder();
  recorder.setFocus();
  recorder.record();
  ASSERT_TRUE(recorder.recording());
  QTest::keyClick(&recorder, Qt::Key_Escape);
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(controller.isVisible());
  // Then Escape, from wherever the focus is in the window, closes it.
  QTest::keyClick(&recorder, Qt::Key_Escape);
  EXPECT_FALSE(controller.isVisible());
  // With a modifier it is not the window's.
  controller.show();
  QTest::keyClick(&controller, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(controller.isVisible());
}

TEST_F(SettingsFixture, RebuildsOncePerWidthChangeAndNeverInsideARebuild) {
  const int before = view.rebuildCount();
  controller.resize(1100, 720);
  EXPECT_EQ(view.rebuildCount(), before + 1);
  controller.resize(1100, 760);  // height only
  EXPECT_EQ(view.rebuildCount(), before + 1);
  controller.resize(1050, 760);
  EXPECT_EQ(view.rebuildCount(), before + 2);
  EXPECT_EQ(view.builtWidth(), 1050);
  // A page switch is one rebuild, whatever the layout does inside it.
  controller.navigate(0);
  EXPECT_EQ(view.rebuildCount(), before + 3);
}

struct ShortcutCase {
  const char* name;
  bool isArea;
  CaptureShortcut shortcut;
  std::optional<std::string> refusal;
  bool applied;
  std::optional<QString> message;
};

TEST_F(SettingsFixture, ShortcutsAppliedEqualRefusedAndReset) {
  const CaptureShortcut three{0x14, 0x300};
  const CaptureShortcut four{0x15, 0x300};
  const ShortcutCase cases[] = {
      {"a free area key", true, three, std::nullopt, true, std::nullopt},
      {"equal to the other", false, three, std::nullopt, false,
       QStringLiteral("The two capture shortcuts must be different.")},
      {"refused by the installer", false, four, "That shortcut is in use.", false,
       QStringLiteral("That shortcut is in use.")},
      {"a free full-screen key", false, four, std::nullopt, true, std::nullopt},
  };
  for (const ShortcutCase& row : cases) {
    SCOPED_TRACE(row.name);
    refusal = row.refusal;
    const CaptureShortcut area = storedArea();
    const CaptureShortcut full = storedFull();
    offered.clear();
    // The recorder reports a combination as a click and key press would.
    ShortcutRecorder& recorder = row.isArea ? controller.areaRecorder() : controller.fullRecorder();
    recorder.onRecord(row.shortcut);
    if (row.applied) {
      EXPECT_EQ(row.isArea ? storedArea() : storedFull(), row.shortcut);
      EXPECT_EQ(row.isArea ? storedFull() : storedArea(), row.isArea ? full : area);
      EXPECT_TRUE(controller.lastError().isEmpty());
    } else {
      EXPECT_EQ(storedArea(), area);
      EXPECT_EQ(storedFull(), full);
      EXPECT_EQ(controller.lastError(), *row.message);
    }
    EXPECT_EQ(offered.size(), row.message && !row.refusal ? 0u : 1u);
    // The recorders show the stored pair in every case.
    EXPECT_EQ(controller.areaRecorder().shortcut(), storedArea());
    EXPECT_EQ(controller.fullRecorder().shortcut(), storedFull());
  }
  refusal.reset();
  // Stored now: Shift-Command-3 and Shift-Command-4. Resetting the area row
  // gives Shift-Command-2.
  controller.resetShortcut(0);
  EXPECT_EQ(storedArea(), CaptureShortcut::defaultArea);
  // With Shift-Command-2 taken by the full-screen row, resetting the area
  // row fails as equal.
  controller.applyShortcut(CaptureShortcut::defaultArea, false);
  EXPECT_EQ(storedFull(), four);  // refused: the area already has it
  EXPECT_EQ(controller.lastError(), QStringLiteral("The two capture shortcuts must be different."));
  controller.resetShortcut(1);
  EXPECT_EQ(storedFull(), CaptureShortcut::defaultFullScreen);
}

TEST_F(SettingsFixture, ResettingTheAreaRowWhileTheFullRowHoldsItsDefaultFails) {
  environment.settings.setShortcut(CaptureShortcut{0x14, 0x300}, SettingsKeys::areaShortcut);
  environment.settings.setShortcut(CaptureShortcut::defaultArea, SettingsKeys::fullShortcut);
  view.rebuild();
  controller.resetShortcut(0);
  EXPECT_EQ(controller.lastError(), QStringLiteral("The two capture shortcuts must be different."));
  EXPECT_EQ(storedArea(), (CaptureShortcut{0x14, 0x300}));
}

TEST_F(SettingsFixture, LosingKeyStatusCancelsRecording) {
  ShortcutRecorder& recorder = controller.areaRecorder();
  recorder.record();
  ASSERT_TRUE(recorder.recording());
  EXPECT_EQ(recordingChanges, std::vector<bool>{true});
  QEvent deactivation(QEvent::ActivationChange);
  if (controller.isActiveWindow()) QApplication::setActiveWindow(nullptr);
  QApplication::sendEvent(&controller, &deactivation);
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(recordingChanges, (std::vector<bool>{true, false}));
}

TEST_F(SettingsFixture, AnUpdateChangeRebuildsOnlyGeneralAndAboutAndKeepsTheScroll) {
  for (const SettingsPage page : {SettingsPage::shortcuts, SettingsPage::appearance}) {
    controller.navigate(static_cast<int>(page));
    const int before = view.rebuildCount();
    updates->postChange();
    EXPECT_EQ(view.rebuildCount(), before);
  }
  controller.resize(1000, 560);  // General outgrows the scroll view
  for (const SettingsPage page : {SettingsPage::general, SettingsPage::about}) {
    controller.navigate(static_cast<int>(page));
    QScrollBar* bar = view.scroll()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    const int before = view.rebuildCount();
    updates->postChange();
    EXPECT_EQ(view.rebuildCount(), before + 1);
    EXPECT_EQ(bar->value(), 40);
  }
}

TEST_F(SettingsFixture, AppearanceChoiceIsStoredAndRebuildsThePage) {
  controller.navigate(2);
  controller.appearanceChanged(1);
  EXPECT_EQ(environment.settings.appearance(), 1);
  auto* dark = qobject_cast<SettingsButton*>(view.control(QStringLiteral("Dark Mode")));
  ASSERT_TRUE(dark);
  EXPECT_TRUE(dark->selected());
}

TEST_F(SettingsFixture, LinksOpenTheProductPages) {
  std::vector<QUrl> opened;
  controller.openURL = [&](const QUrl& url) { opened.push_back(url); };
  controller.website();
  controller.terms();
  controller.privacy();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_TRUE(opened[1].path().endsWith(QStringLiteral("terms/")));
  EXPECT_TRUE(opened[2].path().endsWith(QStringLiteral("privacy/")));
}

TEST_F(SettingsFixture, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  const std::filesystem::path folder = test::makeTemporaryFolder("autostart");
  controller.loginItem() =
      LoginItem(folder, QStringLiteral("/opt/Quillmark.app/Contents/MacOS/Quillmark"));
  controller.navigate(0);
  auto* launch = view.control(QStringLiteral("Launch at Login"));
  ASSERT_TRUE(launch);
  auto* toggle = static_cast<QAbstractButton*>(launch);
  EXPECT_FALSE(toggle->isChecked());
  toggle->click();
  EXPECT_TRUE(std::filesystem::exists(folder / "com.torvanel.quillmark.desktop"));
  EXPECT_TRUE(toggle->isChecked());
  toggle->click();
  EXPECT_FALSE(std::filesystem::exists(folder / "com.torvanel.quillmark.desktop"));
  EXPECT_FALSE(toggle->isChecked());

  // An autostart folder that cannot be made: the failure is told and the
  // switch shows the entry's actual state.
  const std::filesystem::path blocker = folder / "file";
  QFile(QString::fromStdString(blocker.string())).open(QIODevice::WriteOnly);
  controller.loginItem() = LoginItem(blocker / "autostart", QStringLiteral("/opt/Quillmark"));
  toggle->click();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(controller.lastError().isEmpty());
}

}  // namespace
}  // namespace quillmark
