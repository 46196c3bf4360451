// The permission-denied sheet: its design grid at several widths, the
// minimum font sizes, the help link's alignment and the cancel keys.

#include "app/capture/PermissionAccessibility.h"
#include "app/capture/PermissionActionButton.h"
#include "app/capture/PermissionDeniedView.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "tests/app/capture/PermissionTestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace quillmark {
namespace {

// Sizes the sheet by hand, calls layoutNow and compares each child with its design frame
// multiplied by k, the sheet's width divided by 1232. Font expectations go through labelFontSize,
// which has its own table of cases first. The key test alone shows a real window, since key
// presses need an active one to reach the default button. The last test draws one illustration
// twice and switches the appearance in between through the fixture's environment.
class DeniedSheet : public ::testing::Test {
 protected:
  test::PermissionEnvironment environment;
};

TEST_F(DeniedSheet, LabelsScaleWithTheirMinimumSizes) {
  struct Row {
    double designSize;
    double k;
    double expected;
  };
  // The scaled size counts until it falls below a minimum that depends on the design size: 13 from
  // 20 upwards, 11.5 for 18 and 19.9, and 10.5 for 17. So 40 at 0.5 gives 20, but 21 at 0.5 gives
  // 13 and not 10.5. Scales above 1 enlarge freely, as 24 at 1.2 shows.
  const Row rows[] = {
      {40, 1, 40},   {17, 1, 17},   {40, 0.5, 20}, {17, 0.5, 10.5},   {18, 0.5, 11.5},
      {20, 0.5, 13}, {21, 0.5, 13}, {26, 0.5, 13}, {19.9, 0.5, 11.5}, {24, 1.2, 28.8},
  };
  for (const Row& row : rows) {
    EXPECT_DOUBLE_EQ(PermissionDeniedView::labelFontSize(row.designSize, row.k), row.expected)
        << row.designSize << " at " << row.k;
  }
}

TEST_F(DeniedSheet, TheGridScalesWithTheWidth) {
  for (double width : {1232.0, 1040.0, 616.0}) {
    SCOPED_TRACE(width);
    PermissionDeniedView view;
    view.resize(static_cast<int>(width), static_cast<int>(width * 984 / 1232));
    // Lays the children out at once; the view is never shown, so the test does not wait for a
    // layout to be triggered.
    view.layoutNow();
    const double k = width / 1232;
    // Later tests pick labels by index, so the number and order of the entries matter.
    ASSERT_EQ(view.labels.size(), 14u);
    for (const PermissionDeniedView::Label& entry : view.labels) {
      EXPECT_NEAR(entry.label->x(), entry.designFrame.x() * k, 1);
      EXPECT_NEAR(entry.label->y(), entry.designFrame.y() * k, 1);
      EXPECT_NEAR(entry.label->width(), entry.designFrame.width() * k, 1);
      // Never lower than the design height; taller only to fit the text.
      EXPECT_GE(entry.label->height(), std::floor(entry.designFrame.height() * k));
      // At small widths the minimum font sizes make text wrap onto more lines than the design has,
      // and no line may be cut off.
      EXPECT_GE(entry.label->height(), entry.label->heightForWidth(entry.label->width()));
      EXPECT_NEAR(entry.label->font().pointSizeF(),
                  systemFont(PermissionDeniedView::labelFontSize(entry.designSize, k)).pointSizeF(),
                  0.001);
    }
    EXPECT_NEAR(view.illustration->width(), 632 * k, 1);
    EXPECT_NEAR(view.illustration->height(), 432 * k, 1);
    EXPECT_NEAR(view.openSettings->x(), 856 * k, 1);
    // The button ends at 856 + 336 = 1192, which leaves a margin of 40 to the grid's right edge at
    // 1232.
    EXPECT_NEAR(view.openSettings->width(), 336 * k, 1);
    EXPECT_NEAR(view.question->width(), 40 * k, 1);
    // At a width of 616, k is 0.5 and 21 × k is 10.5, so the minimum of 14 takes over.
    EXPECT_NEAR(view.demo->font().pointSizeF(), systemFont(std::max(21 * k, 14.0)).pointSizeF(),
                0.001);
    // The link's text starts 2 points right of the question's.
    const double questionText =
        view.footerHelpTitle->x() + view.footerHelpTitle->contentsRect().x();
    // Compares where the letters start and not where the widgets start, because button and label
    // pad their text differently.
    EXPECT_NEAR(view.help->x() + view.help->titleRect().x(), questionText + 2, 1);
    EXPECT_EQ(view.help->font(), view.footerHelpTitle->font());
    EXPECT_NEAR(view.help->y(), 920 * k, 1);
  }
}

TEST_F(DeniedSheet, ALabelThatNeedsMoreLinesGrowsDownward) {
  PermissionDeniedView view;
  view.resize(300, 240);
  view.layoutNow();
  // Step 2's three lines at the 13-point minimum need more than 88 × k.
  const PermissionDeniedView::Label& entry = view.labels[9];
  // At 300 wide, k is about 0.24 and the design height shrinks to about 21 points, too little for
  // three lines at 13.
  EXPECT_GT(entry.label->height(), std::ceil(entry.designFrame.height() * 300 / 1232));
  // The top edge stays on the grid, so the extra height goes downward only.
  EXPECT_NEAR(entry.label->y(), entry.designFrame.y() * 300 / 1232, 1);
}

TEST_F(DeniedSheet, ButtonsAndLabelsCarryTheirTextsAndNames) {
  PermissionDeniedView view;
  EXPECT_EQ(view.footerHelpTitle->text(), "Can’t find Quillmark?");
  EXPECT_EQ(view.footerCaption->text(), "We’ll continue after access is enabled.");
  EXPECT_TRUE(view.footerCaption->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(view.stepSettings->accessibleName(), "Open Instructions");
  EXPECT_EQ(view.question->accessibleName(), "Help finding Quillmark");
  EXPECT_EQ(view.openSettings->keyEquivalent(), PermissionKeyEquivalent::returnKey);
  EXPECT_EQ(view.demo->text(), "Try the demo first");
  EXPECT_EQ(view.help->text(), "Get help →");
  EXPECT_TRUE(isImageElement(view.illustration));
  EXPECT_EQ(view.illustration->accessibleName(),
            PermissionDeniedIllustration::accessibilityLabel());
}

TEST_F(DeniedSheet, EscapeAsksToCancelOncePerPressAndReturnOpensSettings) {
  PermissionDeniedPanel panel;
  auto* view = new PermissionDeniedView();
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout hands the view to the panel as its parent, so the panel deletes it.
  layout->addWidget(view);
  panel.resize(616, 492);
  panel.show();
  panel.activateWindow();
  // Without an active window the simulated keys might not be delivered as they would be to a
  // user's panel.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

  // Without a handler nothing happens, and the panel stays.
  QTest::keyClick(&panel, Qt::Key_Escape);
  EXPECT_TRUE(panel.isVisible());
  int cancels = 0;
  panel.onCancel = [&] { ++cancels; };
  QTest::keyClick(&panel, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  QTest::keyClick(&panel, Qt::Key_Period, Qt::ControlModifier);
  EXPECT_EQ(cancels, 2);
  // The panel only reports the wish to cancel; closing it is left to the handler.
  EXPECT_TRUE(panel.isVisible());

  int opened = 0;
  QObject::connect(view->openSettings, &QPushButton::clicked, [&] { ++opened; });
  // The key goes to the panel and not to the button, so it is the button's key equivalent that
  // turns it into a click.
  QTest::keyClick(&panel, Qt::Key_Return);
  EXPECT_EQ(opened, 1);
}

TEST_F(DeniedSheet, TheIllustrationRepaintsInTheOtherAppearance) {
  PermissionDeniedIllustration illustration;
  illustration.resize(632, 432);
  // Inside the mock window, below the rows' area, away from the cards' edges.
  const QColor light = test::render(illustration).pixelColor(400, 420);
  // The same widget is drawn again, so its colours must be resolved while painting and not kept
  // from construction.
  environment.setAppearance(Appearance::dark);
  const QColor dark = test::render(illustration).pixelColor(400, 420);
  EXPECT_GT(light.lightness(), 200);
  EXPECT_LT(dark.lightness(), 80);
}

}  // namespace
}  // namespace quillmark
