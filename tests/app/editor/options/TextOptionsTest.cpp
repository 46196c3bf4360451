/*
 * Checks the inspector for the text tool: which rows it shows for each banner style, what it
 * reports when a control is used, and when it rebuilds. The fixture configures an
 * EditorToolOptionsView with an annotation, and the tests find its widgets by numeric view tag and
 * click them or call the view's handlers. They then compare three things: the changes collected in
 * the log, the view's own copy from displayed(), and rebuildCount(). A rebuild replaces the
 * widgets, so a pointer found earlier must be looked up again after it, whereas an update in place
 * keeps it usable.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/editor/EditorStyleEdits.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "app/editor/options/ToolOptionPopup.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/Enumeration.h"
#include "app/model/TextBannerStyle.h"
#include "platform/text/FontRegistry.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::EditorLog;

using test::tagged;

// Captions and tags of the colour cells, in layout order: "Text:0 Background:6".
std::string colorCells(EditorToolOptionsView& view) {
  // Each cell becomes caption:tag:width, as in "Text:0:40 Background:6:60", so one string
  // comparison checks the order, captions, tags and column widths together.
  std::string cells;
  for (ColorPaletteButton* button : descendantsOfType<ColorPaletteButton>(view.optionsRoot())) {
    // The caption and the width come from the column that holds the button, not from the button
    // itself. If a column had several labels, the last one found would be the caption.
    QWidget* column = button->parentWidget();
    QString caption;
    for (ChromeLabel* label : column->findChildren<ChromeLabel*>()) caption = label->text();
    if (!cells.empty()) cells += ' ';
    cells += caption.toStdString() + ':' + std::to_string(viewTag(*button)) + ':' +
             std::to_string(column->width());
  }
  return cells;
}

bool hasLabel(EditorToolOptionsView& view, const QString& text) {
  for (QLabel* label : view.optionsRoot().findChildren<QLabel*>()) {
    if (label->text() == text) return true;
  }
  return false;
}

class TextOptionsFixture : public ::testing::Test {
 protected:
  TextOptionsFixture() {
    // The fonts have to be registered before the first configure, because the font picker and the
    // emphasis segments depend on the faces that are available.
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
    view.resize(300, 1400);
    view.show();
    log.attach(view);
  }
  void show(const Annotation& annotation) {
    // Each call passes a new random id but the same image size, 1600 by 900.
    view.configure(Tool::text, annotation, true, Uuid::random(), Size{1600, 900}, 2);
  }
  static Annotation text(TextBannerStyle style) {
    // Only the banner style is set; the other fields keep the defaults of Annotation, which
    // several tests rely on.
    Annotation a(Tool::text, {10, 10}, {200, 60});
    a.textBanner = style;
    return a;
  }
  void click(HandCursorSegmentedControl& control, int segment) {
    // The click goes to the centre of the segment's own hit rectangle, so the helper needs no
    // knowledge of segment widths.
    const QRectF rect = control.segmentHitRects().at(std::size_t(segment));
    QTest::mouseClick(&control, Qt::LeftButton, {}, rect.center().toPoint());
  }
  void choose(ToolOptionPopup& popup, int index) {
    // Setting the index from code does not count as a user's choice in Qt, so activated is emitted
    // by hand. The index is set first, so that a handler reading the current item sees the new
    // one. The handler may rebuild the view, so the popup is not touched afterwards.
    popup.setCurrentIndex(index);
    emit popup.activated(index);
  }
  // Members are constructed in this order and destroyed in reverse, so the environment exists
  // before the view and outlives it.
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  EditorLog log;
};

TEST_F(TextOptionsFixture, RowsAndColorCellsFollowTheBannerStyle) {
  struct Case {
    TextBannerStyle style;
    std::string cells;
    bool titled;
    bool rounding;
    bool gradient;
    bool fontEnabled;
  };
  // Unboxed text, plain or handwritten, uses tags 0 and 6, while the banner styles use tags from 7
  // up. In each row one cell is 60 wide and the others 40. The flags after the cells say whether
  // the icon popup, the rounding slider and the gradient popup exist, and whether the font picker
  // is enabled.
  const Case cases[] = {
      {TextBannerStyle::none, "Text:0:40 Background:6:60", false, true, false, true},
      {TextBannerStyle::handwritten, "Text:0:40 Background:6:60", false, true, false, false},
      {TextBannerStyle::lockCard, "Title:9:40 Description:7:60 Fill:8:40 Icon:11:40 Border:12:40",
       true, false, false, true},
      {TextBannerStyle::titleInfo, "Title:9:40 Content:7:60 Fill:8:40 Icon:11:40 Border:12:40",
       true, false, false, true},
      {TextBannerStyle::gradientText, "Text:7:40 Border:12:60", false, false, true, true},
      {TextBannerStyle::gradientBorder, "Text:7:40 Background:8:60 Border:12:40", false, false,
       true, true},
      {TextBannerStyle::gradientFill, "Text:7:40 Background:8:60", false, false, true, true},
      {TextBannerStyle::pink, "Text:7:40 Background:8:60 Border:12:40", false, false, false, true},
      {TextBannerStyle::solid, "Text:7:40 Background:8:60", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(title(c.style)));
    show(text(c.style));
    EXPECT_EQ(colorCells(view), c.cells);
    EXPECT_EQ(tagged<BannerIconPopup>(view, 4604) != nullptr, c.titled);
    // The hint names the second field as its colour cell does: "description" for the lock card and
    // "content" for the other titled style.
    EXPECT_EQ(hasLabel(view, QStringLiteral("Double-click the title or description to edit "
                                            "inline. Tab switches between them.")),
              c.style == TextBannerStyle::lockCard);
    EXPECT_EQ(hasLabel(view, QStringLiteral("Double-click the title or content to edit inline. "
                                            "Tab switches between them.")),
              c.titled && c.style != TextBannerStyle::lockCard);
    EXPECT_EQ(tagged<MagnitudeSlider>(view, 4601) != nullptr, c.rounding);
    EXPECT_EQ(tagged<ToolOptionPopup>(view, 22) != nullptr, c.gradient);
    ASSERT_NE(tagged<TextFontPicker>(view, 10), nullptr);
    // The picker is present for each style and merely disabled for handwritten text, whose font
    // cannot be chosen.
    EXPECT_EQ(tagged<TextFontPicker>(view, 10)->isEnabled(), c.fontEnabled);
    ASSERT_NE(tagged<QAbstractButton>(view, 4602), nullptr);
    ASSERT_NE(tagged<HandCursorSegmentedControl>(view, 301), nullptr);
  }
}

TEST_F(TextOptionsFixture, GridKeepsTheOwnStyleAndSelectsItsRepresentative) {
  struct Case {
    TextBannerStyle style;
    TextBannerStyle lastCard;
    TextBannerStyle selected;
  };
  // A style without a card of its own takes the place of the last one, which is otherwise
  // underline. The highlighted card can be a different one: titleClassic sits in the last place,
  // but its representative titleInfo is lit.
  const Case cases[] = {
      {TextBannerStyle::none, TextBannerStyle::underline, TextBannerStyle::none},
      {TextBannerStyle::titleClassic, TextBannerStyle::titleClassic, TextBannerStyle::titleInfo},
      {TextBannerStyle::pink, TextBannerStyle::pink, TextBannerStyle::pink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(title(c.style)));
    show(text(c.style));
    const auto cards = descendantsOfType<ToolOptionBannerButton>(view.optionsRoot());
    // The count stays at 15 because the own style replaces a card instead of adding one. Stopping
    // here on failure also keeps back() from running on an empty list.
    ASSERT_EQ(cards.size(), 15u);
    EXPECT_EQ(cards.back()->preset(), c.lastCard);
    int on = 0;
    for (ToolOptionBannerButton* card : cards) {
      if (card->state()) {
        ++on;
        EXPECT_EQ(card->preset(), c.selected);
      }
    }
    // The check inside the loop would pass if no card were lit, so the lit ones are counted as
    // well.
    EXPECT_EQ(on, 1);
  }
}

// The inspector reports banner(style) alone; the copy it then shows must be
// what the editor makes of that one change.
TEST_F(TextOptionsFixture, ChoosingAStyleShowsTheEditorsExpansionForEveryStyle) {
  for (const TextBannerStyle target : allCases<TextBannerStyle>()) {
    Annotation start = text(TextBannerStyle::none);
    // Distinct colours, a hidden icon and bold turned off make it visible which fields a style
    // overwrites and which it leaves alone.
    start.color = Ink{0.1, 0.5, 0.2, 1};
    start.bannerTextColor = Ink{0, 0, 1, 1};
    start.bannerTitleColor = Ink{1, 0, 0, 1};
    start.bannerIcon = BannerIcon(2);
    start.bannerIconVisible = false;
    start.bold = false;
    SCOPED_TRACE(std::string(title(target)));
    show(start);
    // This copy has to be taken before the style is applied, since applying it changes what the
    // view displays. It is the starting point for the editor's own result below.
    const Annotation shown = view.displayed();
    log.changes.clear();
    view.applyBannerStyle(target);
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0].second, ToolStyleChange::banner(target));

    StyleEditContext context;
    context.tool = Tool::text;
    context.displayed = shown;
    context.hasSelection = true;
    Annotation expected = shown;
    // planStyleEdit expands the single banner change into the full list of changes, and applying
    // that list to the earlier copy gives the expected annotation.
    expected.apply(planStyleEdit(context, ToolStyleChange::banner(target)).changes);
    // These fields are also covered by the full comparison below; checked one by one, they show
    // which of them differs.
    EXPECT_EQ(view.displayed().bannerTitleColor, expected.bannerTitleColor);
    EXPECT_EQ(view.displayed().bannerTextColor, expected.bannerTextColor);
    EXPECT_EQ(view.displayed().bold, expected.bold);
    // The inspector keeps a style-only copy: compare it with the copy another
    // inspector makes of the editor's result.
    EditorToolOptionsView reference;
    reference.configure(Tool::text, expected, true, Uuid::random(), Size{1600, 900}, 2);
    Annotation mine = view.displayed();
    // The two inspectors were configured with different random ids, so the id is made equal before
    // the whole annotations are compared.
    mine.id = reference.displayed().id;
    EXPECT_TRUE(mine == reference.displayed());
    EXPECT_EQ(view.displayed().textBanner, target);
  }
}

TEST_F(TextOptionsFixture, ClickingTheOwnCardSendsNothingAndRebuildsNothing) {
  show(text(TextBannerStyle::titleClassic));
  const int builds = view.rebuildCount();
  // The representative is kept and clicked after the loop, because its click rebuilds the view and
  // would replace the cards still being walked through.
  ToolOptionBannerButton* representative = nullptr;
  for (ToolOptionBannerButton* card : descendantsOfType<ToolOptionBannerButton>(view.optionsRoot())) {
    if (card->preset() == TextBannerStyle::titleClassic) card->click();
    else if (card->preset() == TextBannerStyle::titleInfo) representative = card;
  }
  EXPECT_TRUE(log.changes.empty());
  EXPECT_EQ(view.rebuildCount(), builds);
  ASSERT_NE(representative, nullptr);
  // titleInfo is lit for a titleClassic text but is not its style, so this click is a real change:
  // one report and one rebuild.
  representative->click();
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::banner(TextBannerStyle::titleInfo));
  EXPECT_EQ(view.rebuildCount(), builds + 1);
}

TEST_F(TextOptionsFixture, IconNoneHidesAndAnIconShowsAgain) {
  Annotation card = text(TextBannerStyle::lockCard);
  card.bannerIcon = BannerIcon(3);
  card.bannerIconVisible = false;
  show(card);
  auto* popup = tagged<BannerIconPopup>(view, 4604);
  ASSERT_NE(popup, nullptr);
  // A hidden icon is shown as the "none" entry with tag −1, even though the annotation still
  // stores icon 3.
  EXPECT_EQ(popup->selectedTag(), -1);
  EXPECT_EQ(popup->count(), 38);
  choose(*popup, popup->findData(3) >= 0 ? popup->findData(3) : 4);
  // The index is read now because the next choice moves the popup to entry 0. Checked at the end,
  // it proves that the first choice was an icon and not "none".
  const int iconIndex = popup->currentIndex();
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second.kind(), ToolStyleChange::Kind::bannerIcon);
  // Only the icon change is reported, yet the view's copy becomes visible again, so choosing an
  // icon includes showing it. An unset flag would count as a failure here.
  EXPECT_TRUE(view.displayed().bannerIconVisible.value_or(false));
  // Entry 0 hides the icon through the visibility flag and sends no icon change.
  choose(*popup, 0);
  ASSERT_EQ(log.changes.size(), 2u);
  EXPECT_EQ(log.changes[1].second, ToolStyleChange::bannerIconVisible(false));
  EXPECT_GT(iconIndex, 0);
}

TEST_F(TextOptionsFixture, PresetColorsResetAnUnboxedTextAndReportOnlyBannerColors) {
  Annotation hand = text(TextBannerStyle::handwritten);
  hand.color = Ink{0, 0, 1, 1};
  hand.textBackdrop = Ink{1, 1, 0, 1};
  hand.bannerBorderColor = Ink{0, 1, 0, 1};
  show(hand);
  auto* preset = tagged<QAbstractButton>(view, 4602);
  ASSERT_NE(preset, nullptr);
  EXPECT_TRUE(preset->isEnabled());
  preset->click();
  ASSERT_EQ(log.changes.size(), 1u);
  // The report names just the two banner colours, both cleared. The resets of text colour,
  // backdrop and border colour checked next appear in the view's copy, not as further changes.
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::bannerColors(std::nullopt, std::nullopt));
  EXPECT_EQ(view.displayed().color, Ink::defaultMarkup);
  EXPECT_FALSE(view.displayed().textBackdrop);
  EXPECT_FALSE(view.displayed().bannerBorderColor);
  // With nothing left to reset the button turns itself off. The same pointer is still usable, so
  // the reset updates the row in place.
  EXPECT_FALSE(preset->isEnabled());
}

TEST_F(TextOptionsFixture, GradientPopupIsDisabledWhileASolidColourStandsIn) {
  Annotation fill = text(TextBannerStyle::gradientFill);
  // This solid background replaces the gradient, so choosing a gradient would have no visible
  // effect until the colour is cleared.
  fill.bannerBackgroundColor = Ink{0, 0, 1, 1};
  show(fill);
  auto* gradient = tagged<ToolOptionPopup>(view, 22);
  ASSERT_NE(gradient, nullptr);
  EXPECT_FALSE(gradient->isEnabled());
  EXPECT_EQ(gradient->toolTip(),
            QStringLiteral("Use Preset Colors to restore a gradient after choosing a solid color."));
  tagged<QAbstractButton>(view, 4602)->click();
  EXPECT_TRUE(gradient->isEnabled());
  // The click on Preset Colors has logged a change of its own, which must not count in the checks
  // that follow.
  log.changes.clear();
  choose(*gradient, int(fill.bannerGradient));
  EXPECT_TRUE(log.changes.empty());
  // Adding one modulo 5 always gives a different index from 0 to 4; from 4 it wraps round to 0.
  const int other = (int(fill.bannerGradient) + 1) % 5;
  choose(*gradient, other);
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::bannerGradient(TextBannerGradient(other)));
}

TEST_F(TextOptionsFixture, AlignmentAndRoundingSendTheirValues) {
  show(text(TextBannerStyle::none));
  auto* rounding = tagged<MagnitudeSlider>(view, 4601);
  ASSERT_NE(rounding, nullptr);
  EXPECT_DOUBLE_EQ(rounding->value(), 20);
  rounding->setValue(35);
  // Setting the value from code sends no action, so the handler is called directly. The slider
  // counts in percent and the change in fractions, so 35 becomes 0.35.
  view.textBackdropRoundingChanged(*rounding);
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::textBackdropRounding(0.35));
  auto* alignment = tagged<HandCursorSegmentedControl>(view, 301);
  // A click on the alignment already in use is not reported, so the count stays at 1 from the
  // rounding change.
  click(*alignment, int(view.displayed().textAlignment));
  EXPECT_EQ(log.changes.size(), 1u);
  click(*alignment, 2);
  ASSERT_EQ(log.changes.size(), 2u);
  EXPECT_EQ(log.changes[1].second, ToolStyleChange::textAlignment(TextAlignment(2)));
}

// Gelasio has bold and italic faces; Kalam has a bold face and no italic.
TEST_F(TextOptionsFixture, EmphasisSegmentsFollowTheFontsFaces) {
  struct Case {
    TextBannerStyle style;
    QString font;
    bool bold;
    bool italic;
  };
  // In the third row the style overrules the font: Gelasio has an italic face, but handwritten
  // text still offers none.
  const Case cases[] = {
      {TextBannerStyle::none, QStringLiteral("Gelasio-Regular"), true, true},
      {TextBannerStyle::none, QStringLiteral("Kalam-Regular"), true, false},
      {TextBannerStyle::handwritten, QStringLiteral("Gelasio-Regular"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font.toStdString());
    Annotation a = text(c.style);
    a.fontName = c.font;
    show(a);
    auto* emphasis = tagged<HandCursorSegmentedControl>(view, 300);
    ASSERT_NE(emphasis, nullptr);
    EXPECT_EQ(emphasis->isEnabledForSegment(0), c.bold);
    EXPECT_EQ(emphasis->isEnabledForSegment(1), c.italic);
    // Underline is drawn without a special face, so it stays available for each of these fonts.
    EXPECT_TRUE(emphasis->isEnabledForSegment(2));
    EXPECT_EQ(emphasis->toolTipForSegment(1),
              c.italic ? QStringLiteral("Italic")
                       : QStringLiteral("This font family has no italic variant"));
  }
}

TEST_F(TextOptionsFixture, HandwrittenBoldSwitchesTheHandwritingWeight) {
  show(text(TextBannerStyle::handwritten));
  auto* picker = tagged<TextFontPicker>(view, 10);
  EXPECT_FALSE(picker->isEnabled());
  EXPECT_TRUE(picker->toolTip().startsWith(QStringLiteral("Handwritten uses")));
  auto* emphasis = tagged<HandCursorSegmentedControl>(view, 300);
  EXPECT_FALSE(emphasis->isSelectedForSegment(1));
  // The first click turns bold on and the second turns it off. For handwritten text both are sent
  // as a handwriting weight, not as the bold flag of ordinary text.
  click(*emphasis, 0);
  click(*emphasis, 0);
  ASSERT_EQ(log.changes.size(), 2u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::handwritingWeight(true));
  EXPECT_EQ(log.changes[1].second, ToolStyleChange::handwritingWeight(false));
}

TEST_F(TextOptionsFixture, UnderlineTogglesAloneAndLeavesBoldAndItalic) {
  Annotation a = text(TextBannerStyle::none);
  a.fontName = QStringLiteral("Gelasio-Regular");
  a.bold = true;
  show(a);
  auto* emphasis = tagged<HandCursorSegmentedControl>(view, 300);
  EXPECT_TRUE(emphasis->isSelectedForSegment(0));
  // Segment 2 is underline, after bold at 0 and italic at 1. Two clicks switch it on and off
  // again, and each reports a single change.
  click(*emphasis, 2);
  click(*emphasis, 2);
  ASSERT_EQ(log.changes.size(), 2u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::underline(true));
  EXPECT_EQ(log.changes[1].second, ToolStyleChange::underline(false));
  EXPECT_TRUE(emphasis->isSelectedForSegment(0));
  EXPECT_FALSE(emphasis->isSelectedForSegment(1));
}

TEST_F(TextOptionsFixture, AnotherFontIsSentAndRebuildsTheCurrentOneSendsNothing) {
  Annotation a = text(TextBannerStyle::none);
  a.fontName = QStringLiteral("Kalam-Regular");
  show(a);
  auto* picker = tagged<TextFontPicker>(view, 10);
  const int builds = view.rebuildCount();
  // Kalam is already the font in use, so choosing it again neither reports nor rebuilds.
  choose(*picker, picker->findText(QStringLiteral("Kalam")));
  EXPECT_TRUE(log.changes.empty());
  EXPECT_EQ(view.rebuildCount(), builds);
  // The item names the face Futura draws here; the stored name stays Futura's.
  choose(*picker, picker->findText(QStringLiteral("URW Gothic")));
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::font(QStringLiteral("Futura-Medium")));
  EXPECT_EQ(view.rebuildCount(), builds + 1);
  // The rebuild made a new picker, so the old pointer is only compared here and must not be used
  // any more.
  EXPECT_NE(tagged<TextFontPicker>(view, 10), picker);
}

TEST_F(TextOptionsFixture, SizeSliderIsAPercentOfTheImageAndStretchesForLargerValues) {
  Annotation a = text(TextBannerStyle::none);
  a.textSizePercent = 30;
  show(a);
  auto* size = tagged<MagnitudeSlider>(view, 1);
  ASSERT_NE(size, nullptr);
  // The slider normally ends at 24. A stored size of 30 raises the maximum to 30, so the knob can
  // show the value instead of being cut off at 24.
  EXPECT_DOUBLE_EQ(size->maximum(), 30);
  EXPECT_DOUBLE_EQ(size->value(), 30);
  a.textSizePercent = 10;
  show(a);
  // The slider is looked up again because the second show may have replaced it. With a size of 10
  // the maximum is back at 24.
  EXPECT_DOUBLE_EQ(tagged<MagnitudeSlider>(view, 1)->maximum(), 24);
}

TEST_F(TextOptionsFixture, CellPreviewsFollowTheStyleAndAColourChangeRefreshesInPlace) {
  struct Case {
    TextBannerStyle style;
    int tag;
    bool gradient;
    bool holographic;
    bool neon;
    bool none;
  };
  // Each row names a cell by its tag and the one special preview it should have: a text gradient,
  // a holographic background, neon border colours or the sign for no colour.
  const Case cases[] = {
      {TextBannerStyle::gradientText, 7, true, false, false, false},
      {TextBannerStyle::holographic, 8, false, true, false, false},
      {TextBannerStyle::neon, 12, false, false, true, false},
      {TextBannerStyle::bracket, 8, false, false, false, true},
      {TextBannerStyle::none, 6, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(title(c.style)));
    show(text(c.style));
    auto* cell = tagged<ColorPaletteButton>(view, c.tag);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textGradient().has_value(), c.gradient);
    EXPECT_EQ(cell->holographicBackground(), c.holographic);
    EXPECT_EQ(cell->borderGradientColors().has_value(), c.neon);
    EXPECT_EQ(cell->showsNone(), c.none);
    // Tag 12 is the border cell, the one drawn as a border preview.
    EXPECT_EQ(cell->borderPreview(), c.tag == 12);
  }
  show(text(TextBannerStyle::solid));
  const int builds = view.rebuildCount();
  auto* background = tagged<ColorPaletteButton>(view, 8);
  // Unlike a style or font change, a colour change keeps the rows. The button found before it must
  // therefore show the new colour itself.
  view.applyStyleChange(ToolStyleChange::bannerColors(std::nullopt, Ink{0, 0.5, 0, 1}));
  EXPECT_EQ(view.rebuildCount(), builds);
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // commas inside the braces.
  EXPECT_EQ(background->color(), (Ink{0, 0.5, 0, 1}).color());
  EXPECT_TRUE(tagged<QAbstractButton>(view, 4602)->isEnabled());
}

TEST_F(TextOptionsFixture, AGalleryChoiceAppliesTheStyleAndRebuilds) {
  show(text(TextBannerStyle::none));
  const int builds = view.rebuildCount();
  // A choice from the gallery takes the same path as a card: one banner change, one rebuild, and
  // the popover ends up closed.
  view.chooseGalleryBanner(TextBannerStyle::neon);
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::banner(TextBannerStyle::neon));
  EXPECT_EQ(view.rebuildCount(), builds + 1);
  EXPECT_FALSE(view.bannerPopover().isShown());
  // The own style now has a card in place of the last one.
  EXPECT_EQ(descendantsOfType<ToolOptionBannerButton>(view.optionsRoot()).back()->preset(),
            TextBannerStyle::neon);
}

TEST(TextOptionsScreenshots, SavesTheTextInspectorLightAndDark) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  // Without the variable the test is skipped, so ordinary runs write no files. The folder has to
  // exist already, since saving an image does not create it.
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  test::OptionsEnvironment environment;
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  for (const auto& [appearance, name] :
       {std::pair{Appearance::light, "light"}, {Appearance::dark, "dark"}}) {
    // The appearance is set before the view is created, so its widgets are built and painted in
    // the right colours from the start.
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    for (const auto& [style, styleName] :
         {std::pair{TextBannerStyle::none, "plain"}, {TextBannerStyle::titleInfo, "titled"},
          {TextBannerStyle::gradientFill, "gradient"}}) {
      // A new view for each combination keeps the six images, three styles in two appearances,
      // independent of each other.
      EditorToolOptionsView view;
      view.resize(300, 1500);
      Annotation a(Tool::text, {10, 10}, {200, 60});
      a.textBanner = style;
      a.fontName = QStringLiteral("Gelasio-Regular");
      view.configure(Tool::text, a, true, Uuid::random(), Size{1600, 900}, 2);
      view.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
      // After the window is exposed, a short pause lets pending layout and paint events run before
      // the picture is taken.
      QTest::qWait(50);
      // The name joins style and appearance, for example text-plain-light.png.
      view.grab().save(QString::fromUtf8(folder) + "/text-" + styleName + "-" + name + ".png");
    }
  }
}

}  // namespace
}  // namespace quillmark
