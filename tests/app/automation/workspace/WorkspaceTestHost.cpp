// Serves a workspace with fake hooks on a private journal folder, one JSON
// request a line on standard input, one response a line on standard output,
// for the crash-safety tests. It prints "ready" once restored (or "failed
// <code>"), and ends when its input ends.
//
//   workspace_test_host <journal folder> <grant UUID> [kill]
//
// where kill names the point at which it kills itself outright:
//   write:<n>:before | write:<n>:after   a boundary of the n-th record write (from 0)
//   clear:before | clear:after           around clearing the intent
//   answered                             right after answering a request
//   native:[exported|answered]           the real export_document over an
//                                        in-memory clipboard and a folder
//                                        beside the journal, killed right
//                                        after its effect or its answer
//
// Its export_document brackets a fake effect ("effect" on standard output)
// with an intent and a receipt, as every tool with an outside effect does.
// Its acquire_image is the real one, capturing from a fake screen; the line
// "handle" prints a freshly listed capture handle of that screen. The line
// "document" holds a new owned document and prints its id and version; its
// confirmed settings reset is a fake effect too ("effect").

#include "app/automation/native/AutomationNative.h"
#include "app/automation/native/AutomationOutput.h"
#include "app/automation/tools/AcquisitionTools.h"
#include "app/automation/tools/ExportTools.h"
#include "app/editor/output/Pasteboard.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/CaptureDocument.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/Task.h"
#include "tests/app/capture/CaptureFakes.h"

#include <QCoreApplication>

#include <signal.h>

#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using namespace quillmark;

namespace {

void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << std::endl;
}

struct KillPoint {
  bool native = false;
  bool exported = false;
  int write = -1;
  std::optional<AutomationJournal::WriteBoundary> boundary;
  std::string clear;
  bool answered = false;
};

KillPoint parseKillPoint(std::string text) {
  KillPoint point;
  if (text.starts_with("native:")) {
    point.native = true;
    text = text.substr(7);
    point.exported = text == "exported";
  }
  if (text.starts_with("write:")) {
    const std::size_t colon = text.find(':', 6);
    point.write = std::stoi(text.substr(6, colon - 6));
    point.boundary = text.substr(colon + 1) == "before"
                         ? AutomationJournal::WriteBoundary::beforeRename
                         : AutomationJournal::WriteBoundary::afterRename;
  } else if (text.starts_with("clear:")) {
    point.clear = text.substr(6);
  } else if (text == "answered") {
    point.answered = true;
  }
  return point;
}

// The clipboard the real export writes to; says "effect" once written.
class AnnouncingPasteboard : public MemoryPasteboard {
 public:
  explicit AnnouncingPasteboard(bool killAfter) : m_killAfter(killAfter) {}
  bool replaceContents(const QByteArray& bytes, const QString& type) override {
    const bool written = MemoryPasteboard::replaceContents(bytes, type);
    say("effect");
    if (m_killAfter) ::raise(SIGKILL);
    return written;
  }

 private:
  bool m_killAfter;
};

AutomationWorkspace::ToolHandler bracketedExport(std::shared_ptr<AutomationJournal> journal,
                                                 std::string killAroundClear) {
  return [journal, killAroundClear](AutomationWorkspace& workspace,
                                    AutomationValue::Object arguments, Uuid grant,
                                    CancellationToken token) -> Task<AutomationToolResult> {
    const std::string key = arguments.at("idempotency_key").string()
                                ? *arguments.at("idempotency_key").string()
                                : std::string();
    const std::string fingerprint =
        co_await backgroundFingerprint("export_document", arguments, token);
    workspace.requireAccess(grant, Committed::no);
    if (const auto stored = workspace.receipts.find(key); stored != workspace.receipts.end()) {
      co_return AutomationToolResult{stored->second.result, {}};
    }
    co_await journal->recordIntent(key, fingerprint, "export_document", grant);
    workspace.requireAccess(grant, Committed::no);
    say("effect");
    const AutomationValue result =
        AutomationValue::Object{{"status", "exported"}, {"committed", true}};
    const AutomationReceipt receipt{key,    fingerprint, "export_document", workspace.currentDate(),
                                    result, grant};
    co_await journal->recordOperation(receipt);
    workspace.receipts.insert_or_assign(key, receipt);
    if (killAroundClear == "before") ::raise(SIGKILL);
    co_await journal->clearIntent(key, grant);
    if (killAroundClear == "after") ::raise(SIGKILL);
    co_return AutomationToolResult{result, {}};
  };
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc < 3) {
    std::cerr << "usage: workspace_test_host <folder> <grant> [kill]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::optional<Uuid> grant = Uuid::parse(argv[2]);
  const KillPoint kill = parseKillPoint(argc > 3 ? argv[3] : "");
  if (!grant) return 2;

  int writes = 0;
  AutomationJournal::FaultHook fault = [kill,
                                        writes](AutomationJournal::WriteBoundary boundary) mutable {
    const int index =
        boundary == AutomationJournal::WriteBoundary::beforeRename ? writes : writes++;
    if (index == kill.write && boundary == kill.boundary) ::raise(SIGKILL);
  };
  const auto journal = std::make_shared<AutomationJournal>(folder, std::move(fault));
  AutomationWorkspace workspace(journal);
  workspace.tools.exportDocument = bracketedExport(journal, kill.clear);

  // One 320 × 200 screen behind a fake capture backend.
  test::InstalledScreens screens{{test::screen(7, Rect(0, 0, 320, 200), 1)}};
  auto backend = std::make_shared<test::FakeCaptureBackend>();
  backend->content.displays = {{7}};
  CaptureService service{backend};
  service.ownWindows = [] { return std::vector<OwnWindow>(); };
  UserDefaults defaults{"com.torvanel.quillmark.workspace-test-host"};
  AppSettings settings{defaults};
  workspace.native = std::make_shared<AutomationNative>(service, settings);
  installAcquisitionTools(workspace);
  AnnouncingPasteboard pasteboard(kill.exported);
  if (kill.native) {
    installExportTools(workspace);
    workspace.native->pasteboard = &pasteboard;
    const std::filesystem::path exports = folder.parent_path() / "Exports";
    std::filesystem::create_directories(exports);
    workspace.native->resolveExportDirectory = [exports]() -> Task<std::filesystem::path> {
      std::filesystem::path granted = exports;
      co_return granted;
    };
    workspace.native->writeExport = [killAfter = kill.exported](
                                        QByteArray bytes, std::filesystem::path into,
                                        std::string name) -> Task<std::filesystem::path> {
      std::filesystem::path written = AutomationOutput::write(bytes, into, name);
      say("effect");
      if (killAfter) ::raise(SIGKILL);
      co_return written;
    };
  }
  workspace.native->loginStatus = [] { return LoginItemStatus::notRegistered; };
  workspace.present = [](std::shared_ptr<CaptureDocument>, CancellationToken) -> Task<> {
    co_return;
  };
  workspace.confirmedSettingsReset = [](std::shared_ptr<CaptureDocument>,
                                        std::function<void()> check) {
    check();
    say("effect");
  };

  auto serve = [&]() -> Task<> {
    workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true}, grant);
    try {
      co_await workspace.restoreFromJournal();
    } catch (const AutomationFailure& failure) {
      say("failed " + failure.code);
      QCoreApplication::exit(1);
      co_return;
    } catch (const std::exception& error) {
      say(std::string("failed ") + error.what());
      QCoreApplication::exit(1);
      co_return;
    }
    say("ready");
  };
  startTask(serve);

  std::thread reader([&workspace, &kill] {
    std::string line;
    while (std::getline(std::cin, line)) {
      // With the real export, only its answer is the one killed after.
      runOnMainThread([&workspace, line, answered = kill.answered, native = kill.native] {
        if (line == "document") {
          QImage image(8, 6, QImage::Format_ARGB32);
          image.fill(Qt::white);
          auto model = CaptureDocument::make(CaptureDocument::Setup{.image = ImageRef::make(image)});
          const Uuid id = model->id();
          workspace.documents.insert_or_assign(
              id, AutomationWorkspace::Document(model, Uuid::random(), std::string(64, 'a'), true));
          say(id.string() + " " + workspace.documents.at(id).version());
          return;
        }
        if (line == "handle") {
          auto list = [&workspace]() -> Task<> {
            const std::vector<AutomationValue> listed = co_await workspace.native->captureSources();
            say(listed.empty() ? std::string() : *listed.front()["source"]->string());
          };
          startTask(list);
          return;
        }
        auto answer = [&workspace, line, answered, native]() -> Task<> {
          const AutomationRequest request = AutomationRequest::fromJson(line);
          const bool last = answered && (!native || request.tool == "export_document");
          AutomationResponse response = co_await workspace.handle(request);
          say(response.json());
          if (last) ::raise(SIGKILL);
        };
        startTask(answer);
      });
    }
    runOnMainThread([] { QCoreApplication::quit(); });
  });
  const int status = application.exec();
  reader.join();
  return status;
}
