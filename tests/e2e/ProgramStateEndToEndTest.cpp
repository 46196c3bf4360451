// The program itself over state it did not expect: a last capture whose
// stored page count is far beyond its PDF, and a running instance that is
// stopped while a later start looks for it.

#include "app/model/LastCaptureArchive.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/window/SingleInstance.h"
#include "tests/e2e/ShellHostHome.h"
#include "tests/support/StallingMount.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>

namespace quillmark {
namespace {

using Clock = std::chrono::steady_clock;

const QString kProgram =
    QStringLiteral(QUILLMARK_BINARY_DIR "/Quillmark.app/Contents/MacOS/Quillmark");

QString xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first visible window found by `arguments` ("--name", "…" or "--pid",
// "…"), waiting up to ten seconds.
QString waitForWindow(const QStringList& arguments) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    const QString found = xdotool(QStringList{"search", "--onlyvisible"} + arguments);
    if (!found.isEmpty()) return found.section('\n', 0, 0);
    QThread::msleep(100);
  }
  return {};
}

// The names of the visible windows, for a failure's message.
std::string visibleWindowNames() {
  std::string names;
  for (const QString& window : xdotool({"search", "--onlyvisible", "--name", "."}).split('\n'))
    if (!window.isEmpty()) names += xdotool({"getwindowname", window}).toStdString() + "; ";
  return names;
}

QByteArray threePagePDF() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A6));
  QPainter painter(&writer);
  for (int page = 1; page < 3; ++page) writer.newPage();
  painter.end();
  return bytes;
}

std::int64_t residentBytes(qint64 process) {
  QFile status(QStringLiteral("/proc/%1/status").arg(process));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return -1;
}

std::filesystem::path socketIn(const std::filesystem::path& home) {
  return home / "runtime" / ("quillmark-" + std::to_string(::getuid())) / "instance.sock";
}

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Waits until the instance listens at `socket`: a forward of a switch the
// instance ignores is handed over.
bool waitUntilListening(const std::filesystem::path& socket) {
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    if (SingleInstance(socket).forwardToRunningInstance({"--automation-server"}, 1000) ==
        SingleInstance::Forwarding::handedOver)
      return true;
    QThread::msleep(100);
  }
  return false;
}

// Set up already, in the settings of the program `environment` starts: no
// wizard stands before what the test opens.
void markSetUp(const QProcessEnvironment& environment) {
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", environment.value("XDG_CONFIG_HOME").toLocal8Bit().constData(), 1);
  UserDefaults defaults("com.torvanel.quillmark");
  ASSERT_TRUE(defaults.set("setupWizardCompleted", true));
  ASSERT_TRUE(defaults.synchronize());
  if (config.isNull())
    ::unsetenv("XDG_CONFIG_HOME");
  else
    ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
}

void end(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) process.kill();
  process.waitForFinished(3000);
}

// A stored count of 2,147,483,647 pages over a three-page PDF, opened by a
// second start: the program keeps answering, stays small and ends on SIGTERM.
TEST(ProgramStateEndToEnd, AStoredPageCountBeyondItsPDFNeitherFreezesNorFillsMemory) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto home = test::makeTemporaryFolder("page-count");
  const QProcessEnvironment environment = test::shellHostEnvironment(home);
  const std::filesystem::path data = home / ".local/share/Quillmark";
  std::filesystem::create_directories(data);
  ::chmod(data.c_str(), 0700);
  {
    QImage page(210, 297, QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(page.save(&buffer, "PNG"));
    LastCaptureArchive archive{.id = Uuid::random(), .density = 2};
    archive.imageData = png;
    archive.pdfData = threePagePDF();
    archive.pdfPageCount = INT_MAX;
    archive.pdfPageNumber = 1;
    QFile file(QString::fromStdString((data / "LastCapture.plist").string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(archive.propertyListData());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

  // Set up already: no wizard stands before the last capture.
  ASSERT_NO_FATAL_FAILURE(markSetUp(environment));

  QProcess running;
  running.setProcessEnvironment(environment);
  running.setProcessChannelMode(QProcess::MergedChannels);
  running.start(kProgram, {});
  ASSERT_TRUE(running.waitForStarted(5000));
  const std::filesystem::path socket = socketIn(home);
  ASSERT_TRUE(waitUntilListening(socket));

  // With the welcome window closed, a second start shows the last capture:
  // its PDF page in the editor.
  const QString welcome = waitForWindow({"--name", "^Quillmark$"});
  ASSERT_FALSE(welcome.isEmpty()) << visibleWindowNames();
  const auto closing = Clock::now() + std::chrono::seconds(10);
  while (!xdotool({"search", "--onlyvisible", "--name", "^Quillmark$"}).isEmpty() &&
         Clock::now() < closing) {
    xdotool({"windowactivate", "--sync", welcome});
    xdotool({"key", "--clearmodifiers", "alt+F4"});
    QThread::msleep(300);
  }
  QProcess second;
  second.setProcessEnvironment(environment);
  second.start(kProgram, {});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(waitForWindow({"--name", "210 × 297 px"}).isEmpty())
      << visibleWindowNames() << running.readAll().toStdString();

  // Still answering, each time within a second.
  for (int check = 0; check < 3; ++check) {
    EXPECT_EQ(SingleInstance(socket).forwardToRunningInstance({"--automation-server"}, 1000),
              SingleInstance::Forwarding::handedOver);
    QThread::msleep(300);
  }
#ifdef __SANITIZE_ADDRESS__
  // AddressSanitizer's shadow memory and quarantine come on top of the
  // program's own; a page picker that fills memory still passes this at once.
  constexpr std::int64_t residentBound = std::int64_t(1) << 30;
#else
  constexpr std::int64_t residentBound = std::int64_t(300) << 20;
#endif
  const std::int64_t resident = residentBytes(running.processId());
  EXPECT_GT(resident, 0);
  EXPECT_LT(resident, residentBound) << resident / (1 << 20) << " MiB";

  running.terminate();
  EXPECT_TRUE(running.waitForFinished(5000)) << "SIGTERM went unheard";
  end(running);
}

// A stopped instance still holds its socket: a later start says that
// Quillmark does not answer and ends, and once the instance goes on, the
// next start is handed to it as ever, while the file of the start that said
// so never opens.
TEST(ProgramStateEndToEnd, AStoppedInstanceKeepsItsProfileAndALaterStartSaysSo) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto home = test::makeTemporaryFolder("stopped");
  const QProcessEnvironment environment = test::shellHostEnvironment(home);
  // Files that are not there: the instance says so in its log when it is
  // asked to open one.
  const QString givenUp = QString::fromStdString((home / "given-up.png").string());
  const QString later = QString::fromStdString((home / "later.png").string());

  QProcess first;
  first.setProcessEnvironment(environment);
  first.setProcessChannelMode(QProcess::MergedChannels);
  first.start(kProgram, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  const std::filesystem::path socket = socketIn(home);
  ASSERT_TRUE(waitUntilListening(socket));
  const ino_t bound = inodeOf(socket);
  ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

  QProcess second;
  second.setProcessEnvironment(environment);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(kProgram, {givenUp});
  ASSERT_TRUE(second.waitForStarted(5000));
  // Its alert, and no instance of its own meanwhile.
  const QString alert = waitForWindow({"--pid", QString::number(second.processId())});
  EXPECT_FALSE(alert.isEmpty());
  EXPECT_EQ(inodeOf(socket), bound);
  EXPECT_EQ(second.state(), QProcess::Running) << "it waits for the alert to be read";
  if (!alert.isEmpty()) {
    xdotool({"windowactivate", "--sync", alert});
    xdotool({"key", "--clearmodifiers", "Return"});
  }
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(second.readAll().contains("Quillmark is not responding"));
  EXPECT_EQ(inodeOf(socket), bound) << "the stopped instance's socket was taken over";

  ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
  QProcess third;
  third.setProcessEnvironment(environment);
  third.start(kProgram, {"--automation-server"});
  ASSERT_TRUE(third.waitForFinished(10000));
  EXPECT_EQ(third.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(inodeOf(socket), bound);

  // A start after it is asked to open its file; the given-up one came to the
  // instance before it, and is not opened.
  QProcess fourth;
  fourth.setProcessEnvironment(environment);
  fourth.start(kProgram, {later});
  ASSERT_TRUE(fourth.waitForFinished(10000));
  EXPECT_EQ(fourth.exitCode(), 0);
  QByteArray log;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!log.contains("Refused to import later.png") && Clock::now() < deadline) {
    first.waitForReadyRead(100);
    log += first.readAll();
  }
  EXPECT_TRUE(log.contains("Refused to import later.png")) << log.toStdString();
  EXPECT_FALSE(log.contains("given-up.png")) << log.toStdString();

  end(first);
  EXPECT_EQ(inodeOf(socket), ino_t(0)) << "the instance removes its own socket";
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// A PNG on a mount whose reads never answer, given at launch before an
// ordinary one: the user is told it could not be read in time, the next file
// opens in the editor, and SIGTERM still ends the program (no thread of it
// is left in the read).
TEST(ProgramStateEndToEnd, AFileWhoseReadNeverReturnsHoldsNeitherTheNextFileNorTheEnd) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto home = test::makeTemporaryFolder("stalled-read");
  const QProcessEnvironment environment = test::shellHostEnvironment(home);
  ASSERT_NO_FATAL_FAILURE(markSetUp(environment));
  const std::filesystem::path picture = home / "next.png";
  {
    QImage image(321, 123, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
  }
  test::StallingMount mount(home / "hung", picture, std::chrono::milliseconds(0));
  if (!mount.available()) GTEST_SKIP() << "no FUSE mount can be made here";

  QProcess running;
  running.setProcessEnvironment(environment);
  running.setProcessChannelMode(QProcess::MergedChannels);
  running.start(kProgram, {QString::fromStdString(mount.stalled().string()),
                           QString::fromStdString(picture.string())});
  ASSERT_TRUE(running.waitForStarted(5000));
  // The bound of an import is ten seconds, the read included.
  const auto deadline = Clock::now() + std::chrono::seconds(40);
  QString editor;
  QString log;
  while ((editor.isEmpty() || !log.contains("could not be read in time")) &&
         Clock::now() < deadline) {
    running.waitForReadyRead(200);
    log += QString::fromUtf8(running.readAll());
    if (editor.isEmpty()) editor = xdotool({"search", "--onlyvisible", "--name", "321 × 123 px"});
  }
  EXPECT_FALSE(editor.isEmpty()) << "the next file did not open; " << visibleWindowNames();
  EXPECT_TRUE(
      log.contains(QRegularExpression("Refused to import stalled.png: .*could not be read "
                                      "in time")))
      << log.toStdString();

  running.terminate();
  EXPECT_TRUE(running.waitForFinished(20000)) << "SIGTERM did not end the program";
  end(running);
}

}  // namespace
}  // namespace quillmark
