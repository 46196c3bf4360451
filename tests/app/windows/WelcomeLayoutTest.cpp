#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/WelcomePalette.h"
#include "app/windows/WelcomeActionButton.h"
#include "app/windows/WelcomeLayout.h"
#include "platform/appearance/AppearanceManager.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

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

// The drawing states of the welcome buttons, read from their pixels over a
// mid-grey window: the card's fill and border by emphasis, the icon tile's
// tint by enabled state, the texts' colours, and the pressed card in dark.
TEST(WelcomeActionButton, DrawsEachStateInItsColours) {
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  const QColor ground(128, 128, 128);
  const auto draw = [&](WelcomeActionButton& button) {
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  // The darkest pixel of a text's box: where the glyphs cover it whole.
  const auto darkest = [](const QImage& image, const QRectF& box) {
    int least = 255 * 3;
    QColor found;
    for (int y = int(box.top()); y < int(box.bottom()); ++y) {
      for (int x = int(box.left()); x < int(box.right()); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() + c.green() + c.blue() < least) {
          least = c.red() + c.green() + c.blue();
          found = c;
        }
      }
    }
    return found;
  };
  const auto over = [](QColor under, QColor top, double alpha) {
    return QColor(int(std::lround(under.red() * (1 - alpha) + top.red() * alpha)),
                  int(std::lround(under.green() * (1 - alpha) + top.green() * alpha)),
                  int(std::lround(under.blue() * (1 - alpha) + top.blue() * alpha)));
  };
  const auto near = [](QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  };
  const auto describe = [](QColor c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue());
  };

  AppearanceManager::shared().setApplicationAppearance(Appearance::light);
  WelcomeActionButton clipboard(QStringLiteral("Capture from Clipboard"),
                                QStringLiteral("doc.on.clipboard"),
                                QStringLiteral("Import image from clipboard"));
  clipboard.shortcut = QStringLiteral("\u2318  V");
  clipboard.resize(620, 90);
  const WelcomeActionButton::Metrics m = clipboard.metrics();
  // Inside the icon tile, clear of the symbol.
  const QPoint tilePoint(int(m.iconSquare.left() + 6), int(m.iconSquare.center().y()));
  const QPoint cardPoint(int(m.textX - 12), 8);
  const QColor purple = WelcomePalette::systemPurple().resolve(Appearance::light);

  QColor enabledTitle, enabledKeycap;
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    clipboard.setEnabled(enabled);
    const QImage image = draw(clipboard);
    const QColor card = image.pixelColor(cardPoint);
    const QColor tile = image.pixelColor(tilePoint);
    EXPECT_TRUE(near(tile, over(card, purple, enabled ? 0.14 : 0.06), 3))
        << describe(tile) << " over " << describe(card);
    const QColor title = darkest(image, m.titleText);
    const QColor keycap = darkest(image, m.keycapText);
    if (enabled) {
      enabledTitle = title;
      enabledKeycap = keycap;
    } else {
      EXPECT_GT(title.lightness(), enabledTitle.lightness() + 40) << "the title goes grey";
      EXPECT_TRUE(near(keycap, enabledKeycap, 2)) << "the key cap keeps its text colour";
    }
  }

  // Light: the emphasized card is the more translucent one, bordered in the
  // accent; the others have the hairline.
  QColor plainCard;
  for (const bool emphasized : {false, true}) {
    SCOPED_TRACE(emphasized ? "emphasized" : "plain");
    WelcomeActionButton area(QStringLiteral("Capture Area"), QStringLiteral("rectangle.dashed"),
                             QStringLiteral("Select an area to capture"));
    area.emphasized = emphasized;
    area.resize(620, 90);
    const QImage image = draw(area);
    const QColor card = image.pixelColor(cardPoint);
    const QColor border = image.pixelColor(310, 1);
    const QColor accent = WelcomePalette::accent().resolve(Appearance::light);
    const QColor hairline = WelcomePalette::hairline().resolve(Appearance::light);
    const auto distance = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue());
    };
    if (emphasized) {
      EXPECT_LT(card.lightness(), plainCard.lightness() - 25) << describe(card);
      EXPECT_LT(distance(border, accent), distance(border, hairline)) << describe(border);
      EXPECT_GT(border.blue(), border.red() + 40);
    } else {
      plainCard = card;
      EXPECT_GT(card.lightness(), 200) << describe(card);
      EXPECT_LT(distance(border, hairline), distance(border, accent)) << describe(border);
    }
  }

  // Dark: an opaque card whatever lies under it, tinted by the accent while
  // pressed.
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  WelcomeActionButton full(QStringLiteral("Capture Full Screen"), QStringLiteral("desktopcomputer"),
                           QStringLiteral("Capture your entire screen"));
  full.resize(620, 90);
  const QColor resting = draw(full).pixelColor(cardPoint);
  EXPECT_LT(resting.lightness(), 70) << describe(resting);
  full.setDown(true);
  const QColor pressed = draw(full).pixelColor(cardPoint);
  const QColor accent = WelcomePalette::accent().resolve(Appearance::dark);
  EXPECT_TRUE(near(pressed, over(resting, accent, 0.12), 3))
      << describe(pressed) << " over " << describe(resting);
  AppearanceManager::shared().setApplicationAppearance(std::nullopt);
}

}  // namespace
}  // namespace quillmark
