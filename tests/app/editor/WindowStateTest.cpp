/*
 * Drives an editor through window events, watermark drags and closing, and checks what each leaves
 * behind. The event test is a table: a newly presented editor is brought to a known state, one row
 * acts on it, and its flags, stored placement and position are compared with the row's expected
 * effects. Delays run on a test clock that the rows advance by hand, so a row can look at the
 * state before or after a delay ends. The drag tests compare the document and the stored defaults
 * around an undo group, and the last test checks the state at the very moment the close callback
 * runs.
 */
#include "EditorTestSupport.h"

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/editor/EditorWindowPlacement.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/PasteboardTracking.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/tasks/TestClock.h"
#include "platform/window/WindowDelegatePort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// A window manager that ignores full-screen requests: the window system's
// state reports never reach the port (a filter installed later runs first).
class IgnoringWindowManager : public QObject {
 protected:
  // Returning true swallows the event. Spontaneous events come from the window system; those the
  // program sends itself still pass.
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::WindowStateChange && event->spontaneous();
  }
};

class EditorWindowStateTest : public testing::Test {
 protected:
  void SetUp() override { Clock::setCurrent(&clock); }
  void TearDown() override {
    // Leftover work runs while the test clock is still current. The clock is then withdrawn
    // because it is a member of this fixture and is destroyed soon after.
    runLeftoverMainThreadWork();
    Clock::setCurrent(nullptr);
  }
  TestClock clock;
  // Held by the fixture so that it outlives the editors that are given a reference to it.
  MemoryImportPasteboard pasteboard;
};

// A presented editor, its window pushed half off the screen, its drop
// target showing and every observation cleared.
struct Observed {
  EditorFixture fixture;
  bool becameKey = false;
  IgnoringWindowManager ignoring;

  explicit Observed(ImportPasteboard& pasteboard) {
    // The clipboard and the callback are set before present(); whatever showing the window
    // triggers is cleared by mark() at the end.
    fixture.editor->setClipboard(pasteboard);
    fixture.editor->onBecameKey = [this] { becameKey = true; };
    fixture.editor->present();
    QApplication::processEvents();
    const QRect visible = visibleFrame();
    // The left edge lands 200 pixels short of the right edge of the visible area, so a wider
    // window hangs over it. fitted() therefore starts out false, and a later true means that the
    // editor moved the window.
    window().move(visible.right() - 200, visible.top() + 40);
    QApplication::processEvents();
    mark();
  }

  EditorWindow& window() const { return fixture.window(); }
  WindowDelegatePort& port() const { return fixture.editor->windowPort(); }
  static QRect visibleFrame() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // A widget has a window handle only once its native window exists, so this has to come after the
  // constructor has presented the editor.
  void ignoreWindowManager() { window().windowHandle()->installEventFilter(&ignoring); }

  // Forgets what the preparation did: only the event under test counts.
  void mark() {
    // Position and full-screen state are kept. The drop target is switched on, not off, so that a
    // row can see an event switching it off.
    fixture.defaults->removeObject(EditorWindowPlacement::placementKey);
    window().setDropTargetActive(true);
    becameKey = false;
  }

  bool placementWritten() const {
    return fixture.defaults->hasValue(EditorWindowPlacement::placementKey);
  }
  // Measured with the decorations, so a title bar outside the visible area counts as not fitted.
  bool fitted() const { return visibleFrame().contains(window().frameGeometry()); }
};

// The defaults describe an event without any effect, so a row names just the fields in which it
// differs.
struct Effects {
  bool becameKey = false;
  bool placementWritten = false;
  // The default is a definite false, so a row that leaves this out still asserts that the window
  // was not pulled back onto the screen.
  std::optional<bool> fitted = false;  // none: not looked at (full screen covers the screen)
  bool transition = false;
  bool dropTargetActive = true;
  bool monitoring = true;
};

TEST_F(EditorWindowStateTest, TheDelegateMessagesHaveTheirEffects) {
  using Act = std::function<void(Observed&, TestClock&)>;
  struct Row {
    const char* name;
    Act act;
    Effects expected;
  };
  // The order matters: the first pass delivers pending events so that the settling delay is
  // running when the clock advances, and the second delivers whatever its end sets off.
  const auto settle = [](TestClock& clock) {
    QApplication::processEvents();
    clock.advance(WindowDelegatePort::liveResizeSettle);
    QApplication::processEvents();
  };
  // Ends with mark(), so the placement stored on the way in is not counted against the exit that
  // follows.
  const auto enterFullScreen = [settle](Observed& o, TestClock& clock) {
    o.port().enterFullScreen();
    settle(clock);
    ASSERT_TRUE(o.port().isFullScreen());
    o.mark();
  };
  const Row rows[] = {
      {"become key",
       [](Observed& o, TestClock&) {
         // The event is sent directly, so the row does not depend on the window system granting
         // focus. sendEvent() returns after delivery, so no event pass is needed.
         QEvent activate(QEvent::WindowActivate);
         QApplication::sendEvent(&o.window(), &activate);
       },
       // The controller's own fitting writes no placement.
       {.becameKey = true, .fitted = true}},
      {"move",
       [](Observed& o, TestClock&) {
         // Ten pixels to the left still leaves the window over the edge. The row expects it to be
         // saved there and not corrected.
         o.window().move(o.window().pos() + QPoint(-10, 5));
         QApplication::processEvents();
       },
       {.placementWritten = true}},
      // Until the window manager reports the frame, Qt's frame geometry is
      // the client's: neither saved nor fitted then, both once it settles.
      {"move before the frame settled",
       [](Observed& o, TestClock&) {
         o.port().frameExtentsReported(false);
         o.window().move(o.window().pos() + QPoint(-10, 5));
         QApplication::processEvents();
       },
       {}},
      {"become key before the frame settled",
       [](Observed& o, TestClock&) {
         // Without settled frame extents the activation is still announced; just the fitting is
         // held back.
         o.port().frameExtentsReported(false);
         QEvent activate(QEvent::WindowActivate);
         QApplication::sendEvent(&o.window(), &activate);
       },
       {.becameKey = true}},
      {"the frame settling",
       [](Observed& o, TestClock&) {
         o.port().frameExtentsReported(false);
         o.window().move(o.window().pos() + QPoint(-10, 5));
         QApplication::processEvents();
         // Shows that the move alone stored nothing, so the placement found at the end comes from
         // the report that the frame has settled.
         ASSERT_FALSE(o.placementWritten());
         o.port().frameExtentsReported(true);
         QApplication::processEvents();
       },
       {.placementWritten = true, .fitted = true}},
      {"resize, the burst not yet over",
       [](Observed& o, TestClock&) {
         // The clock is not advanced here, so the resize counts as still going on: it is stored at
         // once but not yet fitted. The next row makes the same resize and lets the delay run out.
         o.window().resize(o.window().size() + QSize(0, 10));
         QApplication::processEvents();
       },
       {.placementWritten = true}},
      {"end of a live resize",
       [settle](Observed& o, TestClock& clock) {
         o.window().resize(o.window().size() + QSize(0, 10));
         settle(clock);
       },
       {.placementWritten = true, .fitted = true}},
      {"change of screen",
       [](Observed& o, TestClock&) {
         // The signal is emitted by hand with the screen the window is already on, so the row
         // needs no second screen: the notice alone must lead to the fitting.
         emit o.window().windowHandle()->screenChanged(QGuiApplication::primaryScreen());
       },
       {.fitted = true}},
      {"change of the screen configuration",
       [](Observed&, TestClock&) {
         // The geometry reported is the present one, so the fitting has to follow from the signal
         // and not from a changed size.
         QScreen* screen = QGuiApplication::primaryScreen();
         emit screen->availableGeometryChanged(screen->availableGeometry());
       },
       {.fitted = true}},
      {"will enter full screen",
       [](Observed& o, TestClock&) { o.port().enterFullScreen(); },
       // The windowed frame is stored before the window changes.
       {.placementWritten = true, .transition = true}},
      {"did enter full screen",
       [settle](Observed& o, TestClock& clock) {
         o.port().enterFullScreen();
         // Drops the placement stored by the request itself, which the row above covers. What
         // remains is the effect of the completed change: nothing stored and the transition over.
         o.mark();
         settle(clock);
       },
       {.fitted = std::nullopt}},
      {"will exit full screen",
       [enterFullScreen](Observed& o, TestClock& clock) {
         enterFullScreen(o, clock);
         // No events are processed after the request, so the row catches the transition while it
         // is still open.
         o.port().exitFullScreen();
       },
       {.fitted = std::nullopt, .transition = true}},
      {"did exit full screen",
       [enterFullScreen](Observed& o, TestClock& clock) {
         enterFullScreen(o, clock);
         o.port().exitFullScreen();
         // Fitted on the exit itself, before any live-resize end.
         QApplication::processEvents();
         // mark() leaves the window where it is, so a fitting that has already happened still
         // shows, while the stored placement is cleared.
         o.mark();
       },
       {.fitted = true}},
      {"failed to enter full screen",
       [](Observed& o, TestClock& clock) {
         // The filter has to be in place before the request, or the window system's report would
         // confirm the change. With no report, the transition must end once the confirmation time
         // has passed.
         o.ignoreWindowManager();
         o.port().enterFullScreen();
         o.mark();
         clock.advance(WindowDelegatePort::fullScreenConfirmation);
       },
       {.fitted = std::nullopt}},
      {"failed to exit full screen",
       [enterFullScreen](Observed& o, TestClock& clock) {
         enterFullScreen(o, clock);
         // Installed after the entry has succeeded, so that it is the exit alone that goes
         // unconfirmed.
         o.ignoreWindowManager();
         o.port().exitFullScreen();
         clock.advance(WindowDelegatePort::fullScreenConfirmation);
       },
       {.fitted = std::nullopt}},
      {"window manager enters full screen on its own",
       [](Observed& o, TestClock&) {
         // Goes around the port, so there is no request beforehand at which the windowed frame
         // could be stored; the row expects no placement and no open transition.
         o.window().setWindowState(Qt::WindowFullScreen);
         o.mark();
         QApplication::processEvents();
       },
       {.fitted = std::nullopt}},
      {"occluded: unmapped",
       [](Observed& o, TestClock&) {
         o.window().hide();
         QApplication::processEvents();
       },
       {.dropTargetActive = false, .monitoring = false}},
      {"exposed again",
       [](Observed& o, TestClock&) {
         o.window().hide();
         QApplication::processEvents();
         // mark() itself puts the drop target back on after the hiding, so here it is the
         // monitoring flag that shows the window's return.
         o.mark();
         o.window().show();
         QApplication::processEvents();
       },
       {.fitted = std::nullopt}},
      {"miniaturised",
       [](Observed& o, TestClock&) {
         o.window().showMinimized();
         QApplication::processEvents();
       },
       {.dropTargetActive = false, .monitoring = false}},
      {"deminiaturised",
       [](Observed& o, TestClock&) {
         o.window().showMinimized();
         QApplication::processEvents();
         o.mark();
         o.window().showNormal();
         QApplication::processEvents();
       },
       {.fitted = std::nullopt}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets an editor of its own, so no window state carries over. The clock is shared and
    // keeps the time earlier rows have advanced.
    Observed observed(pasteboard);
    // These two checks fix the starting point: monitoring on and the window off the screen, so
    // that a difference afterwards is the row's doing.
    ASSERT_TRUE(observed.fixture.editor->pasteTracking().isMonitoring());
    ASSERT_FALSE(observed.fitted());
    row.act(observed, clock);
    const Effects& expected = row.expected;
    EXPECT_EQ(observed.becameKey, expected.becameKey);
    EXPECT_EQ(observed.placementWritten(), expected.placementWritten);
    if (expected.fitted) {
      EXPECT_EQ(observed.fitted(), *expected.fitted);
    }
    EXPECT_EQ(observed.fixture.editor->automationFullscreenTransition(), expected.transition);
    // Nothing else in these rows occupies the editor, so it must be busy exactly while a
    // full-screen transition is open.
    EXPECT_EQ(observed.fixture.editor->isBusy(), expected.transition);
    EXPECT_EQ(observed.window().isDropTargetActive(), expected.dropTargetActive);
    EXPECT_EQ(observed.fixture.editor->pasteTracking().isMonitoring(), expected.monitoring);
  }
}

// Changes the document's watermark intensity and the stored default as a
// slider drag would.
void dragIntensity(EditorFixture& fixture, std::optional<double> document,
                   std::optional<double> stored) {
  // An empty optional leaves that side untouched. The whole composition is read and written back
  // with one field changed, so its other settings survive.
  if (document) {
    Composition composition = fixture.document->composition();
    composition.watermarkIntensity = *document;
    fixture.document->setComposition(composition);
  }
  if (stored) {
    Composition defaults = fixture.settings->compositionDefaults();
    defaults.watermarkIntensity = *stored;
    fixture.settings->setCompositionDefaults(defaults);
  }
}

TEST_F(EditorWindowStateTest, AnIntensityDragThatChangedSomethingIsOneUndoStep) {
  struct Case {
    const char* name;
    std::optional<double> document;
    std::optional<double> stored;
    bool step;
  };
  // A step is due when either value ends up different from the starting pair (0.65, 0.65). The
  // last row sets 0.65 on both sides again, so it must leave nothing to undo.
  const Case cases[] = {
      {"document intensity changed", 0.3, std::nullopt, true},
      {"stored default changed", std::nullopt, 0.4, true},
      {"both changed", 0.3, 0.3, true},
      {"nothing changed", std::nullopt, std::nullopt, false},
      {"changed and back again", 0.65, 0.65, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EditorFixture fixture;
    CaptureUndoManager& undo = fixture.document->undo();
    const double document = fixture.document->composition().watermarkIntensity;
    const double stored = fixture.settings->compositionDefaults().watermarkIntensity;
    ASSERT_EQ(document, 0.65);
    ASSERT_EQ(stored, 0.65);
    fixture.editor->beginWatermarkIntensityTracking();
    ASSERT_EQ(fixture.editor->watermarkIntensityTrackingStart(), std::make_pair(document, stored));
    dragIntensity(fixture, row.document, row.stored);
    fixture.editor->endWatermarkTracking();
    EXPECT_FALSE(fixture.editor->watermarkIntensityTrackingStart());
    // The undo group has to be closed even when nothing changed; otherwise later edits would fall
    // into it.
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.canUndo(), row.step);
    if (!row.step) continue;
    EXPECT_EQ(undo.undoActionName(), "Watermark Intensity");
    const double draggedDocument = fixture.document->composition().watermarkIntensity;
    const double draggedStored = fixture.settings->compositionDefaults().watermarkIntensity;
    // One undo must bring back both values, including the stored default, which lives in the
    // settings and not in the document. That nothing is left to undo afterwards shows that the
    // drag made a single step.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(fixture.document->composition().watermarkIntensity, document);
    EXPECT_EQ(fixture.settings->compositionDefaults().watermarkIntensity, stored);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(fixture.document->composition().watermarkIntensity, draggedDocument);
    EXPECT_EQ(fixture.settings->compositionDefaults().watermarkIntensity, draggedStored);
    EXPECT_EQ(undo.undoActionName(), "Watermark Intensity");
  }
  // Without a drag, ending does nothing.
  EditorFixture fixture;
  fixture.editor->endWatermarkTracking();
  EXPECT_FALSE(fixture.document->undo().canUndo());
}

TEST_F(EditorWindowStateTest, EveryWayOfFinishingEndsWatermarkTracking) {
  struct Case {
    const char* name;
    std::function<void(EditorWindowController&)> finish;
  };
  const Case cases[] = {
      {"finishing interactions", [](EditorWindowController& e) { e.finishInteractions(); }},
      {"starting an export", [](EditorWindowController& e) { e.setExporting(true); }},
      {"closing", [](EditorWindowController& e) { e.closeEditor(); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EditorFixture fixture;
    CaptureUndoManager& undo = fixture.document->undo();
    // Opens the style tracking first, which holds an undo group open, and then the intensity
    // tracking on top, so that each way of finishing has two trackings to end.
    fixture.editor->beginWatermarkStyleTracking();
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(fixture.editor->isBusy());
    fixture.editor->beginWatermarkIntensityTracking();
    dragIntensity(fixture, 0.2, 0.2);
    row.finish(*fixture.editor);
    EXPECT_FALSE(fixture.editor->watermarkStyleTracking());
    EXPECT_FALSE(fixture.editor->watermarkIntensityTrackingStart());
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoActionName(), "Watermark Intensity");
    // The drag to 0.2 must have been recorded although no one ended it explicitly: a single undo
    // leads back to 0.65.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(fixture.document->composition().watermarkIntensity, 0.65);
  }
}

TEST_F(EditorWindowStateTest, TheCloseSequenceEndsEverythingBeforeTheShellHears) {
  EditorFixture fixture;
  EditorWindowController& editor = *fixture.editor;
  editor.setClipboard(pasteboard);
  editor.present();
  QApplication::processEvents();
  ASSERT_TRUE(editor.pasteTracking().isMonitoring());
  // A geometry preview showing, a style drag and a watermark drag open, a
  // drop hovering.
  ImageBaseView& base = editor.container().base();
  // Stands in for the real renderer with a small red image, so that the preview depends on neither
  // the document's content nor a costly render.
  base.setPreviewRenderer([](const auto&, const auto&, const auto&, const auto&) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return ImageBaseView::GeometryPreviewResult{image, std::nullopt};
  });
  CaptureSnapshot preview = fixture.document->snapshot();
  // The radius differs from the document's own by 8, so there is a real change to preview.
  preview.composition.cornerRadius += 8;
  editor.container().previewGeometry(preview, true);
  // The preview renders off the main thread: wait for it, up to 5 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return base.showsGeometryPreview(); }, 5000));
  editor.styleTrackingChanged(true);
  editor.beginWatermarkIntensityTracking();
  dragIntensity(fixture, 0.25, std::nullopt);
  fixture.window().setDropTargetActive(true);
  // Removed here so that the placement found in onClose can only have been written by the closing.
  fixture.defaults->removeObject(EditorWindowPlacement::placementKey);

  std::vector<std::string> calls;
  // The checks run inside the callback, so they see the state at the moment the shell is told, not
  // after closeEditor() has returned. Should the callback never run, the comparison of calls at
  // the end fails.
  editor.onClose = [&] {
    calls.push_back("onClose");
    EXPECT_TRUE(editor.closed());
    EXPECT_FALSE(editor.exporting());
    EXPECT_TRUE(fixture.defaults->hasValue(EditorWindowPlacement::placementKey));
    EXPECT_FALSE(fixture.window().isDropTargetActive());
    EXPECT_FALSE(editor.pasteTracking().isMonitoring());
    EXPECT_FALSE(base.showsGeometryPreview());
    EXPECT_FALSE(base.hasPendingRequest());
    EXPECT_FALSE(editor.styleUndoOpen());
    EXPECT_FALSE(editor.watermarkIntensityTrackingStart());
    EXPECT_EQ(fixture.document->undo().groupingLevel(), 0);
    EXPECT_EQ(fixture.document->undo().undoActionName(), "Watermark Intensity");
    // The editor no longer follows its document.
    const auto observed = editor.lastObservedSnapshot();
    // Changes the document from within the callback: the editor's last observed snapshot must stay
    // as it was.
    dragIntensity(fixture, 0.9, std::nullopt);
    EXPECT_EQ(editor.lastObservedSnapshot(), observed);
  };
  editor.onRestoreFocus = [&] { calls.push_back("onRestoreFocus"); };
  editor.closeEditor();
  editor.closeEditor();  // once only
  // Fixes both order and number: focus is handed back after the close is announced, and the second
  // closeEditor() adds no entry.
  EXPECT_EQ(calls, (std::vector<std::string>{"onClose", "onRestoreFocus"}));
}

}  // namespace
}  // namespace quillmark
