// The shell as the program runs it, on the harness's display, through the
// test host's command channel: documents presented and kept across a quit
// and a crash, a capture that waits in the permission guide until access is
// granted, and the active window's capture from the status menu. openbox has
// no tray, so the status menu is read and chosen from as its model. With
// QUILLMARK_SCREENSHOT_DIR set, the guide and the editor are saved light and
// dark.

#include "tests/e2e/HelperExit.h"
#include "tests/e2e/ShellHost.h"
#include "tests/e2e/ShellHostHome.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QThread>
#include <QBuffer>
#include <QImage>

#include "shared/automation/AutomationResponse.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::Host;
using test::MenuItem;
using test::StatusMenu;

// Two documents presented one after the other: Alpha, then Beta, which
// retains Alpha. Presenting Beta saves both before it opens it.
std::pair<QString, QString> presentAlphaThenBeta(Host& host) {
  const QString alpha = host.present("Alpha", {320, 200}, "CC3344");
  // On screen before the next comes, as when a user looks at it first.
  host.shows(alpha, "320x200 CC3344");
  const QString beta = host.present("Beta", {480, 260}, "3366CC");
  host.shows(beta, "480x260 3366CC");
  return {alpha, beta};
}

TEST(ShellEndToEnd, QuitKeepsTheRetainedDocumentAndTheCurrentOneAsLastCapture) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto home = test::makeTemporaryFolder("quit");
  QString alpha, beta;
  {
    Host first(home);
    ASSERT_TRUE(first.started());
    std::tie(alpha, beta) = presentAlphaThenBeta(first);
    ASSERT_FALSE(beta.isEmpty());

    // Both open documents are listed; the current one carries the check mark.
    const StatusMenu open = first.menu();
    const std::vector<MenuItem> listed = open.documents();
    ASSERT_EQ(listed.size(), 2u);
    for (const MenuItem& item : listed) {
      EXPECT_EQ(item.checked, item.document == beta) << item.title.toStdString();
      EXPECT_EQ(item.title, item.document == beta ? "Beta" : "Alpha");
    }

    ASSERT_TRUE(first.ask("choose Quit Quillmark", "chose"));
    ASSERT_TRUE(first.finished());
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);
  }

  Host second(home);
  ASSERT_TRUE(second.started());
  const StatusMenu menu = second.menuOnce([&](const StatusMenu& shown) {
    return shown.offersInDocuments(alpha) && shown.lastCapture == beta;
  });
  // The retained document is offered again, the current one is the last capture.
  const std::vector<MenuItem> listed = menu.documents();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().document, alpha);
  EXPECT_EQ(listed.front().title, "Alpha");
  EXPECT_FALSE(listed.front().checked);
  EXPECT_EQ(menu.lastCapture, beta);
  ASSERT_TRUE(menu.titled("Open Last Capture"));
  EXPECT_TRUE(menu.titled("Open Last Capture")->enabled);

  // Each opens as it was: the last capture, then the kept document beside it.
  ASSERT_TRUE(second.ask("choose With Annotations", "chose"));
  second.shows(beta, "480x260 3366CC");
  ASSERT_TRUE(second.ask("choose Alpha", "chose"));
  second.shows(alpha, "320x200 CC3344");
  ASSERT_TRUE(second.ask("choose Quit Quillmark", "chose"));
  EXPECT_TRUE(second.finished());
}

TEST(ShellEndToEnd, KilledAfterSavingAndAgainAtLaunchTheNextLaunchOffersEachDocument) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto home = test::makeTemporaryFolder("crash");
  QString alpha, beta;
  {
    Host first(home);
    ASSERT_TRUE(first.started());
    std::tie(alpha, beta) = presentAlphaThenBeta(first);
    ASSERT_FALSE(beta.isEmpty());
  }  // kill -9
  {
    Host atLaunch(home);
    ASSERT_TRUE(atLaunch.started());
    // Killed as soon as it answers, while its launch is still under way.
    ASSERT_TRUE(atLaunch.ask("guide", "guide"));
  }

  Host next(home);
  ASSERT_TRUE(next.started());
  const auto offers = [](const StatusMenu& shown, const QString& id) {
    return shown.offersInDocuments(id) || shown.lastCapture == id;
  };
  const StatusMenu menu = next.menuOnce(
      [&](const StatusMenu& shown) { return offers(shown, alpha) && offers(shown, beta); });
  EXPECT_TRUE(offers(menu, alpha)) << "Alpha is not offered";
  EXPECT_TRUE(offers(menu, beta)) << "Beta is not offered";
  // Offered once: the last capture is not listed among the documents too.
  EXPECT_FALSE(menu.offersInDocuments(menu.lastCapture));
}

TEST(ShellEndToEnd, ACaptureRefusedAccessRunsFromThePermissionGuideOnceGranted) {
  QUILLMARK_REQUIRE_DISPLAY();
  Host host(test::makeTemporaryFolder("denied"), {"--denied"});
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.ask("choose Capture Full Screen", "chose"));

  const auto deadline = Clock::now() + 10s;
  while (host.ask("guide", "guide") != QStringLiteral("open") && Clock::now() < deadline) {
    QThread::msleep(100);
  }
  ASSERT_EQ(host.ask("guide", "guide"), QStringLiteral("open"));
  EXPECT_EQ(host.ask("editor", "editor"), QStringLiteral("none"));
  host.screenshot("guide", "shell-guide", "light");
  // Asked again while the guide is open: the same guide comes forward, in
  // the appearance now stored, and the capture still waits.
  ASSERT_TRUE(host.ask("appearance dark", "appearance"));
  ASSERT_TRUE(host.ask("choose Capture Full Screen", "chose"));
  EXPECT_EQ(host.ask("guide", "guide"), QStringLiteral("open"));
  host.screenshot("guide", "shell-guide", "dark");

  // The guide notices the grant by itself and its exit runs the waiting capture.
  ASSERT_TRUE(host.ask("grant", "granted"));
  const QString editor = host.editorOnce([](const QString& a) { return a.contains("shown"); });
  EXPECT_TRUE(editor.contains(" 1920x1080 ")) << editor.toStdString();
  EXPECT_TRUE(editor.endsWith("shown")) << editor.toStdString();
  EXPECT_EQ(host.ask("guide", "guide"), QStringLiteral("none"));
  host.screenshot("editor", "shell-guide-capture", "dark");
  host.screenshot("editor", "shell-guide-capture", "light");
}

TEST(ShellEndToEnd, CaptureActiveWindowFromTheStatusMenuOpensTheWindowsImage) {
  QUILLMARK_REQUIRE_DISPLAY();
  QProcess client;
  client.start(QStringLiteral(QUILLMARK_BINARY_DIR "/tests/e2e/capture_test_client"),
               {"window", "Active target", "240", "160", "480", "320", "3366CC"});
  ASSERT_TRUE(client.waitForStarted(5000));
  QString window;
  while (client.waitForReadyRead(5000)) {
    while (client.canReadLine()) {
      const QString line = QString::fromUtf8(client.readLine()).trimmed();
      if (line != "ready") window = line;
    }
    if (!window.isEmpty()) break;
  }
  ASSERT_FALSE(window.isEmpty());
  QProcess::execute("xdotool", {"windowactivate", "--sync", window});

  Host host(test::makeTemporaryFolder("active"));
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.ask("choose Capture Active Window", "chose"));
  const QString editor = host.editorOnce([](const QString& a) { return a.contains("shown"); });
  EXPECT_TRUE(editor.contains(" 480x320 3366CC shown")) << editor.toStdString();
  test::expectCleanExit(client, QStringLiteral("capture_test_client"));
}

// xdotool's standard output, or nothing when it failed.
std::optional<QString> xdotoolOutput(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first visible window of that title, waited for.
QString visibleWindow(const QString& title, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = Clock::now() + timeout;
  do {
    const std::optional<QString> found =
        xdotoolOutput({"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (found && !found->isEmpty()) return found->split('\n').front();
    QThread::msleep(100);
  } while (Clock::now() < deadline);
  return {};
}

QSize windowSize(const QString& window) {
  QSize size;
  const std::optional<QString> shell = xdotoolOutput({"getwindowgeometry", "--shell", window});
  for (const QString& line : shell.value_or(QString()).split('\n')) {
    if (line.startsWith("WIDTH=")) size.setWidth(line.mid(6).toInt());
    if (line.startsWith("HEIGHT=")) size.setHeight(line.mid(7).toInt());
  }
  return size;
}

// A click at a point of the window's content.
void clickIn(const QString& window, QPoint point) {
  ASSERT_TRUE(xdotoolOutput(
      {"mousemove", "--window", window, QString::number(point.x()), QString::number(point.y())}));
  QThread::msleep(150);
  ASSERT_TRUE(xdotoolOutput({"click", "1"}));
  QThread::msleep(250);
}

// The settings window, opened from the status menu and made active.
QString openSettings(Host& host) {
  EXPECT_TRUE(host.ask("wizard-done", "wizard-done"));
  EXPECT_TRUE(host.ask("choose Settings\u2026", "chose"));
  const QString window = visibleWindow("Quillmark Settings");
  EXPECT_FALSE(window.isEmpty()) << "no settings window";
  if (!window.isEmpty()) xdotoolOutput({"windowactivate", "--sync", window});
  QThread::msleep(300);
  return window;
}

// Where the page body's point (x, y) shows with the page scrolled to the top.
QPoint inBody(double x, double y) {
  return QPoint(int(244 + x), int(112 + y));
}

TEST(ShellEndToEnd, AnAreaShortcutRecordedOnTheShortcutsPageStartsACapture) {
  QUILLMARK_REQUIRE_DISPLAY();
  Host host(test::makeTemporaryFolder("record"));
  ASSERT_TRUE(host.started());
  const QString window = openSettings(host);
  ASSERT_FALSE(window.isEmpty());
  const double pageWidth = std::max(windowSize(window).width() - 268, 480);
  // The area recorder: (W - 292, 90, 220, 38) on the Shortcuts page.
  clickIn(window, inBody(pageWidth - 292 + 110, 90 + 19));
  ASSERT_TRUE(xdotoolOutput({"key", "ctrl+alt+k"}));
  QThread::msleep(300);

  // The new pair is registered once recording ends; the selection overlay
  // of an area capture answers the recorded combination.
  QString overlay;
  for (int attempt = 0; attempt < 10 && overlay.isEmpty(); ++attempt) {
    ASSERT_TRUE(xdotoolOutput({"key", "ctrl+alt+k"}));
    overlay = visibleWindow("Capture Screen Area", 1500ms);
  }
  EXPECT_FALSE(overlay.isEmpty()) << "the recorded shortcut started no capture";
  xdotoolOutput({"key", "Escape"});
}

TEST(ShellEndToEnd, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto home = test::makeTemporaryFolder("login");
  const std::filesystem::path entry = home / ".config/autostart/com.torvanel.quillmark.desktop";
  Host host(home);
  ASSERT_TRUE(host.started());
  const QString window = openSettings(host);
  ASSERT_FALSE(window.isEmpty());
  const double pageWidth = std::max(windowSize(window).width() - 268, 480);
  clickIn(window, QPoint(12 + 98, 132 + 27));  // the sidebar's General entry
  // The Launch at Login switch: (W - 66, 100, 42, 26).
  const QPoint launch = inBody(pageWidth - 66 + 21, 100 + 13);
  clickIn(window, launch);
  const auto written = Clock::now() + 5s;
  while (!std::filesystem::exists(entry) && Clock::now() < written) QThread::msleep(100);
  ASSERT_TRUE(std::filesystem::exists(entry));
  QFile file(QString::fromStdString(entry.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString contents = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(contents.contains("\nExec=\"" QUILLMARK_SHELL_HOST_PROGRAM "\"\n"))
      << contents.toStdString();

  clickIn(window, launch);
  const auto removed = Clock::now() + 5s;
  while (std::filesystem::exists(entry) && Clock::now() < removed) QThread::msleep(100);
  EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(ShellEndToEnd, TheGeneralPagesButtonOpensAssistantConnections) {
  QUILLMARK_REQUIRE_DISPLAY();
  Host host(test::makeTemporaryFolder("assistants"));
  ASSERT_TRUE(host.started());
  const QString window = openSettings(host);
  ASSERT_FALSE(window.isEmpty());
  clickIn(window, QPoint(12 + 98, 132 + 27));
  // Scrolled to the end, the button (28, bodyHeight - 57, 210, 28) sits 43
  // above the scroll view's bottom, whichever cards the edition shows.
  const QSize size = windowSize(window);
  ASSERT_TRUE(xdotoolOutput({"mousemove", "--window", window, "500", "400"}));
  for (int notch = 0; notch < 25; ++notch) xdotoolOutput({"click", "5"});
  QThread::msleep(300);
  clickIn(window, QPoint(244 + 28 + 105, size.height() - 24 - 43));
  EXPECT_FALSE(visibleWindow("Assistant Connections").isEmpty());
}


TEST(ShellEndToEnd, TheRunningApplicationsWorkspaceServesTheDocumentTools) {
  QUILLMARK_REQUIRE_DISPLAY();
  Host host(test::makeTemporaryFolder("workspace-requests"));
  ASSERT_TRUE(host.started());
  const auto respond = [&](const QString& tool, const QString& arguments) {
    const std::optional<QString> json = host.ask("request " + tool + " " + arguments, "response");
    EXPECT_TRUE(json) << "no response to " << tool.toStdString();
    return AutomationResponse::fromJson(json.value_or("{}").toStdString());
  };

  const AutomationResponse sources = respond("list_sources", "{}");
  ASSERT_FALSE(sources.error) << sources.error->code << " " << sources.error->message;
  ASSERT_TRUE(sources.result);

  QImage image(10, 6, QImage::Format_RGB32);
  image.fill(Qt::darkMagenta);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const AutomationResponse acquired = respond(
      "acquire_image",
      QStringLiteral(R"({"idempotency_key":"e2e-1","image_base64":"%1"})").arg(QString(png.toBase64())));
  ASSERT_FALSE(acquired.error) << acquired.error->code << " " << acquired.error->message;
  ASSERT_TRUE(acquired.result && acquired.result->object());
  EXPECT_TRUE(acquired.result->object()->contains("document_id"));
}


// Whether a window of that title stays off the screen for the whole wait.
bool staysHidden(const QString& title, std::chrono::milliseconds wait = 800ms) {
  const auto deadline = Clock::now() + wait;
  do {
    const std::optional<QString> found =
        xdotoolOutput({"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (found && !found->isEmpty()) return false;
    QThread::msleep(100);
  } while (Clock::now() < deadline);
  return true;
}

const QString helpTitle = QStringLiteral("Quillmark Help & Support");

TEST(ShellEndToEnd, HelpOnAWindowHidesWithItForACaptureAndReturnsWithIt) {
  QUILLMARK_REQUIRE_DISPLAY();
  Host host(test::makeTemporaryFolder("help-sheet"));
  ASSERT_TRUE(host.started());
  const QString id = host.present("Alpha", {320, 200}, "CC3344");
  ASSERT_TRUE(host.shows(id, "320x200 CC3344"));
  ASSERT_TRUE(host.ask(QStringLiteral("choose Help & Support\u2026"), "chose"));
  ASSERT_FALSE(visibleWindow(helpTitle).isEmpty()) << "no help on the editor";

  // The area shortcut: the editor goes, and its Help with it, so the first
  // Escape reaches the selection and cancels the capture.
  ASSERT_TRUE(xdotoolOutput({"key", "ctrl+shift+2"}));
  ASSERT_FALSE(visibleWindow("Capture Screen Area").isEmpty()) << "no capture started";
  EXPECT_TRUE(staysHidden(helpTitle, 300ms)) << "help stayed over the capture";
  ASSERT_TRUE(xdotoolOutput({"key", "Escape"}));
  EXPECT_TRUE(staysHidden("Capture Screen Area", 300ms)) << "Escape did not cancel the capture";
  EXPECT_FALSE(visibleWindow(helpTitle).isEmpty()) << "help did not come back with the editor";
}

TEST(ShellEndToEnd, HelpOnTheWelcomeWindowGoesWithItAndTheEditorOpensItsOwn) {
  QUILLMARK_REQUIRE_DISPLAY();
  Host host(test::makeTemporaryFolder("help-welcome"));
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.ask("wizard-done", "wizard-done"));
  ASSERT_TRUE(host.ask("choose Open Quillmark", "chose"));
  const QString welcome = visibleWindow("Quillmark");
  ASSERT_FALSE(welcome.isEmpty()) << "no welcome window";
  // Help goes to the active window: the welcome window, not the first run's
  // setup wizard beside it, as soon as the window manager has made it active.
  ASSERT_TRUE(xdotoolOutput({"windowactivate", "--sync", welcome}));
  ASSERT_TRUE(host.ask(QStringLiteral("choose Help & Support\u2026"), "chose"));
  ASSERT_FALSE(visibleWindow(helpTitle).isEmpty()) << "no help on the welcome window";

  ASSERT_TRUE(xdotoolOutput({"key", "ctrl+shift+2"}));
  ASSERT_FALSE(visibleWindow("Capture Screen Area").isEmpty()) << "no capture started";
  EXPECT_TRUE(staysHidden(helpTitle, 300ms)) << "help stayed over the capture";
  ASSERT_TRUE(xdotoolOutput({"key", "Escape"}));
  // The welcome window stays away, and its Help with it.
  EXPECT_TRUE(staysHidden(helpTitle)) << "help came back without its window";

  const QString id = host.present("Beta", {320, 200}, "3366CC");
  ASSERT_TRUE(host.shows(id, "320x200 3366CC"));
  ASSERT_TRUE(host.ask(QStringLiteral("choose Help & Support\u2026"), "chose"));
  EXPECT_FALSE(visibleWindow(helpTitle).isEmpty()) << "the editor's Help did not open";
}

}  // namespace
}  // namespace quillmark
