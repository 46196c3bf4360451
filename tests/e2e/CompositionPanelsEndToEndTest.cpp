// The composition sidebar and the watermark page in the real editor window,
// driven by xdotool: slider drags and a backdrop click reach the document and
// the canvas, Ctrl+Z steps back one named step at a time, typing in the
// watermark field is undone from the field, and what was chosen frames the
// next capture without its crop.

#include "app/chrome/HandCursorSwitch.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/model/CaptureUndoManager.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace quillmark {
namespace {

using test::waitFor;
using test::xdotool;

bool moveTo(QPoint global) {
  return xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

bool clickCentre(QWidget& widget) {
  return moveTo(widget.mapToGlobal(widget.rect().center())) && xdotool({"click", "1"});
}

// Presses at `from` of the slider's width, moves to `to` in steps, releases.
bool drag(QWidget& slider, double from, double to) {
  const int y = slider.height() / 2;
  const auto at = [&](double fraction) {
    return slider.mapToGlobal(QPoint(int(slider.width() * fraction), y));
  };
  if (!moveTo(at(from)) || !xdotool({"mousedown", "1"})) return false;
  for (int step = 1; step <= 5; ++step) {
    if (!moveTo(at(from + (to - from) * step / 5))) return false;
  }
  return xdotool({"mouseup", "1"});
}

class CompositionPanelsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    fixture = std::make_unique<EditorFixture>(makeTestDocument({800, 500}));
    fixture->window().resize(1200, 900);
    fixture->window().show();
    ASSERT_TRUE(waitFor([&] { return fixture->window().isVisible(); }));
    fixture->window().activateWindow();
    test::settle(500);
  }
  Composition composition() const { return fixture->document->composition(); }
  CaptureUndoManager& undo() const { return fixture->document->undo(); }
  CompositionSidebar& sidebar() const { return *fixture->editor->backgroundSettings(); }
  bool undoKey() { return xdotool({"key", "ctrl+z"}); }

  std::unique_ptr<EditorFixture> fixture;
};

TEST_F(CompositionPanelsEndToEnd, DragsAndABackdropFollowTheCanvasAndUndoStepByStep) {
  fixture->editor->showBackgroundSettings();
  test::settle(300);
  const double padding = composition().padding;
  const double radius = composition().cornerRadius;

  // Padding: applied at once, no step of its own.
  ASSERT_TRUE(drag(*sidebar().paddingSlider, 0.08, 0.4));
  ASSERT_TRUE(waitFor([&] { return composition().padding > padding + 20; }));
  EXPECT_EQ(undo().undoStepCount(), 0u);

  // Rounding: one step for the whole drag.
  ASSERT_TRUE(drag(*sidebar().outerRoundingSlider, 0.3, 0.8));
  ASSERT_TRUE(waitFor([&] { return composition().cornerRadius > radius; }));
  ASSERT_TRUE(waitFor([&] { return undo().undoStepCount() == 1; }));
  EXPECT_EQ(undo().undoActionName(), "Outer Border Rounding");

  // A backdrop: the canvas shows it.
  GradientSwatch* coral = nullptr;
  for (GradientSwatch* swatch : sidebar().swatches)
    if (swatch->background() == Background::coral) coral = swatch;
  ASSERT_NE(coral, nullptr);
  ASSERT_TRUE(clickCentre(*coral));
  ASSERT_TRUE(waitFor([&] { return composition().background == Background::coral; }));
  ASSERT_TRUE(waitFor([&] {
    const auto& shown = fixture->editor->container().base().snapshot();
    return shown && shown->composition.background == Background::coral;
  }));
  EXPECT_TRUE(coral->state());
  EXPECT_EQ(undo().undoStepCount(), 2u);

  // Edit ▸ Undo, as the menu bar sends it (the shell's menus are not here).
  ASSERT_TRUE(fixture->window().performMenuAction);
  fixture->window().performMenuAction("undo:");
  ASSERT_TRUE(waitFor([&] { return composition().background != Background::coral; }));
  EXPECT_NE(composition().cornerRadius, radius);
  fixture->window().performMenuAction("undo:");
  ASSERT_TRUE(waitFor([&] { return composition().cornerRadius == radius; }));
}

TEST_F(CompositionPanelsEndToEnd, TypingAWatermarkIsUndoneFromTheField) {
  fixture->editor->showWatermarkSettings();
  test::settle(300);
  EditorWatermarkOptionsView& panel = *fixture->editor->watermarkOptions();
  ASSERT_TRUE(clickCentre(*panel.enabled()));
  ASSERT_TRUE(waitFor([&] { return !composition().customWatermark.isEmpty(); }));
  MarkedTextField& field = *panel.content();
  ASSERT_TRUE(clickCentre(field));
  ASSERT_TRUE(waitFor([&] { return field.hasFocus(); }));
  ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(xdotool({"type", "Draft"}));
  ASSERT_TRUE(waitFor([&] { return composition().customWatermark == "Draft"; }));
  ASSERT_TRUE(undoKey());
  ASSERT_TRUE(waitFor([&] { return composition().customWatermark != "Draft"; }));
  EXPECT_EQ(field.text(), composition().customWatermark);
  // Redo from the window brings the typing back into field and document.
  fixture->window().performMenuAction("redo:");
  ASSERT_TRUE(waitFor([&] { return composition().customWatermark == "Draft"; }));
  EXPECT_EQ(field.text(), "Draft");
}

TEST_F(CompositionPanelsEndToEnd, TheNextCaptureTakesTheFramingButNotTheCrop) {
  fixture->editor->showBackgroundSettings();
  test::settle(300);
  GradientSwatch* midnight = nullptr;
  for (GradientSwatch* swatch : sidebar().swatches)
    if (swatch->background() == Background::midnight) midnight = swatch;
  ASSERT_NE(midnight, nullptr);
  ASSERT_TRUE(clickCentre(*midnight));
  ASSERT_TRUE(drag(*sidebar().cropSlider, 0.02, 0.5));
  ASSERT_TRUE(waitFor([&] { return composition().crop > 0.2; }));
  ASSERT_TRUE(drag(*sidebar().paddingSlider, 0.08, 0.3));
  ASSERT_TRUE(waitFor([&] { return composition().padding > 40; }));
  const double padding = composition().padding;

  // What the shell gives a new capture.
  CaptureDocument::Setup setup{makeTestDocument()->snapshot().image};
  setup.composition = fixture->settings->compositionDefaults();
  auto next = CaptureDocument::make(std::move(setup));
  EditorWindowController second(next, *fixture->settings);
  EXPECT_EQ(next->composition().background, Background::midnight);
  EXPECT_EQ(next->composition().padding, padding);
  EXPECT_EQ(next->composition().crop, 0);
}

}  // namespace
}  // namespace quillmark
