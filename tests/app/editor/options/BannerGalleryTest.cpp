/*
 * Checks the gallery of text banner styles, from the layout of its cards to the change that a
 * click on one produces. Most tests build a BannerGalleryViewController directly and read its
 * cards, recents and heights; those that measure card positions show the view and process events
 * first, because the layout settles them. The last two open it in a popover, through
 * openBannerGallery and through EditorToolOptionsView, and follow a card's click to the callback
 * or the logged change.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/editor/options/BannerGallery.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ToolOptionBannerButton.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quillmark {
namespace {

using Style = TextBannerStyle;

// Collects the presets of the checked cards in card order. Comparing the result with a one-element
// vector proves both which card is on and that no second one is.
std::vector<Style> onCards(BannerGalleryViewController& gallery) {
  std::vector<Style> on;
  for (ToolOptionBannerButton* card : gallery.cards()) {
    if (card->isChecked()) on.push_back(card->preset());
  }
  return on;
}

TEST(BannerGalleryTest, CaptionsThatFitStayOnOneLineAndAllStartOnTheSameLine) {
  test::OptionsEnvironment environment;
  BannerGalleryViewController gallery(TextBannerStyle::none, {});
  QWidget& view = gallery.view();
  view.resize(gallery.preferredContentSize());
  view.show();
  QApplication::processEvents();
  // Keyed by the top of a card, which the cards of one row share. The value is the first-line
  // position of the first caption met there, and later captions must match it.
  std::map<int, int> captionTopOfRow;
  for (ToolOptionBannerButton* card : gallery.cards()) {
    QLabel* caption = card->caption();
    ASSERT_TRUE(caption);
    const QString title = QString(caption->text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetricsF metrics(caption->font());
    SCOPED_TRACE(title.toStdString());
    if (metrics.horizontalAdvance(title) <= caption->width()) {
      EXPECT_FALSE(caption->text().contains(QLatin1Char('\n')));
    }
    // The first lines of one- and two-line captions line up along a row.
    const int cardTop = card->mapTo(&view, QPoint(0, 0)).y();
    const int firstLine = caption->mapTo(&view, QPoint(0, 0)).y() +
                          (caption->alignment() & Qt::AlignTop
                               ? 0
                               : (caption->height() - caption->heightForWidth(caption->width())) / 2);
    auto [row, added] = captionTopOfRow.emplace(cardTop, firstLine);
    if (!added) {
      EXPECT_EQ(firstLine, row->second);
    }
  }
}

TEST(BannerGalleryTest, RecentColumnFromTheStoredRecents) {
  struct Case {
    std::vector<Style> used;
    std::vector<Style> recent;
  };
  // At most one recent style is expected. Entries are passed over until one qualifies: outline is
  // skipped and glass taken, while neon before glass gives neon. none and solid leave the list
  // empty, and the first case comes out as titleInfo, which is not itself in the stored list.
  const std::vector<Case> cases{
      {{Style::filled, Style::titleHighlight, Style::neon}, {Style::titleInfo}},
      {{Style::none, Style::solid}, {}},
      {{}, {}},
      {{Style::neon, Style::glass}, {Style::neon}},
      {{Style::outline, Style::glass}, {Style::glass}},
  };
  for (const Case& c : cases) {
    BannerGalleryViewController gallery(Style::none, c.used);
    EXPECT_EQ(gallery.recent(), c.recent);
    // Every style of the gallery order has its card, plus the Recent card.
    const std::vector<ToolOptionBannerButton*> cards = gallery.cards().empty()
                                                           ? (gallery.view(), gallery.cards())
                                                           : gallery.cards();
    // The card list can be empty until view() has been called, hence the comma expression above,
    // which calls it first and then reads the cards again.
    EXPECT_EQ(cards.size(), textBannerGalleryOrder().size() + c.recent.size());
    std::set<Style> shown;
    for (ToolOptionBannerButton* card : cards) shown.insert(card->preset());
    for (const Style style : textBannerGalleryOrder()) EXPECT_TRUE(shown.count(style));
  }
}

TEST(BannerGalleryTest, TheDisplayedStylesCardIsOnAndTheGalleryStylesFillFiveRows) {
  test::OptionsEnvironment environment;
  BannerGalleryViewController gallery(Style::titleSoft, {});
  gallery.view().show();
  QApplication::processEvents();
  EXPECT_EQ(onCards(gallery), std::vector<Style>{Style::titleInfo});
  // Five full rows of five: five distinct card tops in the second section.
  std::set<int> rowTops;
  std::set<int> lefts;
  for (ToolOptionBannerButton* card : gallery.cards()) {
    const auto styles = textBannerGalleryStyles();
    if (std::find(styles.begin(), styles.end(), card->preset()) == styles.end()) continue;
    const QPoint at = card->mapTo(&gallery.view(), QPoint());
    rowTops.insert(at.y());
    lefts.insert(at.x());
    EXPECT_EQ(card->size(), QSize(102, 80));
  }
  EXPECT_EQ(rowTops.size(), 5u);
  EXPECT_EQ(lefts.size(), 5u);
  EXPECT_EQ(gallery.preferredContentSize().width(), 600);
}

TEST(BannerGalleryTest, ShortScreensScrollFromTheTopAndTallOnesShowItWhole) {
  test::OptionsEnvironment environment;
  struct Case {
    std::optional<int> visible;
    double maximum;
  };
  // 1080 gives 980, which is 100 less. The same step would turn 300 into 200, but 320 is expected,
  // so that is the floor; an unknown height falls back to 800.
  for (const Case& c : std::vector<Case>{{std::nullopt, 800}, {300, 320}, {1080, 980}}) {
    EXPECT_DOUBLE_EQ(bannerGalleryMaximumHeight(c.visible), c.maximum);
  }
  BannerGalleryViewController tall(Style::none, {});
  const int height = tall.view().height();
  EXPECT_DOUBLE_EQ(tall.limitHeight(height + 100), height);
  EXPECT_EQ(tall.scrollView(), nullptr);

  BannerGalleryViewController gallery(Style::none, {});
  gallery.view();
  // A limit under the content's height gives 0 and creates the scroll view, where the roomy limit
  // above returned the full height and created none. The preferred size then shrinks to the limit.
  EXPECT_DOUBLE_EQ(gallery.limitHeight(400), 0);
  ASSERT_NE(gallery.scrollView(), nullptr);
  EXPECT_EQ(gallery.preferredContentSize().height(), 400);
  EXPECT_EQ(gallery.view().height(), 400);
  EXPECT_EQ(gallery.scrollView()->verticalScrollBar()->value(), 0);
  EXPECT_GT(gallery.scrollView()->verticalScrollBar()->maximum(), 0);
}

TEST(BannerGalleryTest, PopoverGoesLeftOfTheAnchorWhenThereIsRoom) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    QRect anchor;
    QPoint at;
  };
  // The popover is 600 by 400 with a gap of 4. QRect::center() of the first anchor has y 514, and
  // 514 - 200 gives 314. In the second case the left position would be 100 - 604 = -504, so x
  // becomes 180 + 4. In the third, 24 - 200 = -176 is raised to 0.
  const std::vector<Case> cases{
      {QRect(1700, 500, 80, 30), QPoint(1700 - 600 - 4, 314)},
      // No room on the left: the right of the anchor.
      {QRect(100, 500, 80, 30), QPoint(180 + 4, 314)},
      // Kept on the screen vertically.
      {QRect(1700, 10, 80, 30), QPoint(1700 - 600 - 4, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PopoverHost::placement(c.anchor, QSize(600, 400), screen, PopoverEdge::left), c.at)
        << c.anchor.x() << "," << c.anchor.y();
  }
}

TEST(BannerGalleryTest, AChoiceIsReportedOnceAndClosesThePopover) {
  test::OptionsEnvironment environment;
  QWidget window;
  window.resize(400, 300);
  auto* anchor = new QPushButton(QStringLiteral("Gallery"), &window);
  anchor->setGeometry(300, 100, 80, 30);
  window.show();
  PopoverHost popover;
  std::vector<Style> chosen;
  auto gallery = openBannerGallery(popover, *anchor, Style::solid, {Style::neon},
                                   [&](Style style) { chosen.push_back(style); });
  ASSERT_TRUE(popover.isShown());
  EXPECT_EQ(popover.content(), &gallery->view());
  ToolOptionBannerButton* neon = nullptr;
  for (ToolOptionBannerButton* card : gallery->cards()) {
    if (card->preset() == Style::glass) neon = card;
  }
  ASSERT_NE(neon, nullptr);
  neon->click();
  EXPECT_EQ(chosen, std::vector<Style>{Style::glass});
  EXPECT_FALSE(popover.isShown());

  // The close button closes without a choice.
  gallery = openBannerGallery(popover, *anchor, Style::solid, {},
                              [&](Style style) { chosen.push_back(style); });
  ASSERT_TRUE(popover.isShown());
  static_cast<QAbstractButton*>(gallery->closeButton())->click();
  EXPECT_FALSE(popover.isShown());
  // Still the one entry from the first popover, so closing has reported nothing.
  EXPECT_EQ(chosen.size(), 1u);
}

TEST(BannerGalleryTest, TheOptionsButtonOpensItOnceForTextAndAppliesTheChoice) {
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  test::EditorLog log;
  log.attach(view);
  view.recentTextBanners = [] { return std::vector<Style>{Style::titleSoft}; };
  // The button can be deleted when the view rebuilds its rows; the QPointer then turns null
  // instead of dangling, which the last click checks.
  QPointer<QPushButton> button;
  // Set before configure(), which builds the rows and so creates the button. In the other order
  // the assertion on button below would fail.
  view.rowsOverride = [&](EditorToolOptionsView& options) {
    button = new QPushButton(QStringLiteral("More"));
    options.rowStack().addWidget(button);
  };
  view.resize(300, 700);
  view.show();
  Annotation label(Tool::text, {10, 10}, {10, 10});
  label.textBanner = Style::neon;
  view.configure(Tool::text, label, true, Uuid::random(), Size{1600, 900}, 2);
  ASSERT_TRUE(button);
  view.bannerGalleryClicked(*button);
  ASSERT_NE(view.bannerGallery(), nullptr);
  BannerGalleryViewController* first = view.bannerGallery();
  EXPECT_EQ(first->recent(), std::vector<Style>{Style::titleInfo});
  EXPECT_EQ(onCards(*first), std::vector<Style>{Style::neon});
  ASSERT_TRUE(view.bannerPopover().isShown());
  // A second click leaves the same gallery open.
  view.bannerGalleryClicked(*button);
  EXPECT_EQ(view.bannerGallery(), first);
  EXPECT_TRUE(view.bannerPopover().isShown());

  for (ToolOptionBannerButton* card : first->cards()) {
    if (card->preset() == Style::pill) {
      card->click();
      break;
    }
  }
  EXPECT_FALSE(view.bannerPopover().isShown());
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::banner(Style::pill));

  // Not for another tool.
  view.configure(Tool::rectangle, Annotation(Tool::rectangle, {0, 0}, {9, 9}), true,
                 Uuid::random(), Size{1600, 900}, 2);
  QApplication::processEvents();
  if (button) view.bannerGalleryClicked(*button);
  EXPECT_FALSE(view.bannerPopover().isShown());
}

}  // namespace
}  // namespace quillmark
