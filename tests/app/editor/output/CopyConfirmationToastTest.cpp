// The copy confirmation on a test clock: where it sits, how a new copy
// restarts it, how it goes, and that it never takes the focus.

#include "app/editor/output/CopyConfirmationToast.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// The expected frames are centred across the visible area, stay 88 high and end 48 above its
// bottom edge. The width follows the area less 40, held between 320 and 420: 400 gives 360, 1000
// stops at 420, and 300 would give 260 but stays at 320. The second and third rows start away from
// the origin, so a frame that ignored the area's own offset would fail.
TEST(CopyConfirmationToast, TheCardIsCentredNearTheBottomWithinItsWidths) {
  const struct {
    QRect visible;
    QRect frame;
  } cases[] = {
      // 300 wide: the card is 320 and overhangs 10 on each side.
      {QRect(0, 0, 300, 800), QRect(-10, 800 - 48 - 88, 320, 88)},
      {QRect(0, 25, 1000, 700), QRect(290, 25 + 700 - 48 - 88, 420, 88)},
      {QRect(1920, 0, 400, 1080), QRect(1920 + 20, 1080 - 48 - 88, 360, 88)},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(CopyConfirmationToast::frameFor(row.visible), row.frame);
  }
}

// The toast is one shared object, so its hooks and its state carry over from test to test. SetUp
// therefore puts in fresh hooks that count calls, and TearDown takes the card down while the loop
// member still exists.
class ToastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook stands in for presenting the card, so it has to show the panel itself; otherwise
    // the visibility checks would have nothing to see.
    toast.present = [this](CopyConfirmationPanel& panel) {
      ++presented;
      panel.show();
    };
    toast.announce = [this] { ++announced; };
  }
  void TearDown() override { toast.dismiss(); }

  TestLoop loop;
  CopyConfirmationToast& toast = CopyConfirmationToast::shared();
  int presented = 0;
  int announced = 0;
};

TEST_F(ToastTest, ANewCopyRestartsTheCountdownAndMovesTheCard) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // front() on an empty list is undefined, so the test stops here when there is no screen.
  ASSERT_FALSE(screens.isEmpty());
  toast.show(screens.front(), Appearance::light);
  EXPECT_TRUE(toast.isShowing());
  EXPECT_EQ(toast.panel().geometry(),
            CopyConfirmationToast::frameFor(screens.front()->availableGeometry()));
  // The countdown lasts more than 2 s and at most 3 s, so 2 s leaves the card up but close to its
  // end. Without a restart it would be gone by the 4 s mark checked below.
  loop.advance(2s);
  ASSERT_TRUE(toast.isShowing());
  toast.show(nullptr, Appearance::dark);
  EXPECT_EQ(toast.panel().appearance, Appearance::dark);
  EXPECT_EQ(toast.remaining().width(), toast.countdown().width());  // the bar starts full again
  loop.advance(2s);
  EXPECT_TRUE(toast.isShowing());  // 4 s after the first copy, 2 s after the second
  loop.advance(1s);
  EXPECT_FALSE(toast.isShowing());
  EXPECT_FALSE(toast.panel().isVisible());
  // The restart went through both hooks again although the card was already up.
  EXPECT_EQ(presented, 2);
  EXPECT_EQ(announced, 2);
}

TEST_F(ToastTest, TheCloseButtonHidesItAtOnceAndNoLaterDismissalRuns) {
  toast.show(nullptr, Appearance::light);
  // click() runs its handlers before it returns, so the card must be gone without moving the
  // clock.
  toast.closeButton().click();
  EXPECT_FALSE(toast.isShowing());
  EXPECT_FALSE(toast.panel().isVisible());
  toast.show(nullptr, Appearance::light);
  // This stops short of the full countdown, so the second card must still be up.
  loop.advance(2500ms);
  // The first run's dismissal was cancelled: only the second one's counts.
  EXPECT_TRUE(toast.isShowing());
  EXPECT_EQ(toast.closeButton().accessibleName(), "Dismiss copy confirmation");
}

TEST_F(ToastTest, ItAsksNeverToBeActivatedOrFocused) {
  QWidget editor;
  auto* field = new QLineEdit(&editor);
  editor.show();
  editor.activateWindow();
  field->setFocus();
  toast.show(nullptr, Appearance::light);
  // Delivers the pending show and activation events before the panel is examined.
  QApplication::processEvents();
  const CopyConfirmationPanel& panel = toast.panel();
  // The attribute covers the moment of showing, and the window flag below covers focus afterwards,
  // so both are checked.
  EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(toast.closeButton().focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
  // Whether the window manager keeps the editor active is seen end to end.
  // Clicking the card outside its button changes nothing.
  QTest::mouseClick(&toast.panel(), Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_TRUE(toast.isShowing());
}

TEST_F(ToastTest, Screenshots) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  // An unset variable and an empty one both read as empty, and both skip the test.
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  for (const auto& [appearance, name] :
       {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
    toast.show(nullptr, appearance);
    QImage card(toast.panel().size() * 2, QImage::Format_ARGB32_Premultiplied);
    card.setDevicePixelRatio(2);
    // DrawChildren alone leaves out the panel's window background, so this colour is what shows
    // behind the card.
    card.fill(appearance == Appearance::dark ? QColor(30, 30, 34) : QColor(214, 220, 232));
    toast.panel().render(&card, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(card.save(QString::fromUtf8(folder) + "/copy-toast-" + name + ".png"));
  }
}

TEST_F(ToastTest, TheCardReadsInLightAndDarkShownOrRestartedInIt) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_FALSE(screens.isEmpty());
  // Failures are gathered over the whole loop, so one run reports each bad case instead of only
  // the first.
  std::vector<std::string> failures;
  for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
    const Appearance target = legibilityCase.appearance;
    // The desktop is the other appearance: only the copying window's counts.
    AppearanceManager::shared().setSystemAppearanceOverride(
        target == Appearance::dark ? Appearance::light : Appearance::dark);
    // The first show uses the case's starting appearance and the second the target, so colours
    // left over from the first would show up as illegible text.
    toast.show(screens.front(), test::startingAppearance(legibilityCase));
    QApplication::processEvents();
    toast.show(screens.front(), target);
    QApplication::processEvents();
    // With nothing drawn, the list of illegible texts would be empty and the case would pass, so
    // at least two texts must be found first.
    EXPECT_GE(test::measureDrawnTexts(toast.panel()).size(), 2u);
    const auto lines = test::illegibleTexts(
        toast.panel(), "Copy confirmation (" + test::describe(legibilityCase) + ")");
    failures.insert(failures.end(), lines.begin(), lines.end());
    // The next case must start from a card that is not showing, or its first show would already be
    // a restart.
    toast.dismiss();
  }
  // The manager is shared too, so the last case's override would otherwise reach later tests.
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
  std::string all;
  for (const std::string& line : failures) all += line + "\n";
  EXPECT_TRUE(failures.empty()) << all;
}

}  // namespace
}  // namespace quillmark
