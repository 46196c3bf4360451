/*
 * Tests the button that records a capture shortcut, along with the settings colours and the menu
 * bar icon. The recorder shows its current shortcut until recording starts, then takes key presses
 * until one is acceptable or something ends the recording. It reports through two callbacks, which
 * the fixture collects in lists: one for the combination and one for each start and stop. It does
 * not adopt the new combination itself.
 */
#include "app/chrome/BundleResources.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/SettingsPalette.h"
#include "app/chrome/ShortcutRecorder.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <vector>

namespace quillmark {
namespace {

class ShortcutRecorderTest : public ::testing::Test {
 protected:
  ShortcutRecorderTest() {
    recorder = new ShortcutRecorder(CaptureShortcut::defaultArea, &window);
    recorder->setGeometry(10, 10, 180, 36);
    other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(10, 60, 50, 20);
    recorder->onRecord = [this](const CaptureShortcut& shortcut) { recorded.push_back(shortcut); };
    recorder->onRecordingChanged = [this](bool active) { changes.push_back(active); };
    // The window is shown and activated, and its events processed, before a test begins, because
    // the focus case depends on real focus changes.
    window.show();
    window.activateWindow();
    QApplication::processEvents();
  }

  // Delivers the key straight to the recorder, whichever widget has the focus.
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(recorder, &event);
  }

  test::ChromeEnvironment environment;
  // The lists are declared before the window and so outlive it; a callback made while the window
  // is torn down still has somewhere to write.
  std::vector<CaptureShortcut> recorded;
  std::vector<bool> changes;
  QWidget window;
  ShortcutRecorder* recorder;
  QWidget* other;
};

TEST_F(ShortcutRecorderTest, TheTitleShowsTheShortcutOrThePrompt) {
  EXPECT_EQ(recorder->text(), "Ctrl+Shift+2");
  // Settings spells the keys as the menus do, in either form.
  recorder->setExpandedLabel(true);
  EXPECT_EQ(recorder->text(), "Ctrl+Shift+2");
  recorder->record();
  EXPECT_EQ(recorder->text(), "Press shortcut\u2026");
  EXPECT_EQ(recorder->accessibleDescription(), recorder->text());
  EXPECT_EQ(recorder->accessibleName(), "Capture shortcut. Click to record a key combination.");
}

TEST_F(ShortcutRecorderTest, RecordingStartsOnceAndHandsOverAnAcceptableCombination) {
  recorder->click();
  // The second click must neither stop the recording nor announce it again.
  recorder->click();
  EXPECT_EQ(changes, std::vector<bool>{true});
  EXPECT_TRUE(recorder->recording());

  // Shift with a letter is turned down, and the recorder goes on listening for a better
  // combination.
  press(Qt::Key_A, Qt::ShiftModifier);
  EXPECT_TRUE(recorder->recording());
  EXPECT_TRUE(recorded.empty());

  press(Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(recorder->recording());
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], (CaptureShortcut{23, 0x300}));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  // The owner decides: the old shortcut stays until it is set.
  EXPECT_EQ(recorder->shortcut(), CaptureShortcut::defaultArea);
  EXPECT_EQ(recorder->text(), "Ctrl+Shift+2");
}

TEST_F(ShortcutRecorderTest, EscapeFocusLossAndLeavingEndRecordingWithoutAChange) {
  struct Ending {
    const char* name;
    std::function<void()> end;
  };
  const Ending endings[] = {
      {"escape", [&] { press(Qt::Key_Escape, Qt::NoModifier); }},
      {"focus", [&] { other->setFocus(); }},
      {"cancel", [&] { recorder->cancelRecording(); }},
      {"hidden", [&] { recorder->hide(); }},
  };
  for (const Ending& ending : endings) {
    // Shown again at the start of each round, since recording does not survive a hidden recorder.
    recorder->show();
    changes.clear();
    recorder->record();
    ASSERT_TRUE(recorder->recording()) << ending.name;
    ending.end();
    EXPECT_FALSE(recorder->recording()) << ending.name;
    EXPECT_EQ(changes, (std::vector<bool>{true, false})) << ending.name;
    EXPECT_TRUE(recorded.empty()) << ending.name;
    EXPECT_EQ(recorder->text(), "Ctrl+Shift+2");
  }
  // Cancelling when idle must stay silent: the list still holds only the two entries from the last
  // round.
  recorder->cancelRecording();
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ShortcutRecorderTest, ApplicationShortcutsAreClaimedWhileRecording) {
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
  // Cleared by hand so that an accepted event can only be the recorder's doing. In Qt, accepting a
  // ShortcutOverride has the key delivered as an ordinary key press instead of triggering a
  // shortcut, which is what lets a combination such as Ctrl+Q be recorded.
  override.ignore();
  QApplication::sendEvent(recorder, &override);
  EXPECT_FALSE(override.isAccepted());
  recorder->record();
  QKeyEvent claimed(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
  claimed.ignore();
  QApplication::sendEvent(recorder, &claimed);
  EXPECT_TRUE(claimed.isAccepted());
}

TEST_F(ShortcutRecorderTest, LongTitlesShrinkButNeverBelowSixtyFivePercent) {
  const QString spoken = "Meta + Alt + Shift + Ctrl + 0";
  // The full size is 16 times the scale, here 14, and the floor is 65 percent of that, 9.1. The
  // text is far too long for 60 points, so it stops at the floor; a single letter in 400 points
  // keeps the full 16.
  EXPECT_DOUBLE_EQ(ShortcutRecorder::fittedFontSize(spoken, 60, 0.875), 16 * 0.875 * 0.65);
  EXPECT_DOUBLE_EQ(ShortcutRecorder::fittedFontSize("A", 400, 1), 16);
  // A width between the two extremes must give a size strictly between them, so the size follows
  // the width and does not jump from one limit to the other.
  const double middle = ShortcutRecorder::fittedFontSize(spoken, 180, 1);
  EXPECT_LT(middle, 16);
  EXPECT_GT(middle, 16 * 0.65);
}

TEST_F(ShortcutRecorderTest, TheOutlineTurnsAccentWhileRecording) {
  const QImage idle = test::grab(*recorder, 2);
  recorder->record();
  const QImage recording = test::grab(*recorder, 2);
  // The left edge, at mid height.
  EXPECT_EQ(idle.pixelColor(1, 36).rgb(), EditorPalette::controlBorder().light.rgb());
  EXPECT_NE(recording.pixelColor(1, 36).rgb(), idle.pixelColor(1, 36).rgb());
}

TEST(SettingsPaletteTest, TheRecordersColoursHaveTheirLightAndDarkValues) {
  struct Row {
    const DynamicColor& color;
    std::uint32_t light;
    std::uint32_t dark;
  };
  const Row rows[] = {
      {SettingsPalette::controlStart(), 0xF6F8FC, 0x1C222C},
      {SettingsPalette::controlEnd(), 0xFFFFFF, 0x252D3A},
      {SettingsPalette::accent(), 0x087AFF, 0x3CA4FF},
      {SettingsPalette::controlBorder(), 0xDFE7F4, 0x3A4658},
      {SettingsPalette::primaryText(), 0x111B30, 0xF0F4FC},
  };
  for (const Row& row : rows) {
    // Both values are read straight from the colour, so no appearance has to be set.
    EXPECT_EQ(row.color.light, colorFromHex(row.light));
    EXPECT_EQ(row.color.dark, colorFromHex(row.dark));
  }
}

TEST(BundleResourcesTest, TheMenuBarImageIsAnEighteenPointTemplate) {
  const ControlImage icon = BundleResources::menuBarIconTemplate(
      QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Icons/MenuBarIconTemplate.svg"));
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.isTemplate());
  EXPECT_EQ(icon.size(), QSizeF(18, 18));
  QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
  // With two pixels per point, the 18 point rectangle drawn below fills the 36 pixel image.
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  icon.drawTinted(painter, QRectF(0, 0, 18, 18), QColor(200, 10, 10));
  painter.end();
  bool tinted = false;
  for (int y = 0; y < 36; ++y) {
    for (int x = 0; x < 36; ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Only fully opaque pixels are compared. Partly covered ones are stored premultiplied, and
      // rounding could shift their colour away from the exact tint.
      if (pixel.alpha() == 255) tinted |= pixel.rgb() == QColor(200, 10, 10).rgb();
    }
  }
  EXPECT_TRUE(tinted);
  // Not installed next to the test: no icon rather than some other file.
  EXPECT_TRUE(BundleResources::menuBarIconTemplate().isNull());
}

}  // namespace
}  // namespace quillmark
