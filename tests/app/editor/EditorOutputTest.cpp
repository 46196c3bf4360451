// The editor's Save As, share, default viewer and drag-out, with the panels
// and the desktop's applications replaced.

#include "EditorTestSupport.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/ImageDragHandle.h"
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/ImageDrag.h"
#include "app/editor/output/Pasteboard.h"
#include "app/editor/output/SavePanel.h"
#include "app/editor/output/TemporaryExportStore.h"
#include "app/render/ExportPipeline.h"
#include "platform/desktop/DragMimeData.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Application = DesktopApplications::Application;

// A plain 120 by 80 image marked as a screen capture. Tests later look for that mark in the saved
// and dragged files, so clearing isScreenCapture here would fail them.
std::shared_ptr<CaptureDocument> captureDocument() {
  QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 90, 160));
  CaptureDocument::Setup setup{ImageRef::make(std::move(image))};
  setup.isScreenCapture = true;
  return CaptureDocument::make(std::move(setup));
}

// Replaces the editor's outward hooks with recorders: the save panel is kept instead of shown, and
// launches are listed instead of carried out. The tests then play the user's part by calling
// saveCompletion or triggering a menu action, and run the loop so that the editor's tasks can
// finish.
class EditorOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture = std::make_unique<EditorFixture>(captureDocument());
    editor().window()->show();
    editor().presentSavePanel = [this](SavePanel& panel, QWidget&,
                                       EditorWindowController::SavePanelCompletion done) {
      ++panels;
      // The hook receives a reference but takes ownership, so the fixture deletes the panel. A
      // second panel replaces and deletes the first, which means shownPanel must not be held
      // across another saveAs.
      shownPanel.reset(&panel);
      // The cast gives null if the accessory view is some other widget, so tests assert shownForm
      // before they use it.
      shownForm = dynamic_cast<EditorExportOptions*>(panel.accessoryView.data());
      saveCompletion = std::move(done);
    };
    editor().defaultImageViewer = [this] { return viewer; };
    editor().imageApplications = [this] { return applications; };
    editor().launchApplication = [this](const Application& application,
                                        const QStringList& files) -> std::optional<QString> {
      launches.push_back({application.id, files});
      return launchFailure;
    };
    loop.runUntilIdle();
  }
  void TearDown() override {
    // Deleted by hand while it still exists. The QPointer is null if the form has already gone,
    // and deleting null does nothing.
    delete shownForm.data();
    // The editor goes first and the loop runs once more afterwards, so tasks left over from it can
    // end while the loop and the recorders still exist.
    fixture.reset();
    loop.runUntilIdle();
  }
  EditorWindowController& editor() { return *fixture->editor; }
  CaptureDocument& document() { return *fixture->document; }

  // Declared before the fixture so that it is built earlier and destroyed later than the editor
  // whose tasks it runs.
  TestLoop loop;
  std::unique_ptr<EditorFixture> fixture;
  int panels = 0;
  std::unique_ptr<SavePanel> shownPanel;
  QPointer<EditorExportOptions> shownForm;
  EditorWindowController::SavePanelCompletion saveCompletion;
  // The same application is also in the list below, which lets the share test check that it is not
  // offered twice.
  std::optional<Application> viewer = Application{"viewer.desktop", "Viewer", {}};
  std::vector<Application> applications{Application{"viewer.desktop", "Viewer", {}},
                                        Application{"mail.desktop", "Mail", {}}};
  std::vector<std::pair<QString, QStringList>> launches;
  // What launchApplication answers: no value means the application started, a text is the reason
  // it did not.
  std::optional<QString> launchFailure;
};

TEST_F(EditorOutputTest, SaveAsWritesEachFormatAndRenamesTheDocument) {
  const fs::path folder = test::makeTemporaryFolder("save-as");
  const struct {
    int segment;
    const char* name;
    const char* type;
  } cases[] = {{0, "one.png", "png"}, {1, "two.jpg", "jpeg"}};
  // The second row runs on the document that the first one renamed, so it also covers saving again
  // after a rename.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    editor().saveAs();
    editor().saveAs();  // ignored: already exporting
    ASSERT_TRUE(shownForm);
    EXPECT_TRUE(editor().exporting());
    EXPECT_EQ(shownPanel->title, "Save Screenshot");
    EXPECT_EQ(shownPanel->prompt, "Save Image");
    shownForm->formatControl().setSelectedSegment(row.segment);
    // Called directly so that the form takes in the new segment whether or not the control reports
    // a selection made from code.
    shownForm->changed();
    // Stands for the user choosing a file. The written file is only looked at after the loop has
    // run to idle.
    saveCompletion(folder / row.name);
    loop.runUntilIdle();
    EXPECT_FALSE(editor().exporting());
    QImageReader reader(QString::fromStdString((folder / row.name).string()));
    // The format is read from the file's contents, so a PNG merely named two.jpg would fail here.
    EXPECT_EQ(reader.format(), row.type);
    EXPECT_TRUE(ScreenshotFileMetadata::isScreenCapture(folder / row.name));
    EXPECT_EQ(document().displayName(), QString(row.name));
    EXPECT_TRUE(editor().window()->windowTitle().startsWith(row.name));
  }
  // There were four saveAs calls but two panels, one for each row, which proves that the repeated
  // calls were ignored.
  EXPECT_EQ(panels, 2);
  // The next Save As starts from the document's new name.
  editor().saveAs();
  // The document is now called two.jpg, and the panel proposes the same stem with the extension
  // png.
  EXPECT_EQ(shownPanel->nameFieldStringValue, "two.png");
  // No path means the panel was cancelled: exporting ends and the document keeps its name.
  saveCompletion(std::nullopt);
  loop.runUntilIdle();
  EXPECT_FALSE(editor().exporting());
  EXPECT_EQ(document().displayName(), QString("two.jpg"));
}

TEST_F(EditorOutputTest, ClosingTheEditorDuringTheSaveWritesNothingAndShowsNothing) {
  const fs::path file = test::makeTemporaryFolder("closing") / "never.png";
  editor().saveAs();
  saveCompletion(file);
  // The completion has been called but the loop has not run since, so the editor closes with the
  // save still pending. Running the loop before this line would test an ordinary save instead.
  editor().closeEditor();
  loop.runUntilIdle();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(EditorOutputTest, ShareOffersTheDefaultViewerFirstAndReleasesTheFileWhenDone) {
  editor().share(nullptr);  // not a button: the toolbar's share button anchors
  loop.runUntilIdle();
  QMenu* picker = editor().sharingPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(editor().exporting());
  ASSERT_TRUE(editor().sharedURL());
  // Copied now, because sharing gives up the URL once an application has been launched and the
  // path is still needed below.
  const fs::path file = *editor().sharedURL();
  EXPECT_TRUE(fs::exists(file));
  QStringList titles;
  for (QAction* action : picker->actions()) {
    if (!action->isSeparator()) titles << action->text();
  }
  // The viewer appears once, under its own title, although it is also in the applications list.
  // Mail is what remains of that list.
  EXPECT_EQ(titles, (QStringList{"Open in Image Viewer", "Mail"}));

  picker->actions().front()->trigger();
  loop.runUntilIdle();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches.front().first, "viewer.desktop");
  EXPECT_EQ(launches.front().second, QStringList{QString::fromStdString(file.string())});
  EXPECT_FALSE(editor().sharedURL());
  EXPECT_FALSE(editor().exporting());
  EXPECT_TRUE(fs::exists(file));  // released, not deleted
  EXPECT_EQ(QImage(QString::fromStdString(file.string())).isNull(), false);
}

TEST_F(EditorOutputTest, WithoutAViewerOnlyTheOtherApplicationsAreOffered) {
  viewer.reset();
  applications = {Application{"mail.desktop", "Mail", {}}};
  editor().share(nullptr);
  loop.runUntilIdle();
  ASSERT_NE(editor().sharingPicker(), nullptr);
  // A single action also means that no separator is added when there is no viewer entry to set
  // apart.
  ASSERT_EQ(editor().sharingPicker()->actions().size(), 1);
  EXPECT_EQ(editor().sharingPicker()->actions().front()->text(), "Mail");
  launchFailure = QString("Mail could not start.");
  // The loop is not run after this, so a launch that fails has to end sharing within the trigger
  // itself.
  editor().sharingPicker()->actions().front()->trigger();
  EXPECT_FALSE(editor().sharedURL());  // the failure ended sharing
}

TEST_F(EditorOutputTest, ShareWhileExportingDoesNothing) {
  // Set directly to imitate an export in progress. Neither a picker nor a shared file may come out
  // of the call below.
  editor().setExporting(true);
  editor().share(nullptr);
  loop.runUntilIdle();
  EXPECT_EQ(editor().sharingPicker(), nullptr);
  EXPECT_FALSE(editor().sharedURL());
}

TEST_F(EditorOutputTest, AssistantsOpenTheDocumentInTheViewerOrHearWhyNot) {
  // Runs openInPreview as a task and gives the failure code, or no value on success. The done flag
  // tells success from a task that never finished, since both would leave the code empty. The task
  // refers to these locals, so the loop runs to idle before they go out of scope.
  const auto open = [this]() -> std::optional<std::string> {
    std::optional<std::string> code;
    bool done = false;
    startTask([&]() -> Task<> {
      try {
        co_await editor().openInPreview();
      } catch (const AutomationFailure& failure) {
        code = failure.code;
      }
      done = true;
    });
    loop.runUntilIdle();
    EXPECT_TRUE(done);
    return code;
  };
  editor().setExporting(true);
  EXPECT_EQ(open(), "DOCUMENT_BUSY");
  editor().setExporting(false);
  viewer.reset();
  // A missing viewer is reported with the same code as a busy editor, so a caller cannot tell the
  // two apart by the code alone.
  EXPECT_EQ(open(), "DOCUMENT_BUSY");
  EXPECT_TRUE(launches.empty());
  viewer = Application{"viewer.desktop", "Viewer", {}};
  EXPECT_EQ(open(), std::nullopt);
  ASSERT_EQ(launches.size(), 1u);
  // The launched file must load as an image, so handing over a path before the file is complete
  // would be noticed.
  const QImage opened(launches.front().second.front());
  EXPECT_FALSE(opened.isNull());
  EXPECT_FALSE(editor().exporting());
}

// The button is one level down and the segmented control two, so the walk must go through plain
// containers. The scroll bar shares a parent with a disabled control and still stays enabled,
// which shows that the choice is made per widget and not by disabling the container.
TEST(DisableControls, ReachesNestedControlsAndLeavesScrollBarsAndLabels) {
  QWidget root;
  auto* nested = new QWidget(&root);
  auto* button = new QPushButton(nested);
  auto* deeper = new QWidget(nested);
  auto* segments = new HandCursorSegmentedControl(deeper);
  auto* bar = new QScrollBar(deeper);
  auto* label = new QLabel(&root);
  disableControls(root);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(segments->isEnabled());
  EXPECT_TRUE(bar->isEnabled());
  EXPECT_TRUE(label->isEnabled());
  EXPECT_TRUE(root.isEnabled());
}

TEST_F(EditorOutputTest, ADragBeforeAnyPreparationOffersTheFileOnlyOnceItIsWritten) {
  const std::shared_ptr<ImageDragPayload> payload = editor().prepareDrag();
  EXPECT_EQ(payload->thumbnail().size(), QSize(64, 64));  // the placeholder
  EXPECT_TRUE(payload->preview().has_value());
  EXPECT_FALSE(payload->ready());
  ASSERT_TRUE(editor().dragCache());
  // This mark is what lets the preparation survive a later change to the document, because the
  // drag still needs its file.
  EXPECT_TRUE(editor().dragCache()->usedByDrag);
  EXPECT_TRUE(payload->fileName().endsWith(" Quillmark.png"));
  // With 0ms the first request below comes back empty at once. The same object is asked again
  // after the loop has run, so the early empty answer must not be remembered.
  std::unique_ptr<DragMimeData> data(payload->pasteboardWriter(0ms));
  EXPECT_EQ(data->formats(), QStringList{uriListType});
  EXPECT_TRUE(data->provide(uriListType).isEmpty());  // not written yet: nothing

  loop.runUntilIdle();
  const QByteArray uris = data->provide(uriListType);
  // A URI list ends its entries with a line break, which has to be trimmed before the text is
  // parsed as one URL.
  const QString path = QUrl::fromEncoded(uris.trimmed()).toLocalFile();
  ASSERT_FALSE(path.isEmpty());
  const QImage dropped(path);
  const Size canvas = document().snapshot().canvasSize();
  // The canvas size may be fractional and is rounded up, so a width of 120.2 would give 121 pixels
  // and nothing is cut off at the edge.
  EXPECT_EQ(dropped.size(), QSize(int(std::ceil(canvas.width)), int(std::ceil(canvas.height))));
  EXPECT_TRUE(ScreenshotFileMetadata::isScreenCapture(path.toStdString()));
}

TEST_F(EditorOutputTest, APreparedDragOffersTheFileAtOnceAndPNGAndTIFFOnRequest) {
  editor().warmDragCache();
  const TaskHandle<PreparedDrag> first = editor().dragCache()->task;
  editor().warmDragCache();
  EXPECT_EQ(editor().dragCache()->task, first);  // one preparation per state
  loop.runUntilIdle();
  ASSERT_TRUE(editor().dragReady());
  // The key names the document's present state, and the finished preparation leaves its render in
  // the pipeline under that key.
  const std::string key = document().snapshot().cacheKey();
  EXPECT_TRUE(editor().pipeline().isCached(key));

  const std::shared_ptr<ImageDragPayload> payload = editor().prepareDrag();
  ASSERT_TRUE(payload->ready());
  // A finished preparation leaves nothing to swap in, so no preview is pending, unlike in the
  // unprepared drag above.
  EXPECT_FALSE(payload->preview().has_value());
  EXPECT_LE(std::max(payload->thumbnail().width(), payload->thumbnail().height()), 180);
  std::unique_ptr<DragMimeData> data(payload->pasteboardWriter());
  // PNG and TIFF are on offer because the artifact already exists when the writer is made. The
  // unprepared drag above listed only the file.
  EXPECT_EQ(data->formats(), (QStringList{uriListType, pngPasteboardType, tiffType}));
  EXPECT_TRUE(fs::exists(payload->ready()->url));
  EXPECT_EQ(data->provide(pngPasteboardType), payload->ready()->artifact.png);
  QImage tiff;
  EXPECT_TRUE(tiff.loadFromData(data->provide(tiffType), "TIFF"));
  // The TIFF is compared with the PNG by size, which shows that both carry the image at the same
  // full resolution.
  EXPECT_EQ(tiff.size(), QImage::fromData(payload->ready()->artifact.png).size());
}

// Each change is applied twice. The first time only a warm-up exists, so its entry is dropped and
// its task cancelled. The second time a drag holds the task, so the entry is dropped but the task
// runs on to its end.
TEST_F(EditorOutputTest, EachKindOfChangeDropsWhatWasPreparedUnlessADragUsesIt) {
  const std::function<void(CaptureDocument&)> changes[] = {
      [](CaptureDocument& shown) {
        shown.setAnnotations({Annotation(Tool::arrow, {5, 5}, {60, 40})}, "Add Arrow");
      },
      [](CaptureDocument& shown) {
        Composition composition = shown.composition();
        composition.padding += 10;
        shown.setComposition(composition);
      },
      [](CaptureDocument& shown) {
        Composition composition = shown.composition();
        composition.cornerRadius = 12;
        shown.setComposition(composition);
      },
  };
  for (const auto& change : changes) {
    editor().warmDragCache();
    ASSERT_TRUE(editor().dragCache());
    const TaskHandle<PreparedDrag> unused = editor().dragCache()->task;
    change(document());
    EXPECT_FALSE(editor().dragCache());
    EXPECT_TRUE(unused.isCancelled());

    // The change above emptied the cache, so this starts a new preparation and marks it as used by
    // a drag.
    const std::shared_ptr<ImageDragPayload> payload = editor().prepareDrag();
    const TaskHandle<PreparedDrag> used = payload->preparation();
    change(document());
    EXPECT_FALSE(editor().dragCache());
    EXPECT_FALSE(used.isCancelled());  // the drop still gets its file
    loop.runUntilIdle();
    // There are two levels to check: the outer value says that the preparation has ended, the
    // inner one that it ended with a file and not a failure.
    ASSERT_TRUE(payload->preparedResult());
    EXPECT_TRUE(*payload->preparedResult());
  }
}

// The changes come at 0, 100 and 200 ms, and the loop stands at 300 ms after the last step.
TEST_F(EditorOutputTest, ABurstOfChangesWarmsUpOnceForTheLastState) {
  for (int step = 0; step < 3; ++step) {
    Composition composition = document().composition();
    composition.padding = 10.0 + step;
    document().setComposition(composition);
    loop.advance(100ms);
  }
  // The first change is now 300 ms old and the last only 100 ms. No preview yet means that each
  // change starts the wait afresh.
  EXPECT_FALSE(editor().dragPreviewReady());
  // The last change is now 350 ms old, which is past the wait, and its state is the one that gets
  // rendered.
  loop.advance(250ms);
  ASSERT_TRUE(editor().dragPreviewReady());
  EXPECT_EQ(editor().dragPreviewReady()->key, document().snapshot().cacheKey());
  // The preparation takes that preview rather than rendering another.
  const QImage warmed = editor().dragPreviewReady()->image;
  const std::shared_ptr<ImageDragPayload> payload = editor().prepareDrag();
  loop.runUntilIdle();
  ASSERT_TRUE(payload->preparedResult() && *payload->preparedResult());
  EXPECT_EQ((*payload->preparedResult())->artifact.thumbnail, warmed);
}

// A rounding drag changes the document without dropping what is prepared: a
// warm-up whose render ends after such a change keeps nothing of the older
// state, and the drag's end warms up the new one.
TEST_F(EditorOutputTest, AWarmUpWhoseRenderEndsAfterTheDocumentChangedStoresNothing) {
  Composition composition = document().composition();
  composition.padding = 24;
  document().setComposition(composition);
  // Lets the work caused by the padding change finish first, so that the single step below can
  // only meet the warm-up started by the rounding drag.
  loop.runUntilIdle();
  editor().roundingTracking(true, false);
  // Moves the clock without running anything. Using loop.advance here would let the render finish
  // before the document can be changed.
  loop.clock().advance(300ms);
  // The warm-up wakes, takes the state and starts its render.
  ASSERT_TRUE(loop.step());
  const std::string warmed = document().snapshot().cacheKey();
  // Changes the radius between the start and the end of the render, which is the gap this test is
  // about.
  editor().roundingChanged(document().composition().cornerRadius + 9, false);
  // Guards the test itself: if both states had the same key, the stored preview would be valid and
  // the check below would mean nothing.
  ASSERT_NE(document().snapshot().cacheKey(), warmed);
  loop.runUntilIdle();
  EXPECT_FALSE(editor().dragPreviewReady()) << "nothing of the older state is kept";

  // Ending the rounding drag schedules the warm-up for the final radius. Without this call the new
  // state would have no preview.
  editor().roundingTracking(false, false);
  loop.advance(300ms);
  ASSERT_TRUE(editor().dragPreviewReady());
  EXPECT_EQ(editor().dragPreviewReady()->key, document().snapshot().cacheKey());
}

// A failed preparation leaves no entry behind: the next intent prepares the
// same state afresh instead of handing out the failure again.
TEST_F(EditorOutputTest, AfterAFailedPreparationTheNextIntentStartsAFreshOne) {
  // The exports folder cannot be made where a file stands in its place.
  const fs::path runtime = test::makeTemporaryFolder("no-exports");
  // An ordinary file takes the name the exports folder needs, so creating the folder fails and the
  // preparation with it.
  QFile blocker(QString::fromStdString((runtime / "QuillmarkExports").string()));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
  // Kept separately because qgetenv gives an empty value both for an unset variable and for an
  // empty one, and the two are restored differently.
  const bool hadPrevious = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
  const auto restore = [&] {
    if (hadPrevious) {
      qputenv("XDG_RUNTIME_DIR", previous);
    } else {
      qunsetenv("XDG_RUNTIME_DIR");
    }
  };

  const std::string key = document().snapshot().cacheKey();
  editor().warmDragCache();
  ASSERT_TRUE(editor().dragCache());
  // Kept past the failure so that the second task can be compared with it.
  const TaskHandle<PreparedDrag> failed = editor().dragCache()->task;
  loop.runUntilIdle();
  // Put back before the second warm-up, which needs a place where it can write.
  restore();
  EXPECT_FALSE(editor().dragCache()) << "the failed entry is gone";
  EXPECT_FALSE(editor().dragReady());

  editor().warmDragCache();
  ASSERT_TRUE(editor().dragCache());
  // The key is the same and the task is not, so the state was prepared again and the failed result
  // was not reused.
  EXPECT_EQ(editor().dragCache()->key, key);
  EXPECT_NE(editor().dragCache()->task, failed);
  loop.runUntilIdle();
  ASSERT_TRUE(editor().dragReady());
  EXPECT_EQ(editor().dragReady()->key, key);
}

// Both refusals arrive as CancellationError. Exporting is switched off before the editor is
// closed, so the second throw can only come from the closing.
TEST_F(EditorOutputTest, ClosedOrExportingEditorsStartNoDrag) {
  editor().setExporting(true);
  EXPECT_THROW(editor().prepareDrag(), CancellationError);
  editor().setExporting(false);
  editor().closeEditor();
  EXPECT_THROW(editor().prepareDrag(), CancellationError);
  EXPECT_FALSE(editor().dragCache());
}

// The grab point is 20 in from each edge, but no more than half the side. For 30 by 30 that gives
// 15, and a width of 1 gives 0 by whole-number division while the height of 200 still gives 20.
TEST(ImageDragHandle, GrabPoints) {
  const std::pair<QSize, QPoint> cases[] = {
      {{64, 64}, {20, 20}}, {{180, 90}, {20, 20}}, {{30, 30}, {15, 15}}, {{1, 200}, {0, 20}}};
  for (const auto& [size, point] : cases) EXPECT_EQ(ImageDragHandle::grabPoint(size), point);
}

TEST_F(EditorOutputTest, TheHandleStartsADragAfterThreePointsAndSwapsInThePreview) {
  ImageDragHandle& handle = *editor().dragHandle();
  // The events below are made up and no real button is held, so the handle is told that one is.
  handle.mouseIsPressed = [] { return true; };
  // Holds a share of each payload, because the handle lets go of its own when the drag ends and
  // the checks come after that.
  std::vector<std::shared_ptr<void>> drags;
  QImage shownDuringDrag;
  // Takes the place of the real drag, which would run its own nested event loop until the drop.
  // Running the test loop here gives the preparation time to finish during the drag.
  handle.runDrag = [&](QDrag&) {
    drags.push_back(handle.activePayload());
    loop.runUntilIdle();  // the preview finishes while the drag is on
  };
  const auto press = [&](QPointF at) {
    QMouseEvent down(QEvent::MouseButtonPress, at, handle.mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(&handle, &down);
  };
  const auto move = [&](QPointF at) {
    // A move names no button as its cause. The held left button appears only in the second
    // argument, the set of pressed buttons.
    QMouseEvent moved(QEvent::MouseMove, at, handle.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                      {});
    QCoreApplication::sendEvent(&handle, &moved);
  };
  press({10, 10});
  move({12.9, 10});
  EXPECT_TRUE(drags.empty());  // 2.9 points: no drag yet
  // Exactly 3 points from the press at 10, so the threshold is inclusive.
  move({13, 10});
  ASSERT_EQ(drags.size(), 1u);
  // The handle gives out its payload as an untyped pointer. The cast is unchecked and relies on
  // this handle having been loaded by the editor.
  const auto payload = std::static_pointer_cast<ImageDragPayload>(drags.front());
  EXPECT_NE(payload->thumbnail(), payload->dragImage());  // the placeholder gave way
  EXPECT_LE(payload->dragImage().width(), 180);
  // The grab point follows the image now shown, so swapping the placeholder for the preview also
  // moves it to suit the new size.
  EXPECT_EQ(payload->grabPoint(), ImageDragHandle::grabPoint(payload->dragImage().size()));
  EXPECT_FALSE(handle.activePayload());
  EXPECT_FALSE(handle.hasPendingPress());

  // A cancelled preparation starts nothing and needs a new press.
  editor().setExporting(true);
  press({10, 10});
  // This is 10 points away, well past the threshold, so only the refusal can explain why no drag
  // is added.
  move({20, 10});
  EXPECT_EQ(drags.size(), 1u);
  EXPECT_FALSE(handle.hasPendingPress());
  editor().setExporting(false);
}

}  // namespace
}  // namespace quillmark
