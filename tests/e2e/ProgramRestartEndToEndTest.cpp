// The program itself on the harness's display: a second start with an image
// hands it to the running instance, the editor window opens again where the
// user last left it, and only a first start shows the setup wizard.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <chrono>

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

TEST(ProgramEndToEnd, PlacementSurvivesARestartAndASecondStartIsHandedOver) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto folder = test::makeTemporaryFolder("program");
  const QString first = writeImage(folder, "first.png", {300, 200});
  const QString second = writeImage(folder, "second.png", {500, 300});

  QProcess running;
  running.start(kProgram, {first});
  ASSERT_TRUE(running.waitForStarted(5000));
  const QString window = waitForWindow(QStringLiteral("300 × 200 px"));
  ASSERT_FALSE(window.isEmpty());

  // A place where the whole frame fits on the 1080 px high screen: a frame
  // hanging off the bottom is rightly moved up when the window is fitted.
  run({"windowmove", window, "140", "30"});
  // Long enough for the move to reach the program and its settings to be written.
  QThread::msleep(1000);
  const QString placed = geometryOf(window);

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
