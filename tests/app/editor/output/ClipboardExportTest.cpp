/*
 * Exercises the export of a capture: render it, write the PNG to a pasteboard and, when asked,
 * save it to a folder and close the window. The fixture joins a real ExportPipeline to a stub
 * renderer, an in-memory pasteboard and a fake folder, and its hooks turn the editor's state into
 * plain fields that tests set and read. Export work runs as tasks, so a test starts one, runs the
 * loop until idle and only then checks the results. The last test writes to the system clipboard
 * instead.
 */
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/Pasteboard.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/render/ExportPipeline.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/TestLoop.h"
#include "tests/platform/log/CapturingSink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>

#include <atomic>

namespace quillmark {
namespace {

// Saves succeed into a fixed path, or end as the test says.
class FakeScreenshotFolder : public ScreenshotFolderAccess {
 public:
  std::optional<ScreenshotSaveError> failure;
  int saves = 0;
  QByteArray savedBytes;

  Task<Expected<QString, ScreenshotSaveError>> save(QByteArray png, bool, QWidget*,
                                                    CancellationToken) override {
    // Counted before the failure is considered, so a count of 0 means that a save was never
    // attempted.
    ++saves;
    savedBytes = png;
    if (failure) co_return unexpected(*failure);
    co_return QStringLiteral("/home/user/Pictures/Screenshot.png");
  }
};

// Each revision renders to the bytes "png-<revision>".
ExportArtifact artifactOf(const CaptureSnapshot& snapshot) {
  return ExportArtifact{"png-" + QByteArray::number(qlonglong(snapshot.revision)), QImage()};
}

// The exporter is declared after the settings, pipeline, pasteboard and folder it is built from,
// so it is destroyed before them. The loop comes first and outlasts them all.
class ClipboardExportTest : public test::LoggingTest {
 protected:
  void SetUp() override {
    test::LoggingTest::SetUp();
    static std::atomic<int> suite{0};
    // The counter gives each test in the process its own suite, "clipboard-export-1", then
    // "clipboard-export-2", so settings remembered by one test do not reach the next.
    defaults = std::make_unique<UserDefaults>("clipboard-export-" + std::to_string(++suite));
    settings = std::make_unique<AppSettings>(*defaults);
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    document = CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(image)});
    makeExport();
  }

  // Builds the pipeline and the exporter, and may be called again to swap the renderer. An empty
  // renderer selects the default, which counts its calls; a custom one must raise the counter
  // itself if the test reads it.
  void makeExport(ExportPipeline::Renderer renderer = {}) {
    // The old exporter was built on the old pipeline, which the next assignment destroys, so it
    // has to go first.
    exporter.reset();
    pipeline = std::make_unique<ExportPipeline>(
        ExportPipeline::Limits{},
        renderer ? renderer : [this](const CaptureSnapshot& snapshot, const CancellationToken&) {
          ++renders;
          return ExportPipeline::RenderResult(artifactOf(snapshot));
        });
    ClipboardExport::Hooks hooks;
    hooks.document = [this] { return document; };
    hooks.finishInteraction = [this] { ++finishedInteractions; };
    hooks.closeWindow = [this] { windowClosed = true; };
    hooks.closed = [this] { return windowClosed; };
    hooks.exporting = [this] { return exporting; };
    // Keeps the history as well as the current value, so a test can tell a single true and false
    // from repeated switching.
    hooks.setExporting = [this](bool value) {
      exporting = value;
      exportingChanges.push_back(value);
    };
    hooks.busy = [this] { return busy; };
    hooks.showAlert = [this](const QString& text) { alerts.push_back(text); };
    hooks.showCopyConfirmation = [this](QScreen*, Appearance appearance) {
      confirmations.push_back(appearance);
    };
    exporter = std::make_unique<ClipboardExport>(*pipeline, *settings, clipboard, folder, hooks);
  }

  // Runs one export to its end and returns the result. The task refers to this method's locals, so
  // the loop must finish it before the method returns. If it does not finish, the expectation
  // fails and a default completion is returned instead of reading an empty optional.
  ClipboardExportCompletion run(bool closeAfterCopy, ClipboardExport::Checkpoint check = {}) {
    std::optional<ClipboardExportCompletion> completion;
    startTask([&]() -> Task<> {
      completion = co_await exporter->exportToClipboard(closeAfterCopy, check);
    });
    loop.runUntilIdle();
    EXPECT_TRUE(completion.has_value());
    return completion.value_or(ClipboardExportCompletion{});
  }

  // Returns JSON text, so strings keep their quotes. A missing key gives "absent", which stays
  // distinct from a key whose value is null.
  std::string member(const AutomationValue& value, const char* key) {
    const AutomationValue* found = value[key];
    return found ? found->json() : "absent";
  }

  TestLoop loop;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::shared_ptr<CaptureDocument> document;
  std::unique_ptr<ExportPipeline> pipeline;
  MemoryPasteboard clipboard;
  FakeScreenshotFolder folder;
  std::unique_ptr<ClipboardExport> exporter;
  // Atomic because the renderer that raises it may run on another thread than the test that reads
  // it.
  std::atomic<int> renders{0};
  int finishedInteractions = 0;
  bool windowClosed = false;
  bool exporting = false;
  bool busy = false;
  std::vector<bool> exportingChanges;
  std::vector<QString> alerts;
  std::vector<Appearance> confirmations;
};

TEST_F(ClipboardExportTest, RendersAgainWhenTheDocumentChangedDuringTheRender) {
  // The first render's result arrives after an edit made meanwhile on the
  // main thread: the copy must carry the edited revision.
  makeExport([this](const CaptureSnapshot& snapshot, const CancellationToken&) {
    if (++renders == 1) {
      // The posted function holds its own reference, so the document stays alive until the edit
      // has run.
      std::shared_ptr<CaptureDocument> edited = document;
      runOnMainThread([edited] {
        Composition composition = edited->composition();
        composition.padding += 10;
        edited->setComposition(composition);
      });
    }
    return ExportPipeline::RenderResult(artifactOf(snapshot));
  });
  const ClipboardExportCompletion completion = run(false);

  EXPECT_EQ(renders.load(), 2);
  // The interaction is finished again before the second attempt, once for each render.
  EXPECT_EQ(finishedInteractions, 2);
  ASSERT_EQ(clipboard.items().size(), 1u);
  // The revision is read after the export, so it is the edited one. Bytes from the first render
  // would carry the older number and fail the comparison.
  const MemoryPasteboard::Item expected{
      {pngPasteboardType, "png-" + QByteArray::number(qlonglong(document->revision()))}};
  EXPECT_EQ(clipboard.items().front(), expected);
  EXPECT_TRUE(completion.copied);
}

// The second copy finds the revision unchanged and reuses the rendered result. It still writes,
// but replaces the item rather than adding another.
TEST_F(ClipboardExportTest, AnUnchangedDocumentRendersOnce) {
  run(false);
  run(false);
  EXPECT_EQ(renders.load(), 1);
  EXPECT_EQ(clipboard.items().size(), 1u);
}

// Once the copy has succeeded, a save that is cancelled or fails only changes the status to
// "completed_with_save_issue": the window still closes and the confirmation still appears. "saved"
// has three values: true, false when no file was wanted or the user cancelled, and null when the
// save failed.
TEST_F(ClipboardExportTest, OutcomesForAssistants) {
  struct Case {
    const char* name;
    bool closeAfterCopy;
    std::optional<ScreenshotSaveError> saveFailure;
    const char* status;
    const char* saveStatus;
    const char* saved;
    const char* closed;
    const char* path;
  };
  const Case cases[] = {
      {"copy", false, std::nullopt, "\"completed\"", "\"not_requested\"", "false", "false",
       "absent"},
      {"copy and close", true, std::nullopt, "\"completed\"", "\"saved\"", "true", "true",
       "\"\\/home\\/user\\/Pictures\\/Screenshot.png\""},
      {"panel dismissed", true, ScreenshotSaveError{true, "Cancelled"},
       "\"completed_with_save_issue\"", "\"cancelled\"", "false", "true", "absent"},
      {"save failed", true, ScreenshotSaveError{false, "Disk full"},
       "\"completed_with_save_issue\"", "\"failed\"", "null", "true", "absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The closed hook reads this flag, and an earlier case may have left it true, which would make
    // the next one look closed from the start.
    windowClosed = false;
    confirmations.clear();
    folder.failure = c.saveFailure;
    const AutomationValue value = run(c.closeAfterCopy).automationValue();
    EXPECT_EQ(member(value, "status"), c.status);
    EXPECT_EQ(member(value, "save_status"), c.saveStatus);
    EXPECT_EQ(member(value, "saved"), c.saved);
    EXPECT_EQ(member(value, "closed"), c.closed);
    EXPECT_EQ(member(value, "path"), c.path);
    EXPECT_EQ(member(value, "copied"), "true");
    EXPECT_EQ(member(value, "remembered_appearance"), "true");
    EXPECT_EQ(member(value, "committed"), "true");
    EXPECT_EQ(member(value, "error_code"), "absent");
    EXPECT_EQ(confirmations.size(), 1u);
  }
}

TEST_F(ClipboardExportTest, CopyAndCloseWithAnUnusableFolderClosesAndLogsTheFailedSave) {
  ScreenshotFolderAccess unavailable(*defaults);
  // A relative location names no folder.
  unavailable.directoryProvider = [] {
    return ScreenshotFolderAccess::resolveLocation("Shots", "/home/someone");
  };
  // Only three hooks are set and the rest stay empty, so the exporter must cope with hooks that
  // nobody supplied.
  ClipboardExport::Hooks hooks;
  hooks.document = [this] { return document; };
  hooks.closeWindow = [this] { windowClosed = true; };
  hooks.closed = [this] { return windowClosed; };
  ClipboardExport withoutFolder(*pipeline, *settings, clipboard, unavailable, hooks);
  std::optional<AutomationValue> value;
  startTask(
      [&]() -> Task<> { value = co_await withoutFolder.copyAndCloseForAutomation(true, [] {}); });
  loop.runUntilIdle();

  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(member(*value, "status"), "\"completed_with_save_issue\"");
  EXPECT_EQ(member(*value, "saved"), "null");
  EXPECT_TRUE(windowClosed);
  EXPECT_EQ(clipboard.items().size(), 1u);
  bool logged = false;
  for (const LogRecord& record : sink->records()) {
    // Looking for the text from position 0 and getting 0 back means the message starts with it.
    // What follows the prefix is left open.
    logged |=
        record.category == "Export" && record.level == LogLevel::error &&
        record.message.rfind("Automatic screenshot save failed: The screenshot location", 0) == 0;
  }
  EXPECT_TRUE(logged);
}

// A refused write must be reported as an export failure with nothing copied, cleared or committed,
// and the earlier item has to survive. The seed is written before refusal is switched on, since it
// would be refused as well, and the count is taken after it.
TEST_F(ClipboardExportTest, ARefusedWriteKeepsWhatThePasteboardHeldAndReportsNothingCleared) {
  clipboard.writePNG("earlier");
  const std::int64_t count = clipboard.changeCount();
  clipboard.setRefusesWrites(true);
  const ClipboardExportCompletion completion = run(false);
  const AutomationValue value = completion.automationValue();
  ASSERT_EQ(clipboard.items().size(), 1u);
  EXPECT_EQ(clipboard.items()[0].at(pngPasteboardType), "earlier");
  EXPECT_EQ(clipboard.changeCount(), count);
  EXPECT_EQ(member(value, "clipboard_cleared"), "false");
  EXPECT_EQ(member(value, "copied"), "false");
  EXPECT_EQ(member(value, "committed"), "false");
  EXPECT_EQ(member(value, "status"), "\"interrupted\"");
  EXPECT_EQ(member(value, "error_code"), "\"EXPORT_FAILED\"");
  ASSERT_TRUE(completion.error);
  EXPECT_EQ(completion.error->description(), "The image could not be encoded.");
  EXPECT_TRUE(confirmations.empty());
}

TEST_F(ClipboardExportTest, ACopyReplacesThePasteboardWithOneItemAndReportsItCleared) {
  clipboard.writePNG("earlier");
  const ClipboardExportCompletion completion = run(false);
  ASSERT_EQ(clipboard.items().size(), 1u);
  // One type in the item, so the copy offers the PNG and no second representation.
  EXPECT_EQ(clipboard.items()[0].size(), 1u);
  EXPECT_NE(clipboard.items()[0].at(pngPasteboardType), "earlier");
  EXPECT_EQ(member(completion.automationValue(), "clipboard_cleared"), "true");
}

// Saving and closing are requested here, but both depend on a successful render, so neither may
// happen.
TEST_F(ClipboardExportTest, AFailedRenderLeavesThePasteboardAlone) {
  makeExport([](const CaptureSnapshot&, const CancellationToken&) {
    return ExportPipeline::RenderResult(unexpected(RenderError::allocation));
  });
  clipboard.writePNG("earlier");
  const ClipboardExportCompletion completion = run(true);
  EXPECT_EQ(clipboard.items().size(), 1u);
  EXPECT_EQ(clipboard.items().front().at(pngPasteboardType), "earlier");
  EXPECT_EQ(member(completion.automationValue(), "error_code"), "\"EXPORT_FAILED\"");
  EXPECT_EQ(folder.saves, 0);
  EXPECT_FALSE(windowClosed);
}

// The check is called more than once, and its second call comes after the write: "copied" is true
// while the appearance is not yet remembered. The thrown failure does not escape the export but
// ends up in the completion with its own code.
TEST_F(ClipboardExportTest, ACheckThrowingAfterTheWriteStopsBeforeTheLookIsRemembered) {
  int calls = 0;
  const ClipboardExportCompletion completion = run(false, [&calls] {
    if (++calls == 2) {
      throw AutomationFailure("WORKSPACE_CHANGED", "The workspace changed.", Committed::no,
                              Retryable::yes);
    }
  });
  const AutomationValue value = completion.automationValue();
  EXPECT_EQ(member(value, "copied"), "true");
  EXPECT_EQ(member(value, "remembered_appearance"), "false");
  EXPECT_EQ(member(value, "status"), "\"interrupted\"");
  EXPECT_EQ(member(value, "error_code"), "\"WORKSPACE_CHANGED\"");
  EXPECT_TRUE(confirmations.empty());
}

// The refusal must come before anything has an effect: the caller's check is not run, the
// exporting state is not touched and nothing renders.
TEST_F(ClipboardExportTest, ABusyEditorRefusesAssistantsBeforeTheCheck) {
  busy = true;
  bool checked = false;
  std::optional<AutomationFailure> failure;
  // The exception is carried out of the task in an optional because gtest's ASSERT macros contain
  // a plain return, which a coroutine does not allow.
  startTask([&]() -> Task<> {
    try {
      co_await exporter->copyAndCloseForAutomation(true, [&checked] { checked = true; });
    } catch (const AutomationFailure& thrown) {
      failure = thrown;
    }
  });
  loop.runUntilIdle();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, "DOCUMENT_BUSY");
  EXPECT_EQ(failure->message, "Finish the active native interaction before Copy + Close.");
  EXPECT_FALSE(checked);
  EXPECT_TRUE(exportingChanges.empty());
  EXPECT_EQ(renders.load(), 0);
}

// The first call must set the exporting state at once, before the loop runs, because that is how
// the second call knows to do nothing. The history of one true and one false shows that a single
// export ran.
TEST_F(ClipboardExportTest, CopyHoldsTheExportingStateAndIgnoresASecondRequest) {
  exporter->copyScreenshot();
  exporter->copyScreenshot();
  EXPECT_TRUE(exporting);
  loop.runUntilIdle();
  EXPECT_EQ(exportingChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(clipboard.items().size(), 1u);
  EXPECT_EQ(confirmations.size(), 1u);
}

TEST_F(ClipboardExportTest, CancellingBeforeTheWriteLeavesNothingAndShowsNoAlert) {
  exporter->commitScreenshot();
  // The loop has not run yet, so the export is cancelled before it can write. A cancellation
  // counts as no failure, hence no alert, but the exporting state must still be released.
  exporter->cancel();
  loop.runUntilIdle();
  EXPECT_TRUE(clipboard.items().empty());
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(confirmations.empty());
  EXPECT_FALSE(exporting);
}

TEST(SystemPasteboardTest, WritesOnePNGTypeAndCountsChanges) {
  SystemPasteboard pasteboard;
  const std::int64_t before = pasteboard.changeCount();
  // The escape ends at \x89 because P is not a hex digit. This leading byte lies outside ASCII, so
  // a conversion to text on the way would alter it and fail the comparison below.
  ASSERT_TRUE(pasteboard.writePNG("\x89PNG bytes"));
  QApplication::processEvents();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{pngPasteboardType});
  EXPECT_EQ(data->data(pngPasteboardType), "\x89PNG bytes");
  // Only growth is required, since one write may be counted as more than one change.
  EXPECT_GT(pasteboard.changeCount(), before);
}

}  // namespace
}  // namespace quillmark
