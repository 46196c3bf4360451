// The program itself on the harness's display: a second start with an image
// hands it to the running instance, the editor window opens again where the
// user last left it, to the pixel, after a restart and in place of an editor
// a capture replaces, and only a first start shows the setup wizard.

#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/WindowFrames.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <optional>

namespace quillmark {
namespace {

using Clock = std::chrono::steady_clock;

const QString kProgram =
    QStringLiteral(QUILLMARK_BINARY_DIR "/Quillmark.app/Contents/MacOS/Quillmark");

QString run(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first window whose title contains `name`, waiting up to ten seconds.
QString waitForWindow(const QString& name) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    const QString found = run({"search", "--onlyvisible", "--name", name});
    if (!found.isEmpty()) return found.section('\n', 0, 0);
    QThread::msleep(100);
  }
  return {};
}

QString geometryOf(const QString& window) {
  const QString text = run({"getwindowgeometry", window});
  return text.section('\n', 1);  // "Position: …" and "Geometry: …"
}

QString writeImage(const std::filesystem::path& folder, const char* name, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(200, 80, 60));
  const QString path = QString::fromStdString((folder / name).string());
  image.save(path);
  return path;
}

void stop(QProcess& process) {
  if (process.waitForFinished(5000)) return;
  process.kill();
  process.waitForFinished(3000);
}

// The program's log, read as it comes.
class ProgramLog {
 public:
  explicit ProgramLog(QProcess& process) : m_process(process) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
  }
  const QString& text() {
    m_process.waitForReadyRead(50);
    m_text += QString::fromUtf8(m_process.readAll());
    return m_text;
  }
  // The place the editor saved last, as its log says.
  std::optional<QString> lastSavedPlacement() {
    static const QRegularExpression saved(QStringLiteral("Placement saved: ([-0-9 ]+)\\n"));
    std::optional<QString> last;
    for (auto match = saved.globalMatch(text()); match.hasNext();) last = match.next().captured(1);
    return last;
  }

 private:
  QProcess& m_process;
  QString m_text;
};

// What the program keeps of the editor's place, read from its own file.
std::optional<QString> storedPlacement() {
  const UserDefaults defaults;
  const std::optional<KeyedValue> value = defaults.objectForKey("editorWindowPlacement");
  if (!value || !value->isString()) return std::nullopt;
  return QString::fromStdString(value->asString());
}

// The place of the window as the program stores it, up to the screen's part:
// the frame's left, its bottom from the screen's bottom, the client's size.
QString placementOf(const test::WindowFrames& frames, const QString& window) {
  const std::optional<QRect> frame = frames.frameOf(window);
  const std::optional<QRect> client = frames.clientOf(window);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!frame || !client || !screen) return {};
  return QStringLiteral("%1 %2 %3 %4 ")
      .arg(frame->x())
      .arg(screen->geometry().height() - frame->y() - client->height())
      .arg(client->width())
      .arg(client->height());
}

// Until the program has logged the window's place as saved and that is in
// its file: a kill before the user defaults' write would lose it.
bool placementWritten(ProgramLog& log, const test::WindowFrames& frames, const QString& window) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  QString expected;
  while (Clock::now() < deadline) {
    expected = placementOf(frames, window);
    const std::optional<QString> logged = log.lastSavedPlacement();
    if (!expected.isEmpty() && logged && logged->startsWith(expected) &&
        storedPlacement() == logged)
      return true;
    QThread::msleep(50);
  }
  ADD_FAILURE() << "the window at " << expected.toStdString() << "…, logged "
                << log.lastSavedPlacement().value_or("nothing").toStdString() << ", stored "
                << storedPlacement().value_or("nothing").toStdString();
  return false;
}

// The window's frame once it is `expected`, else the last one seen in the time.
std::optional<QRect> frameBecomes(const test::WindowFrames& frames, const QString& window,
                                  const std::optional<QRect>& expected) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::optional<QRect> frame = frames.frameOf(window);
  while (frame != expected && Clock::now() < deadline) {
    QThread::msleep(50);
    frame = frames.frameOf(window);
  }
  return frame;
}

// Until the window manager has framed the window.
std::optional<QRect> framedWindow(const test::WindowFrames& frames, const QString& window) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::optional<QRect> frame = frames.frameOf(window);
  while (!frame && Clock::now() < deadline) {
    QThread::msleep(50);
    frame = frames.frameOf(window);
  }
  return frame;
}

std::string describe(const std::optional<QRect>& frame) {
  if (!frame) return "no frame";
  return QStringLiteral("%1,%2 %3x%4")
      .arg(frame->x())
      .arg(frame->y())
      .arg(frame->width())
      .arg(frame->height())
      .toStdString();
}

TEST(ProgramEndToEnd, PlacementSurvivesARestartAndASecondStartIsHandedOver) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto folder = test::makeTemporaryFolder("program");
  const QString first = writeImage(folder, "first.png", {300, 200});
  const QString second = writeImage(folder, "second.png", {500, 300});

  QProcess running;
  ProgramLog log(running);
  running.start(kProgram, {first});
  ASSERT_TRUE(running.waitForStarted(5000));
  const QString window = waitForWindow(QStringLiteral("300 × 200 px"));
  ASSERT_FALSE(window.isEmpty());

  // A place where the whole frame fits on the 1080 px high screen: a frame
  // hanging off the bottom is rightly moved up when the window is fitted.
  run({"windowmove", "--sync", window, "140", "30"});
  const QString placed = geometryOf(window);
  // The move has reached the program, and its place the program's file.
  const test::WindowFrames frames;
  ASSERT_TRUE(placementWritten(log, frames, window)) << log.text().toStdString();

  // A second start forwards its file to the running instance and ends at once.
  QProcess secondStart;
  secondStart.start(kProgram, {second});
  ASSERT_TRUE(secondStart.waitForFinished(10000));
  EXPECT_EQ(secondStart.exitCode(), 0);
  EXPECT_EQ(running.state(), QProcess::Running);
  // The running instance shows it in place of the first image.
  EXPECT_FALSE(waitForWindow(QStringLiteral("500 × 300 px")).isEmpty());

  running.kill();
  running.waitForFinished(3000);

  QProcess restarted;
  restarted.start(kProgram, {first});
  ASSERT_TRUE(restarted.waitForStarted(5000));
  const QString again = waitForWindow(QStringLiteral("300 × 200 px"));
  ASSERT_FALSE(again.isEmpty());
  // A loaded machine can map the window before its stored frame is applied.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (geometryOf(again) != placed && std::chrono::steady_clock::now() < deadline) {
    QThread::msleep(100);
  }
  EXPECT_EQ(geometryOf(again).toStdString(), placed.toStdString());
  run({"windowclose", again});
  stop(restarted);
}

// The editor of an opened file, moved by the user, another file opened by a
// second start, then a capture in its place: each editor stands where the
// one before stood, to the pixel, and so does the editor of the next start.
TEST(ProgramEndToEnd, ACaptureInPlaceOfAnOpenedFilesEditorOpensWhereItStood) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto folder = test::makeTemporaryFolder("capture-place");
  const QString file = writeImage(folder, "opened.png", {300, 200});
  const test::WindowFrames frames;

  QProcess running;
  ProgramLog log(running);
  running.start(kProgram, {file});
  ASSERT_TRUE(running.waitForStarted(5000));
  const QString opened = waitForWindow(QStringLiteral("300 × 200 px"));
  ASSERT_FALSE(opened.isEmpty());
  ASSERT_TRUE(framedWindow(frames, opened));
  // Until the move has landed: the window manager puts the frame, or the
  // client, at the place asked for.
  run({"windowmove", "--sync", opened, "300", "45"});
  const QPoint asked(300, 45);
  std::optional<QRect> placed;
  const auto moved = Clock::now() + std::chrono::seconds(10);
  do {
    placed = frames.frameOf(opened);
    const std::optional<QRect> client = frames.clientOf(opened);
    if (placed && client && (placed->topLeft() == asked || client->topLeft() == asked)) break;
    QThread::msleep(50);
  } while (Clock::now() < moved);
  ASSERT_TRUE(placed);
  ASSERT_TRUE(placementWritten(log, frames, opened)) << log.text().toStdString();

  // A second start opens another file in its place.
  const QString second = writeImage(folder, "second.png", {320, 240});
  QProcess secondStart;
  secondStart.start(kProgram, {second});
  ASSERT_TRUE(secondStart.waitForFinished(10000));
  EXPECT_EQ(secondStart.exitCode(), 0);
  const QString secondEditor = waitForWindow(QStringLiteral("320 × 240 px"));
  ASSERT_FALSE(secondEditor.isEmpty());
  const std::optional<QRect> reopened = frameBecomes(frames, secondEditor, placed);
  EXPECT_EQ(reopened, placed) << describe(reopened) << " in place of " << describe(placed);

  // The full-screen capture, its hot key pressed until the program has it.
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  const QString captureTitle = QStringLiteral("%1 × %2 px")
                                   .arg(screen->geometry().width())
                                   .arg(screen->geometry().height());
  bool captured = false;
  for (int attempt = 0; attempt < 10 && !captured; ++attempt) {
    run({"key", "ctrl+shift+1"});
    const auto deadline = Clock::now() + std::chrono::milliseconds(1500);
    while (!captured && Clock::now() < deadline)
      captured = log.text().contains(QStringLiteral("Capture to editor:"));
  }
  ASSERT_TRUE(captured) << log.text().toStdString();
  const QString capture = waitForWindow(captureTitle);
  ASSERT_FALSE(capture.isEmpty());
  const std::optional<QRect> replaced = frameBecomes(frames, capture, placed);
  EXPECT_EQ(replaced, placed) << describe(replaced) << " in place of " << describe(placed);
  // That place is the one kept.
  ASSERT_TRUE(placementWritten(log, frames, capture)) << log.text().toStdString();

  running.kill();
  running.waitForFinished(3000);
  QProcess restarted;
  restarted.start(kProgram, {file});
  ASSERT_TRUE(restarted.waitForStarted(5000));
  const QString again = waitForWindow(QStringLiteral("300 × 200 px"));
  ASSERT_FALSE(again.isEmpty());
  const std::optional<QRect> restored = frameBecomes(frames, again, placed);
  EXPECT_EQ(restored, placed) << describe(restored) << " after " << describe(placed);
  restarted.kill();
  restarted.waitForFinished(3000);
}

// The first start with settings of its own shows the setup wizard; skipping
// it leads on to the welcome window, and the next start opens that window
// at once.
TEST(ProgramEndToEnd, OnlyTheFirstStartShowsTheSetupWizard) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto folder = test::makeTemporaryFolder("first-launch");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                     QString::fromStdString((folder / "config").string()));
  environment.insert(QStringLiteral("XDG_DATA_HOME"),
                     QString::fromStdString((folder / "data").string()));
  const QString welcomeTitle = QStringLiteral("^Quillmark$");

  QProcess first;
  first.setProcessEnvironment(environment);
  first.start(kProgram, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  const QString wizard = waitForWindow(QStringLiteral("Welcome to Quillmark"));
  ASSERT_FALSE(wizard.isEmpty());
  // Closed as a user would, through the window manager: that skips the setup.
  // On a loaded machine the key can reach the window manager before the
  // wizard has the focus; it is sent again while the wizard is still up.
  QString welcomeAfterSkip;
  for (int attempt = 0; attempt < 3 && welcomeAfterSkip.isEmpty(); ++attempt) {
    if (run({"search", "--onlyvisible", "--name", "Welcome to Quillmark"}).isEmpty()) {
      welcomeAfterSkip = waitForWindow(welcomeTitle);
      break;
    }
    run({"windowactivate", "--sync", wizard});
    run({"key", "--clearmodifiers", "alt+F4"});
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline && welcomeAfterSkip.isEmpty()) {
      welcomeAfterSkip =
          run({"search", "--onlyvisible", "--name", welcomeTitle}).section('\n', 0, 0);
      if (welcomeAfterSkip.isEmpty()) QThread::msleep(100);
    }
  }
  EXPECT_FALSE(welcomeAfterSkip.isEmpty()) << "skipping goes on to the welcome";
  // Long enough for the finished setup to reach the settings file.
  QThread::msleep(1000);
  first.kill();
  first.waitForFinished(3000);

  QProcess second;
  second.setProcessEnvironment(environment);
  second.start(kProgram, {});
  ASSERT_TRUE(second.waitForStarted(5000));
  const QString welcome = waitForWindow(welcomeTitle);
  EXPECT_FALSE(welcome.isEmpty());
  EXPECT_TRUE(run({"search", "--onlyvisible", "--name", "Welcome to Quillmark"}).isEmpty());
  second.kill();
  second.waitForFinished(3000);
}

}  // namespace
}  // namespace quillmark
