// An assistant's session from end to end: the reference MCP client SDK runs
// a copy of the built MCP helper in an installation made in this test's
// private folder, with copies of the built application and broker beside it,
// and Assistant Connections as switching them on leaves them. The first tool
// call launches the application, which starts the broker and registers with
// it; the calls after it reach the application's workspace through the
// broker's lookup. What the tools do is checked where the user would see it:
// the editor's undo (typed through xdotool), the clipboard (xclip), the
// exported file's digest and the application's hidden flag.

#include "app/automation/connection/AutomationConnectionController.h"
#include "app/automation/connection/AutomationConnectionPlatform.h"
#include "app/automation/connection/SystemdLaunchAgent.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/capture/CaptureService.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/StandardLocations.h"
#include "shared/automation/AutomationInstallation.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/e2e/CaptureTestClientProcess.h"
#include "tests/e2e/RunTask.h"
#include "tests/mcp/HelperProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
using test::BrokerTestInstallation;
using test::HelperProcess;
using test::runTask;
using test::TestClient;

const fs::path& interopFolder() {
  static const fs::path folder = fs::path(QUILLMARK_SOURCE_DIR) / "tests" / "interop";
  return folder;
}

// Runs a program to its end; its standard output, or nullopt when it failed.
std::optional<QByteArray> output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    process.kill();
    process.waitForFinished(1000);
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

// Another program's text on the clipboard; xclip serves it until it loses
// the selection.
bool putTextOnClipboard(const QByteArray& text) {
  QProcess process;
  process.start("xclip", {"-selection", "clipboard", "-i"});
  if (!process.waitForStarted(5000)) return false;
  process.write(text);
  process.closeWriteChannel();
  if (!process.waitForFinished(10000)) return false;
  const std::optional<QByteArray> served = output("xclip", {"-selection", "clipboard", "-o"});
  return served == text;
}

QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray fileBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return QByteArray::fromStdString(
      std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>()));
}

std::string base64(const QByteArray& bytes) {
  return bytes.toBase64().toStdString();
}

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A picture with something to point at: a dark frame around a light field.
QByteArray samplePng() {
  QImage image(480, 300, QImage::Format_ARGB32);
  image.fill(QColor(0x20, 0x40, 0x80));
  QPainter painter(&image);
  painter.fillRect(QRect(40, 40, 400, 220), QColor(0xf0, 0xf0, 0xe8));
  painter.fillRect(QRect(80, 90, 140, 60), QColor(0xe0, 0x30, 0x30));
  painter.end();
  return pngOf(image);
}

// Two pages, each a different colour, so a page's pixels tell which it is.
QByteArray twoPagePdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QSizeF(300, 200), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  painter.fillRect(QRect(0, 0, 300, 200), QColor(0x10, 0xa0, 0x40));
  writer.newPage();
  painter.fillRect(QRect(0, 0, 300, 200), QColor(0x90, 0x20, 0xb0));
  painter.end();
  return bytes;
}

// The processes whose executable (links resolved) `matches`.
std::vector<pid_t> processesRunning(const std::function<bool(const std::string&)>& matches) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const fs::path executable = fs::read_symlink(entry.path() / "exe", error);
    if (!error && matches(executable.string())) found.push_back(std::stoi(name));
  }
  return found;
}

std::vector<pid_t> processesRunning(const fs::path& executable) {
  const std::string wanted = fs::weakly_canonical(executable).string();
  return processesRunning([&](const std::string& running) { return running == wanted; });
}

bool programRuns(const fs::path& executable) {
  return !processesRunning(executable).empty();
}

// Ends the programs that run from `folder`: the application and broker the
// helper launched outlive the session by design.
void endProgramsIn(const fs::path& folder) {
  const std::string prefix = fs::weakly_canonical(folder).string() + "/";
  for (int signal : {SIGTERM, SIGKILL}) {
    const std::vector<pid_t> running =
        processesRunning([&](const std::string& path) { return path.rfind(prefix, 0) == 0; });
    if (running.empty()) return;
    for (pid_t pid : running) ::kill(pid, signal);
    std::this_thread::sleep_for(1s);
  }
}

// What a process's descriptor refers to ("pipe:[1234]", "socket:[1234]"), or
// empty.
std::string descriptorTarget(pid_t pid, int descriptor) {
  std::error_code error;
  const fs::path target =
      fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor), error);
  return error ? std::string() : target.string();
}

// Whether `holder` has any of the pipes or sockets `owner` talks through on
// its standard input and output open.
bool holdsPipesOf(pid_t holder, pid_t owner) {
  std::vector<std::string> pipes;
  for (int descriptor : {0, 1}) {
    const std::string target = descriptorTarget(owner, descriptor);
    if (target.rfind("pipe:", 0) == 0 || target.rfind("socket:", 0) == 0) pipes.push_back(target);
  }
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator("/proc/" + std::to_string(holder) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && std::find(pipes.begin(), pipes.end(), target.string()) != pipes.end())
      return true;
  }
  return false;
}

// What switching Assistant Connections on or off does, with the installation
// under test as the running application's and no user manager: the defaults
// stored; switching off also ends the broker the application started. The controller's own
// connection is not made (the application makes it once launched).
class SwitchingOnServices final : public AutomationConnectionServices {
 public:
  explicit SwitchingOnServices(fs::path app) : m_app(std::move(app)) {}

  Expected<AutomationInstallation, AutomationFailure> installation() override {
    return AutomationInstallation::make(m_app);
  }
  void checkComponent(const fs::path& bundle) override { m_platform.checkComponent(bundle); }
  std::unique_ptr<LaunchAgent> launchAgent(const AutomationInstallation& installation) override {
    return m_platform.launchAgent(installation);
  }
  std::vector<std::string> arguments() override { return {}; }
  LaunchStoppedStore& launchStoppedStore() override { return m_platform.launchStoppedStore(); }
  Expected<std::shared_ptr<ConnectionListener>, std::string> openListener(
      const AutomationInstallation&, AutomationRequestHandler) override {
    return unexpected(std::string("not in this process"));
  }
  std::unique_ptr<HostRegistration> openRegistration(const AutomationInstallation&, const fs::path&,
                                                     std::int64_t,
                                                     HostRegistrationEvents) override {
    return nullptr;
  }
  std::optional<std::string> appVersion() override { return m_platform.appVersion(); }
  bool isWebsiteEdition() override { return false; }
  std::string operatingSystemVersion() override { return m_platform.operatingSystemVersion(); }

 private:
  fs::path m_app;
  AutomationConnectionPlatform m_platform{
      AutomationConnectionPlatformOptions{.userManager = false}};
};

// The installation and the user's state before the assistant's first call.
struct AssistantInstallation {
  BrokerTestInstallation layout;
  fs::path exportFolder;

  // `application` is the program installed as Quillmark.
  static AssistantInstallation make(const std::string& name, const fs::path& application) {
    AssistantInstallation made{BrokerTestInstallation::create(test::makeTemporaryFolder(name)), {}};
    BrokerTestInstallation::installCopy(QUILLMARK_HELPER_PROGRAM, made.layout.helperExecutable);
    BrokerTestInstallation::installCopy(application, made.layout.appExecutable);
    // The program starts only the PDF worker beside it.
    BrokerTestInstallation::installCopy(
        fs::path(QUILLMARK_BINARY_DIR) / "Quillmark.app/Contents/MacOS/QuillmarkPDFWorker",
        made.layout.appExecutable.parent_path() / "QuillmarkPDFWorker");
    fs::create_directory_symlink(
        fs::path(QUILLMARK_BINARY_DIR) / "Quillmark.app/Contents/Resources",
        made.layout.app / "Contents" / "Resources");
    made.exportFolder = made.layout.app.parent_path() / "Exports";
    fs::create_directories(made.exportFolder);
    return made;
  }

  // Assistant Connections switched off, as the switch in Settings does.
  void switchOff() const {
    AutomationWorkspace workspace;
    const std::unique_ptr<ConnectionWorkspace> adapter = connectionWorkspace(workspace);
    AutomationConnectionController controller(*adapter, UserDefaults::standard(),
                                              std::make_shared<SwitchingOnServices>(layout.app));
    ASSERT_NO_THROW(controller.setEnabled(false));
  }

  // Assistant Connections switched on, and the bridge's export-folder grant.
  void switchOn() const {
    UserDefaults& defaults = UserDefaults::standard();
    {
      AutomationWorkspace workspace;
      const std::unique_ptr<ConnectionWorkspace> adapter = connectionWorkspace(workspace);
      AutomationConnectionController controller(*adapter, defaults,
                                                std::make_shared<SwitchingOnServices>(layout.app));
      ASSERT_NO_THROW(controller.setEnabled(true));
      ASSERT_TRUE(controller.isEnabled());
      ASSERT_TRUE(controller.hasFullControl());
      controller.stop();
    }
    CaptureService service;
    AppSettings settings(defaults);
    AutomationNative native(service, settings);
    const QByteArray grant =
        runTask<QByteArray>([&] { return native.securityScopedBookmark(exportFolder); });
    defaults.set(AutomationNative::exportFolderKey, KeyedValue(grant));
    ASSERT_TRUE(defaults.synchronize());
  }
};

// The SDK's client, one tool call at a time (tests/interop/line-client.mjs).
class AssistantClient {
 public:
  AssistantClient(const fs::path& helper, const fs::path& logFile)
      : m_log(logFile),
        m_process(
            "node",
            {(interopFolder() / "line-client.mjs").string(), helper.string(), logFile.string()},
            HelperProcess::StandardError::intoOutput, interopFolder()) {
    const json connected = next(30s);
    if (!connected.contains("connected")) ADD_FAILURE() << connected.dump() << "\n" << log();
  }

  // The SDK's answer: {"result": ...} or {"error": ...}. As the contract
  // asks of an assistant, a call that meets the workspace still recovering
  // its journal (right after a launch) is made again once that has ended.
  json send(const std::string& tool, const json& arguments, std::chrono::seconds limit = 90s) {
    for (int attempt = 0;; ++attempt) {
      json line{{"name", tool}, {"arguments", arguments}};
      if (limit < 60s) line["timeoutMs"] = std::chrono::milliseconds(limit).count();
      m_process.sendLine(line.dump());
      json answer = next(limit);
      if (!recovering(answer) || attempt == 100) return answer;
      std::this_thread::sleep_for(100ms);
    }
  }

  // The structured result of a call that must succeed; null after a failure.
  json call(const std::string& tool, const json& arguments = json::object()) {
    const json answer = send(tool, arguments);
    const json* result = answer.contains("result") ? &answer["result"] : nullptr;
    if (!result || result->value("isError", false) || !result->contains("structuredContent")) {
      ADD_FAILURE() << tool << " " << arguments.dump().substr(0, 400) << "\n  answered "
                    << answer.dump().substr(0, 2000) << "\n"
                    << log();
      return nullptr;
    }
    return (*result)["structuredContent"];
  }

  // The failure object of a call that must fail with an error result.
  json failure(const std::string& tool, const json& arguments) {
    const json answer = send(tool, arguments);
    if (!answer.contains("result") || !answer["result"].value("isError", false)) {
      ADD_FAILURE() << tool << " did not fail: " << answer.dump().substr(0, 2000);
      return nullptr;
    }
    return answer["result"]["structuredContent"];
  }

  // Closes the session; the helper must end with status 0.
  void close() {
    m_process.closeInput();
    const json closed = next(20s);
    EXPECT_EQ(closed.value("closed", json()).value("exitCode", json()), json(0)) << closed.dump();
  }

  std::string log() const {
    std::ifstream stream(m_log);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return text.size() > 6000 ? "…" + text.substr(text.size() - 6000) : text;
  }

 private:
  json next(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto line = m_process.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!line) break;
      // Anything the SDK itself writes is no answer.
      if (line->rfind("{\"", 0) != 0) continue;
      const json answer = json::parse(*line, nullptr, false);
      if (!answer.is_discarded()) return answer;
    }
    return json{{"error", "no answer in time"}};
  }

  static bool recovering(const json& answer) {
    const json failure =
        answer.value("result", json::object()).value("structuredContent", json::object());
    return failure.value("code", "") == "DOCUMENT_BUSY" && failure.value("retryable", false) &&
           failure.value("message", "") ==
               "The assistant workspace is recovering. Retry after it finishes.";
  }

  fs::path m_log;
  HelperProcess m_process;
};

// The centre pixel of the source preview that inspect_document shows.
QColor previewCentre(AssistantClient& assistant, const json& document) {
  const json answer =
      assistant.send("inspect_document", {{"document_id", document}, {"view", "source"}});
  for (const json& item : answer.value("result", json::object()).value("content", json::array())) {
    if (item.value("type", "") != "image") continue;
    const QImage preview = QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromStdString(item["data"].get<std::string>())));
    return preview.pixelColor(preview.width() / 2, preview.height() / 2);
  }
  ADD_FAILURE() << "no preview: " << answer.dump().substr(0, 600);
  return {};
}

std::size_t annotationCount(const json& inspected) {
  return inspected.is_object() && inspected.contains("annotations")
             ? inspected["annotations"].size()
             : 0;
}

// Two shapes, added in one edit.
json twoShapes() {
  return json::array({
      {{"op", "add"}, {"tool", "arrow"}, {"start", {0.70, 0.75}}, {"end", {0.35, 0.42}}},
      {{"op", "add"}, {"tool", "rectangle"}, {"start", {0.15, 0.28}}, {"end", {0.48, 0.52}}},
  });
}

// The sample picture acquired and an edit of two shapes staged on it. When
// the acquisition fails, `staged` is its answer.
struct StagedEdit {
  std::string document;
  json staged;
};

StagedEdit stageTwoShapesOnTheSample(AssistantClient& assistant) {
  const json acquired = assistant.call(
      "acquire_image", {{"image_base64", base64(samplePng())}, {"idempotency_key", "acquire"}});
  if (!acquired.contains("document_id")) return {{}, acquired};
  const std::string document = acquired["document_id"];
  const json before = assistant.call("inspect_document", {{"document_id", document}});
  return {document, assistant.call("edit_document", {{"document_id", document},
                                                     {"expected_version", before["version"]},
                                                     {"idempotency_key", "edit"},
                                                     {"operations", twoShapes()}})};
}

// The title of the editor that shows the sample picture.
const QString sampleEditorTitle = QStringLiteral("Quillmark — 480 × 300 px");

// Whether that editor's window is mapped on the display.
bool editorShown() {
  return output("xdotool", {"search", "--onlyvisible", "--name", sampleEditorTitle}).has_value();
}

void saveScreenshot(const std::string& name) {
  const char* folder = std::getenv("QUILLMARK_SCREENSHOT_DIR");
  if (!folder) return;
  // The pointer off the canvas, where its placement hint would cover the edit.
  (void)output("xdotool", {"mousemove", "5", "1070"});
  QTest::qWait(400);
  QGuiApplication::primaryScreen()->grabWindow(0).save(
      QString::fromStdString(std::string(folder) + "/" + name));
}

class AssistantEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    if (!fs::exists(interopFolder() / "node_modules" / "@modelcontextprotocol" / "sdk"))
      GTEST_SKIP() << "the MCP client SDK is not installed: run scripts/setup";
  }
  void TearDown() override {
    for (const fs::path& folder : m_installed) endProgramsIn(folder);
  }

  AssistantInstallation install(const std::string& name, const fs::path& application) {
    AssistantInstallation made = AssistantInstallation::make(name, application);
    m_installed.push_back(made.layout.app.parent_path());
    return made;
  }

  std::vector<fs::path> m_installed;
};

TEST_F(AssistantEndToEnd, AnAssistantDrivesEveryToolThroughTheSdkClient) {
  const AssistantInstallation installation =
      install("assistant", BrokerTestInstallation::peerProgram());
  installation.switchOn();
  if (HasFatalFailure()) return;
  TestClient window({"window", "Assistant target", "1280", "120", "360", "240", "2080c0"});
  ASSERT_EQ(window.windows.size(), 1u);

  EXPECT_FALSE(programRuns(installation.layout.brokerExecutable));
  AssistantClient assistant(installation.layout.helperExecutable,
                            installation.layout.app.parent_path() / "session.log");

  // The first call launches the application; it answers within the helper's
  // retries after starting the broker and registering.
  const json state = assistant.call("get_app_state");
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state.value("application_hidden", json()), json(false)) << state.dump().substr(0, 600);
  EXPECT_TRUE(programRuns(installation.layout.brokerExecutable));
  // The launched application must leave the MCP stream to the helper: a
  // client sees the session end only when every writer of it has gone.
  const std::vector<pid_t> helpers = processesRunning(installation.layout.helperExecutable);
  const std::vector<pid_t> applications = processesRunning(installation.layout.appExecutable);
  ASSERT_EQ(helpers.size(), 1u);
  ASSERT_EQ(applications.size(), 1u);
  EXPECT_FALSE(holdsPipesOf(applications[0], helpers[0]))
      << "the application holds the assistant's pipes: " << descriptorTarget(applications[0], 0)
      << " " << descriptorTarget(applications[0], 1);

  const json capabilities = assistant.call("get_capabilities", {{"category", "annotations"}});
  EXPECT_TRUE(capabilities.is_object()) << capabilities.dump();

  // Sources: the other program's window by its handle, a PNG, a PDF's page.
  const json listing = assistant.call("list_sources");
  ASSERT_TRUE(listing.contains("sources")) << listing.dump();
  std::string windowSource;
  for (const json& source : listing["sources"]) {
    if (source.value("title", "").find("Assistant target") != std::string::npos)
      windowSource = source["source"];
  }
  ASSERT_FALSE(windowSource.empty()) << listing.dump();

  const json fromWindow = assistant.call(
      "acquire_image", {{"source", windowSource}, {"idempotency_key", "acquire-window"}});
  ASSERT_TRUE(fromWindow.contains("document_id")) << fromWindow.dump();
  const json windowInspected =
      assistant.call("inspect_document", {{"document_id", fromWindow["document_id"]}});
  EXPECT_EQ(windowInspected.value("source_width", json()), json(360))
      << windowInspected.dump().substr(0, 600);
  EXPECT_EQ(windowInspected.value("source_height", json()), json(240));
  EXPECT_EQ(previewCentre(assistant, fromWindow["document_id"]), QColor(0x20, 0x80, 0xc0));

  const QByteArray png = samplePng();
  const json fromPng = assistant.call(
      "acquire_image", {{"image_base64", base64(png)}, {"idempotency_key", "acquire-png"}});
  ASSERT_TRUE(fromPng.contains("document_id")) << fromPng.dump();
  const std::string document = fromPng["document_id"];

  const json fromPdf = assistant.call(
      "acquire_image",
      {{"image_base64", base64(twoPagePdf())}, {"page", 2}, {"idempotency_key", "acquire-pdf"}});
  ASSERT_TRUE(fromPdf.contains("document_id")) << fromPdf.dump();
  const json pdfInspected =
      assistant.call("inspect_document", {{"document_id", fromPdf["document_id"]}});
  EXPECT_EQ(pdfInspected.value("page", json()), json(2)) << pdfInspected.dump().substr(0, 600);
  EXPECT_EQ(pdfInspected.value("page_count", json()), json(2));
  EXPECT_EQ(previewCentre(assistant, fromPdf["document_id"]), QColor(0x90, 0x20, 0xb0));
  const json firstPage =
      assistant.call("set_document_page", {{"document_id", fromPdf["document_id"]},
                                           {"expected_version", pdfInspected["version"]},
                                           {"idempotency_key", "pdf-page-1"},
                                           {"page", 1}});
  EXPECT_TRUE(firstPage.is_object());
  EXPECT_EQ(assistant.call("inspect_document", {{"document_id", fromPdf["document_id"]}})
                .value("page", json()),
            json(1));
  EXPECT_EQ(previewCentre(assistant, fromPdf["document_id"]), QColor(0x10, 0xa0, 0x40));

  // A staged marking, cancelled: nothing of it is kept.
  const json inspected = assistant.call("inspect_document", {{"document_id", document}});
  ASSERT_TRUE(inspected.contains("version")) << inspected.dump().substr(0, 600);
  const json marking = assistant.call(
      "mark_regions",
      {{"document_id", document},
       {"expected_version", inspected["version"]},
       {"idempotency_key", "mark-1"},
       {"treatment", "boxes"},
       {"regions", json::array({{{"rect", {0.2, 0.3, 0.25, 0.2}}, {"label", "Red"}}})}});
  ASSERT_TRUE(marking.contains("stage_id")) << marking.dump().substr(0, 600);
  const json cancelled = assistant.call("cancel_operation", {{"stage_id", marking["stage_id"]}});
  EXPECT_TRUE(cancelled.is_object()) << cancelled.dump();

  // The document in the user's editor, then one edit of two shapes committed.
  const json presented = assistant.call("present_document", {{"document_id", document}});
  EXPECT_TRUE(presented.is_object()) << presented.dump();
  EXPECT_EQ(assistant.call("get_app_state").value("current_document_id", json()), json(document));
  const json before = assistant.call("inspect_document", {{"document_id", document}});
  const json staged = assistant.call("edit_document", {{"document_id", document},
                                                       {"expected_version", before["version"]},
                                                       {"idempotency_key", "edit-1"},
                                                       {"operations", twoShapes()}});
  ASSERT_TRUE(staged.contains("stage_id")) << staged.dump().substr(0, 600);
  const json committed = assistant.call(
      "commit_edit", {{"stage_id", staged["stage_id"]}, {"idempotency_key", "commit-1"}});
  ASSERT_EQ(committed.value("status", json()), json("committed")) << committed.dump();
  EXPECT_EQ(assistant.call("get_operation", {{"idempotency_key", "commit-1"}}), committed);
  const json edited = assistant.call("inspect_document", {{"document_id", document}});
  EXPECT_EQ(annotationCount(edited), 2u);
  const json history = assistant.call("get_document_history", {{"document_id", document}});
  EXPECT_EQ(history.value("undo", json()).value("title", json()), json("Assistant Edit"))
      << history.dump();
  EXPECT_EQ(history.value("redo", json()), json());
  saveScreenshot("editor-after-commit-light.png");

  // Exports: the PNG as the tool returns it, the same bytes on the
  // clipboard, read by another program, and in the granted folder.
  const json asImage = assistant.send(
      "export_document",
      {{"document_id", document}, {"expected_version", edited["version"]}, {"format", "png"}});
  const json& imageResult = asImage.value("result", json::object());
  ASSERT_FALSE(imageResult.value("isError", true)) << asImage.dump().substr(0, 1000);
  const std::string digest = imageResult["structuredContent"].value("sha256", "");
  QByteArray returned;
  for (const json& item : imageResult["content"]) {
    if (item.value("type", "") != "image") continue;
    EXPECT_EQ(item.value("mimeType", ""), "image/png");
    returned = QByteArray::fromBase64(QByteArray::fromStdString(item["data"].get<std::string>()));
  }
  EXPECT_EQ(sha256(returned).toStdString(), digest);
  const QImage rendered = QImage::fromData(returned, "PNG");
  EXPECT_EQ(rendered.width(), imageResult["structuredContent"].value("width", 0));
  EXPECT_EQ(rendered.height(), imageResult["structuredContent"].value("height", 0));

  const json toClipboard =
      assistant.call("export_document", {{"document_id", document},
                                         {"expected_version", edited["version"]},
                                         {"format", "png"},
                                         {"destination", "clipboard"},
                                         {"idempotency_key", "export-clipboard"}});
  EXPECT_EQ(toClipboard.value("status", json()), json("exported")) << toClipboard.dump();
  const std::optional<QByteArray> clipboard =
      output("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  ASSERT_TRUE(clipboard.has_value());
  EXPECT_EQ(sha256(*clipboard).toStdString(), digest);

  const json toFile = assistant.call("export_document", {{"document_id", document},
                                                         {"expected_version", edited["version"]},
                                                         {"format", "png"},
                                                         {"destination", "file"},
                                                         {"filename", "assistant-export.png"},
                                                         {"idempotency_key", "export-file"}});
  const fs::path exported = installation.exportFolder / "assistant-export.png";
  EXPECT_EQ(toFile.value("path", ""), fs::weakly_canonical(exported).string()) << toFile.dump();
  EXPECT_EQ(sha256(fileBytes(exported)).toStdString(), digest);

  // The editor's own Copy, asked for by the assistant, over another program's text.
  ASSERT_TRUE(putTextOnClipboard("placeholder"));
  const json copied = assistant.call("export_document", {{"document_id", document},
                                                         {"expected_version", edited["version"]},
                                                         {"destination", "copy"},
                                                         {"idempotency_key", "export-copy"}});
  EXPECT_EQ(copied.value("copied", json()), json(true)) << copied.dump();
  EXPECT_EQ(copied.value("closed", json()), json(false));
  const std::optional<QByteArray> copy =
      output("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(sha256(*copy).toStdString(), digest);

  // One Ctrl+Z in the editor undoes the whole commit.
  ASSERT_TRUE(output("xdotool", {"search", "--sync", "--onlyvisible", "--name", sampleEditorTitle,
                                 "windowactivate", "--sync", "key", "--clearmodifiers", "ctrl+z"}));
  // The key event and the next request reach the application separately.
  json undone = assistant.call("inspect_document", {{"document_id", document}});
  for (int poll = 0; poll < 40 && annotationCount(undone) == 2; ++poll) {
    std::this_thread::sleep_for(100ms);
    undone = assistant.call("inspect_document", {{"document_id", document}});
  }
  EXPECT_EQ(annotationCount(undone), 0u) << undone.dump().substr(0, 600);
  EXPECT_NE(undone.value("version", json()), edited["version"]);

  // The assistant redoes it through the history it is shown.
  const json undoneHistory = assistant.call("get_document_history", {{"document_id", document}});
  EXPECT_EQ(undoneHistory.value("undo", json()), json()) << undoneHistory.dump();
  const json redo = undoneHistory.value("redo", json());
  ASSERT_TRUE(redo.is_object()) << undoneHistory.dump();
  const json redone = assistant.call("navigate_history", {{"document_id", document},
                                                          {"expected_version", undone["version"]},
                                                          {"idempotency_key", "redo-1"},
                                                          {"direction", "redo"},
                                                          {"action_id", redo["action_id"]}});
  EXPECT_EQ(redone.value("status", json()), json("redone")) << redone.dump();
  EXPECT_EQ(annotationCount(assistant.call("inspect_document", {{"document_id", document}})), 2u);

  // The dark appearance, as the assistant sets it.
  const json appState = assistant.call("get_app_state");
  const json dark =
      assistant.call("update_preferences", {{"expected_version", appState["preferences_version"]},
                                            {"idempotency_key", "appearance-dark"},
                                            {"changes", {{"appearance", "dark"}}}});
  EXPECT_EQ(dark.value("preferences", json::object()).value("appearance", json()), json("dark"))
      << dark.dump().substr(0, 600);
  saveScreenshot("editor-after-commit-dark.png");

  const json released =
      assistant.call("release_document", {{"document_id", fromWindow["document_id"]}});
  EXPECT_TRUE(released.is_object()) << released.dump();
  const json gone =
      assistant.failure("inspect_document", {{"document_id", fromWindow["document_id"]}});
  EXPECT_EQ(gone.value("code", json()), json("SOURCE_UNAVAILABLE")) << gone.dump();

  // Hidden and shown again, as get_app_state reports it.
  assistant.call("perform_native_action", {{"action", "hide_application"}});
  EXPECT_EQ(assistant.call("get_app_state").value("application_hidden", json()), json(true));
  EXPECT_FALSE(editorShown());
  assistant.call("perform_native_action", {{"action", "show_application"}});
  EXPECT_EQ(assistant.call("get_app_state").value("application_hidden", json()), json(false));
  EXPECT_TRUE(editorShown());

  // Quit at the assistant's request: the application ends, the helper
  // launches it no more until the assistant resumes it.
  const json beforeQuit = assistant.call("get_app_state");
  const json quit = assistant.call("perform_native_action",
                                   {{"action", "quit_application"},
                                    {"confirm", true},
                                    {"expected_app_state_version", beforeQuit["app_state_version"]},
                                    {"idempotency_key", "quit-1"}});
  EXPECT_TRUE(quit.is_object()) << quit.dump();
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (programRuns(installation.layout.appExecutable) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(programRuns(installation.layout.appExecutable)) << "the application did not quit";
  const json stopped = assistant.failure("get_app_state", json::object());
  EXPECT_EQ(stopped.value("code", json()), json("APP_STOPPED")) << stopped.dump();
  EXPECT_FALSE(programRuns(installation.layout.appExecutable));

  const json resumed = assistant.call("perform_native_action", {{"action", "resume_application"}});
  EXPECT_TRUE(resumed.is_object()) << resumed.dump();
  EXPECT_TRUE(programRuns(installation.layout.appExecutable));
  const json afterResume = assistant.call("get_app_state");
  EXPECT_EQ(afterResume.value("quit_pending", json()), json(false))
      << afterResume.dump().substr(0, 400);
  // Nothing of the document was lost with the quit: its edit and the undo step.
  EXPECT_EQ(annotationCount(assistant.call("inspect_document", {{"document_id", document}})), 2u);
  const json keptHistory = assistant.call("get_document_history", {{"document_id", document}});
  EXPECT_EQ(keptHistory.value("undo", json()).value("title", json()), json("Assistant Edit"))
      << keptHistory.dump();

  assistant.close();
}

// A plain picture of its own size, so that its editor's title names it alone.
QByteArray pngOfSize(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor(0x30, 0x70, 0x50));
  return pngOf(image);
}

// What the window manager shows of the window titled `title`: its WM_STATE
// ("Normal", "Iconic") and whether it is maximized both ways.
struct ManagedState {
  std::string state;
  bool maximized = false;
};

std::optional<ManagedState> managedState(const QString& title) {
  const auto ids = output("xdotool", {"search", "--name", "^" + title + "$"});
  if (!ids || ids->trimmed().isEmpty()) return std::nullopt;
  const QString id = QString::fromUtf8(ids->trimmed().split('\n').first());
  const auto properties = output("xprop", {"-id", id, "WM_STATE", "_NET_WM_STATE"});
  if (!properties) return std::nullopt;
  const std::string text = properties->toStdString();
  ManagedState managed;
  const std::string marker = "window state: ";
  if (const auto at = text.find(marker); at != std::string::npos)
    managed.state = text.substr(at + marker.size(), text.find('\n', at) - at - marker.size());
  managed.maximized = text.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
                      text.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
  return managed;
}

// Minimize and zoom on documents that no editor shows yet: each action opens
// the editor and is complete only once the window manager shows the window
// in its new state; zooming again restores it.
TEST_F(AssistantEndToEnd, MinimizeAndZoomActOnADocumentNoEditorShowsYet) {
  const AssistantInstallation installation =
      install("window-state", BrokerTestInstallation::peerProgram());
  installation.switchOn();
  if (HasFatalFailure()) return;
  AssistantClient assistant(installation.layout.helperExecutable,
                            installation.layout.app.parent_path() / "session.log");
  struct Row {
    const char* action;
    int width;
    int height;
    bool acquire;
    const char* state;
    bool maximized;
  };
  const Row rows[] = {
      {"zoom_document", 420, 260, true, "Normal", true},
      {"minimize_document", 380, 240, true, "Iconic", false},
      {"zoom_document", 420, 260, false, "Normal", false},
  };
  std::map<int, std::string> documents;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.action) + " " + std::to_string(row.width));
    if (row.acquire) {
      const json acquired = assistant.call(
          "acquire_image", {{"image_base64", base64(pngOfSize(row.width, row.height))},
                            {"idempotency_key", "acquire-" + std::to_string(row.width)}});
      ASSERT_TRUE(acquired.contains("document_id")) << acquired.dump();
      documents[row.width] = acquired["document_id"];
    }
    const std::string& document = documents[row.width];
    const json inspected = assistant.call("inspect_document", {{"document_id", document}});
    ASSERT_TRUE(inspected.contains("version")) << inspected.dump().substr(0, 600);
    const json done =
        assistant.call("perform_native_action", {{"action", row.action},
                                                 {"document_id", document},
                                                 {"expected_version", inspected["version"]}});
    EXPECT_EQ(done.value("status", json()), json("complete")) << done.dump();
    const json view = done.value("native_view", json::object());
    EXPECT_EQ(view.value("window_minimized", json()), json(std::string(row.state) == "Iconic"))
        << view.dump();
    EXPECT_EQ(view.value("window_zoomed", json()), json(row.maximized)) << view.dump();
    const auto managed =
        managedState(QStringLiteral("Quillmark — %1 × %2 px").arg(row.width).arg(row.height));
    ASSERT_TRUE(managed) << "no editor window";
    EXPECT_EQ(managed->state, row.state);
    EXPECT_EQ(managed->maximized, row.maximized);
  }
  assistant.close();
}

// The sockets in the private runtime folder, by path.
std::vector<fs::path> runtimeSockets() {
  std::vector<fs::path> found;
  const auto folder = runtimeFolder();
  if (!folder) return found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(*folder, error)) {
    if (entry.is_socket(error)) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Ended by SIGTERM right after an assistant's edit, as a logout or a service
// stop ends it: the application takes its request socket away as a quit
// does, the broker's stay, and the next call finds the edit kept.
TEST_F(AssistantEndToEnd, ATerminationSignalLeavesNoRequestSocketBehind) {
  const AssistantInstallation installation =
      install("signal", BrokerTestInstallation::peerProgram());
  installation.switchOn();
  if (HasFatalFailure()) return;
  AssistantClient assistant(installation.layout.helperExecutable,
                            installation.layout.app.parent_path() / "session.log");
  const auto [document, staged] = stageTwoShapesOnTheSample(assistant);
  ASSERT_TRUE(staged.contains("stage_id")) << staged.dump().substr(0, 600);
  assistant.call("commit_edit", {{"stage_id", staged["stage_id"]}, {"idempotency_key", "commit"}});

  const std::vector<fs::path> whileRunning = runtimeSockets();
  const std::vector<pid_t> applications = processesRunning(installation.layout.appExecutable);
  ASSERT_EQ(applications.size(), 1u);
  ASSERT_EQ(::kill(applications[0], SIGTERM), 0);
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (programRuns(installation.layout.appExecutable) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(programRuns(installation.layout.appExecutable)) << "SIGTERM did not end it";
  const std::vector<fs::path> afterwards = runtimeSockets();
  EXPECT_EQ(afterwards.size() + 1, whileRunning.size()) << "the request socket stayed";
  EXPECT_TRUE(
      std::includes(whileRunning.begin(), whileRunning.end(), afterwards.begin(), afterwards.end()))
      << "the broker's sockets went";

  // The next call launches the application again.
  EXPECT_EQ(annotationCount(assistant.call("inspect_document", {{"document_id", document}})), 2u);
  assistant.close();
}

// The processes that run `executable` or ran it before it was replaced.
std::vector<pid_t> processesOfFile(const fs::path& executable) {
  const std::string wanted = fs::weakly_canonical(executable).string();
  return processesRunning([&](const std::string& running) {
    return running == wanted || running == wanted + " (deleted)";
  });
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  return done();
}

// As a package upgrade or a rebuild writes it: a new file renamed over the
// old one, so that what still runs from it names a deleted file.
void replaceInPlace(const fs::path& installed, const fs::path& program) {
  const fs::path replacement = installed.string() + ".new";
  BrokerTestInstallation::installCopy(program, replacement);
  fs::rename(replacement, installed);
}

// The application launched with --automation-server, as the helper does.
void launchApplication(const fs::path& executable) {
  ASSERT_TRUE(QProcess::startDetached(QString::fromStdString(executable.string()),
                                      {"--automation-server"}));
}

// The three programs replaced in place while the application and its broker
// run; the user quits and starts Quillmark again. The broker left from before
// serves nobody: it must go, a broker of the new files take its place, and
// the next call of a new session be answered in time.
TEST_F(AssistantEndToEnd, AnUpgradeInPlaceLeavesNoBrokerThatLocksTheAssistantsOut) {
  const AssistantInstallation installation =
      install("upgrade", BrokerTestInstallation::peerProgram());
  installation.switchOn();
  if (HasFatalFailure()) return;
  const BrokerTestInstallation& layout = installation.layout;
  {
    AssistantClient assistant(layout.helperExecutable, layout.app.parent_path() / "before.log");
    ASSERT_TRUE(assistant.call("get_app_state").is_object());
    assistant.close();
  }
  const std::vector<pid_t> oldBrokers = processesRunning(layout.brokerExecutable);
  ASSERT_EQ(oldBrokers.size(), 1u);

  replaceInPlace(layout.appExecutable, BrokerTestInstallation::peerProgram());
  replaceInPlace(layout.helperExecutable, QUILLMARK_HELPER_PROGRAM);
  replaceInPlace(layout.brokerExecutable, QUILLMARK_BROKER_PROGRAM);
  const std::vector<pid_t> oldApplications = processesOfFile(layout.appExecutable);
  ASSERT_EQ(oldApplications.size(), 1u);
  ::kill(oldApplications[0], SIGTERM);
  ASSERT_TRUE(waitUntil([&] { return processesOfFile(layout.appExecutable).empty(); }, 15s));

  AssistantClient assistant(layout.helperExecutable, layout.app.parent_path() / "after.log");
  launchApplication(layout.appExecutable);
  if (HasFatalFailure()) return;
  const json answer = assistant.send("get_app_state", json::object(), 5s);
  EXPECT_FALSE(answer.value("result", json::object()).value("isError", true))
      << answer.dump().substr(0, 1000) << "\n"
      << assistant.log();
  EXPECT_TRUE(waitUntil([&] { return ::kill(oldBrokers[0], 0) != 0; }, 5s))
      << "the broker from before the upgrade still runs";
  EXPECT_EQ(processesOfFile(layout.brokerExecutable).size(), 1u);
  assistant.close();
}

// Without a user manager the application starts the broker itself. It stays
// when Quillmark quits with Assistant Connections on, and goes when they are
// switched off; no unit file is ever written for a manager that is not there.
TEST_F(AssistantEndToEnd, SwitchingOffEndsTheBrokerThatQuittingLeaves) {
  const AssistantInstallation installation =
      install("switch", BrokerTestInstallation::peerProgram());
  installation.switchOn();
  if (HasFatalFailure()) return;
  const BrokerTestInstallation& layout = installation.layout;
  AssistantClient assistant(layout.helperExecutable, layout.app.parent_path() / "session.log");
  ASSERT_TRUE(assistant.call("get_app_state").is_object());
  assistant.close();
  const auto units = systemdUserUnitFolder();
  ASSERT_TRUE(units);
  EXPECT_FALSE(fs::exists(*units) && !fs::is_empty(*units)) << "units written in " << *units;

  const std::vector<pid_t> applications = processesRunning(layout.appExecutable);
  ASSERT_EQ(applications.size(), 1u);
  ::kill(applications[0], SIGTERM);
  ASSERT_TRUE(waitUntil([&] { return !programRuns(layout.appExecutable); }, 15s));
  EXPECT_TRUE(programRuns(layout.brokerExecutable)) << "the broker went with the application";

  installation.switchOff();
  EXPECT_TRUE(waitUntil([&] { return !programRuns(layout.brokerExecutable); }, 5s))
      << "the broker runs on after the switch went off";
  EXPECT_FALSE(fs::exists(*units) && !fs::is_empty(*units));
}

// A copy of the build's application bundle in a folder of its own, as a user
// copies Quillmark (a download folder, then a programs folder): the three
// programs, their property lists and everything beside them.
struct CopiedBundle {
  fs::path app;
  fs::path appExecutable;
  fs::path helperExecutable;
  fs::path brokerExecutable;

  static CopiedBundle make(const fs::path& folder) {
    CopiedBundle copy;
    copy.app = folder / "Quillmark.app";
    fs::create_directories(folder);
    fs::copy(fs::path(QUILLMARK_BINARY_DIR) / "Quillmark.app", copy.app,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    copy.appExecutable = copy.app / "Contents/MacOS/Quillmark";
    copy.helperExecutable =
        copy.app / "Contents/Library/Helpers/QuillmarkMCP.app/Contents/MacOS/QuillmarkMCP";
    copy.brokerExecutable = copy.app /
                            "Contents/Library/Helpers/QuillmarkAutomationBroker.app/Contents/"
                            "MacOS/QuillmarkAutomationBroker";
    return copy;
  }

  // Assistant Connections switched on for this copy, as its switch does.
  void switchOn() const {
    AutomationWorkspace workspace;
    const std::unique_ptr<ConnectionWorkspace> adapter = connectionWorkspace(workspace);
    AutomationConnectionController controller(*adapter, UserDefaults::standard(),
                                              std::make_shared<SwitchingOnServices>(app));
    ASSERT_NO_THROW(controller.setEnabled(true));
    controller.stop();
    ASSERT_TRUE(UserDefaults::standard().synchronize());
  }

  // What a package upgrade does to the three programs while they run.
  void upgradeInPlace() const {
    replaceInPlace(appExecutable,
                   fs::path(QUILLMARK_BINARY_DIR) / "Quillmark.app/Contents/MacOS/Quillmark");
    replaceInPlace(helperExecutable, QUILLMARK_HELPER_PROGRAM);
    replaceInPlace(brokerExecutable, QUILLMARK_BROKER_PROGRAM);
  }
};

// A call that must succeed within 5 s of being made.
void expectAnsweredWithinFiveSeconds(AssistantClient& assistant, const std::string& what) {
  const auto start = std::chrono::steady_clock::now();
  const json answer = assistant.send("get_app_state", json::object(), 5s);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(answer.value("result", json::object()).value("isError", true))
      << what << ": " << answer.dump().substr(0, 1000) << "\n"
      << assistant.log();
  EXPECT_LT(took, 5s) << what;
}

// The application's own Assistant Connections window, once it is shown.
std::optional<QString> connectionsWindow() {
  std::optional<QString> found;
  waitUntil(
      [&found] {
        const auto ids =
            output("xdotool", {"search", "--onlyvisible", "--name", "^Assistant Connections$"});
        if (ids && !ids->trimmed().isEmpty()) {
          found = QString::fromUtf8(ids->trimmed().split('\n').first());
        }
        return found.has_value();
      },
      10s);
  return found;
}

// A click on the switch's title, the first row of that window.
void clickTheSwitch(const QString& window) {
  ASSERT_TRUE(output("xdotool", {"windowactivate", "--sync", window}).has_value());
  QTest::qWait(300);
  ASSERT_TRUE(
      output("xdotool", {"mousemove", "--window", window, "60", "36", "click", "1"}).has_value());
  QTest::qWait(300);
}

class CopiedBundleEndToEnd : public AssistantEndToEnd {
 protected:
  CopiedBundle copy(const std::string& name) {
    const fs::path folder = test::makeTemporaryFolder(name);
    m_installed.push_back(folder);
    return CopiedBundle::make(folder);
  }
};

// The three programs replaced in place while the application runs, as a
// package upgrade does: it goes on serving a new session, and its switch goes
// on working, off (ending the broker) and on again.
TEST_F(CopiedBundleEndToEnd, TheRunningApplicationServesThroughAnUpgradeInPlace) {
  const CopiedBundle installed = copy("running");
  installed.switchOn();
  if (HasFatalFailure()) return;
  {
    AssistantClient before(installed.helperExecutable, installed.app.parent_path() / "before.log");
    ASSERT_TRUE(before.call("get_app_state").is_object());
    before.close();
  }
  const std::vector<pid_t> applications = processesRunning(installed.appExecutable);
  ASSERT_EQ(applications.size(), 1u);
  const std::vector<pid_t> oldBrokers = processesRunning(installed.brokerExecutable);
  ASSERT_EQ(oldBrokers.size(), 1u);

  installed.upgradeInPlace();
  AssistantClient assistant(installed.helperExecutable, installed.app.parent_path() / "after.log");
  expectAnsweredWithinFiveSeconds(assistant, "after the upgrade");
  // Served by the application that ran through it, and a broker of the new file.
  EXPECT_EQ(processesOfFile(installed.appExecutable), applications);
  EXPECT_TRUE(waitUntil([&] { return ::kill(oldBrokers[0], 0) != 0; }, 5s));
  EXPECT_EQ(processesRunning(installed.brokerExecutable).size(), 1u);

  // Its switch, in its own window.
  ASSERT_TRUE(
      assistant.call("perform_native_action", {{"action", "assistant_connections"}}).is_object());
  const auto window = connectionsWindow();
  ASSERT_TRUE(window) << "the Assistant Connections window did not show";
  saveScreenshot("upgrade-connected.png");
  clickTheSwitch(*window);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(waitUntil([&] { return processesOfFile(installed.brokerExecutable).empty(); }, 5s))
      << "switching off left the broker running";
  saveScreenshot("upgrade-switched-off.png");
  clickTheSwitch(*window);
  if (HasFatalFailure()) return;
  saveScreenshot("upgrade-switched-on.png");
  expectAnsweredWithinFiveSeconds(assistant, "after switching on again");
  EXPECT_EQ(processesOfFile(installed.appExecutable), applications);
  assistant.close();
}

// A session that began before the upgrade: its helper's own file is replaced
// under it, and it goes on serving the same client.
TEST_F(CopiedBundleEndToEnd, AHelperWhoseFileWasReplacedGoesOnServing) {
  const CopiedBundle installed = copy("helper");
  installed.switchOn();
  if (HasFatalFailure()) return;
  AssistantClient assistant(installed.helperExecutable,
                            installed.app.parent_path() / "session.log");
  ASSERT_TRUE(assistant.call("get_app_state").is_object());
  const std::vector<pid_t> helpers = processesRunning(installed.helperExecutable);
  ASSERT_EQ(helpers.size(), 1u);

  installed.upgradeInPlace();
  expectAnsweredWithinFiveSeconds(assistant, "the first call after the upgrade");
  expectAnsweredWithinFiveSeconds(assistant, "the second call after the upgrade");
  EXPECT_EQ(processesOfFile(installed.helperExecutable), helpers)
      << "the call was not served by the helper that ran through the upgrade";
  assistant.close();
}

// Two copies on one profile share the broker's services. While copy A runs,
// copy B's helper names the conflict and A's broker is left alone; once A
// has quit (its broker stays, as designed), B started from its own folder
// replaces that broker and serves.
TEST_F(CopiedBundleEndToEnd, ASecondCopyServesOnceTheFirstHasQuit) {
  const CopiedBundle copyA = copy("downloads");
  const CopiedBundle copyB = copy("programs");
  copyA.switchOn();
  if (HasFatalFailure()) return;
  AssistantClient assistantA(copyA.helperExecutable, copyA.app.parent_path() / "a.log");
  ASSERT_TRUE(assistantA.call("get_app_state").is_object());
  const std::vector<pid_t> brokersA = processesRunning(copyA.brokerExecutable);
  ASSERT_EQ(brokersA.size(), 1u);
  const std::vector<pid_t> applicationsA = processesRunning(copyA.appExecutable);
  ASSERT_EQ(applicationsA.size(), 1u);

  AssistantClient assistantB(copyB.helperExecutable, copyB.app.parent_path() / "b.log");
  const json conflict = assistantB.failure("get_app_state", json::object());
  EXPECT_EQ(conflict.value("code", json()), json("INSTALLATION_CONFLICT")) << conflict.dump();
  EXPECT_EQ(::kill(brokersA[0], 0), 0) << "the broker A's application uses was ended";
  EXPECT_FALSE(programRuns(copyB.appExecutable));
  expectAnsweredWithinFiveSeconds(assistantA, "copy A beside copy B's helper");
  assistantA.close();

  ::kill(applicationsA[0], SIGTERM);
  ASSERT_TRUE(waitUntil([&] { return !programRuns(copyA.appExecutable); }, 15s));
  EXPECT_EQ(::kill(brokersA[0], 0), 0) << "A's broker went with its application";

  ASSERT_TRUE(QProcess::startDetached(QString::fromStdString(copyB.appExecutable.string()), {}));
  EXPECT_TRUE(waitUntil([&] { return programRuns(copyB.brokerExecutable); }, 15s))
      << "copy B started no broker of its own";
  expectAnsweredWithinFiveSeconds(assistantB, "copy B");
  EXPECT_TRUE(waitUntil([&] { return ::kill(brokersA[0], 0) != 0; }, 5s))
      << "the broker nobody uses any more still holds the services";
  EXPECT_TRUE(programRuns(copyB.appExecutable));
  assistantB.close();
}

// Killed, the application leaves its request socket; the next start removes
// the ones nobody listens on, and only those.
TEST_F(AssistantEndToEnd, AStartRemovesTheRequestSocketsCrashesLeft) {
  const AssistantInstallation installation =
      install("crashed", BrokerTestInstallation::peerProgram());
  installation.switchOn();
  if (HasFatalFailure()) return;
  const BrokerTestInstallation& layout = installation.layout;
  AssistantClient assistant(layout.helperExecutable, layout.app.parent_path() / "session.log");
  ASSERT_TRUE(assistant.call("get_app_state").is_object());
  const std::vector<fs::path> whileRunning = runtimeSockets();
  const std::vector<pid_t> applications = processesRunning(layout.appExecutable);
  ASSERT_EQ(applications.size(), 1u);
  ::kill(applications[0], SIGKILL);
  ASSERT_TRUE(waitUntil([&] { return !programRuns(layout.appExecutable); }, 10s));
  EXPECT_EQ(runtimeSockets(), whileRunning) << "the killed application's socket is not left";

  // Somebody else's socket of that shape, listening, is no leftover.
  const auto folder = runtimeFolder();
  ASSERT_TRUE(folder);
  const fs::path live = *folder / "app-0123456789abcdef0123456789abcdef.socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, live.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  // Started again; once its own request socket is there, the start is done.
  launchApplication(layout.appExecutable);
  if (HasFatalFailure()) return;
  const auto isNew = [&](const fs::path& socket) {
    return socket != live &&
           std::find(whileRunning.begin(), whileRunning.end(), socket) == whileRunning.end();
  };
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::vector<fs::path> now = runtimeSockets();
        return std::any_of(now.begin(), now.end(), isNew);
      },
      15s));
  const std::vector<fs::path> afterwards = runtimeSockets();
  EXPECT_EQ(afterwards.size(), whileRunning.size() + 1) << ::testing::PrintToString(afterwards);
  EXPECT_TRUE(std::find(afterwards.begin(), afterwards.end(), live) != afterwards.end());
  for (const fs::path& socket : whileRunning) {
    const bool broker = socket.filename().string().rfind("app-", 0) != 0;
    EXPECT_EQ(std::find(afterwards.begin(), afterwards.end(), socket) != afterwards.end(), broker)
        << socket;
  }
  ::close(listener);
  fs::remove(live);
  // Served by the new start; a call that still met the killed one's
  // registration is retryable, and an assistant retries it.
  json answer;
  for (int attempt = 0; attempt < 3; ++attempt) {
    answer = assistant.send("get_app_state", json::object());
    const json failure = answer.value("result", json::object()).value("structuredContent", json());
    if (!failure.is_object() || failure.value("code", "") != "REQUEST_INTERRUPTED") break;
  }
  EXPECT_FALSE(answer.value("result", json::object()).value("isError", true)) << answer.dump();
  assistant.close();
}

// The commit's answer lost: the application is killed while its journal
// writes the commit's record, before or after the record's rename. What the
// relaunched application then reports must agree with what it kept.
struct LostResponse {
  const char* boundary;
  bool kept;

  // Test names stay readable, and the same from one build to the next.
  friend void PrintTo(const LostResponse& lost, std::ostream* stream) { *stream << lost.boundary; }
};

class LostResponseEndToEnd : public AssistantEndToEnd,
                             public ::testing::WithParamInterface<LostResponse> {};

TEST_P(LostResponseEndToEnd, TheRelaunchedApplicationReportsWhatItKept) {
  const LostResponse lost = GetParam();
  const AssistantInstallation installation =
      install(std::string("lost-") + lost.boundary, QUILLMARK_JOURNAL_FAULT_PROGRAM);
  installation.switchOn();
  if (HasFatalFailure()) return;
  const fs::path armed = installation.layout.app.parent_path() / "kill-armed";
  // The helper, and so the application it launches, inherits these.
  ::setenv("QUILLMARK_TEST_JOURNAL_KILL_FILE", armed.c_str(), 1);
  ::setenv("QUILLMARK_TEST_JOURNAL_KILL_BOUNDARY", lost.boundary, 1);
  AssistantClient assistant(installation.layout.helperExecutable,
                            installation.layout.app.parent_path() / "session.log");
  ::unsetenv("QUILLMARK_TEST_JOURNAL_KILL_FILE");
  ::unsetenv("QUILLMARK_TEST_JOURNAL_KILL_BOUNDARY");

  const auto [document, staged] = stageTwoShapesOnTheSample(assistant);
  ASSERT_TRUE(staged.contains("stage_id")) << staged.dump().substr(0, 600);

  std::ofstream(armed).put('\n');
  const json answer = assistant.send(
      "commit_edit", {{"stage_id", staged["stage_id"]}, {"idempotency_key", "commit"}});
  const json& result = answer.value("result", json::object());
  EXPECT_TRUE(!answer.contains("result") || result.value("isError", false))
      << "the commit was answered: " << answer.dump();
  EXPECT_NE(result.value("structuredContent", json::object()).value("committed", json()),
            json(true))
      << answer.dump();
  EXPECT_FALSE(fs::exists(armed)) << "the journal never reached " << lost.boundary;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (programRuns(installation.layout.appExecutable) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(programRuns(installation.layout.appExecutable));

  // The next call launches the application again.
  const json operation = assistant.send("get_operation", {{"idempotency_key", "commit"}});
  const json after = assistant.call("inspect_document", {{"document_id", document}});
  if (lost.kept) {
    const json& recovered = operation.value("result", json::object());
    ASSERT_FALSE(recovered.value("isError", true)) << operation.dump() << "\n" << assistant.log();
    const json& receipt = recovered["structuredContent"];
    EXPECT_EQ(receipt.value("status", json()), json("committed")) << receipt.dump();
    EXPECT_EQ(receipt.value("committed", json()), json(true));
    EXPECT_EQ(receipt.value("document_id", json()), json(document));
    // Versions issued before a restart never match again: the assistant
    // inspects anew.
    EXPECT_NE(receipt.value("version", json()), after.value("version", json()));
    EXPECT_EQ(annotationCount(after), 2u) << after.dump().substr(0, 600);
  } else {
    const json& unknown = operation.value("result", json::object());
    EXPECT_TRUE(unknown.value("isError", false)) << operation.dump();
    EXPECT_EQ(unknown.value("structuredContent", json::object()).value("committed", json()),
              json(false))
        << operation.dump();
    EXPECT_EQ(annotationCount(after), 0u) << after.dump().substr(0, 600);
  }
  assistant.close();
}

INSTANTIATE_TEST_SUITE_P(Boundaries, LostResponseEndToEnd,
                         ::testing::Values(LostResponse{"beforeRename", false},
                                           LostResponse{"afterRename", true}),
                         [](const ::testing::TestParamInfo<LostResponse>& info) {
                           return std::string(info.param.boundary);
                         });

}  // namespace
}  // namespace quillmark
