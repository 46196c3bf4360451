/*
 * Drives a whole editor window controller over a small in-memory document and checks what it
 * builds, when it builds it and how it lets go. Each test makes its own fixture, which gives the
 * controller fresh settings, so no state passes between tests. Control runs from the controller or
 * the window's hooks to the canvas, dock, sidebar and panels, whose state is then read back. Where
 * a result depends on layout or painting, events are processed before measuring. The later tests
 * cover closing, rendering ahead of the first frame, attached file panels and the setup banner.
 */
#include "tests/app/editor/EditorTestSupport.h"

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/editor/panels/CompositionSidebar.h"
#include "app/editor/panels/EditorWatermarkOptionsView.h"
#include "app/editor/EditorPanels.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/EditorToolDock.h"
#include "app/chrome/EditorWorkspaceSurfaces.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/window/SplitView.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "platform/window/WindowSheets.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// The expected face of one dock button. An empty tool marks a button that opens composition
// settings instead of choosing a drawing tool.
struct DockRow {
  QString title;
  QString symbol;
  int number;
  std::optional<Tool> tool;
  QString toolTip;
};

TEST(EditorConstruction, DockHoldsTenButtonsInOrderWithTitlesTagsAndTooltips) {
  EditorFixture fixture;
  // Rows follow the position in the dock, which differs from the number: Freehand is sixth but
  // carries 10, so Spotlight after it carries 6.
  const std::vector<DockRow> rows = {
      {"Text", "textformat", 1, Tool::text, "Text (T)"},
      {"Arrow", "arrow.up.right", 2, Tool::arrow, "Arrow (A)"},
      {"Background", "square.3.layers.3d", 3, std::nullopt,
       "Screenshot background, borders and crop (B) — press again to switch background"},
      {"Shapes", "square.on.circle", 4, Tool::rectangle,
       "Shapes (S) — press again to switch Rectangle/Circle"},
      {"Counter", "number.circle", 5, Tool::counter, "Counter (C)"},
      {"Freehand", "pencil.tip", 10, Tool::freehand, "Freehand (F)"},
      {"Spotlight", "circle.inset.filled", 6, Tool::spotlight, "Spotlight (P)"},
      {"Redact", "rectangle.fill", 7, Tool::redact, "Redact (R)"},
      {"Highlight", "highlighter", 8, Tool::highlight, "Highlight (H)"},
      {"Watermark", "water.waves", 9, std::nullopt, "Watermark (W)"},
  };
  const auto& buttons = fixture.editor->toolDock().buttons();
  // Fatal on purpose: the loop indexes both lists by the same position and would run past the end
  // of a shorter one.
  ASSERT_EQ(buttons.size(), rows.size());
  // The dock's ten, then the toolbar's seven controls (sidebar, brand,
  // history, paste, share, more, done).
  ASSERT_EQ(fixture.editor->actionButtons().size(), rows.size() + 7);
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const DockRow& row = rows[index];
    EditorActionButton* button = buttons[index];
    EXPECT_EQ(button->text(), row.title) << index;
    EXPECT_EQ(button->symbol(), row.symbol) << index;
    EXPECT_EQ(button->number(), row.number) << index;
    EXPECT_EQ(button->toolTip(), row.toolTip) << index;
    if (row.tool) {
      // The tag is the tool's integer value, and the controls map must lead from that tool back to
      // the same button.
      EXPECT_EQ(button->property("tag").toInt(), int(*row.tool)) << index;
      EXPECT_EQ(fixture.editor->controls().at(*row.tool), button) << index;
    } else {
      // An unset property would convert to 0, so validity is tested to tell a missing tag from a
      // tag of 0.
      EXPECT_FALSE(button->property("tag").isValid()) << index;
    }
  }
  EXPECT_EQ(fixture.editor->bordersButton(), buttons[2]);
  EXPECT_EQ(fixture.editor->bordersButton()->accessibleName(), "Screenshot borders and background");
  EXPECT_EQ(fixture.editor->watermarkButton(), buttons[9]);
  // Circle has no button of its own; it shares the Shapes button, which is registered under
  // rectangle.
  EXPECT_EQ(fixture.editor->controls().count(Tool::circle), 0u);
}

TEST(EditorConstruction, WindowStartsHiddenWithTheArrowAndTheImageSizeInItsTitle) {
  EditorFixture fixture(makeTestDocument({2880, 1800}));
  EXPECT_FALSE(fixture.window().isVisible());
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::arrow);
  EXPECT_TRUE(fixture.editor->controls().at(Tool::arrow)->state());
  EXPECT_FALSE(fixture.editor->controls().at(Tool::text)->state());
  // The subtitle gives the image's pixel size, not the window's size. fromUtf8 is needed for the
  // multiplication sign.
  EXPECT_EQ(fixture.window().property("subtitle").toString(), QString::fromUtf8("2880 × 1800 px"));
  EXPECT_TRUE(fixture.editor->remembersWindowPlacement());
  EXPECT_TRUE(fixture.editor->lastObservedSnapshot().has_value());
  EXPECT_TRUE(fixture.editor->toolOptions().isConfigured());
  EXPECT_EQ(fixture.editor->toolOptions().tool(), Tool::arrow);
}

TEST(EditorConstruction, SidebarIsThreeHundredWideAfterEveryLayoutWhateverTheWidth) {
  EditorFixture fixture;
  // One window goes through all the widths, so a sidebar that grew with the window would be caught
  // at the next step.
  for (const int width : {940, 1220, 1900, 2600}) {
    fixture.window().resize(width, 900);
    fixture.window().show();
    // Lets the pending resize and layout run before the widths are read.
    QApplication::processEvents();
    EXPECT_EQ(fixture.editor->split().sidebar()->width(), 300) << width;
    EXPECT_DOUBLE_EQ(fixture.editor->split().thickness(), 300) << width;
  }
}

TEST(EditorConstruction, CollapsingTheSidebarHidesItsDivider) {
  EditorFixture fixture;
  fixture.window().show();
  QApplication::processEvents();
  EXPECT_FALSE(fixture.editor->sidebarDivider().isHidden());
  fixture.editor->split().setCollapsed(true);
  EXPECT_TRUE(fixture.editor->sidebarDivider().isHidden());
  EXPECT_FALSE(fixture.editor->split().sidebar()->isVisible());
  // Choosing a tool brings a collapsed sidebar back together with its divider, because the tool's
  // options are shown there.
  fixture.editor->selectTool(Tool::text, true, false);
  EXPECT_FALSE(fixture.editor->split().isCollapsed());
  EXPECT_FALSE(fixture.editor->sidebarDivider().isHidden());
}

TEST(EditorConstruction, HooksHoldTheControllerWeakly) {
  EditorFixture fixture;
  // Watches the document without owning it. The fixture keeps its own strong reference, so the
  // document must still exist at the end.
  std::weak_ptr<CaptureDocument> document = fixture.document;
  std::unique_ptr<EditorWindow> keptWindow;
  // The window, the canvas and the document outlive the controller here;
  // their hooks must then do nothing or answer neutrally.
  auto window = fixture.editor->window();
  // The hooks are copied out before the controller goes, so the calls below run the stored
  // callables themselves rather than reading them through the window.
  auto selectTool = window->selectTool;
  auto canSelect = window->canSelectTool;
  auto canImport = window->canImportImage;
  auto letter = window->selectLetterTool;
  // Destroys the controller alone; the settings and the document stay in the fixture. The queries
  // must then answer false and the actions must return without touching the destroyed object.
  fixture.editor.reset();
  EXPECT_FALSE(canSelect());
  EXPECT_FALSE(canImport());
  selectTool(Tool::text);
  letter("b");
  // The document's change callback was removed with the controller.
  Composition composition = fixture.document->composition();
  // Changes the value so that the document really gets a different composition; a callback still
  // registered would reach the destroyed controller.
  composition.padding += 4;
  fixture.document->setComposition(composition);
  EXPECT_FALSE(document.expired());
}

TEST(EditorConstruction, ImportIsRefusedWithoutTheShellsHookAndWhileExporting) {
  EditorFixture fixture;
  EXPECT_FALSE(fixture.window().canImportImage());
  // The hook's body is empty because its mere presence is what allows imports.
  fixture.editor->setOnImport([](const ImportedImage&) {});
  EXPECT_TRUE(fixture.window().canImportImage());
  // Exporting blocks both imports and tool changes, though the import hook is still set.
  fixture.editor->setExporting(true);
  EXPECT_FALSE(fixture.window().canImportImage());
  EXPECT_FALSE(fixture.window().canSelectTool());
  fixture.editor->setExporting(false);
  // Exporting is switched off first, so the refusal that follows comes from the closed state
  // alone.
  fixture.editor->closeEditor();
  EXPECT_FALSE(fixture.window().canImportImage());
}

TEST(EditorConstruction, ClosingRunsOnCloseThenOnRestoreFocusOnce) {
  EditorFixture fixture;
  std::vector<std::string> calls;
  fixture.editor->onClose = [&] { calls.push_back("close"); };
  fixture.editor->onRestoreFocus = [&] { calls.push_back("focus"); };
  fixture.editor->present();
  fixture.window().close();
  // A repeated close must not run the callbacks again, or focus would be handed back twice.
  fixture.window().close();
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "focus"}));
  EXPECT_TRUE(fixture.editor->closed());
  EXPECT_FALSE(fixture.window().isVisible());
}

// The window maps with its first frame whole: the canvas's composition is
// rendered before the window shows, and the paint after mapping reuses it.
// The composition sidebar and the watermark panel are built when first shown.
TEST(EditorConstruction, TheFirstFrameIsRenderedBeforeShowingAndPanelsWhenFirstShown) {
  EditorFixture fixture;
  EXPECT_EQ(fixture.editor->backgroundSettings(), nullptr);
  EXPECT_EQ(fixture.editor->watermarkOptions(), nullptr);
  // Shown once, so that the test platform has settled the window's frame.
  fixture.window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window()));
  fixture.window().hide();
  QApplication::processEvents();
  // A change while hidden needs a new render.
  fixture.editor->backgroundChanged(3);
  const ImageBaseView& base = fixture.editor->container().base();
  const AnnotationCanvas& canvas = fixture.editor->canvas();
  // Taken after the change made while hidden, so the difference below counts just what presenting
  // the window adds.
  const int renders = base.fullRenderCount();
  fixture.editor->present();
  EXPECT_TRUE(fixture.window().isVisible());
  // Checked before any events are processed, so the extra render must have happened inside present
  // itself.
  EXPECT_EQ(base.fullRenderCount(), renders + 1) << "rendered before the window mapped";
  // This baseline is taken after present, unlike the one above, because the canvas's own layer
  // must not be rendered again by the first paint.
  const int canvasRenders = canvas.renderCount();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window()));
  QApplication::processEvents();
  EXPECT_EQ(base.fullRenderCount(), renders + 1) << "the first paint only copies";
  EXPECT_EQ(canvas.renderCount(), canvasRenders) << "the annotations' layer too";

  fixture.editor->showWatermarkSettings();
  ASSERT_NE(fixture.editor->watermarkOptions(), nullptr);
  EXPECT_TRUE(fixture.editor->watermarkOptions()->isVisibleTo(&fixture.window()));
  // Opening one panel must not build the other, so the background settings are still null here.
  EXPECT_EQ(fixture.editor->backgroundSettings(), nullptr);
  fixture.editor->showBackgroundSettings();
  ASSERT_NE(fixture.editor->backgroundSettings(), nullptr);
  EXPECT_TRUE(fixture.editor->backgroundSettings()->isVisibleTo(&fixture.window()));
  // The watermark panel has been built and stays alive; switching panels just hides it.
  EXPECT_FALSE(fixture.editor->watermarkOptions()->isVisibleTo(&fixture.window()));
  // Both sit in the inspector, where the tool options are.
  EXPECT_EQ(fixture.editor->backgroundSettings()->parentWidget(),
            fixture.editor->toolOptions().parentWidget());
  EXPECT_EQ(fixture.editor->watermarkOptions()->parentWidget(),
            fixture.editor->toolOptions().parentWidget());
}

TEST(EditorPresenters, OpenPanelCompletesAtOnceWithoutAVisibleWindowOrWithASheetAttached) {
  EditorFixture fixture;
  std::vector<std::optional<QUrl>> results;
  // One completion serves three calls, and the number of results tells which of them have
  // finished. An empty URL means that no file was chosen.
  auto completion = [&](std::optional<QUrl> url) { results.push_back(std::move(url)); };
  QFileDialog hiddenPanel;
  EditorWindowController::beginPanel(fixture.window(), completion, hiddenPanel);
  // Waiting up to two seconds lets the completion run either within the call or later from the
  // event loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 1; }, 2000));
  EXPECT_FALSE(results.back());
  EXPECT_FALSE(hiddenPanel.isVisible());

  fixture.editor->present();
  QDialog sheet;
  // Occupies the window with a sheet, so the next panel has to be turned away rather than stacked
  // on it.
  WindowSheets::begin(fixture.window(), sheet);
  QFileDialog secondPanel;
  EditorWindowController::beginPanel(fixture.window(), completion, secondPanel);
  ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 2000));
  EXPECT_FALSE(results.back());
  EXPECT_FALSE(secondPanel.isVisible());
  EXPECT_EQ(WindowSheets::attachedSheet(fixture.window()), &sheet);
  // Frees the window; without this the third panel would also be refused.
  sheet.reject();

  QFileDialog panel;
  EditorWindowController::beginPanel(fixture.window(), completion, panel);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 2000));
  EXPECT_EQ(WindowSheets::attachedSheet(fixture.window()), &panel);
  panel.reject();
  // Not waited for: rejecting the panel must deliver its empty result before reject returns.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results.back());
}

TEST(EditorConstruction, ANewWindowOpensFiveSixthsAcrossInsideTheVisibleScreen) {
  EditorFixture fixture;
  // The available geometry leaves out areas the desktop reserves, such as a taskbar.
  const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = fixture.window().geometry();
  EXPECT_TRUE(visible.contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  // These are upper bounds, since the actual size depends on the screen the test runs on.
  EXPECT_LE(frame.width(), 1220);
  EXPECT_LE(frame.height(), 1010);
}

TEST(ScreenshotSetupBanner, StartsHiddenAndOnlyTheShellShowsIt) {
  EditorFixture fixture;
  QWidget& banner = fixture.editor->screenshotSetupBanner();
  EXPECT_TRUE(banner.isHidden());
  EXPECT_EQ(banner.maximumHeight(), 0);
  // Without a name findChild returns a button of that type in the banner, so a second button there
  // could make this lookup ambiguous.
  auto* turnOn = banner.findChild<QPushButton*>();
  ASSERT_NE(turnOn, nullptr);
  EXPECT_EQ(turnOn->text(), QStringLiteral("Turn on"));
  EXPECT_EQ(turnOn->accessibleName(), QStringLiteral("Set up screenshot access"));
  turnOn->click();  // no hook: nothing happens

  fixture.editor->showScreenshotSetupBanner(true);
  // Showing it again must change nothing: the height stays 52 instead of growing.
  fixture.editor->showScreenshotSetupBanner(true);
  EXPECT_FALSE(banner.isHidden());
  EXPECT_EQ(banner.maximumHeight(), 52);
  int requests = 0;
  // Assigned after the button was built and already clicked once, so the hook has to be looked up
  // at the moment of the click.
  fixture.editor->onScreenshotSetup = [&] { ++requests; };
  turnOn->click();
  EXPECT_EQ(requests, 1);

  // Shown, it pushes the canvas down by its height.
  fixture.editor->present();
  QApplication::processEvents();
  // Measured in window coordinates as the top of the split view, which lies below the banner.
  const int shownTop = fixture.editor->split().mapTo(fixture.editor->window(), QPoint()).y();
  fixture.editor->showScreenshotSetupBanner(false);
  // The layout must settle before the second measurement, or the old position would be read and
  // the difference would not be 52.
  QApplication::processEvents();
  const int hiddenTop = fixture.editor->split().mapTo(fixture.editor->window(), QPoint()).y();
  EXPECT_EQ(shownTop - hiddenTop, 52);
  EXPECT_TRUE(banner.isHidden());
  EXPECT_EQ(banner.maximumHeight(), 0);
}

}  // namespace
}  // namespace quillmark
