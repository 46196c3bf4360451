/*
 * Checks how a colour travels from the picker to an annotation's style. The first tests drive
 * AnnotationColorPickerViewController alone, through its swatches, opacity slider and the shared
 * ColorPanel, and record what its callbacks send. Swatches and palette buttons are rendered and
 * probed at single pixels. SessionTest then puts palette buttons into an EditorToolOptionsView,
 * where a button's tag and the current tool decide which ToolStyleChange a colour becomes, and
 * checks that switching buttons ends the earlier session and that stale callbacks have no effect.
 * Popover placement is checked as plain arithmetic.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/chrome/SidebarChoiceButton.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/ColorPaletteButton.h"
#include "app/editor/options/ColorPanel.h"
#include "app/editor/options/ColorSwatches.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/RainbowColorWell.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/RedactionColor.h"

#include <QColorDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace quillmark {
namespace {

const Ink red = ink(AnnotationColorPreset::red);

// --- The picker -------------------------------------------------------------

TEST(ColorPicker, ConfiguringShowsTheChoiceNameAndOpacity) {
  test::OptionsEnvironment environment;
  struct Case {
    const char* name;
    Ink color;
    bool none, retains, opaqueOnly;
    // -1 is the None swatch, and the others carry the value of their AnnotationColorPreset. Empty
    // means that no swatch is selected, as when the custom well is.
    std::optional<int> selectedTag;
    QString colorName;
    QString percent;
    double sliderValue;
    bool customWell;
  };
  // An alpha of 0 shows None even without the none flag. With none and retains both set, blue at
  // 0.6 still reads None and 0%. opaqueOnly overrides both: red at 0.3 with the none flag is shown
  // as Red at 100%.
  for (const Case& c : std::vector<Case>{
           {"transparent is None", Ink{1, 0, 0, 0}, false, false, false, -1, "None", "0%", 0,
            false},
           {"None keeping opacity", Ink{0, 0, 1, 0.6}, true, true, false, -1, "None", "0%", 0,
            false},
           {"red at half", Ink{red.r, red.g, red.b, 0.5}, false, false, false, 0, "Red", "50%", 0.5,
            false},
           {"opaque teal", ink(AnnotationColorPreset::teal), false, false, false, 7, "Teal", "100%",
            1, false},
           {"custom", Ink{0.3, 0.6, 0.2, 1}, false, false, false, std::nullopt, "Custom", "100%", 1,
            true},
           {"opaque only ignores None and alpha", Ink{red.r, red.g, red.b, 0.3}, true, false, true,
            0, "Red", "100%", 1, false},
       }) {
    AnnotationColorPickerViewController picker;
    picker.configure(c.color, QStringLiteral("Border color"), c.none, c.retains, c.opaqueOnly);
    EXPECT_EQ(picker.colorName().text(), c.colorName) << c.name;
    EXPECT_EQ(picker.opacityValue().text(), c.percent) << c.name;
    EXPECT_EQ(picker.opacitySlider().value(), c.sliderValue) << c.name;
    EXPECT_EQ(picker.renderedSelection(), c.selectedTag) << c.name;
    EXPECT_EQ(picker.renderedAdvancedSelection(), c.customWell) << c.name;
    for (SidebarChoiceButton* swatch : picker.swatches()) {
      // An empty optional is unequal to every int, so the custom case expects Not selected from
      // all swatches.
      const bool selected = c.selectedTag == viewTag(*swatch);
      EXPECT_EQ(accessibilityValue(*swatch), selected ? "Selected" : "Not selected") << c.name;
    }
    // isHidden() is asked because the picker's view is not shown in this test; isVisible() would
    // be false whatever opaqueOnly says.
    EXPECT_EQ(picker.opacityRow().isHidden(), c.opaqueOnly) << c.name;
    EXPECT_EQ(picker.swatch(-1)->isHidden(), c.opaqueOnly) << c.name;
    EXPECT_EQ(picker.advancedWell().supportsAlpha(), !c.opaqueOnly) << c.name;
    // The title's first letter is lowered inside the phrase: Border color with Teal reads Selected
    // border color: Teal.
    EXPECT_EQ(picker.preview().accessibleName(),
              QStringLiteral("Selected border color: ") + c.colorName)
        << c.name;
  }
}

TEST(ColorPicker, ChoicesKeepOrRestoreTheOpacity) {
  test::OptionsEnvironment environment;
  struct Case {
    const char* name;
    Ink start;
    bool none, retains;
    int tag;
    double alpha;  // of the colour sent
  };
  // Alpha 0 is not carried over, or the chosen preset would stay invisible; it becomes 1. With
  // retains, the 0.4 behind None comes back on the preset. In the last case blue at 0.4 passes its
  // 0.4 on to the preset with tag 0, red.
  for (const Case& c : std::vector<Case>{
           {"a preset after None is opaque", Ink{0, 0, 1, 0}, true, false, 5, 1},
           {"kept opacity returns with the preset", Ink{0, 0, 1, 0.4}, true, true, 5, 0.4},
           {"a preset keeps the opacity", Ink{0, 0, 1, 0.4}, false, false, 0, 0.4},
       }) {
    AnnotationColorPickerViewController picker;
    std::vector<Ink> sent;
    picker.onSelect = [&](const Ink& ink) { sent.push_back(ink); };
    picker.configure(c.start, QStringLiteral("Fill color"), c.none, c.retains, false);
    picker.choose(*picker.swatch(c.tag));
    ASSERT_EQ(sent.size(), 1u) << c.name;
    const Ink expected = ink(AnnotationColorPreset(c.tag));
    EXPECT_EQ(sent[0], (Ink{expected.r, expected.g, expected.b, c.alpha})) << c.name;
    EXPECT_FALSE(picker.selectedNone()) << c.name;
  }
  // None, and the opacity dragged to 0, both land on None; only the first says so.
  AnnotationColorPickerViewController picker;
  int nones = 0;
  std::vector<Ink> sent;
  picker.onSelectNone = [&] { ++nones; };
  picker.onSelect = [&](const Ink& ink) { sent.push_back(ink); };
  picker.configure(red, QStringLiteral("Color"), false, false, false);
  picker.choose(*picker.swatch(-1));
  EXPECT_EQ(nones, 1);
  EXPECT_TRUE(picker.selectedNone());
  picker.configure(red, QStringLiteral("Color"), false, false, false);
  picker.opacitySlider().setValue(0);
  // Called by hand after setValue(), in place of a drag. Exactly one colour must follow, with
  // alpha 0, so this road to None goes through onSelect and not onSelectNone.
  picker.opacityChanged();
  EXPECT_EQ(nones, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].a, 0);
  EXPECT_TRUE(picker.selectedNone());
  EXPECT_EQ(picker.colorName().text(), "None");
}

TEST(ColorPicker, AnOpacityDragIsOneBracket) {
  test::OptionsEnvironment environment;
  AnnotationColorPickerViewController picker;
  std::string events;
  // T and F mark the tracking callback going on and off, S a colour sent. One string keeps the
  // order across both callbacks, which separate counters would lose.
  picker.onTracking = [&](bool on) { events += on ? 'T' : 'F'; };
  picker.onSelect = [&](const Ink&) { events += 'S'; };
  picker.configure(red, QStringLiteral("Color"), false, false, false);
  QWidget& view = picker.view();
  view.show();
  ToolOptionSlider& slider = picker.opacitySlider();
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(40, 10));
  QTest::mouseMove(&slider, QPoint(80, 10));
  QTest::mouseMove(&slider, QPoint(120, 10));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(120, 10));
  EXPECT_EQ(events, "TSSSF");
  EXPECT_LT(picker.selectedColor().a, 1);
}

TEST(ColorPicker, TabGoesRoundTheShownControls) {
  test::OptionsEnvironment environment;
  for (const bool opaqueOnly : {false, true}) {
    AnnotationColorPickerViewController picker;
    picker.configure(red, QStringLiteral("Color"), false, false, opaqueOnly);
    const std::vector<QWidget*> loop = picker.keyViewLoop();
    ASSERT_EQ(loop.size(), opaqueOnly ? 11u : 13u);  // 10 or 11 swatches, the well, the slider
    EXPECT_EQ(loop.back(), opaqueOnly ? static_cast<QWidget*>(&picker.advancedWell())
                                      : static_cast<QWidget*>(&picker.opacitySlider()));
    picker.view().show();
    // Where Tab goes from each control: the next shown control that takes focus.
    const auto next = [](QWidget* from) {
      // Qt's focus chain is circular and also holds widgets that Tab skips. The walk ends at the
      // latest when it is back at its start, so it cannot run forever.
      QWidget* widget = from->nextInFocusChain();
      while (widget != from && !(widget->isVisible() && widget->isEnabled() &&
                                 (widget->focusPolicy() & Qt::TabFocus))) {
        widget = widget->nextInFocusChain();
      }
      return widget;
    };
    for (std::size_t i = 0; i < loop.size(); ++i) {
      EXPECT_EQ(next(loop[i]), loop[(i + 1) % loop.size()]) << opaqueOnly << " at " << i;
    }
  }
}

TEST(ColorPicker, TheWellTakesColoursFromTheSharedPanelUntilReplaced) {
  test::OptionsEnvironment environment;
  AnnotationColorPickerViewController picker;
  std::vector<Ink> sent;
  picker.onSelect = [&](const Ink& ink) { sent.push_back(ink); };
  picker.configure(red, QStringLiteral("Color"), false, false, true);
  // Kept so that its address can be compared after resetAdvancedWell(). It is not dereferenced
  // once the well has been replaced.
  RainbowColorWell* well = &picker.advancedWell();
  well->click();
  ASSERT_NE(ColorPanel::existing(), nullptr);
  EXPECT_TRUE(ColorPanel::existing()->isVisible());
  // opaqueOnly reaches the panel through the well: with no alpha to choose, the channel is not
  // offered, and the 0.5 set next is still sent as 1.
  EXPECT_FALSE(ColorPanel::existing()->testOption(QColorDialog::ShowAlphaChannel));
  ColorPanel::existing()->setCurrentColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].a, 1);  // opaque only
  EXPECT_EQ(picker.colorName().text(), "Custom");
  picker.resetAdvancedWell();
  EXPECT_FALSE(ColorPanel::existing()->isVisible());
  EXPECT_NE(&picker.advancedWell(), well);
  // The panel object outlives its hiding and can still be given a colour, so this shows that the
  // old well no longer listens, not merely that the panel is out of sight.
  ColorPanel::existing()->setCurrentColor(QColor(Qt::green));
  EXPECT_EQ(sent.size(), 1u);  // the old well's panel reaches no one
}

// --- Swatch drawings --------------------------------------------------------

bool isRed(QRgb pixel) {
  // Loose bounds, since a smoothed line blends with what is under it. The alpha bound rejects
  // see-through pixels whose colour would otherwise count.
  return qRed(pixel) > 200 && qGreen(pixel) < 110 && qBlue(pixel) < 110 && qAlpha(pixel) > 200;
}

TEST(ColorSwatches, TheNoneDiagonalRisesToTheRight) {
  test::OptionsEnvironment environment;
  const ControlImage image =
      ColorSwatches::swatchImage(QSizeF(30, 30), [](QPainter& painter, const QRectF& rect) {
        ColorSwatches::drawNoneSwatch(painter, false, rect, 30);
      });
  const QImage pixels = test::render(image, QSize(30, 30));
  EXPECT_TRUE(isRed(pixels.pixel(4, 25)));  // bottom left
  EXPECT_TRUE(isRed(pixels.pixel(25, 4)));  // top right
  EXPECT_FALSE(isRed(pixels.pixel(4, 4)));  // top left
  EXPECT_FALSE(isRed(pixels.pixel(25, 25)));
}

TEST(ColorSwatches, TranslucentColoursShowTheCheckerboardAndSelectionTheRing) {
  test::OptionsEnvironment environment;
  const auto swatch = [](Ink color) {
    return test::render(ColorSwatches::swatchImage(QSizeF(30, 30),
                                                   [color](QPainter& painter, const QRectF& rect) {
                                                     ColorSwatches::drawColorSwatch(painter, rect,
                                                                                    30, color);
                                                   }),
                        QSize(30, 30));
  };
  // Clear: two neighbouring cells are the two greys.
  const QImage clear = swatch(Ink{0, 0, 0, 0});
  // The two points are 6 pixels apart on one row, which puts them in different cells. For the
  // opaque red they must be equal, as nothing shows through.
  EXPECT_NE(qRed(clear.pixel(9, 9)), qRed(clear.pixel(15, 9)));
  const QImage opaque = swatch(red);
  EXPECT_EQ(opaque.pixel(9, 9), opaque.pixel(15, 9));
  const auto preset = [](bool selected) {
    return test::render(
        ColorSwatches::swatchImage(QSizeF(30, 30),
                                   [selected](QPainter& painter, const QRectF& rect) {
                                     ColorSwatches::drawPresetSwatch(
                                         painter, AnnotationColorPreset::green, selected, rect);
                                   }),
        QSize(30, 30));
  };
  const QRgb ring = preset(true).pixel(15, 1);
  EXPECT_GT(qBlue(ring), qRed(ring));  // the accent ring at the edge
  EXPECT_EQ(qAlpha(preset(false).pixel(15, 0)), 0);
}

// --- The palette button -------------------------------------------------------

TEST(ColorPaletteButton, PreviewsReadTheirColour) {
  test::OptionsEnvironment environment;
  struct Case {
    QColor color;
    bool none;
    QString value;
  };
  // The name goes by the red, green and blue parts, so red at half alpha is still Red. 10, 20, 30
  // matches no preset and gets the general name. setShowsNone(true) wins over the colour, which is
  // that of Red in the last case.
  for (const Case& c :
       std::vector<Case>{{QColor::fromRgbF(1, 59 / 255.f, 48 / 255.f, 0.5f), false, "Red"},
                         {QColor(10, 20, 30), false, "Current color"},
                         {QColor(255, 59, 48), true, "None"}}) {
    ColorPaletteButton button;
    button.setColor(c.color);
    button.setShowsNone(c.none);
    EXPECT_EQ(accessibilityValue(button), c.value);
  }
  ColorPaletteButton fresh;
  EXPECT_TRUE(fresh.image().isNull());  // bezel and badge only until a colour is set
  fresh.resize(24, 24);
  EXPECT_EQ(fresh.badgeDiameter(), 11);
  fresh.resize(40, 40);
  EXPECT_EQ(fresh.badgeDiameter(), 14);
}

TEST(ColorPaletteButton, EachModeDrawsItsPreview) {
  test::OptionsEnvironment environment;
  struct Case {
    const char* name;
    std::function<void(ColorPaletteButton&)> setup;
    QPoint probe;
    std::function<bool(QRgb)> expect;
  };
  const auto colored = [](QRgb p) {
    // Nearly opaque and not grey: a pixel with three equal channels fails, so a neutral bezel
    // cannot pass for a gradient.
    return qAlpha(p) > 200 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p));
  };
  // The probes fit a 40 by 40 button. (20, 20) is its middle, where a plain colour must be blue
  // but a border preview must not, because a ring leaves the middle open. The None probe at (9,
  // 30) lies on the lower left part of the diagonal.
  const std::vector<Case> cases{
      {"plain",
       [](ColorPaletteButton& b) { b.setColor(QColor(0, 0, 255)); },
       {20, 20},
       [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60; }},
      {"border ring",
       [](ColorPaletteButton& b) {
         b.setBorderPreview(true);
         b.setColor(QColor(0, 0, 255));
       },
       {20, 20},
       [](QRgb p) { return qBlue(p) < 200 || qRed(p) > 60; }},
      {"none", [](ColorPaletteButton& b) { b.setShowsNone(true); }, {9, 30}, isRed},
      {"spectrum", [](ColorPaletteButton& b) { b.setShowsSpectrum(true); }, {20, 12}, colored},
      {"border gradient",
       [](ColorPaletteButton& b) {
         b.setBorderGradientColors(std::vector<Ink>{Ink{1, 0, 0, 1}, Ink{0, 0, 1, 1}});
       },
       {5, 20},
       colored},
      {"text gradient",
       [](ColorPaletteButton& b) { b.setTextGradient(TextBannerGradient::sunset); },
       {20, 20},
       colored},
      {"holographic",
       [](ColorPaletteButton& b) { b.setHolographicBackground(true); },
       {20, 20},
       colored},
  };
  for (const Case& c : cases) {
    ColorPaletteButton button;
    button.resize(40, 40);
    c.setup(button);
    const QImage image = test::render(button);
    EXPECT_TRUE(c.expect(image.pixel(c.probe)))
        << c.name << " " << std::hex << image.pixel(c.probe);
  }
  // A disabled button fades its preview and loses the badge.
  ColorPaletteButton enabled, disabled;
  for (ColorPaletteButton* b : {&enabled, &disabled}) {
    b->resize(40, 40);
    b->setColor(QColor(0, 0, 255));
  }
  disabled.setEnabled(false);
  const QImage on = test::render(enabled), off = test::render(disabled);
  EXPECT_NE(on.pixel(32, 8), off.pixel(32, 8));  // the badge corner
  // Blue less red measures how strong the blue is. Fading the preview brings the two channels
  // closer together, so the disabled value must be the smaller one.
  EXPECT_GT(qBlue(on.pixel(20, 20)) - qRed(on.pixel(20, 20)),
            qBlue(off.pixel(20, 20)) - qRed(off.pixel(20, 20)));
}

// --- The session --------------------------------------------------------------

class SessionTest : public ::testing::Test {
 protected:
  // Replaces the view's rows with two palette buttons of the same tag. The override runs when
  // configure() builds the rows, not here, so a test has to set tag and initial before it calls
  // show().
  SessionTest() {
    view.resize(300, 600);
    log.attach(view);
    view.rowsOverride = [this](EditorToolOptionsView& options) {
      buttons.clear();
      for (int i = 0; i < 2; ++i) {
        auto* button = new ColorPaletteButton();
        // Has to match the view's tool: a button whose ownerTool differs opens nothing when
        // clicked.
        button->ownerTool = options.tool();
        setViewTag(*button, tag);
        button->setColor(initial.color());
        button->setShowsNone(initial.a == 0);
        button->setFixedSize(34, 34);
        // options is the context object, so Qt drops the connection when either the button or the
        // view is destroyed, and the captured references are not used after that.
        QObject::connect(button, &QAbstractButton::clicked, &options,
                         [&options, button] { options.colorPickerClicked(*button); });
        options.addOptionRow(QStringLiteral("Color"), button, nullptr, false, 34, 44);
        buttons.push_back(button);
      }
    };
  }
  // style edits the annotation before it is configured, so a case can start from a given fill or
  // border. Without a selection argument the view is configured with an empty one.
  void show(Tool tool, std::function<void(Annotation&)> style = nullptr,
            std::optional<Uuid> selection = std::nullopt) {
    Annotation annotation(tool, {0, 0}, {100, 100});
    if (style) style(annotation);
    view.configure(tool, annotation, true, selection, Size{1200, 760}, 2);
    view.show();
    QApplication::processEvents();
  }
  // Declared first, so it is constructed before the view's widgets and destroyed after them.
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  test::EditorLog log;
  std::vector<ColorPaletteButton*> buttons;
  int tag = 0;
  Ink initial = Ink{1, 0, 0, 1};
};

TEST_F(SessionTest, AColourBecomesTheChangeOfItsToolAndTarget) {
  const Ink c{0.2, 0.4, 0.6, 1};
  const Ink clear{0.2, 0.4, 0.6, 0};
  // A shadow change carries the whole shadow, so the expected one starts from the arrow's
  // effective shadow and differs in the tint alone.
  AnnotationShadow tinted = Annotation(Tool::arrow, {}, {}).effectiveShadow();
  tinted.tint = c;
  struct Case {
    const char* name;
    Tool tool;
    int tag;
    Ink color;
    std::optional<ToolStyleChange> change;
    std::function<void(Annotation&)> style = nullptr;
  };
  // A tag has meaning only together with the tool: 7 is the banner text on text but the shadow
  // tint on an arrow. Banner text and background travel in one change, so the text case also
  // carries the yellow background already set. A backdrop of alpha 0 is sent as nullopt. Redaction
  // drops the alpha of 0.5: white becomes the preset, and the other colour is sent opaque. A
  // repeated colour is no change, but the same fill colour is one while the shape is unfilled.
  const std::vector<Case> cases{
      {"highlight", Tool::highlight, 3, c, ToolStyleChange::highlightColor(c)},
      {"banner border", Tool::text, 12, c, ToolStyleChange::bannerBorderColor(c)},
      {"banner icon", Tool::text, 11, c, ToolStyleChange::bannerIconColor(c)},
      {"banner title", Tool::text, 9, c, ToolStyleChange::bannerTitleColor(c)},
      {"banner text", Tool::text, 7, c, ToolStyleChange::bannerColors(c, Ink{1, 1, 0, 1}),
       [](Annotation& a) {
         a.bannerBackgroundColor = Ink{1, 1, 0, 1};
       }},
      {"banner background", Tool::text, 8, c, ToolStyleChange::bannerColors(std::nullopt, c)},
      {"backdrop", Tool::text, 6, c, ToolStyleChange::textBackdrop(c)},
      {"backdrop removed", Tool::text, 6, clear, ToolStyleChange::textBackdrop(std::nullopt),
       [](Annotation& a) {
         a.textBackdrop = Ink{1, 1, 1, 1};
       }},
      {"arrow glow", Tool::arrow, 5, c, ToolStyleChange::arrowGlowColor(c)},
      {"arrow border", Tool::arrow, 4, c, ToolStyleChange::arrowBorder(c)},
      {"arrow shadow tint", Tool::arrow, 7, c, ToolStyleChange::shadow(tinted)},
      {"fill", Tool::rectangle, 3, c, ToolStyleChange::shapeFillColor(c)},
      {"counter border", Tool::counter, 2, c, ToolStyleChange::counterBorder(c)},
      {"counter number", Tool::counter, 1, c, ToolStyleChange::foreground(c)},
      {"main colour", Tool::rectangle, 0, c, ToolStyleChange::color(c)},
      {"freehand inner", Tool::freehand, 682, c, ToolStyleChange::freehandInnerColor(c)},
      {"freehand glow", Tool::freehand, 681, c, ToolStyleChange::freehandGlowColor(c)},
      {"redaction preset", Tool::redact, 0, Ink{1, 1, 1, 0.5},
       ToolStyleChange::redactionColor(RedactionColor::white)},
      {"redaction custom", Tool::redact, 0, Ink{0.2, 0.4, 0.6, 0.5},
       ToolStyleChange::redactionCustomColor(c)},
      {"the colour it has", Tool::rectangle, 0, ShapeStyle::defaultColor, std::nullopt},
      {"the fill it has, unfilled", Tool::rectangle, 3, ShapeStyle::defaultColor,
       ToolStyleChange::shapeFillColor(ShapeStyle::defaultColor)},
  };
  for (const Case& k : cases) {
    tag = k.tag;
    log.changes.clear();
    show(k.tool, k.style);
    ASSERT_TRUE(view.prepareColorPicker(*buttons[0])) << k.name;
    view.colorPicker().onSelect(k.color);
    if (k.change) {
      ASSERT_EQ(log.changes.size(), 1u) << k.name;
      EXPECT_EQ(log.changes[0].second, *k.change) << k.name;
    } else {
      EXPECT_TRUE(log.changes.empty()) << k.name;
    }
    view.endColorPickerSession();
    // Another tool in between, so the next case's rows are built afresh.
    view.configure(Tool::spotlight, Annotation(Tool::spotlight, {}, {}), true, std::nullopt,
                   Size{1200, 760}, 2);
  }
}

TEST_F(SessionTest, AVisibleBorderOnABorderlessArrowIsOneNamedStep) {
  tag = 4;
  show(Tool::arrow, [](Annotation& a) { a.arrowBorderWidth = 0; });
  ASSERT_TRUE(view.prepareColorPicker(*buttons[0]));
  const Ink c{0, 0, 0, 1};
  view.colorPicker().onSelect(c);
  EXPECT_TRUE(log.changes.empty());
  ASSERT_EQ(log.lists.size(), 1u);
  EXPECT_EQ(log.lists[0].second, "Change Arrow Border");
  // A colour alone would stay unseen at width 0, so the width goes to 5 in the same list. Both
  // travel under one name inside one tracking pair, and log.changes stays empty.
  EXPECT_EQ(log.lists[0].first,
            (std::vector<ToolStyleChange>{ToolStyleChange::arrowBorder(c),
                                          ToolStyleChange::arrowBorderWidth(5)}));
  EXPECT_EQ(log.tracking, "TF");
}

TEST_F(SessionTest, NoneOnAShapeFillOnlySwitchesTheFillOff) {
  tag = 3;
  show(Tool::rectangle, [](Annotation& a) {
    a.shapeFilled = true;
    a.shapeFillColor = Ink{0, 1, 0, 1};
  });
  ASSERT_TRUE(view.prepareColorPicker(*buttons[0]));
  view.colorPicker().onSelectNone();
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::filled(false));
  EXPECT_TRUE(buttons[0]->showsNone());
  // The stored green survives, since None sends filled(false) and no new fill colour.
  EXPECT_EQ(view.displayed().shapeFillColor, (Ink{0, 1, 0, 1}));
}

TEST_F(SessionTest, OnePopoverAtATimeAndLateCallbacksChangeNothing) {
  show(Tool::rectangle);
  ColorPaletteButton& first = *buttons[0];
  ColorPaletteButton& second = *buttons[1];
  int closes = 0;
  const auto previous = view.colorPopover().onWillClose;
  // Wraps the view's handler and still calls it, because the view's own work on closing hangs on
  // this callback; the wrapper adds the counter in front.
  view.colorPopover().onWillClose = [&, previous] {
    ++closes;
    previous();
  };
  first.click();
  ASSERT_TRUE(view.colorPopover().isShown());
  EXPECT_TRUE(first.state());
  const auto firstSession = view.colorPickerSession();
  // A copy, because the next session installs a new handler. Calling it later imitates a callback
  // that arrives after its session has ended.
  const auto staleSelect = view.colorPicker().onSelect;
  second.click();
  EXPECT_TRUE(view.colorPopover().isShown());
  EXPECT_FALSE(first.state());
  EXPECT_TRUE(second.state());
  EXPECT_NE(view.colorPickerSession(), firstSession);
  EXPECT_EQ(closes, 1);
  staleSelect(Ink{0, 0, 1, 1});  // the first session's handler
  EXPECT_TRUE(log.changes.empty());
  // Another selection while the popover is open: its colours reach nothing.
  const auto handler = view.colorPicker().onSelect;
  // The random id differs from the empty selection before it, so the rows are rebuilt. first and
  // second belong to the old rows and must not be used from here on, which is why the test goes
  // back to buttons[0].
  view.configure(Tool::rectangle, Annotation(Tool::rectangle, {}, {}), true, Uuid::random(),
                 Size{1200, 760}, 2);
  EXPECT_FALSE(view.colorPopover().isShown());  // a rebuild closes it
  EXPECT_EQ(closes, 2);
  handler(Ink{0, 0, 1, 1});
  EXPECT_TRUE(log.changes.empty());
  // The second click on an open popover's button closes it.
  buttons[0]->click();
  ASSERT_TRUE(view.colorPopover().isShown());
  buttons[0]->click();
  EXPECT_FALSE(view.colorPopover().isShown());
  EXPECT_FALSE(buttons[0]->state());
  EXPECT_EQ(closes, 3);
  // A button of another tool, or a disabled one, opens nothing.
  buttons[1]->ownerTool = Tool::arrow;
  buttons[1]->click();
  EXPECT_FALSE(view.colorPopover().isShown());
}

TEST_F(SessionTest, EscapeAndDismissCloseThePopoverOnce) {
  show(Tool::rectangle);
  int closes = 0;
  const auto previous = view.colorPopover().onWillClose;
  view.colorPopover().onWillClose = [&, previous] {
    ++closes;
    previous();
  };
  buttons[0]->click();
  ASSERT_TRUE(view.colorPopover().isShown());
  QTest::keyClick(&view.colorPopover(), Qt::Key_Escape);
  EXPECT_FALSE(view.colorPopover().isShown());
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(view.colorPickerSession());
  buttons[0]->click();
  view.dismissPopovers();
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(buttons[0]->state());
}

TEST(PopoverHost, PrefersItsEdgeAndFallsBackWhenOffScreen) {
  const QRect screen(0, 0, 1000, 800);
  const QSize size(344, 150);
  // The 344 wide popover is centred on the anchor: QRect::center() gives 416, and 416 - 172 = 244.
  // Below, y is 100 + 34 + 4 = 138. From 700 it would reach 738 + 150 = 888, past 800, so it goes
  // above at 700 - 150 - 4 = 546. With the anchor at x 0 the sum is 16 - 172 = -156, which is held
  // at 0.
  EXPECT_EQ(PopoverHost::placement(QRect(400, 100, 34, 34), size, screen, PopoverEdge::below),
            QPoint(244, 138));
  // Too low for below: above instead.
  EXPECT_EQ(PopoverHost::placement(QRect(400, 700, 34, 34), size, screen, PopoverEdge::below),
            QPoint(244, 546));
  // Kept on the screen sideways.
  EXPECT_EQ(PopoverHost::placement(QRect(0, 100, 34, 34), size, screen, PopoverEdge::below).x(), 0);
  EXPECT_EQ(PopoverHost::placement(QRect(400, 300, 34, 34), size, screen, PopoverEdge::above),
            QPoint(244, 146));
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

TEST_F(SessionTest, APressOutsideClosesOnceAndOnTheAnchorDoesNotReopen) {
  show(Tool::rectangle);
  int closes = 0;
  const auto previous = view.colorPopover().onWillClose;
  view.colorPopover().onWillClose = [&, previous] {
    ++closes;
    previous();
  };
  buttons[0]->click();
  ASSERT_TRUE(view.colorPopover().isShown());
  // A press in the colour panel leaves it open.
  QTest::mousePress(&ColorPanel::shared(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(view.colorPopover().isShown());
  QTest::mouseClick(&view.heading(), Qt::LeftButton);
  EXPECT_FALSE(view.colorPopover().isShown());
  EXPECT_EQ(closes, 1);
  buttons[0]->click();
  ASSERT_TRUE(view.colorPopover().isShown());
  // A press and a release, unlike click() above. The press closes the popover because it lands
  // outside it; the release then completes a click on the anchor, which must not be taken as a
  // request to open it again.
  QTest::mouseClick(buttons[0], Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(view.colorPopover().isShown());
  EXPECT_FALSE(buttons[0]->state());
  EXPECT_EQ(closes, 2);
}

}  // namespace
}  // namespace quillmark
