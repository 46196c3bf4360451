/*
 * Checks the shape cards and banner cards of the tool options: how captions are sized and placed,
 * how clicks, states and appearances affect them, and whether the previews can be seen. The tests
 * build cards, give them a size, state or appearance, and read back geometry, palette colours or
 * rendered pixels. Where an appearance matters it is set on the parent window, and the card has to
 * pick it up from there.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/ShapeChoiceButton.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "app/editor/options/ViewTags.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/text/FontRegistry.h"
#include "tests/support/Legibility.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(ShapeChoiceButtonTest, CaptionShrinksToFitButNeverBelowEightPoints) {
  test::OptionsEnvironment environment;
  struct Case {
    QString caption;
    int width;
    double expectedAtMost;
    double expectedAtLeast;
  };
  // Equal bounds pin the size: Box keeps the full 11 and the last caption sits on the floor of 8.
  // The middle one has to be smaller than 11 but no less than 8.
  const std::vector<Case> cases{
      {QStringLiteral("Box"), 80, 11, 11},
      {QStringLiteral("A rather long shape caption"), 80, 10.99, 8},
      {QStringLiteral("An extremely long caption that cannot fit at all"), 40, 8, 8},
  };
  for (const Case& c : cases) {
    ShapeChoiceButton card(c.caption, 11);
    card.resize(c.width, 70);
    const double size = card.fittedCaptionSize();
    EXPECT_LE(size, c.expectedAtMost) << c.caption.toStdString();
    EXPECT_GE(size, c.expectedAtLeast) << c.caption.toStdString();
    // At the floor of 8 the text may still be too wide, so the width is checked above it only. The
    // 0.5 allows for rounding: an 80 wide card permits 70.5.
    if (size > 8) {
      // Fitted: the caption's width at that size is the card less 10.
      EXPECT_LE(measureText(c.caption, systemFont(size)).width(), c.width - 10 + 0.5);
    }
  }
}

TEST(ShapeChoiceButtonTest, SmallCardsGiveTheArtworkNoNegativeSize) {
  test::OptionsEnvironment environment;
  ShapeChoiceButton card(QStringLiteral("Circle"), 11);
  card.show();
  // The 60 by 70 card below shows the margins: 60 - 12 = 48 wide and 70 - 34 = 36 high. At 10 by
  // 30 the same sums give -2 and -4, which must come out as 0.
  card.resize(10, 30);
  EXPECT_EQ(card.artwork().width(), 0);
  EXPECT_EQ(card.artwork().height(), 0);
  card.resize(60, 70);
  EXPECT_EQ(card.artwork().geometry(), QRect(6, 6, 48, 36));
  EXPECT_EQ(card.caption().geometry(), QRect(0, 46, 60, 18));
}

TEST(ShapeChoiceButtonTest, ClicksOnCaptionOrPictureToggleAndDisablingRecolours) {
  test::OptionsEnvironment environment;
  ShapeChoiceButton card(QStringLiteral("Rectangle"), 11);
  card.resize(70, 70);
  card.show();
  int clicks = 0;
  QObject::connect(&card, &QAbstractButton::clicked, [&] { ++clicks; });
  // The events go to the card itself, at the centre of the child's area. The click on the caption
  // turns it on and the one on the picture turns it off again.
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.caption().geometry().center());
  EXPECT_TRUE(card.state());
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.artwork().geometry().center());
  EXPECT_FALSE(card.state());
  EXPECT_EQ(clicks, 2);
  card.setState(true);
  card.setEnabled(false);
  EXPECT_EQ(card.caption().palette().color(QPalette::WindowText).rgba(),
            editorControlTint(true, false).rgba());
}

TEST(ShapeChoiceButtonTest, CaptionTakesTheCardsOwnAppearanceInEveryState) {
  test::OptionsEnvironment environment;
  QWidget window;
  window.resize(200, 100);
  AppearanceManager::shared().setWidgetAppearance(&window, Appearance::dark);
  auto* card = new ShapeChoiceButton(QStringLiteral("Rectangle"), 11, &window);
  card->resize(70, 70);
  // Moved into the dark window after it was built.
  auto* moved = new ShapeChoiceButton(QStringLiteral("Dashed"), 11);
  // This card was built without a parent, so it cannot have taken the window's dark setting then;
  // it has to follow once it is reparented.
  moved->setParent(&window);
  window.show();

  struct Row {
    bool on;
    bool enabled;
    QColor dark;
    QColor light;
  };
  // Being disabled wins over being on, so the last two rows expect the same colours. When on, dark
  // uses the selected tint but light the accent text.
  const Row rows[] = {
      {false, true, EditorPalette::primaryText().dark, EditorPalette::primaryText().light},
      {true, true, selectedTint().dark, EditorPalette::accentText().light},
      {false, false, EditorPalette::disabledText().dark, EditorPalette::disabledText().light},
      {true, false, EditorPalette::disabledText().dark, EditorPalette::disabledText().light},
  };
  // The colour the caption is drawn in, whatever role that is.
  const auto captionColor = [](const ShapeChoiceButton& button) {
    return button.caption().palette().color(button.caption().foregroundRole()).rgba();
  };
  for (const Row& row : rows) {
    for (ShapeChoiceButton* button : {card, moved}) {
      button->setState(row.on);
      button->setEnabled(row.enabled);
    }
    // From the second row on, the window is still light up to this point, so the state changes
    // above ran in light and the switch to dark must recolour the caption.
    AppearanceManager::shared().setWidgetAppearance(&window, Appearance::dark);
    EXPECT_EQ(captionColor(*card), row.dark.rgba()) << row.on << row.enabled;
    EXPECT_EQ(captionColor(*moved), row.dark.rgba()) << row.on << row.enabled;
    AppearanceManager::shared().setWidgetAppearance(&window, Appearance::light);
    EXPECT_EQ(captionColor(*card), row.light.rgba()) << row.on << row.enabled;
  }
}

TEST(BannerButtonTest, CardSizesCaptionsAndDrawing) {
  test::OptionsEnvironment environment;
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  // makeCard returns a raw pointer and the card gets no parent here, so the unique_ptr is what
  // deletes it.
  std::unique_ptr<ToolOptionBannerButton> gallery(ToolOptionBannerButton::makeCard(
      TextBannerStyle::markerNote, true, false, true, 102, 44));
  EXPECT_EQ(gallery->size(), QSize(102, 80));
  // It fits the card on one line, so it stays there.
  EXPECT_EQ(gallery->caption()->text(), QStringLiteral("Marker Note"));
  EXPECT_TRUE(gallery->caption()->alignment() & Qt::AlignTop);
  EXPECT_EQ(viewTag(*gallery), int(TextBannerStyle::markerNote) + 400);

  std::unique_ptr<ToolOptionBannerButton> compact(
      ToolOptionBannerButton::makeCard(TextBannerStyle::white, false, true, false, 0, 30));
  EXPECT_EQ(compact->maximumHeight(), 48);
  EXPECT_EQ(compact->caption()->text(), QStringLiteral("White"));
  EXPECT_EQ(compact->caption()->font().pointSizeF(), systemFont(9).pointSizeF());
  EXPECT_EQ(accessibilityValue(*compact), QStringLiteral("Not selected"));

  std::unique_ptr<ToolOptionBannerButton> narrow(
      ToolOptionBannerButton::makeCard(TextBannerStyle::neon, false, true, true, 0, 30));
  narrow->show();
  // Too narrow to leave the caption any room, so its width must stop at 0 instead of going
  // negative.
  narrow->resize(5, 54);
  EXPECT_EQ(narrow->caption()->width(), 0);

  // Every card draws something of its style in its preview area.
  for (const TextBannerStyle style :
       {TextBannerStyle::none, TextBannerStyle::warning, TextBannerStyle::gradientText,
        TextBannerStyle::titleSoft, TextBannerStyle::lockCard, TextBannerStyle::neon}) {
    for (const bool isCompact : {true, false}) {
      std::unique_ptr<ToolOptionBannerButton> card(
          ToolOptionBannerButton::makeCard(style, false, isCompact, true, 102, 44));
      card->resize(102, isCompact ? 68 : 80);
      const QImage drawn = test::render(*card);
      int inked = 0;
      for (int y = 4; y < 46; ++y) {
        for (int x = 4; x < 98; ++x) inked += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
      }
      EXPECT_GT(inked, 20) << int(style) << " compact " << isCompact;
    }
  }
}


// The sample letter of a box-less style reads on the dark card as on the light
// one: it takes the label colour, which stands off the card in both.
TEST(BannerButtonTest, SampleLettersOfBoxlessStylesReadOnTheDarkCard) {
  test::OptionsEnvironment environment;
  for (const TextBannerStyle style : {TextBannerStyle::underline, TextBannerStyle::none}) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
      SCOPED_TRACE(std::to_string(int(style)) + (appearance == Appearance::dark ? " dark" : ""));
      QWidget window;
      AppearanceManager::shared().setWidgetAppearance(&window, appearance);
      ToolOptionBannerButton* card =
          ToolOptionBannerButton::makeCard(style, false, false, true, 102, 44);
      // From here the window owns the card and destroys it at the end of each pass. The parent is
      // also where the card gets its appearance.
      card->setParent(&window);
      card->resize(102, 80);
      window.resize(120, 100);
      window.show();
      QApplication::processEvents();
      const QImage drawn = card->grab().toImage();
      const QRgb tile = drawn.pixel(5, 6);
      // The letter sits in the preview's middle.
      double strongest = 0;
      for (int y = 10; y < 40; ++y) {
        for (int x = 40; x < 62; ++x) {
          // The strongest pixel counts, since the letter's smoothed edges blend with the card and
          // the gaps around its strokes are card alone.
          strongest = std::max(strongest, test::contrastRatio(drawn.pixel(x, y), tile));
        }
      }
      EXPECT_GE(strongest, 4.5);
    }
  }
}

}  // namespace
}  // namespace quillmark
