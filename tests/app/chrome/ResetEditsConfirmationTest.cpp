/*
 * Drives the reset confirmation as a user would, with keys and button clicks on its panel, and
 * collects the answers it reports. The fixture presents a confirmation over its window and each
 * answer lands in a shared list, so a test can tell no answer, one answer and a repeated answer
 * apart. Other tests read the texts and button settings, draw the icon with its symbol missing,
 * and save pictures on request.
 */
#include "app/chrome/ResetEditsConfirmation.h"

#include "ChromeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace quillmark {
namespace {

class ResetEditsConfirmationTest : public ::testing::Test {
 protected:
  test::ChromeEnvironment environment;
  QWidget window;
  std::vector<bool> answers;

  // Returns a guarded pointer because the confirmation deletes itself after it has been answered;
  // the pointer then turns null instead of dangling. Each call makes a new confirmation over the
  // same window.
  QPointer<ResetEditsConfirmation> presented() {
    window.resize(900, 700);
    window.show();
    auto* confirmation = new ResetEditsConfirmation();
    confirmation->present(&window, [this](bool reset) { answers.push_back(reset); });
    return confirmation;
  }
};

TEST_F(ResetEditsConfirmationTest, KeysAndButtonsAnswerOnce) {
  struct Case {
    const char* name;
    std::function<void(ResetEditsConfirmation&)> act;
    // The whole list is compared, so a second answer fails the case as surely as a wrong one. An
    // empty list means the confirmation must still be waiting.
    std::vector<bool> expected;
  };
  const std::vector<Case> cases = {
      {"Escape", [](auto& c) { QTest::keyClick(c.panel(), Qt::Key_Escape); }, {false}},
      {"Ctrl+.",
       [](auto& c) { QTest::keyClick(c.panel(), Qt::Key_Period, Qt::ControlModifier); },
       {false}},
      {"Cancel", [](auto& c) { c.cancelButton()->click(); }, {false}},
      {"Return does not reset", [](auto& c) { QTest::keyClick(c.panel(), Qt::Key_Return); }, {}},
      {"Reset, then Escape",
       [](auto& c) {
         // The click may already take the panel away, so it is held by a guarded pointer and the
         // key is sent only if the panel is still there.
         QPointer<ResetEditsPanel> panel = c.panel();
         c.resetButton()->click();
         if (panel) QTest::keyClick(panel, Qt::Key_Escape);
       },
       {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    QPointer<ResetEditsConfirmation> confirmation = presented();
    c.act(*confirmation);
    EXPECT_EQ(answers, c.expected);
    // The Return case leaves the confirmation open. Cancelling it adds a false to the list, but
    // only after the comparison, and the next case clears the list.
    if (confirmation && !confirmation->answered()) confirmation->cancel();
    // No event loop runs between cases, so pending deferred deletions have to be delivered by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(confirmation.isNull()) << "an answered confirmation goes";
  }
}

TEST_F(ResetEditsConfirmationTest, ShowsTheTextsWithCancelFocusedAndNoDefaultButton) {
  QPointer<ResetEditsConfirmation> confirmation = presented();
  EXPECT_EQ(confirmation->titleLabel()->text(), "Reset all tool and image settings?");
  EXPECT_EQ(confirmation->detailLabel()->text(),
            "Restore first-launch tool colors, sliders, text style history, background, border, "
            "crop, and watermark settings.");
  EXPECT_TRUE(confirmation->noteLabel()->text().contains("You can undo this reset with"));
  EXPECT_EQ(confirmation->resetButton()->text(), "Reset All Settings");
  EXPECT_FALSE(confirmation->resetButton()->isDefault());
  EXPECT_FALSE(confirmation->resetButton()->autoDefault());
  EXPECT_EQ(confirmation->panel()->width(), 360);
  EXPECT_EQ(confirmation->panel()->windowModality(), Qt::WindowModal);
  confirmation->cancel();
}

TEST_F(ResetEditsConfirmationTest, TheIconDrawsItsTileWithoutTheSymbol) {
  // An empty folder makes the symbol lookup fail. The setting outlives the icon, so the real
  // folder is put back below, and a new icon then finds its symbol again.
  setChromeSymbolFolder(QString::fromStdString(test::makeTemporaryFolder("no-symbols").string()));
  ResetEditsIcon icon;
  EXPECT_FALSE(icon.hasSymbol());
  const QImage image = test::grab(icon);
  EXPECT_GT(qAlpha(image.pixel(40, 40)), 200) << "the tile is drawn";
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  EXPECT_TRUE(ResetEditsIcon().hasSymbol());
}

TEST_F(ResetEditsConfirmationTest, SavesScreenshotsLightAndDark) {
  const char* folder = std::getenv("QUILLMARK_SCREENSHOT_DIR");
  if (!folder) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    QPointer<ResetEditsConfirmation> confirmation = presented();
    QImage image = test::grab(*confirmation->panel());
    QImage backed(image.size(), QImage::Format_ARGB32);
    // The grab is laid over an opaque colour chosen for the appearance, so that any see-through
    // parts of the panel show against a backdrop.
    backed.fill(appearance == Appearance::dark ? QColor(40, 42, 50) : QColor(200, 204, 214));
    // The temporary painter ends with this statement, so the picture is finished before it is
    // saved.
    QPainter(&backed).drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32));
    backed.save(QString(folder) + (appearance == Appearance::dark ? "/reset-sheet-dark.png"
                                                                  : "/reset-sheet-light.png"));
    confirmation->cancel();
  }
}

}  // namespace
}  // namespace quillmark
