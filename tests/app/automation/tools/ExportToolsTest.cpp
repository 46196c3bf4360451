/*
 * Drives the export_document tool through a workspace and checks both the reply and what reached
 * the destination: an inline image, the clipboard, a file, or the editor's own copy and finish.
 * The fixture wires the workspace to an in-memory clipboard and a temporary folder, and its
 * request helpers fill in the document and its current version. Tests then compare the response
 * with the clipboard items, the folder listing and the workspace's receipts and interrupted keys.
 * Those two records decide what a repeated key gets: a finished export is replayed, while one that
 * failed after it began is refused.
 */
#include "ToolsTestSupport.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/native/AutomationOutput.h"
#include "app/automation/tools/ExportTools.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/model/CaptureDocument.h"
#include "platform/coding/Sha256.h"
#include "platform/tasks/MainQueue.h"
#include "tests/app/automation/native/NativeTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace quillmark {
namespace {

using test::ToolsHarness;

// A file that fails to open is reported without stopping the test, and the empty bytes then fail
// the caller's hash comparison too.
QByteArray fileBytes(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  return file.readAll();
}

// Holds the names directly inside the folder, not their contents. The folder must exist, as the
// iterator throws otherwise.
std::set<std::string> listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The tools over a bridge whose clipboard is in memory and whose export
// folder is a temporary one.
class ExportTools : public test::NativeFixture {
 protected:
  // One level below the temporary folder, so the parent also belongs to the test and can be listed
  // to catch a file written outside the export folder.
  std::filesystem::path folder = test::makeTemporaryFolder("exports") / "Approved";
  std::unique_ptr<ToolsHarness> harness;
  std::shared_ptr<CaptureDocument> model = test::makeDocument(Qt::blue);
  bool writerFails = false;
  int copies = 0;
  int finishes = 0;

  void SetUp() override { connect(nullptr); }

  // Can be called again within a test to swap in a workspace with a journal: the old harness goes
  // first, then the same model is held in the new one.
  void connect(std::shared_ptr<AutomationJournal> journal) {
    harness.reset();
    harness = std::make_unique<ToolsHarness>(std::move(journal));
    // Cleared by hand, since no restore from the journal is awaited here.
    harness->workspace.recoveryRequired = false;
    installExportTools(harness->workspace);
    // The deleter does nothing because the bridge is a member of the base fixture, which outlives
    // the harness and destroys it itself.
    harness->workspace.native =
        std::shared_ptr<AutomationNative>(&native, [](AutomationNative*) {});
    std::filesystem::create_directories(folder);
    native.resolveExportDirectory = [this]() -> Task<std::filesystem::path> {
      std::filesystem::path granted = folder;
      co_return granted;
    };
    // The flag is read when the writer runs, so a test can fail one export and let the next
    // through. Otherwise the bytes go through the real output code, which puts a file in the
    // folder. The arguments are taken by value so that they live in the coroutine's frame.
    native.writeExport = [this](QByteArray bytes, std::filesystem::path into,
                                std::string name) -> Task<std::filesystem::path> {
      if (writerFails) throw AutomationFailure("EXPORT_FAILED", "disk full", Committed::no, Retryable::no);
      co_return AutomationOutput::write(bytes, into, name);
    };
    harness->hold(model);
  }

  // Looked up afresh for each request, so a request built after an edit carries the new version.
  std::string version() { return harness->workspace.documents.at(model->id()).version(); }

  // try_emplace keeps what the test has set: {"expected_version", "stale"} stays stale, while a
  // request without it gets the current version. The model must be held, as version() is evaluated
  // either way.
  AutomationValue::Object args(AutomationValue::Object extra = {}) {
    extra.try_emplace("document_id", model->id().string());
    extra.try_emplace("expected_version", version());
    return extra;
  }

  AutomationResponse exportWith(AutomationValue::Object extra) {
    return harness->call("export_document", AutomationValue(args(std::move(extra))));
  }

  // Copy and Copy + Close as the editor reports them, running the check
  // first as the editor does right before the clipboard.
  void installFinishHooks(AutomationValue::Object report) {
    // Binds one counter to each hook it makes: copies for Copy, finishes for Copy + Close. The
    // count follows the check, so a check that throws leaves it unchanged, and a count of 1 means
    // one run passed the check.
    auto hook = [this, report](int& counter) {
      return [this, report, &counter](std::shared_ptr<CaptureDocument>, std::function<void()> check,
                                      CancellationToken) -> Task<AutomationValue> {
        check();
        ++counter;
        co_return AutomationValue(report);
      };
    };
    harness->workspace.copyDocument = hook(copies);
    harness->workspace.finishDocument = hook(finishes);
  }
};

TEST_F(ExportTools, RefusesBadArgumentsBeforeAnyEffect) {
  struct Case {
    AutomationValue::Object extra;
    std::string code;
    std::string message;
  };
  // Some cases carry two faults to fix the order of the checks: an unknown stage_id is reported
  // before the bad destination beside it. Quality 0.04 lies just under the 0.05 that the inline
  // test accepts. A filename of the wrong type is refused even for the clipboard, which has no use
  // for a name.
  const std::vector<Case> cases = {
      {{{"destination", "Image"}}, "INVALID_ARGUMENT", "destination must be image, clipboard or file."},
      {{{"stage_id", "x"}, {"destination", "nowhere"}}, "INVALID_ARGUMENT", "Unknown parameter: stage_id."},
      {{{"format", "gif"}}, "INVALID_ARGUMENT", "format must be png or jpeg."},
      {{{"quality", 0.04}}, "INVALID_ARGUMENT", "quality must be a finite number in the supported range."},
      {{{"scale", 1.5}}, "INVALID_ARGUMENT", "scale must be a finite number in the supported range."},
      {{{"destination", "clipboard"}, {"idempotency_key", ""}}, "INVALID_ARGUMENT",
       "File/clipboard exports require an idempotency key."},
      {{{"destination", "file"}}, "INVALID_ARGUMENT", "File/clipboard exports require an idempotency key."},
      {{{"destination", "copy"}, {"format", "png"}, {"idempotency_key", "k"}}, "INVALID_ARGUMENT",
       "Unknown parameter: format."},
      {{{"destination", "clipboard"}, {"idempotency_key", "k"}, {"filename", 7}}, "INVALID_ARGUMENT",
       "filename must be a string."},
      {{{"expected_version", "stale"}}, "REVISION_CONFLICT", "Inspect the current document before exporting."},
  };
  for (const Case& test : cases) {
    const AutomationResponse response = exportWith(test.extra);
    ASSERT_TRUE(response.error) << test.message;
    EXPECT_EQ(response.error->code, test.code) << test.message;
    EXPECT_EQ(response.error->message, test.message);
  }
  AutomationValue::Object missing = args();
  // The helper fills in a missing version, so leaving it out means erasing it afterwards and
  // calling the tool directly.
  missing.erase("expected_version");
  EXPECT_EQ(harness->call("export_document", AutomationValue(missing)).error->message,
            "expected_version must be a string.");
  EXPECT_TRUE(pasteboard.items().empty());
  EXPECT_TRUE(harness->workspace.receipts.empty());
  // No key was marked as interrupted, so a refused request does not use up the key it named.
  EXPECT_TRUE(harness->workspace.interrupted.empty());
  EXPECT_TRUE(listing(folder).empty());
}

TEST_F(ExportTools, InlineImageCarriesItsBytesAndRecordsNothing) {
  // The first request takes low values that are still accepted, the second a key, which an inline
  // image does not need and which leaves no receipt.
  for (const AutomationValue::Object& extra :
       {AutomationValue::Object{{"quality", 0.05}, {"scale", 0.1}},
        AutomationValue::Object{{"format", "jpeg"}, {"idempotency_key", "inline"}}}) {
    const AutomationResponse response = exportWith(extra);
    ASSERT_FALSE(response.error) << response.error->message;
    ASSERT_EQ(response.images.size(), 1u);
    const auto& result = ToolsHarness::object(response);
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(response.images[0].data));
    // The hash covers the decoded image bytes, not the base64 text that carries them.
    EXPECT_EQ(ToolsHarness::text(response, "sha256"), sha256Hex(bytes).toStdString());
    EXPECT_EQ(result.at("committed").boolean(), false);
    EXPECT_FALSE(result.contains("status"));
    EXPECT_FALSE(result.contains("path"));
    // Decoding the image shows that the reported size is that of the encoded picture after
    // scaling, not that of the document.
    const QImage decoded = QImage::fromData(bytes);
    EXPECT_EQ(decoded.width(), *result.at("width").number());
    EXPECT_EQ(decoded.height(), *result.at("height").number());
  }
  EXPECT_EQ(ToolsHarness::text(exportWith({{"format", "jpeg"}}), "mime_type"), "image/jpeg");
  EXPECT_TRUE(harness->workspace.receipts.empty());
}

TEST_F(ExportTools, ClipboardExportReplaysUnderItsKeyWithoutCopyingAgain) {
  const AutomationResponse first =
      exportWith({{"destination", "clipboard"}, {"idempotency_key", "c1"}, {"filename", "ignored"}});
  ASSERT_FALSE(first.error) << first.error->message;
  ASSERT_EQ(pasteboard.items().size(), 1u);
  const QByteArray copied = pasteboard.items().front().begin()->second;
  EXPECT_EQ(ToolsHarness::text(first, "sha256"), sha256Hex(copied).toStdString());
  EXPECT_EQ(ToolsHarness::text(first, "status"), "exported");
  EXPECT_TRUE(first.images.empty());

  const AutomationResponse replay =
      exportWith({{"destination", "clipboard"}, {"idempotency_key", "c1"}, {"filename", "ignored"}});
  // The second reply equals the stored first one, hash and status included.
  EXPECT_EQ(replay.result, first.result);
  EXPECT_EQ(pasteboard.items().size(), 1u);
  // The whole argument set belongs to the key. Dropping the filename counts as a change although
  // the clipboard ignores it, and so does dropping the destination, which then defaults to image;
  // a key already recorded is checked even there.
  for (const AutomationValue::Object& changed :
       {AutomationValue::Object{{"destination", "clipboard"}, {"idempotency_key", "c1"}},
        AutomationValue::Object{{"idempotency_key", "c1"}, {"filename", "ignored"}}}) {
    EXPECT_EQ(exportWith(changed).error->message, "This key identifies different arguments.");
  }
}

TEST_F(ExportTools, FileExportNamesFilesByKeyAndKeepsPathsInsideTheFolder) {
  const AutomationResponse a = exportWith({{"destination", "file"}, {"idempotency_key", "a"}});
  const AutomationResponse b =
      exportWith({{"destination", "file"}, {"idempotency_key", "b"}, {"format", "jpeg"}});
  ASSERT_FALSE(a.error) << a.error->message;
  ASSERT_FALSE(b.error) << b.error->message;
  const std::filesystem::path pathA = ToolsHarness::text(a, "path");
  const std::filesystem::path pathB = ToolsHarness::text(b, "path");
  // Without a filename, the name is derived from the grant, the key and the extension, so it can
  // be computed again here.
  EXPECT_EQ(pathA.filename(), defaultExportName(harness->grant, "a", "png"));
  EXPECT_EQ(pathB.extension(), ".jpg");
  // Compares stems because .png and .jpg would make the full names differ even if both keys gave
  // the same base name.
  EXPECT_NE(pathA.stem(), pathB.stem());
  EXPECT_EQ(ToolsHarness::text(a, "sha256"), sha256Hex(fileBytes(pathA)).toStdString());
  EXPECT_EQ(ToolsHarness::object(a).at("committed").boolean(), true);

  // Taken before the refused names are tried, since ../x.png would land in this parent folder.
  const std::set<std::string> parentBefore = listing(folder.parent_path());
  // Covers a step up to the parent, an absolute path, a hidden file and an extension that does not
  // match the default png format. Each name doubles as its key, so no refusal can come from a key
  // used before.
  for (const char* name : {"../x.png", "/tmp/x.png", ".x.png", "x.jpg"}) {
    const AutomationResponse refused =
        exportWith({{"destination", "file"}, {"idempotency_key", name}, {"filename", name}});
    EXPECT_EQ(test::failureCode(refused), "INVALID_ARGUMENT") << name;
  }
  EXPECT_EQ(listing(folder), (std::set<std::string>{pathA.filename(), pathB.filename()}));
  EXPECT_EQ(listing(folder.parent_path()), parentBefore);
}

TEST_F(ExportTools, FailedWriterLeavesTheKeyInterrupted) {
  writerFails = true;
  EXPECT_EQ(test::failureCode(exportWith({{"destination", "file"}, {"idempotency_key", "w"}})),
            "EXPORT_FAILED");
  writerFails = false;
  // The writer works again, yet the same key is refused: the first attempt had reached the writer,
  // so it is not silently repeated. A new key, w2, goes through.
  EXPECT_EQ(test::failureCode(exportWith({{"destination", "file"}, {"idempotency_key", "w"}})),
            "REQUEST_INTERRUPTED");
  EXPECT_FALSE(exportWith({{"destination", "file"}, {"idempotency_key", "w2"}}).error);
  // The failure must also release the document's committing mark, or it would stay set after the
  // export has ended.
  EXPECT_FALSE(model->isAutomationCommitting());
}

TEST_F(ExportTools, EditDuringEncodingChangesNoDestination) {
  // The busy test runs right before the snapshot; the edit lands while the
  // encoding runs off the main thread.
  harness->workspace.isBusy = [this](const CaptureDocument&) {
    // Posting defers the edit until the main thread is free again. Calling markChanged() directly
    // would change the document before the snapshot, and the export would have nothing to notice.
    // Returning false keeps the export from being refused as busy.
    detail::MainQueue::instance().post([this] { model->markChanged(); });
    return false;
  };
  for (const char* destination : {"clipboard", "file"}) {
    // The version is read again for the second destination, so the edit from the first round does
    // not make this request stale.
    const AutomationResponse response =
        exportWith({{"destination", destination}, {"idempotency_key", destination}});
    ASSERT_TRUE(response.error) << destination;
    EXPECT_EQ(response.error->message,
              "The document changed during export. No destination was changed.");
  }
  EXPECT_TRUE(pasteboard.items().empty());
  EXPECT_TRUE(listing(folder).empty());
  // The change was noticed before either destination was touched, so both keys remain usable,
  // unlike after a failed writer.
  EXPECT_TRUE(harness->workspace.interrupted.empty());
}

TEST_F(ExportTools, CancelledDuringEncodingChangesNothing) {
  CancellationSource cancel;
  harness->workspace.isBusy = [&cancel](const CaptureDocument&) {
    detail::MainQueue::instance().post([&cancel] { cancel.cancel(); });
    return false;
  };
  // Started rather than called, because the test supplies its own cancellation token and runs the
  // loop itself.
  const auto pending = harness->start(
      AutomationRequest(Uuid(), "export_document",
                        AutomationValue(args({{"destination", "clipboard"}, {"idempotency_key", "x"}}))),
      cancel.token());
  harness->loop.runUntilIdle();
  // The cancelled request must still be answered; this also guards the dereference below.
  ASSERT_TRUE(pending->has_value());
  EXPECT_TRUE((*pending)->error);
  EXPECT_TRUE(pasteboard.items().empty());
  EXPECT_TRUE(harness->workspace.interrupted.empty());
}

TEST_F(ExportTools, NativeCopyAndFinish) {
  // A finish that copied and closed but failed to save is still committed, so it comes back as a
  // result with the save issue in it, not as an error.
  installFinishHooks({{"status", "completed_with_save_issue"},
                      {"copied", true},
                      {"saved", false},
                      {"save_status", "failed"},
                      {"closed", true},
                      {"committed", true}});
  auto finish = [this](const char* destination, const char* key) {
    return exportWith({{"destination", destination}, {"idempotency_key", key}});
  };
  EXPECT_EQ(finish("copy", "").error->message, "Native Copy requires an idempotency key.");
  EXPECT_EQ(finish("finish", "").error->message, "Native Copy requires an idempotency key.");

  const AutomationResponse done = finish("finish", "f1");
  ASSERT_FALSE(done.error) << done.error->message;
  EXPECT_EQ(ToolsHarness::text(done, "save_status"), "failed");
  EXPECT_EQ(ToolsHarness::object(done).at("committed").boolean(), true);
  EXPECT_EQ(ToolsHarness::text(done, "destination"), "finish");
  EXPECT_EQ(ToolsHarness::text(done, "document_id"), model->id().string());
  // The replay answers from the receipt without running the hook, so finishes stays at 1.
  EXPECT_EQ(finish("finish", "f1").result, done.result);
  EXPECT_EQ(finishes, 1);
  // Copy and finish share one set of keys: f1 was used for finish, so copy under f1 is refused
  // before its hook runs.
  EXPECT_EQ(finish("copy", "f1").error->message, "This key identifies different arguments.");
  EXPECT_EQ(copies, 0);

  model->markChanged();
  // The explicit version survives the helper, so this request is refused as stale under a fresh
  // key, before the hook is called.
  const AutomationValue::Object stale{{"destination", "copy"}, {"idempotency_key", "c"},
                                      {"expected_version", "old"}};
  EXPECT_EQ(exportWith(stale).error->message, "Inspect the current image before Copy + Close.");
  EXPECT_EQ(copies, 0);
}

TEST_F(ExportTools, NativeFinishChecksRunRightBeforeTheClipboard) {
  installFinishHooks({{"status", "completed"}, {"committed", true}});
  AutomationAccess access = test::fullAccess();
  access.clipboard = false;
  harness->workspace.access = access;
  // The request also has no key, yet the denied access is what comes back.
  EXPECT_EQ(test::failureCode(exportWith({{"destination", "copy"}})), "ACCESS_DENIED");
  harness->workspace.access = test::fullAccess();

  // The user edits while the window comes forward: the check fails, the
  // clipboard is untouched, and the key reads as interrupted.
  harness->workspace.copyDocument = [this](std::shared_ptr<CaptureDocument> shown,
                                           std::function<void()> check,
                                           CancellationToken) -> Task<AutomationValue> {
    // The first check passes, the edit changes the document, and the second check throws, so the
    // counter standing for the clipboard write is never reached.
    check();
    shown->markChanged();
    check();
    ++copies;
    co_return AutomationValue(AutomationValue::Object{});
  };
  const AutomationResponse edited = exportWith({{"destination", "copy"}, {"idempotency_key", "e"}});
  EXPECT_EQ(edited.error->message, "The image changed before finishing it.");
  EXPECT_EQ(copies, 0);
  // This request carries the version after the edit, so the refusal comes from the interrupted key
  // and not from a stale version.
  EXPECT_EQ(exportWith({{"destination", "copy"}, {"idempotency_key", "e"}}).error->message,
            "Recover the earlier finish operation before explicitly requesting another finish.");

  // A document the user had open: the permission is tested again at each run.
  auto unowned = test::makeDocument(Qt::green);
  harness->hold(unowned, false);
  harness->workspace.copyDocument = [this](std::shared_ptr<CaptureDocument>,
                                           std::function<void()> check,
                                           CancellationToken) -> Task<AutomationValue> {
    check();
    // The permission is withdrawn between two checks of one request: the first passes and the
    // second throws, which shows that the check reads the current access and not a copy from the
    // start.
    harness->workspace.access.editExistingDocuments = false;
    check();
    ++copies;
    co_return AutomationValue(AutomationValue::Object{});
  };
  // Built by hand because the fixture's helper would fill in the id and version of model, not of
  // this document.
  const AutomationResponse revoked = harness->call(
      "export_document",
      AutomationValue(AutomationValue::Object{
          {"document_id", unowned->id().string()},
          {"expected_version", harness->workspace.documents.at(unowned->id()).version()},
          {"destination", "copy"},
          {"idempotency_key", "u"}}));
  EXPECT_EQ(revoked.error->message,
            "Allow editing existing Quillmark images in Assistant Connections. Read-only access "
            "preserves the native image.");
  EXPECT_EQ(copies, 0);
}

TEST_F(ExportTools, NativeCopyWhoseReceiptCannotBeSavedIsUncertainButCopied) {
  const std::filesystem::path root = test::makeTemporaryFolder("finish") / "AssistantWorkspace";
  bool failWrites = false;
  // The callback sees the flag by reference and throws at a write boundary once it is set, so the
  // test chooses the moment from which journal writes fail.
  connect(std::make_shared<AutomationJournal>(root, [&failWrites](AutomationJournal::WriteBoundary) {
    if (failWrites) throw std::runtime_error("disk gone");
  }));
  harness->workspace.copyDocument = [&](std::shared_ptr<CaptureDocument>,
                                        std::function<void()> check,
                                        CancellationToken) -> Task<AutomationValue> {
    check();
    pasteboard.writePNG("image");
    // Set after the clipboard write, so the journal works up to the copy and fails for what is
    // recorded afterwards. Set earlier, it could stop the request before anything was copied.
    failWrites = true;
    co_return AutomationValue(AutomationValue::Object{{"status", "completed"}, {"committed", true}});
  };
  const AutomationResponse response = exportWith({{"destination", "copy"}, {"idempotency_key", "j"}});
  ASSERT_TRUE(response.error);
  EXPECT_EQ(response.error->code, "EXPORT_UNCERTAIN");
  // The image is already on the clipboard, so the error must say that the effect took place;
  // otherwise a caller could take it for a failed copy and repeat it.
  EXPECT_TRUE(response.error->committed);
  EXPECT_EQ(pasteboard.items().size(), 1u);
}

}  // namespace
}  // namespace quillmark
