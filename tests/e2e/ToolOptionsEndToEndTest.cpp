// The tool options inspector in the real editor window, driven by xdotool:
// a border-width slider row and a colour button reach the document through
// the editor's own handlers. With QUILLMARK_SCREENSHOT_DIR set it also saves
// the inspector with every slider variant and colour button mode, and the
// colour popover, light and dark.

#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/ColorPaletteButton.h"
#include "app/editor/options/ColorPanel.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/RainbowColorWell.h"
#include "app/model/AnnotationColorPreset.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"
#include "tests/e2e/EditorOptionsEndToEnd.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace quillmark {
namespace {

using e2e::clickCentre;
using e2e::moveTo;
using test::waitFor;
using test::xdotool;

// Tests the inspector in two ways. The first fixture opens a real editor on one rectangle and
// installs its own two rows, keeping pointers to the slider and the colour button. Its tests send
// pointer and key input to those widgets, then poll the annotation the editor shows, the undo
// history and the popover, because input takes effect only after the event loop has run. The
// second fixture needs no editor: it fills a bare options view with sample rows, once per
// appearance, and saves pictures of it. Rows are built from a callback, which must be in place
// before the view is configured.
class ToolOptionsEndToEnd : public e2e::EditorOptionsEndToEnd {
 protected:
  ToolOptionsEndToEnd() : EditorOptionsEndToEnd("tool-options-e2e") {}
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    // The starting width of 8 is the value the undo test expects back; its drag has to end above
    // 20 to count as a change.
    Annotation rectangle(Tool::rectangle, {100, 100}, {300, 250});
    rectangle.shapeWidth = 8;
    Opening opening;
    opening.imageSize = {800, 500};
    opening.prepare = [this](EditorWindowController& editor) {
      editor.toolOptions().rowsOverride = [this](EditorToolOptionsView& view) {
        // For a tool that is not a shape no row is added and both pointers keep their last value.
        if (!isShape(view.tool())) return;
        slider = view.addSizeSliderRow(QStringLiteral("Border Width"), false, true,
                                       view.displayed().shapeWidth, 1, 96);
        auto* button = new ColorPaletteButton();
        button->ownerTool = view.tool();
        button->setAccessibleName(QStringLiteral("Border color"));
        button->setColor(view.displayed().shapeColor.color());
        button->setFixedSize(34, 34);
        // With the view as context object, the connection ends when either the view or the button
        // is destroyed, so the captured references are not used after that.
        QObject::connect(button, &QAbstractButton::clicked, &view,
                         [&view, button] { view.colorPickerClicked(*button); });
        view.addOptionRow(QStringLiteral("Border Color"), button, nullptr, false, 34, 44);
        colorButton = button;
      };
    };
    // The readiness condition needs both pointers, so the tests can dereference them without a
    // check of their own.
    ASSERT_NO_FATAL_FAILURE(open(
        rectangle, [&] { return slider && colorButton; }, opening));
  }

  PopoverHost& popover() const { return options().colorPopover(); }
  // Call this only while the popover is closed. The button toggles, so a click while it is open
  // closes it and the wait for visibility would fail.
  bool openPopover() {
    return clickCentre(*colorButton) && waitFor([&] { return popover().isVisible(); });
  }
  // Wraps the popover's close hook with a counter. Call it before the closes that are to be
  // counted; a second call starts a new count at zero and closes() then reads that one.
  int countCloses() {
    // The count is shared between the hook and the fixture, so a close during the editor's
    // teardown, after this fixture's members are gone, still writes to live memory.
    auto closes = std::make_shared<int>(0);
    // The earlier handler is copied and called after counting; without it, whatever the editor
    // does on closing would stop happening under test.
    const auto previous = popover().onWillClose;
    popover().onWillClose = [closes, previous] {
      ++*closes;
      if (previous) previous();
    };
    m_closes = closes;
    return 0;
  }
  int closes() const { return m_closes ? *m_closes : 0; }

  // These become null when their widget is deleted, and a new run of the row callback sets them
  // again.
  QPointer<ToolOptionSlider> slider;
  QPointer<ColorPaletteButton> colorButton;
  std::shared_ptr<int> m_closes;
};

TEST_F(ToolOptionsEndToEnd, ASliderDragIsOneUndoStep) {
  // Taken before the press, so that every step the drag adds is counted.
  const std::size_t steps = undo().undoStepCount();
  const int y = slider->height() / 2;
  ASSERT_TRUE(moveTo(slider->mapToGlobal(QPoint(12, y))));
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  // Five moves, to x = 30, 60, 90, 120 and 150, give the slider several values to report within
  // one press. A single jump would not show whether they are grouped.
  for (int x = 30; x <= 150; x += 30) ASSERT_TRUE(moveTo(slider->mapToGlobal(QPoint(x, y))));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  // The release ends the drag's undo group.
  ASSERT_TRUE(waitFor([&] { return shown().shapeWidth > 20 && !options().isChanging(); }));
  EXPECT_EQ(undo().undoStepCount(), steps + 1);
  // One undo must go back to the width before the press, not to a value from the middle of the
  // drag.
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(shown().shapeWidth, 8);
}

TEST_F(ToolOptionsEndToEnd, ASwatchChangesTheSelectionAndEscapeClosesOnce) {
  countCloses();
  ASSERT_TRUE(openPopover());
  EXPECT_TRUE(colorButton->state());
  // Index 5 has to be the blue preset, since the expected ink below is taken from it; a new order
  // of swatches needs a new index here.
  SidebarChoiceButton* blue = options().colorPicker().swatch(5);
  ASSERT_NE(blue, nullptr);
  ASSERT_TRUE(clickCentre(*blue));
  const Ink expected = ink(AnnotationColorPreset::blue);
  ASSERT_TRUE(waitFor([&] { return shown().shapeColor == expected; }));
  EXPECT_TRUE(popover().isVisible());
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(waitFor([&] { return !popover().isVisible(); }));
  // The wait above returns as soon as the popover is hidden. Settling leaves time for a second
  // close notice to arrive before the count is checked.
  test::settle();
  EXPECT_EQ(closes(), 1);
  EXPECT_FALSE(colorButton->state());
}

TEST_F(ToolOptionsEndToEnd, AClickOutsideClosesOnceAndTheButtonTogglesIt) {
  countCloses();
  ASSERT_TRUE(openPopover());
  // The heading lies in the inspector but outside the popover, so this click tests dismissal
  // without touching the button.
  ASSERT_TRUE(clickCentre(options().heading()));
  ASSERT_TRUE(waitFor([&] { return !popover().isVisible(); }));
  test::settle();
  EXPECT_EQ(closes(), 1);
  ASSERT_TRUE(openPopover());
  ASSERT_TRUE(clickCentre(*colorButton));
  ASSERT_TRUE(waitFor([&] { return !popover().isVisible(); }));
  // Hidden is not enough here: the press could dismiss the popover and the same click then open it
  // again, which would show only a moment later.
  test::settle();
  EXPECT_FALSE(popover().isVisible());  // not opened again by the same click
  EXPECT_EQ(closes(), 2);
}

TEST_F(ToolOptionsEndToEnd, TheColourPanelSetsACustomColour) {
  ASSERT_TRUE(openPopover());
  ASSERT_TRUE(clickCentre(options().colorPicker().advancedWell()));
  ASSERT_TRUE(
      waitFor([] { return ColorPanel::existing() && ColorPanel::existing()->isVisible(); }));
  QLineEdit* html = nullptr;
  // The panel's hex field is found by its content, the one line edit whose text starts with '#',
  // so it must already show a colour.
  for (QLineEdit* field : ColorPanel::existing()->findChildren<QLineEdit*>()) {
    if (field->text().startsWith('#')) html = field;
  }
  ASSERT_NE(html, nullptr);
  test::settle(300);
  ASSERT_TRUE(clickCentre(*html));
  // Selects the old text so that the typed value replaces it.
  ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(xdotool({"type", "#3366cc"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  // Ink components run from 0 to 1, so they are scaled to 255 first. For 0x33, which is 51, a
  // component of 0.2 gives exactly 51, and results between 49.5 and 52.5 pass, which absorbs
  // rounding in colour conversion.
  const auto near = [](double a, int b) { return std::abs(a * 255 - b) < 1.5; };
  ASSERT_TRUE(waitFor([&] {
    const Ink c = shown().shapeColor;
    return near(c.r, 0x33) && near(c.g, 0x66) && near(c.b, 0xcc);
  }));
  EXPECT_TRUE(popover().isVisible());  // the panel belongs to the session
  EXPECT_EQ(options().colorPicker().colorName().text(), "Custom");
  // Ending the popover session must hide the colour panel too. The condition below dereferences
  // the panel, so it has to outlive being hidden.
  ASSERT_TRUE(clickCentre(options().heading()));
  ASSERT_TRUE(waitFor([] { return !ColorPanel::existing()->isVisible(); }));
}

// --- Screenshots --------------------------------------------------------------

class ToolOptionsScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    folder = QString::fromUtf8(qgetenv("QUILLMARK_SCREENSHOT_DIR"));
    // Skipping in SetUp keeps the test body from running, so an ordinary run saves no pictures.
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  }
  // Reads the window's pixels from the screen, so the window must already be shown; the pause
  // gives it time to paint.
  void save(QWidget& window, const QString& name) {
    test::settle(300);
    window.screen()->grabWindow(window.winId()).save(folder + "/" + name + ".png");
  }
  QString folder;
};

TEST_F(ToolOptionsScreenshots, InspectorSlidersButtonsAndPopover) {
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    // Set before the view is created, so that its widgets are built under the appearance being
    // pictured.
    AppearanceManager::shared().setApplicationAppearance(appearance);
    const QString suffix = appearance == Appearance::dark ? "-dark" : "-light";
    EditorToolOptionsView view;
    QPointer<ColorPaletteButton> plainButton;
    view.rowsOverride = [&](EditorToolOptionsView& options) {
      options.addSizeSliderRow(QStringLiteral("Border Width"), false, true, 12, 1, 96);
      options.addRoundingRow();
      options.addSectionDivider();
      options.addSectionTitle(QStringLiteral("Sliders"));
      auto* stepped = new SteppedGeometrySlider();
      stepped->setRange(0, 100);
      stepped->setValue(40);
      options.addOptionRow(QStringLiteral("Stepped geometry"), stepped, nullptr, false, 28, 44);
      auto* text = new NativeTextSizeSlider();
      text->setRange(0, 1);
      text->setValue(0.7);
      options.addOptionRow(QStringLiteral("Native text size"), text, nullptr, false, 28, 44);
      auto* ticks = new ToolOptionSlider();
      ticks->setRange(0, 100);
      ticks->setNumberOfTickMarks(5);
      // With five marks spread evenly over 0 to 100, at 0, 25, 50, 75 and 100, the value 50 set
      // next falls on a mark and is kept.
      ticks->setAllowsTickMarkValuesOnly(true);
      ticks->setValue(50);
      options.addOptionRow(QStringLiteral("Ticks"), ticks, nullptr, true, 28, 175);
      auto* notched = new MagnitudeSlider();
      notched->setRange(15, 100);
      notched->setValue(58);
      notched->configureNotches(SystemColors::controlAccent(), 5, 1);
      options.addOptionRow(QStringLiteral("Notches"), notched, nullptr, false, 28, 44);
      auto* spotlight = new SpotlightIntensitySlider();
      spotlight->setRange(15, 100);
      spotlight->configureNotches(SystemColors::controlAccent(), 5, 1);
      spotlight->setValue(58);
      options.addOptionRow(QStringLiteral("Intensity"), spotlight, nullptr, false, 44, 44);
      options.beginSection();
      auto* row = new QWidget();
      auto* layout = new QHBoxLayout(row);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(6);
      // The setup runs before the enabled state is applied, and adding the button to the layout
      // makes the row its parent and owner.
      const auto add = [&](std::function<void(ColorPaletteButton&)> setup, bool enabled = true) {
        auto* button = new ColorPaletteButton();
        button->setFixedSize(34, 34);
        setup(*button);
        button->setEnabled(enabled);
        layout->addWidget(button);
        return button;
      };
      // Only this button is kept, because the popover pictures are opened from it.
      plainButton = add([](ColorPaletteButton& b) { b.setColor(QColor(255, 59, 48)); });
      add([](ColorPaletteButton& b) {
        b.setBorderPreview(true);
        b.setColor(QColor(10, 108, 255, 128));
      });
      add([](ColorPaletteButton& b) {
        b.setBorderPreview(true);
        b.setCircularBorderPreview(true);
        b.setColor(QColor(48, 209, 88));
      });
      add([](ColorPaletteButton& b) { b.setShowsNone(true); });
      add([](ColorPaletteButton& b) { b.setTextGradient(TextBannerGradient::sunset); });
      add([](ColorPaletteButton& b) {
        b.setHolographicBackground(true);
        b.setHolographicSeed(Ink{0.88, 0.82, 1, 0.6});
      });
      add([](ColorPaletteButton& b) {
        b.setBorderGradientColors(
            std::vector<Ink>{{1, 0.2, 0.6, 1}, {0.2, 0.8, 1, 1}, {1, 0.9, 0.1, 1}});
      });
      add([](ColorPaletteButton& b) { b.setShowsSpectrum(true); });
      add([](ColorPaletteButton& b) {
        b.ownerTool = Tool::spotlight;
        b.setShowsSpectrum(true);
      });
      add([](ColorPaletteButton& b) { b.setColor(QColor(255, 149, 0)); }, false);
      layout->addStretch(1);
      options.addOptionRow(QStringLiteral("Colour buttons"), row, nullptr, false, 34, 44);
      options.endSection();
      // The search finds the buttons because the layout has already made them children of the row;
      // it must come after the last add.
      for (QWidget* button : row->findChildren<ColorPaletteButton*>()) {
        auto* palette = static_cast<ColorPaletteButton*>(button);
        palette->ownerTool = options.tool();
        QObject::connect(palette, &QAbstractButton::clicked, &options,
                         [&options, palette] { options.colorPickerClicked(*palette); });
      }
    };
    view.resize(440, 900);
    view.configure(Tool::rectangle, Annotation(Tool::rectangle, {}, {}), true, std::nullopt,
                   Size{1600, 900}, 2);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isVisible(); }));
    save(view, "tool-options" + suffix);
    ASSERT_TRUE(plainButton);
    // A programmatic click is enough, as these pictures are about looks and not about input.
    plainButton->click();
    ASSERT_TRUE(waitFor([&] { return view.colorPopover().isVisible(); }));
    save(view.colorPopover(), "color-popover" + suffix);
    // Closed before the next click, which would otherwise toggle the popover shut instead of
    // opening it.
    view.colorPopover().close();
    // A translucent custom colour: checkerboard preview, "Custom", the well selected.
    plainButton->setColor(QColor(90, 40, 200, 110));
    plainButton->click();
    ASSERT_TRUE(waitFor([&] { return view.colorPopover().isVisible(); }));
    save(view.colorPopover(), "color-popover-custom" + suffix);
    view.colorPopover().close();
    // The frame of a tool with a heading icon.
    view.rowsOverride = [](EditorToolOptionsView& options) {
      auto* intensity = new SpotlightIntensitySlider();
      intensity->setRange(15, 100);
      intensity->configureNotches(SystemColors::controlAccent(), 5, 1);
      intensity->setValue(79);
      options.beginSection();
      options.addOptionRow(QStringLiteral("INTENSITY"), intensity, nullptr, false, 44, 44);
      options.endSection();
    };
    view.resize(300, 420);
    // Configuring again is what runs the new callback; replacing it alone leaves the old rows in
    // place.
    view.configure(Tool::spotlight, Annotation(Tool::spotlight, {}, {}), true, std::nullopt,
                   Size{1600, 900}, 2);
    save(view, "tool-options-spotlight" + suffix);
  }
  // The appearance manager is shared by the whole process, so the override is dropped to keep
  // later tests from running in dark.
  AppearanceManager::shared().setApplicationAppearance(std::nullopt);
}

}  // namespace
}  // namespace quillmark
