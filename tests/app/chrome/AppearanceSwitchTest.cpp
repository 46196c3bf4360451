/*
 * Draws each control in the table under the light appearance, switches the application to dark,
 * and compares the repaint with a second copy that was built in dark. The table holds factories,
 * so both copies start from the same settings. A second test assigns stored appearances to a
 * window and checks how they combine with the desktop's. Both tests change the shared
 * AppearanceManager, so each ends by putting back the setting it altered.
 */
#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/EditorControlGroup.h"
#include "app/chrome/EditorHeaderSurface.h"
#include "app/chrome/EditorResetButton.h"
#include "app/chrome/EditorSectionSurface.h"
#include "app/chrome/EditorToolbar.h"
#include "app/chrome/EditorWorkspaceSurfaces.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/chrome/InspectorCard.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/chrome/ScreenshotPresentationButton.h"
#include "app/chrome/ShortcutRecorder.h"
#include "app/chrome/StoredAppearance.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillmark {
namespace {

using Factory = std::function<QWidget*()>;

// Holds a factory and not a widget because the switch test needs two separate instances with
// identical settings. Both are given the same size, so their images can be compared pixel by
// pixel.
struct Control {
  const char* name;
  Factory make;
  QSize size;
};

// The widgets come back without a parent. The caller has to give each one a parent, which then
// owns and deletes it.
std::vector<Control> controls() {
  return {
      {"setting",
       [] {
         auto* button = new AnnotationSettingButton();
         button->setImage(ControlImage::symbol("circle", 16));
         button->setState(true);
         return static_cast<QWidget*>(button);
       },
       {40, 40}},
      {"presentation",
       [] {
         return static_cast<QWidget*>(
             new ScreenshotPresentationButton(ScreenshotPresentationMode::floating));
       },
       {140, 48}},
      {"dock button",
       [] {
         auto* button = new EditorActionButton("Arrow", "arrow.up.right", 2);
         button->setState(true);
         return static_cast<QWidget*>(button);
       },
       {80, 56}},
      {"primary",
       [] {
         auto* button = new EditorActionButton("Copy + Close", "doc.on.doc", std::nullopt);
         button->setPrimary(true);
         return static_cast<QWidget*>(button);
       },
       {146, 38}},
      {"reset", [] { return static_cast<QWidget*>(new EditorResetButton()); }, {180, 30}},
      {"segmented",
       [] {
         auto* control = new InspectorSegmentedControl();
         control->setCell(std::make_unique<InspectorChoiceCell>());
         // The count comes before the labels and the selection, because those address segments 0
         // and 1.
         control->setSegmentCount(2);
         control->setLabel(0, "One");
         control->setLabel(1, "Two");
         control->setSelectedSegment(0);
         return static_cast<QWidget*>(control);
       },
       {120, 26}},
      {"switch",
       [] {
         auto* toggle = new HandCursorSwitch();
         toggle->setChecked(false);
         return static_cast<QWidget*>(toggle);
       },
       {40, 24}},
      {"slider",
       [] {
         auto* slider = new HandCursorSlider();
         slider->setRange(0, 10);
         slider->setValue(5);
         return static_cast<QWidget*>(slider);
       },
       {120, 24}},
      {"card",
       [] {
         return static_cast<QWidget*>(new InspectorCard(InspectorCard::Presentation::card, 6, 10));
       },
       {80, 40}},
      {"section surface",
       [] { return static_cast<QWidget*>(new EditorSectionSurface()); },
       {80, 60}},
      {"header", [] { return static_cast<QWidget*>(new EditorHeaderSurface()); }, {120, 90}},
      {"divider", [] { return static_cast<QWidget*>(new EditorDividerSurface()); }, {60, 60}},
      {"control group", [] { return static_cast<QWidget*>(new EditorControlGroup()); }, {80, 32}},
      {"toolbar button",
       [] {
         auto* button = new EditorToolbarButton();
         button->setText("Share");
         return static_cast<QWidget*>(button);
       },
       {80, 38}},
      {"recorder",
       [] { return static_cast<QWidget*>(new ShortcutRecorder(CaptureShortcut::defaultArea)); },
       {180, 36}},
  };
}

TEST(AppearanceSwitchTest, EveryControlRedrawsInTheOtherAppearanceWithoutARebuild) {
  test::ChromeEnvironment environment;
  for (const Control& control : controls()) {
    // The previous round left the application dark, so each control has to be put back to light
    // before its first picture.
    AppearanceManager::shared().setApplicationAppearance(Appearance::light);
    QWidget window;
    QWidget* widget = control.make();
    // The window on the stack owns the control from here and deletes it at the end of the round.
    // Parenting comes before show() because a child added to a visible window stays hidden until
    // it is shown itself.
    widget->setParent(&window);
    widget->setGeometry(QRect(QPoint(0, 0), control.size));
    window.resize(control.size);
    window.show();
    const QImage light = test::grab(*widget, 2);

    // Nothing is rebuilt or resized between the two pictures, so a difference can come only from
    // the control reading its colours again.
    AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
    const QImage switched = test::grab(*widget, 2);

    QWidget fresh;
    // Built while dark is already in force, this copy serves as the reference for a correct dark
    // drawing.
    QWidget* built = control.make();
    built->setParent(&fresh);
    built->setGeometry(QRect(QPoint(0, 0), control.size));
    fresh.resize(control.size);
    fresh.show();
    const QImage dark = test::grab(*built, 2);

    // Both checks are needed. A control that ignores the appearance would look the same in all
    // three pictures and pass the second check alone, while one that keeps light colours from its
    // construction fails it.
    EXPECT_NE(switched, light) << control.name;
    EXPECT_EQ(switched, dark) << control.name;
  }
  // Without this the application would stay dark until the environment is destroyed.
  AppearanceManager::shared().setApplicationAppearance(std::nullopt);
}

TEST(AppearanceSwitchTest, AWindowTakesTheStoredAppearanceAndFollowsTheDesktopWithoutOne) {
  test::ChromeEnvironment environment;
  QWidget window;
  auto* section = new EditorSectionSurface(&window);
  section->setGeometry(0, 0, 80, 60);
  window.resize(80, 60);
  window.show();
  // This window is given no stored appearance, so it must report the desktop's in each row,
  // whatever the first window was assigned.
  QWidget other;

  struct Row {
    std::optional<WindowAppearance> stored;
    Appearance desktop;
    Appearance expected;
  };
  // The first two rows set the stored appearance against the desktop, so following the wrong one
  // fails. The last row also proves that nullopt clears an earlier assignment: a dark left over
  // from row two would still give dark there, where light is expected.
  const Row rows[] = {
      {WindowAppearance::light, Appearance::dark, Appearance::light},
      {WindowAppearance::dark, Appearance::light, Appearance::dark},
      {std::nullopt, Appearance::dark, Appearance::dark},
      {std::nullopt, Appearance::light, Appearance::light},
  };
  for (const Row& row : rows) {
    AppearanceManager::shared().setSystemAppearanceOverride(row.desktop);
    assignWindowAppearance(window, row.stored);
    // Asks for the child and not the window, so this also checks that the assignment reaches the
    // widgets inside.
    EXPECT_EQ(AppearanceManager::shared().effectiveAppearance(section), row.expected);
    EXPECT_EQ(AppearanceManager::shared().effectiveAppearance(&other), row.desktop);
    // Checks the colour in use as well as the reported appearance. In the first row the desktop is
    // dark but the stored choice is light, so the border must be 0xDCE5F2.
    EXPECT_EQ(section->borderColor(),
              colorFromHex(row.expected == Appearance::dark ? 0x304666 : 0xDCE5F2));
  }
  // The environment's destructor leaves the desktop override alone, so the test returns it to the
  // light value that the constructor sets.
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
}

}  // namespace
}  // namespace quillmark
