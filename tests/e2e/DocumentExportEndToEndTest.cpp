// export_document on a real display: a clipboard export read back by xclip
// as another program would, with the size and digest the result names, and
// the editor's own Copy and Copy + Close run on a real editor window, whose
// screenshot-folder save fails here and is reported as such.

#include "app/automation/native/AutomationNative.h"
#include "app/automation/tools/ExportTools.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/capture/CaptureService.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/Pasteboard.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/coding/Sha256.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

namespace quillmark {
namespace {

// Runs a program while this process keeps serving its own clipboard.
QByteArray output(const QString& program, const QStringList& arguments) {
  QProcess process;
  // The wait below runs the event loop because on X11 the clipboard's owner hands over the data
  // when asked. Blocking in waitForFinished instead would leave xclip waiting for an answer from
  // this very process.
  process.start(program, arguments);
  (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
  // After 10 seconds the program is killed, and the caller gets whatever it had written by then,
  // possibly nothing.
  if (process.state() != QProcess::NotRunning) process.kill();
  process.waitForFinished(1000);
  return process.readAllStandardOutput();
}

QByteArray clipboardPNG() {
  return output("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
}

std::string text(const AutomationResponse& response, const char* key) {
  // No result, no such key and a value that is not a string all give the empty string, so a
  // comparison with the expected text fails instead of reading through null.
  const AutomationValue* value = response.result ? (*response.result)[key] : nullptr;
  return value && value->string() ? *value->string() : std::string();
}
std::optional<bool> flag(const AutomationResponse& response, const char* key) {
  // A missing key gives nullopt, which is not equal to false: a test that expects `closed` to be
  // false also proves that the result names it.
  const AutomationValue* value = response.result ? (*response.result)[key] : nullptr;
  return value ? value->boolean() : std::nullopt;
}

// Builds an automation workspace by hand around one document that is open in a real editor, with
// the system clipboard behind it. Members are initialised in the order they are declared, and
// later ones take earlier ones: `settings` needs `defaults`, `native` needs `service` and
// `settings`, `editor` needs `model` and `settings`. Keep that order when adding members.
struct DocumentExportEndToEnd : ::testing::Test {
  UserDefaults defaults{"document-export-e2e"};
  AppSettings settings{defaults};
  CaptureService service;
  std::shared_ptr<AutomationNative> native = std::make_shared<AutomationNative>(service, settings);
  SystemPasteboard pasteboard;
  std::shared_ptr<CaptureDocument> model = [] {
    // One flat colour lets the tests check the middle pixel of an export without knowing how much
    // the editor adds around the image.
    QImage image(640, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 60, 40));
    return CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))});
  }();
  // Becomes null by itself when the controller is deleted, so the busy check, the workflow and the
  // destructor test it before use.
  QPointer<EditorWindowController> editor = new EditorWindowController(model, settings);
  AutomationWorkspace workspace;

  DocumentExportEndToEnd() {
    native->pasteboard = &pasteboard;
    workspace.native = native;
    workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true},
                        Uuid::random());
    workspace.recoveryRequired = false;
    installExportTools(workspace);
    // Busy means that the document is committing an automation change or that its editor is at
    // work; an editor that is gone counts as idle.
    workspace.isBusy = [this](const CaptureDocument& shown) {
      return shown.isAutomationCommitting() || (editor && editor->isBusy());
    };
    // The application's hooks as far as the workflow relies on them: check,
    // bring the editor forward, check, then the editor's own workflow.
    auto workflow = [this](bool close) {
      // The coroutine reads `this` and `close` through the lambda object, which must therefore
      // outlive the running task; the workspace's two hooks hold it. The document argument goes
      // unused, as the fixture has a single editor.
      return [this, close](std::shared_ptr<CaptureDocument>, std::function<void()> check,
                           CancellationToken) -> Task<AutomationValue> {
        check();
        if (!editor)
          throw AutomationFailure("SOURCE_UNAVAILABLE", "This image has no native editor.",
                                  Committed::no, Retryable::no);
        editor->present();
        check();
        co_return co_await editor->clipboardExport().copyAndCloseForAutomation(close, check);
      };
    };
    workspace.copyDocument = workflow(false);
    workspace.finishDocument = workflow(true);
    // exportTo looks the document up under this id with `at`, which throws if it is not registered
    // here.
    workspace.documents.insert_or_assign(
        model->id(), AutomationWorkspace::Document(model, Uuid::random(), std::string(64, 'a'), true));
  }
  ~DocumentExportEndToEnd() override {
    if (editor) editor->closeEditor();
  }

  // Sends one export_document request through the workspace and waits up to 20 seconds for the
  // answer. The expected version is read at each call, so exports made one after another carry the
  // version the workspace holds at that moment. Passing an earlier key again makes the request a
  // replay.
  AutomationResponse exportTo(const std::string& destination, const std::string& key) {
    // Shared with the coroutine, so that an answer arriving after the wait has given up is still
    // written to live memory.
    auto answer = std::make_shared<std::optional<AutomationResponse>>();
    AutomationValue::Object arguments{
        {"document_id", model->id().string()},
        {"expected_version", workspace.documents.at(model->id()).version()},
        {"destination", destination},
        {"idempotency_key", key}};
    startTask([this, answer, arguments]() -> Task<> {
      *answer = co_await workspace.handle(
          AutomationRequest(Uuid(), "export_document", AutomationValue(arguments)));
    });
    EXPECT_TRUE(test::waitFor([&] { return answer->has_value(); }, 20'000)) << destination;
    // When no answer came, the check above has already failed; this only spares the caller from
    // reading an empty optional.
    return answer->value_or(AutomationResponse("unanswered"));
  }
};

TEST_F(DocumentExportEndToEnd, ClipboardExportIsWhatAnotherProgramReads) {
  QUILLMARK_REQUIRE_DISPLAY();
  const AutomationResponse response = exportTo("clipboard", "clip");
  ASSERT_FALSE(response.error) << response.error->message;
  const QByteArray png = clipboardPNG();
  ASSERT_FALSE(png.isEmpty());
  // The digest is taken over the bytes xclip delivered, so the result has to name the very PNG on
  // the clipboard; an image with equal pixels but another encoding would fail.
  EXPECT_EQ(text(response, "sha256"), sha256Hex(png).toStdString());
  const QImage read = QImage::fromData(png, "PNG");
  const AutomationValue& result = *response.result;
  EXPECT_EQ(read.width(), result["width"]->number());
  EXPECT_EQ(read.height(), result["height"]->number());
  // The export may be larger than the 640 pixel wide image, so its width has only a lower bound
  // here, while the lines above hold it to the size the result names.
  EXPECT_GE(read.width(), 640);
  EXPECT_EQ(read.pixelColor(read.width() / 2, read.height() / 2), QColor(200, 60, 40));
}

TEST_F(DocumentExportEndToEnd, CopyAndCopyCloseOnARealEditor) {
  QUILLMARK_REQUIRE_DISPLAY();
  const AutomationResponse copied = exportTo("copy", "copy");
  ASSERT_FALSE(copied.error) << copied.error->message;
  EXPECT_EQ(text(copied, "status"), "completed");
  EXPECT_EQ(flag(copied, "copied"), true);
  EXPECT_EQ(flag(copied, "closed"), false);
  // Plain Copy must leave the editor open: the finish export below needs it and would otherwise
  // fail with SOURCE_UNAVAILABLE.
  EXPECT_TRUE(editor && editor->window()->isVisible());
  // The editor copies with its own appearance around the image.
  const QImage copy = QImage::fromData(clipboardPNG(), "PNG");
  EXPECT_GE(copy.width(), 640);
  EXPECT_EQ(copy.pixelColor(copy.width() / 2, copy.height() / 2), QColor(200, 60, 40));

  // Copy + Close also keeps the copy in the screenshot folder (Screenshots in
  // the test home's pictures folder).
  const AutomationResponse finished = exportTo("finish", "finish");
  ASSERT_FALSE(finished.error) << finished.error->message;
  EXPECT_EQ(text(finished, "status"), "completed");
  EXPECT_EQ(text(finished, "save_status"), "saved");
  EXPECT_EQ(flag(finished, "committed"), true);
  EXPECT_EQ(flag(finished, "copied"), true);
  EXPECT_EQ(text(finished, "destination"), "finish");
  // A replay answers from the receipt and touches no editor.
  const AutomationResponse replay = exportTo("finish", "finish");
  // Comparing the whole result, not just its status, shows a replay that differs in any field.
  EXPECT_EQ(replay.result, finished.result);
}

}  // namespace
}  // namespace quillmark
