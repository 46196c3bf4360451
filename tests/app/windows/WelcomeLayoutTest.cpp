#include "app/chrome/ChromeText.h"
#include "app/windows/WelcomeActionButton.h"
#include "app/windows/WelcomeLayout.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillmark {
namespace {

using WelcomeLayout::Buttons;

TEST(WelcomeLayout, TheWindowKeepsTheDesignsProportionsOnEveryScreen) {
  struct Case {
    const char* name;
    std::optional<QSizeF> visible;
    Buttons buttons;
    double width;
    double height;
  };
  const Case cases[] = {
      {"a 1920 × 1080 screen, all buttons", QSizeF(1920, 1055), {}, 1060, 701.9},
      {"a 1280 × 720 screen, all buttons", QSizeF(1280, 720), {}, 936.3, 620},
      {"no screen at all", std::nullopt, {}, 1060, 701.9},
      {"1280 × 720 without clipboard and file",
       QSizeF(1280, 720),
       {true, false, false},
       1060,
       545.08},
      {"a tiny screen still gives a window", QSizeF(60, 90), {}, 1, 931.0 / 1406},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const QSizeF size = WelcomeLayout::contentSize(item.visible, item.buttons);
    EXPECT_NEAR(size.width(), item.width, 0.05);
    EXPECT_NEAR(size.height(), item.height, 0.05);
  }
}

TEST(WelcomeLayout, TheFeaturesSitAboveTheBottomRowAndMakeRoomForTheReminder) {
  struct Case {
    Buttons buttons;
    double bottomRow;
    double hidden;
    double shown;
  };
  const Case cases[] = {
      {{true, false, false}, 598, 453, 497},
      {{true, true, false}, 702, 557, 601},
      {{true, false, true}, 702, 557, 601},
      {{true, true, true}, 806, 661, 705},
  };
  for (const Case& item : cases) {
    const double b = WelcomeLayout::bottomRowTop(item.buttons);
    SCOPED_TRACE(b);
    EXPECT_EQ(b, item.bottomRow);
    EXPECT_EQ(WelcomeLayout::designHeight(item.buttons), b + 125);
    EXPECT_EQ(WelcomeLayout::featureTop(b, false, 30), item.hidden) << "no shift without it";
    EXPECT_EQ(WelcomeLayout::featureTop(b, true, 0), item.shown);
    EXPECT_EQ(WelcomeLayout::featureTop(b, true, 12.5), item.shown - 12.5);
  }
}

TEST(WelcomeLayout, TheArtworkFillsTheSpaceAboveTheFeatures) {
  EXPECT_EQ(WelcomeLayout::artworkSquare(453, std::nullopt), QRectF(882.5, 75, 327, 327));
  // Above the reminder, 20 units clear of it.
  EXPECT_EQ(WelcomeLayout::artworkSquare(661, 500.0),
            QRectF(726 + (640 - 405) / 2.0, 75, 405, 405));
  EXPECT_EQ(WelcomeLayout::artworkSquare(2000, std::nullopt).width(), 640) << "at most 640";
  EXPECT_EQ(WelcomeLayout::artworkSquare(100, std::nullopt).width(), 0) << "never negative";
}

TEST(WelcomeLayout, ButtonsStackAndTheBottomRowSplitsForTheDemo) {
  const WelcomeLayout::ButtonFrames all = WelcomeLayout::buttonFrames({});
  EXPECT_EQ(all.clipboard, QRectF(70, 588, 620, 90));
  EXPECT_EQ(all.file, QRectF(70, 692, 620, 90));
  EXPECT_EQ(all.demo, QRectF(70, 806, 301, 51));
  EXPECT_EQ(all.settings, QRectF(389, 806, 301, 51));
  const WelcomeLayout::ButtonFrames fileOnly = WelcomeLayout::buttonFrames({false, false, true});
  EXPECT_TRUE(fileOnly.clipboard.isNull());
  EXPECT_TRUE(fileOnly.demo.isNull());
  EXPECT_EQ(fileOnly.file, QRectF(70, 588, 620, 90)) << "moves up into the clipboard's place";
  EXPECT_EQ(fileOnly.settings, QRectF(70, 702, 620, 51)) << "the whole row";
}

TEST(WelcomeLayout, PointMeasuresShrinkOnlyBelowTheLargestWindow) {
  const double largest = 1060 / WelcomeLayout::designWidth;
  EXPECT_EQ(WelcomeLayout::pointScale(largest), 1.0) << "the largest window keeps them exactly";
  EXPECT_EQ(WelcomeLayout::pointScale(1.0), 1.0);
  EXPECT_NEAR(WelcomeLayout::pointScale(largest * 700 / 1060), 700.0 / 1060, 1e-12);
}

TEST(WelcomeActionButton, SmallScalesShrinkTheTextsWithTheCard) {
  const QString keys = QStringLiteral("Ctrl+V");
  const auto withSubtitle = WelcomeActionButton::metricsFor({310, 45}, 0.5, "Title", "Subtitle",
                                                            keys, "doc.on.clipboard");
  // Half of 22, 18 and 17, with no floor that would make them outgrow the card.
  EXPECT_EQ(withSubtitle.titleFont, systemFont(11, QFont::DemiBold));
  EXPECT_EQ(withSubtitle.subtitleFont, systemFont(9));
  EXPECT_EQ(withSubtitle.keycapFont.pointSizeF(), systemFont(8.5).pointSizeF());
  EXPECT_NEAR(withSubtitle.keycap.width(),
              std::max(46.0, measureText(keys, withSubtitle.keycapFont).width() + 15), 1e-9);
  EXPECT_EQ(withSubtitle.keycap.height(), 20);
  EXPECT_EQ(withSubtitle.keycap.right(), 310 - 12);
  EXPECT_TRUE(withSubtitle.chevron.isNull()) << "a key cap instead";
  EXPECT_EQ(withSubtitle.iconSquare, QRectF(13, (45 - 34) / 2.0, 34, 34));
  // The two lines are centred together, the gap between them shrinking too.
  EXPECT_EQ(withSubtitle.titleText.left(), 65);
  EXPECT_NEAR(withSubtitle.subtitleText.top() - withSubtitle.titleText.bottom(),
              3 * WelcomeLayout::pointScale(0.5), 1e-9);
  EXPECT_NEAR(withSubtitle.titleText.top() + withSubtitle.subtitleText.bottom(), 45, 1e-9);
  EXPECT_EQ(withSubtitle.keycapText.center(), withSubtitle.keycap.center());

  const auto plain =
      WelcomeActionButton::metricsFor({150, 25}, 0.5, "Settings", {}, {}, "gearshape.fill");
  EXPECT_EQ(plain.titleFont, systemFont(8.5, QFont::DemiBold));
  EXPECT_TRUE(plain.subtitleText.isNull());
  EXPECT_NEAR(plain.titleText.center().y(), 12.5, 1e-9) << "one line, centred";
  EXPECT_EQ(plain.iconSquare.width(), 13);
  EXPECT_EQ(plain.textX, 19 + 23);
  EXPECT_EQ(plain.chevron, QRectF(150 - 17.5, 12.5 - 4, 6, 8));

  const auto file = WelcomeActionButton::metricsFor({620, 90}, 1, "Open", "Import", {}, "folder");
  EXPECT_TRUE(file.keycap.isNull());
  EXPECT_FALSE(file.chevron.isNull()) << "the file button ends in a chevron";
  const auto fullSize =
      WelcomeActionButton::metricsFor({620, 90}, 1, "Full", "Import", {}, "desktopcomputer");
  EXPECT_TRUE(fullSize.chevron.isNull() && fullSize.keycap.isNull());
}

}  // namespace
}  // namespace quillmark
