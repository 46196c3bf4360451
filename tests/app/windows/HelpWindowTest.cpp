/*
 * Checks the help feature from its search up to its window. The article catalogue is built from
 * the settings and filtered by a query, and HelpSupportView shows the result as rows that open and
 * close, above a contact card. The view tests type into the search field, toggle rows directly and
 * record the links that would be opened. The controller tests cover the panel's size and the
 * single help window shared through HelpController, which must be dismissed between tests because
 * it outlives a call to show().
 */
#include "app/chrome/ChromeLabel.h"
#include "app/settings/CaptureShortcut.h"
#include "app/windows/HelpWindow.h"
#include "app/windows/WindowColors.h"
#include "platform/window/WindowSheets.h"
#include "tests/app/windows/WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

namespace quillmark {
namespace {

// Keeps the articles' order, so comparing the result checks the order as well as the membership.
QStringList ids(const std::vector<HelpArticle>& articles) {
  QStringList list;
  for (const HelpArticle& article : articles) list.push_back(article.id);
  return list;
}

struct SearchCase {
  const char* query;
  QStringList expected;
};

class HelpSearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(HelpSearchTable, FindsTheArticlesHoldingTheWholeQuery) {
  test::WindowsEnvironment environment;
  const std::vector<HelpArticle> catalogue = HelpArticle::catalogue(environment.settings);
  EXPECT_EQ(ids(HelpSearch::filter(catalogue, QString::fromUtf8(GetParam().query))),
            GetParam().expected);
}

// This is also the catalogue's order, which later tests rely on: row 3, counted from zero, is
// "copy".
const QStringList kAll = {"capture", "annotations", "private", "copy", "permission"};

// A query of only white space counts as no query. Otherwise the query, with case and accents
// removed, must occur as one piece: "RÉCÖRD" becomes "record", which lies within the "recording"
// that also leads to the permission article.
INSTANTIATE_TEST_SUITE_P(
    Queries, HelpSearchTable,
    ::testing::Values(SearchCase{"", kAll}, SearchCase{"  \n\t ", kAll},
                      SearchCase{"capture", {"capture"}}, SearchCase{"CaPtUrE", {"capture"}},
                      // Diacritics and case go; the letters must still be in one piece.
                      SearchCase{"RÉCÖRD", {"permission"}},
                      SearchCase{"screenshot", {"capture", "annotations", "copy", "permission"}},
                      SearchCase{"blur", {"private"}},  // a keyword only
                      SearchCase{"screen recording", {"permission"}},
                      SearchCase{"shortcut", {"capture"}},
                      SearchCase{"save or share", {"private", "copy"}},
                      SearchCase{"save png", {}},  // not split into words
                      SearchCase{"zebra", {}}));

TEST(HelpArticle, TheCaptureAnswerQuotesTheStoredShortcuts) {
  test::WindowsEnvironment environment;
  const CaptureShortcut area{0x14, 0x300};  // Shift-Command-3
  // Only the area shortcut is stored. The full-screen one stays at its default, so the answer has
  // to combine both sources.
  environment.settings.setAreaShortcut(area);
  // Copies the article out, since the temporary catalogue is gone after this statement. It relies
  // on the capture article coming first.
  const HelpArticle capture = HelpArticle::catalogue(environment.settings).front();
  EXPECT_TRUE(capture.answer.endsWith(
      QStringLiteral("Your current shortcuts are ") +
      QString::fromStdString(area.spokenDescription()) + QStringLiteral(" for an area and ") +
      QString::fromStdString(CaptureShortcut::defaultFullScreen.spokenDescription()) +
      QStringLiteral(" for the whole screen.")))
      << capture.answer.toStdString();
}

// The view is built from the environment's settings, so the environment is declared first and
// destroyed last.
struct HelpViewFixture : ::testing::Test {
  test::WindowsEnvironment environment;
  HelpSupportView view{environment.settings};
  std::vector<QUrl> opened;

  void SetUp() override {
    view.resize(680, 584);
    view.show();
    // Links are recorded here instead of being handed to the system.
    view.openURL = [this](const QUrl& url) { opened.push_back(url); };
  }
  // setText() emits textChanged() but not textEdited(), so the view has to react to the former.
  void type(const QString& text) { view.search()->setText(text); }
};

TEST_F(HelpViewFixture, NoMatchHidesTheListAndMovesTheContactCardUp) {
  EXPECT_EQ(view.section()->text(), QStringLiteral("Common Questions"));
  // Five closed rows of 38 end at 458, and a gap of 16 puts the card at 474. Without matches it
  // moves up to 350.
  EXPECT_EQ(view.contactRect().top(), 268 + 5 * 38 + 16);
  type(QStringLiteral("zebra"));
  EXPECT_EQ(view.section()->text(), QStringLiteral("Search Results"));
  EXPECT_TRUE(view.questions()->isHidden());
  EXPECT_FALSE(view.empty()->isHidden());
  EXPECT_TRUE(view.empty()->text().startsWith(QStringLiteral("No matching articles.")));
  EXPECT_EQ(view.contactRect().top(), 350);
  type(QStringLiteral("capture capture capture"));
  EXPECT_EQ(view.section()->text(), QStringLiteral("Search Results"));
}

TEST_F(HelpViewFixture, TypingScrollsTheBodyBackToTheTop) {
  view.questions()->onToggle(QStringLiteral("permission"));  // a long body
  // A low view and a long open answer together give the body something to scroll.
  view.resize(680, 300);
  QScrollBar* bar = view.scroll()->verticalScrollBar();
  // With no scroll range the bar would already be at 0, and the check at the end would prove
  // nothing.
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  // A lone space filters like an empty query, so the same articles stay. The scroll must follow
  // the typing itself, not a change in the results.
  type(QStringLiteral(" "));  // the result does not change
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(HelpViewFixture, AnExpandedArticleStaysExpandedThroughASearch) {
  view.questions()->onToggle(QStringLiteral("copy"));
  ASSERT_EQ(view.expandedID(), QStringLiteral("copy"));
  // 616 is the view's width of 680 less the 64 taken by its side margins.
  const double expandedHeight = view.questions()->height(616);
  EXPECT_GT(expandedHeight, 5 * 38 + 24);
  type(QStringLiteral("blur"));
  ASSERT_EQ(ids(view.questions()->articles()), QStringList{"private"});
  // The search leaves only "private" on screen, while the remembered open article is still "copy".
  // The row now in front must not take over the open state.
  EXPECT_FALSE(view.questions()->buttons().front()->expanded());
  type(QString());
  ASSERT_EQ(view.questions()->articles().size(), 5u);
  EXPECT_TRUE(view.questions()->buttons()[3]->expanded());
  EXPECT_FALSE(view.questions()->answers()[3]->isHidden());
  EXPECT_EQ(view.questions()->height(616), expandedHeight);
  // Tapping the open row closes it; only one row is ever open.
  view.questions()->onToggle(QStringLiteral("capture"));
  EXPECT_FALSE(view.questions()->buttons()[3]->expanded());
  // A second toggle of the same row clears the remembered article, and the list returns to five
  // closed rows, 190 high.
  view.questions()->onToggle(QStringLiteral("capture"));
  EXPECT_FALSE(view.expandedID());
  EXPECT_EQ(view.questions()->height(616), 5 * 38);
}

// The tiles' blue and green are those of the appearance they are drawn in:
// the symbol shows in that colour and never in the other appearance's.
TEST_F(HelpViewFixture, TheTilesTintsFollowTheAppearance) {
  // Counts opaque pixels within one step of the colour in each channel. The margin absorbs
  // rounding, and blended edge pixels fall outside it.
  const auto pixelsOf = [](const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor seen = image.pixelColor(x, y);
        if (seen.alpha() == 255 && std::abs(seen.red() - colour.red()) <= 1 &&
            std::abs(seen.green() - colour.green()) <= 1 &&
            std::abs(seen.blue() - colour.blue()) <= 1) {
          ++count;
        }
      }
    }
    return count;
  };
  ASSERT_EQ(view.resources().size(), 2u);
  // In the order of the tiles: the first is tinted blue, the second green.
  const DynamicColor tints[] = {WindowColors::systemBlue(), WindowColors::systemGreen()};
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    const Appearance other = appearance == Appearance::dark ? Appearance::light : Appearance::dark;
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(view.resources()[i]->accessibleName().toStdString());
      const QImage tile = test::grab(*view.resources()[i]);
      EXPECT_GT(pixelsOf(tile, tints[i].resolve(appearance)), 0);
      EXPECT_EQ(pixelsOf(tile, tints[i].resolve(other)), 0);
    }
  }
  // The override applies beyond this view, so it is set back to light for later tests.
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
}

TEST_F(HelpViewFixture, TwoTilesShareTheWidthAndOpenTheirPages) {
  ASSERT_EQ(view.resources().size(), 2u);  // no tutorials page in this build
  const double C = 680 - 64;
  // The content is 616 wide. Less the gap of 12 and halved, that gives each tile 302.
  EXPECT_EQ(view.resources()[0]->geometry(), QRectF(32, 88, (C - 12) / 2, 116).toRect());
  EXPECT_EQ(view.resources()[1]->accessibleName(), QStringLiteral("Contact Support"));
  view.resources()[0]->click();
  view.resources()[1]->click();
  view.email()->click();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
  EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
  // The contact tile and the e-mail button must lead to the same address.
  EXPECT_EQ(opened[1], opened[2]);
}

struct PanelCase {
  std::optional<QSize> visible;
  QSize expected;
};

// Each side is the visible size less 80, but at most 680: 759 gives 679, 700 gives 620, and 760 is
// the first size to reach the full 680. With no visible size the panel takes the full 680 by 680.
TEST(HelpWindowController, PanelSizes) {
  const PanelCase cases[] = {{std::nullopt, {680, 680}},
                             {QSize(1920, 1080), {680, 680}},
                             {QSize(759, 700), {679, 620}},
                             {QSize(760, 760), {680, 680}}};
  for (const PanelCase& row : cases) {
    EXPECT_EQ(HelpWindowController::panelSize(row.visible), row.expected);
  }
}

struct HelpControllerFixture : ::testing::Test {
  test::WindowsEnvironment environment;
  // The current help window is shared state, so one left open would be returned to the next test's
  // show().
  void TearDown() override {
    if (HelpWindowController* help = HelpController::current()) help->dismiss();
    QApplication::processEvents();
  }
};

TEST_F(HelpControllerFixture, ASecondRequestRaisesTheFirstWindowWhereItIs) {
  QWidget first;
  QWidget second;
  first.show();
  second.show();
  QWidget* help = HelpController::show(&first, environment.settings);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->parentWidget(), &first);
  EXPECT_TRUE(HelpController::current()->isSheet());
  // The second request gets the same window back, and it stays a sheet of the first host.
  EXPECT_EQ(HelpController::show(&second, environment.settings), help);
  EXPECT_EQ(help->parentWidget(), &first);
  EXPECT_FALSE(WindowSheets::hasAttachedSheet(second));
}

TEST_F(HelpControllerFixture, AWindowShowingASheetIsIgnored) {
  QWidget window;
  window.show();
  QDialog other;
  // The host already carries a sheet, so show() must return null and leave no current help window
  // behind.
  WindowSheets::begin(window, other);
  EXPECT_EQ(HelpController::show(&window, environment.settings), nullptr);
  EXPECT_EQ(HelpController::current(), nullptr);
  other.close();
}

TEST_F(HelpControllerFixture, AFreeStandingWindowGoesAwayOnEscapeAndCloseAndComesBackNew) {
  // With no host there is nothing to attach to, so help opens as a window of its own.
  QWidget* help = HelpController::show(nullptr, environment.settings);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->parentWidget(), nullptr);
  EXPECT_EQ(HelpController::visibleWindow(), help);
  QTest::keyClick(help, Qt::Key_Escape);
  EXPECT_EQ(HelpController::current(), nullptr);
  EXPECT_EQ(HelpController::visibleWindow(), nullptr);

  QWidget* again = HelpController::show(nullptr, environment.settings);
  ASSERT_TRUE(again);
  HelpController::current()->content()->closeButton()->click();
  EXPECT_EQ(HelpController::current(), nullptr);
  // Requested anew because the earlier pointer may no longer be valid once its window has closed.
  // This last round ends through the widget's own close(), after Escape and the close button.
  again = HelpController::show(nullptr, environment.settings);
  again->close();
  EXPECT_EQ(HelpController::current(), nullptr);
}

}  // namespace
}  // namespace quillmark
