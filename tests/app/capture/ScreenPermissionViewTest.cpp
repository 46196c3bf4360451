// The guide view: what each state shows, which button answers Return and
// Escape, the accessibility labels, and the layout at several widths.

#include "app/capture/PermissionActionButton.h"
#include "app/capture/PermissionPalette.h"
#include "app/capture/PermissionReferencePreview.h"
#include "app/capture/PermissionSettingsIllustration.h"
#include "app/capture/PermissionStepRow.h"
#include "app/capture/ScreenPermissionView.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "tests/app/capture/PermissionTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace quillmark {
namespace {

// Holds one guide view that the tests drive directly, through its public buttons and labels and
// through present(). gtest builds a new fixture for each test, so no state carries over from one
// test to the next, only between rows inside one test.
class GuideView : public ::testing::Test {
 protected:
  // Must stay above the view: members are constructed in this order and destroyed in reverse, so
  // the environment is there for the view's whole life.
  test::PermissionEnvironment environment;
  ScreenPermissionView view;
  // At a width of 1080 the layout scale is 1, so tests that do not resize work with unscaled
  // sizes.
  void SetUp() override { view.resize(1080, 860); }
};

// Finds the button that holds the Return key, or null if none does. The loop goes on after a match
// so that a second holder fails the test. Hidden buttons are searched too: one that keeps Return
// after being hidden would still be caught.
PermissionActionButton* returnButton(ScreenPermissionView& view) {
  PermissionActionButton* found = nullptr;
  for (PermissionActionButton* button :
       {view.primary, view.check, view.later, view.restart, view.reopen, view.support}) {
    if (button->keyEquivalent() == PermissionKeyEquivalent::returnKey) {
      EXPECT_EQ(found, nullptr) << "two buttons answer Return";
      found = button;
    }
  }
  return found;
}

TEST_F(GuideView, EachStateShowsItsTextsButtonsAndDefaultKeys) {
  struct Row {
    ScreenPermissionState state;
    bool restartSuggested;
    const char* checkTitle;
    // A pointer to member lets the table name a button without a view; view.*row.defaultButton
    // looks it up later.
    PermissionActionButton* ScreenPermissionView::*defaultButton;
    bool restartShown;
    bool activityShown;
    bool statusShown;
    const char* statusText;
  };
  // The rows run in order on one view, so each also checks that the state before it was undone.
  // The last row, for example, must hide the restart button and the activity group that the fourth
  // row showed.
  const Row rows[] = {
      {ScreenPermissionState::intro, false, "I’ve enabled it", &ScreenPermissionView::primary,
       false, false, false, "You can try the demo while screenshots are disabled."},
      {ScreenPermissionState::waiting, false, "I’ve enabled it", &ScreenPermissionView::check,
       false, false, false, "Waiting for you. We’ll continue automatically."},
      {ScreenPermissionState::notDetected, false, "Check again", &ScreenPermissionView::check,
       false, true, true, "Check your session, then try again."},
      {ScreenPermissionState::notDetected, true, "Check again", &ScreenPermissionView::restart,
       true, true, true, "Check your session, then try again."},
      // The suggestion counts only where it can be shown.
      {ScreenPermissionState::waiting, true, "I’ve enabled it", &ScreenPermissionView::check, false,
       false, false, "Waiting for you. We’ll continue automatically."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(row.state) << " " << row.restartSuggested);
    view.present(row.state, row.restartSuggested);
    EXPECT_EQ(view.state(), row.state);
    // The titles hold curly apostrophes, which take several bytes in a const char*, so they are
    // decoded as UTF-8 before comparing.
    EXPECT_EQ(view.check->text(), QString::fromUtf8(row.checkTitle));
    EXPECT_EQ(returnButton(view), view.*row.defaultButton);
    EXPECT_EQ(view.later->keyEquivalent(), PermissionKeyEquivalent::escapeKey);
    EXPECT_EQ(view.later->text(), "I’ll do this later");
    // isHidden() reads the widget's own flag. isVisible() would be false for every child here,
    // because this test never shows the window.
    EXPECT_EQ(!view.restart->isHidden(), row.restartShown);
    EXPECT_EQ(!view.activity->isHidden(), row.activityShown);
    EXPECT_EQ(!view.switchOn->isHidden(), row.activityShown);
    if (row.activityShown) {
      // The group sits under the last step, tall enough for its checkbox.
      EXPECT_GE(view.activity->y(), view.stepRows.back()->geometry().bottom());
      EXPECT_GE(view.activity->height(), view.switchOn->sizeHint().height());
      EXPECT_GE(view.document->height(), view.activity->geometry().bottom());
    }
    EXPECT_EQ(!view.status->isHidden(), row.statusShown);
    EXPECT_EQ(view.status->text(), QString::fromUtf8(row.statusText));
    EXPECT_FALSE(view.primary->isHidden());
    EXPECT_FALSE(view.check->isHidden());
    EXPECT_FALSE(view.trouble->isHidden());
    // These stay hidden in all five rows. The casts give the list a single element type, which the
    // braces need for pointers to different classes.
    for (QWidget* hidden :
         {static_cast<QWidget*>(view.completeLabel), static_cast<QWidget*>(view.activityText),
          static_cast<QWidget*>(view.reference), static_cast<QWidget*>(view.enlarge),
          static_cast<QWidget*>(view.reopen), static_cast<QWidget*>(view.supportPrefix)}) {
      EXPECT_TRUE(hidden->isHidden());
    }
    EXPECT_EQ(view.titleLabel->text(), "Allow Quillmark to take screenshots");
    // The activity text is set even though its label is hidden in these states.
    EXPECT_EQ(view.activityText->text(), "Choose an X11 session when you log in.");
    // The small "Check again" above Quit & Reopen is text only.
    EXPECT_EQ(view.check->isFilled(), !row.restartShown);
    EXPECT_EQ(view.primary->accessibleName(), "Open Instructions");
    EXPECT_EQ(view.check->accessibleName(), view.check->text());
    EXPECT_EQ(view.restart->accessibleName(), "Quit & Reopen Quillmark");
    EXPECT_EQ(view.later->accessibleName(), "I’ll do this later");
    EXPECT_EQ(view.trouble->accessibleName(), "Can’t find Quillmark?");
    EXPECT_EQ(view.trouble->text(), "Need help?");
  }
}

TEST_F(GuideView, ReturnPressesTheDefaultButtonAndTheCancelKeysMeanLater) {
  // Key handling needs an active window, so the test stops at the ASSERT if the platform never
  // activates it. The keys go to the view, not to a button, so the view itself has to pass them
  // on.
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  int primary = 0, check = 0, later = 0;
  QObject::connect(view.primary, &QPushButton::clicked, [&] { ++primary; });
  QObject::connect(view.check, &QPushButton::clicked, [&] { ++check; });
  QObject::connect(view.later, &QPushButton::clicked, [&] { ++later; });
  // No present() has run yet, so this also shows that a new view starts with primary as its
  // default button.
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_EQ(primary, 1);
  view.present(ScreenPermissionState::waiting, false);
  // Key_Enter is the keypad key and must act like Return. The default has moved to check, so the
  // primary count stays at 1.
  QTest::keyClick(&view, Qt::Key_Enter);
  EXPECT_EQ(check, 1);
  EXPECT_EQ(primary, 1);
  QTest::keyClick(&view, Qt::Key_Escape);
  // Control with the period is the second cancel key. It and Escape each click later once, which
  // makes 2.
  QTest::keyClick(&view, Qt::Key_Period, Qt::ControlModifier);
  EXPECT_EQ(later, 2);
  // A disabled default button does not answer.
  view.check->setEnabled(false);
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_EQ(check, 1);
}

TEST_F(GuideView, TroubleshootingFollowsTheDisclosureAcrossStates) {
  EXPECT_TRUE(view.troubleshooting->isHidden());
  view.expandTroubleshooting();
  EXPECT_TRUE(view.trouble->isChecked());
  EXPECT_FALSE(view.troubleshooting->isHidden());
  // A change of state must not fold the section again: the checked state of the trouble button
  // decides, not the state presented.
  view.present(ScreenPermissionState::notDetected, false);
  EXPECT_FALSE(view.troubleshooting->isHidden());
  // setChecked() emits toggled but not clicked, so the test calls updateTroubleshooting() itself
  // to bring the section in line with the button.
  view.trouble->setChecked(false);
  view.updateTroubleshooting();
  view.present(ScreenPermissionState::waiting, false);
  EXPECT_TRUE(view.troubleshooting->isHidden());
}

TEST_F(GuideView, SettingsProgressReachesTheCompletionTextWhileWaiting) {
  view.settingsOpened(true);
  EXPECT_EQ(view.settingsProgress->text(), "✓ Instructions opened");
  // Before waiting, the completion text names the next step. Once waiting is presented, it repeats
  // the progress text instead.
  EXPECT_EQ(view.completeLabel->text(), "Next: check your session");
  view.present(ScreenPermissionState::waiting, false);
  EXPECT_EQ(view.completeLabel->text(), "✓ Instructions opened");
  // While waiting, a failed opening replaces the completion text at once, with no further
  // present().
  view.settingsOpened(false);
  EXPECT_EQ(view.completeLabel->text(), "Log in to an X11 session to continue");
}

TEST_F(GuideView, PresentingScrollsThePageBackToTheTop) {
  view.resize(1080, 420);
  view.show();
  view.present(ScreenPermissionState::notDetected, false);
  QScrollBar* bar = view.scroll->verticalScrollBar();
  // Without something to scroll, the value would be 0 anyway and the last check would prove
  // nothing. The height of 420 is there to make the page overflow.
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  view.present(ScreenPermissionState::waiting, false);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(GuideView, LayoutScalesWithTheWidth) {
  struct Row {
    int width;
    ScreenPermissionState state;
    bool restart;
    double scale;
    double footer;
    bool stacked;
  };
  // The scale is the width over 1080, capped at 1.15: 1400 / 1080 would be about 1.3. The
  // unstacked footers of 70, 94 and 118 grow with it, so 70 becomes 80.5 and 118 becomes 135.7. At
  // 820 the footer is 132 in both states.
  const Row rows[] = {
      {1080, ScreenPermissionState::intro, false, 1, 70, false},
      {1080, ScreenPermissionState::notDetected, false, 1, 94, false},
      {1080, ScreenPermissionState::notDetected, true, 1, 118, false},
      {1400, ScreenPermissionState::intro, false, 1.15, 80.5, false},
      {1400, ScreenPermissionState::notDetected, true, 1.15, 135.7, false},
      {820, ScreenPermissionState::intro, false, 820 / 1080.0, 132, true},
      {820, ScreenPermissionState::notDetected, true, 820 / 1080.0, 132, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " " << static_cast<int>(row.state));
    view.resize(row.width, 900);
    view.present(row.state, row.restart);
    const double s = row.scale;
    EXPECT_DOUBLE_EQ(ScreenPermissionView::scaleForWidth(row.width), s);
    EXPECT_NEAR(view.footer->height(), row.footer, 0.5);
    // QRect::bottom() is y + height - 1, so a footer that touches the lower edge of a 900 high
    // view ends at 899.
    EXPECT_EQ(view.footer->geometry().bottom(), 899);
    // The scroll area takes exactly the height above the footer, with no gap or overlap.
    EXPECT_EQ(view.scroll->height(), view.footer->y());
    EXPECT_NEAR(view.brand->width(), 110 * s, 1);
    EXPECT_NEAR(view.titleLabel->x(), 190 * s, 1);
    // At 820 the title size is 34 × 0.759, about 25.8, so the floor of 25 is not yet reached.
    EXPECT_NEAR(view.titleLabel->font().pointSizeF(),
                systemFont(std::max(34 * s, 25.0)).pointSizeF(), 0.01);
    // Stacked rows put the illustration under the text.
    PermissionStepRow* first = view.stepRows.front();
    EXPECT_EQ(first->example->y() > first->detailLabel->geometry().bottom(), row.stacked);
    // The floors keep buttons usable in a narrow window. At 820, 46 × 0.759 is about 35, so the
    // height stays 44; at 1400 it grows to 52.9.
    const double K = std::max(46 * s, 44.0);
    const double D = std::max(176 * s, 176.0);
    const double e = row.footer;
    // The gap under the lower buttons. Intro centres them: (70 - 46) / 2 = 12 at scale 1. The
    // taller notDetected footer uses 22 × s, and widths under 900 use a fixed 14.
    const double d = row.width < 900                                   ? 14
                     : row.state == ScreenPermissionState::notDetected ? 22 * s
                                                                       : (e - K) / 2;
    if (row.restart) {
      const double N = std::max(236 * s, 236.0);
      // At 1080 this gives 1080 - 34 - 236 = 810.
      EXPECT_NEAR(view.restart->x(), row.width - 34 * s - N, 1);
      EXPECT_NEAR(view.restart->width(), N, 1);
      EXPECT_NEAR(view.restart->y(), e - d - K, 1);
      // "Check again" sits small above the right end of Quit & Reopen.
      EXPECT_EQ(view.check->size(), QSize(150, 24));
      EXPECT_NEAR(view.check->x(), row.width - 34 * s - 150, 1);
      EXPECT_LT(view.check->geometry().bottom(), view.restart->y());
    } else {
      // Without a restart button, check takes the right end: 1080 - 34 - 176 = 870 at scale 1.
      EXPECT_NEAR(view.check->x(), row.width - 34 * s - D, 1);
      EXPECT_NEAR(view.check->width(), D, 1);
      EXPECT_NEAR(view.check->height(), K, 1);
      EXPECT_NEAR(view.check->y(), e - d - K, 1);
    }
    // Later sits 14 × s to the left of whichever button holds the right end, so its place depends
    // on that button's width. At 1080 it starts at 680 beside check and at 620 beside restart.
    const double N = row.restart ? std::max(236 * s, 236.0) : D;
    EXPECT_NEAR(view.later->x(), row.width - 34 * s - N - 14 * s - D, 1);
    EXPECT_NEAR(view.later->width(), D, 1);
  }
}

TEST_F(GuideView, TheHelpLinkLinesUpWithTheStatusText) {
  // One stacked width, one at scale 1 and one where the scale is capped.
  for (int width : {820, 1080, 1400}) {
    view.resize(width, 860);
    view.present(ScreenPermissionState::notDetected, false);
    // contentsRect() and titleRect() are relative to their own widget, so each is added to that
    // widget's x. The offsets of 2 and 16 do not scale with the width.
    const double statusText = view.status->x() + view.status->contentsRect().x();
    EXPECT_NEAR(view.trouble->x() + view.trouble->titleRect().x(), statusText + 2, 1) << width;
    const double troubleEnd = view.trouble->x() + view.trouble->titleRect().right();
    EXPECT_NEAR(view.support->x() + view.support->titleRect().x(), troubleEnd + 16, 1) << width;
    EXPECT_FALSE(view.support->isHidden());
  }
}

TEST_F(GuideView, TheReferencePreviewAsksTheViewsResolver) {
  QString asked;
  // The resolver is replaced after the view was built, so the preview has to look it up when it
  // updates. It finds no image here, and the preview still gets its height.
  view.imageURL = [&](const QString& name) {
    asked = name;
    return std::optional<QUrl>();
  };
  view.reference->updateSample();
  EXPECT_EQ(asked, "ScreenPermissionQuillmark");
  EXPECT_EQ(view.reference->height(), 90);
}

TEST_F(GuideView, AnAppearanceSwitchRepaintsTheBackgroundInTheOtherPalette) {
  // Samples the footer 5 pixels in from its top left corner, to read the background and not a
  // button.
  const QColor light = test::render(view).pixelColor(5, view.footer->y() + 5);
  EXPECT_TRUE(test::near(light, PermissionPalette::footer().resolve(Appearance::light), 1));
  // Nothing is called on the view after the switch; the next render must pick up the dark palette
  // by itself.
  environment.setAppearance(Appearance::dark);
  const QColor dark = test::render(view).pixelColor(5, view.footer->y() + 5);
  EXPECT_TRUE(test::near(dark, PermissionPalette::footer().resolve(Appearance::dark), 1));
}

}  // namespace
}  // namespace quillmark
