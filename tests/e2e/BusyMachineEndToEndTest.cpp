// The built program on a machine its own busy loops keep loaded: the first
// full-screen capture of each start, with the welcome window up, never shows
// that window nor the bare background of the window below it; and starts at
// once all reach one instance, none saying it does not answer.

#include "platform/defaults/UserDefaults.h"
#include "platform/window/SingleInstance.h"
#include "tests/e2e/BusyLoops.h"
#include "tests/e2e/CaptureTestClientProcess.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/e2e/ReturningUser.h"
#include "tests/e2e/ShellHostHome.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::keptScreenshot;
using test::setUpAsReturningUser;
using test::shownWindow;

const QString kProgram =
    QStringLiteral(QUILLMARK_BINARY_DIR "/Quillmark.app/Contents/MacOS/Quillmark");

int countFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// The returning user's start shows the welcome window; a moment later the
// full-screen hot key, and Copy + Close keeps the picture. Below the welcome
// lies a window that the server first fills flat grey and that paints its
// stripes only 50 ms after each exposure, as a desktop does, and later on a
// busy machine. Every kept picture shows the stripes where the welcome stood.
TEST(BusyMachine, FirstFullScreenCapturesShowNeitherTheWelcomeWindowNorABareBackground) {
  QUILLMARK_REQUIRE_DISPLAY();
  setUpAsReturningUser(true);
  if (HasFatalFailure()) return;
  const QColor stripes(0x33, 0x66, 0xcc);
  const QColor flat(0x80, 0x80, 0x80);
  test::TestClient desktop({"late", "Desktop", "0", "0", "1920", "1080", "808080", "3366cc"});
  ASSERT_EQ(desktop.windows.size(), 1u);
  const int starts = countFromEnvironment("QUILLMARK_LOAD_STARTS", 10);
  const test::BusyLoops load;
  int clean = 0;
  std::string rounds;
  QString waits;
  for (int round = 0; round < starts; ++round) {
    SCOPED_TRACE(testing::Message() << "start " << round);
    test::ProgramUnderTest program;
    ASSERT_TRUE(program.start());
    QRect welcome;
    const auto shown = Clock::now() + 30s;
    while (welcome.isNull() && Clock::now() < shown) {
      welcome = shownWindow(QStringLiteral("^Quillmark$"));
      if (welcome.isNull()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(welcome.isNull()) << program.log().toStdString();
    // The user presses the key a moment after the window shows, not at once.
    std::this_thread::sleep_for(1s);
    program.pressHotKey(QStringLiteral("ctrl+shift+1"),
                        QStringLiteral("Capture to editor: [0-9.]+ seconds"), 30s);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(test::waitForActiveWindow(QStringLiteral(" px$"), 30s))
        << program.log().toStdString();
    test::sendInput({"key", "ctrl+c"});
    ASSERT_TRUE(program.waitForLog(QStringLiteral("CopyToClipboard end"), 20s))
        << program.log().toStdString();
    const QString file = keptScreenshot(10s);
    ASSERT_FALSE(file.isEmpty()) << program.log().toStdString();
    const QImage image(file);
    ASSERT_EQ(image.size(), QSize(1920, 1080)) << file.toStdString();
    int ours = 0, bare = 0;
    const QRect area = welcome & image.rect();
    for (int y = area.top(); y <= area.bottom(); y += 4) {
      for (int x = area.left(); x <= area.right(); x += 4) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel == flat) {
          ++bare;
        } else if (pixel != stripes && pixel != QColor(Qt::black)) {
          ++ours;
        }
      }
    }
    const bool isClean = ours == 0 && bare == 0;
    clean += isClean;
    rounds += isClean ? "." : (ours ? "W" : "G");
    // What the program says of its capture: how long it took, and how long
    // it waited for its windows to go.
    const QString log = program.log();
    waits +=
        QRegularExpression("Capture to editor: [0-9.]+ seconds").match(log).captured(0) + "; " +
        QRegularExpression("Own windows off the screen in [^\n]*").match(log).captured(0) + "\n";
    EXPECT_EQ(ours, 0) << "the welcome window is in the picture";
    EXPECT_EQ(bare, 0) << "the window below shows its bare background";
    if (!isClean && std::getenv("QUILLMARK_SCREENSHOT_DIR")) {
      QFile::copy(file, QString("%1/busy-capture-%2.png")
                            .arg(std::getenv("QUILLMARK_SCREENSHOT_DIR"))
                            .arg(round));
    }
    QFile::remove(file);
  }
  RecordProperty("clean_captures", clean);
  RecordProperty("starts", starts);
  RecordProperty("busy_loops", load.count());
  RecordProperty("rounds", rounds);
  RecordProperty("load_average", test::BusyLoops::loadAverage());
  std::printf("%d of %d captures clean (%s) under %d busy loops, load %s; waits:\n%s", clean,
              starts, rounds.c_str(), load.count(), test::BusyLoops::loadAverage().c_str(),
              waits.toStdString().c_str());
}

// `count` starts at once, as a double click on a launcher or an assistant
// starting the program beside the user makes them, in rounds: the first to
// listen becomes the instance while it is still starting, every other start
// is handed to it and ends at once with status 0, and none says that
// Quillmark does not answer.
void startAtOnce(int count, int rounds) {
  const test::BusyLoops load;
  std::string record;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const auto home = test::makeTemporaryFolder("starts");
    const QProcessEnvironment environment = test::shellHostEnvironment(home);
    {
      const QByteArray config = qgetenv("XDG_CONFIG_HOME");
      ::setenv("XDG_CONFIG_HOME", environment.value("XDG_CONFIG_HOME").toLocal8Bit().constData(),
               1);
      setUpAsReturningUser(false);
      ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
      if (testing::Test::HasFatalFailure()) return;
    }
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int index = 0; index < count; ++index) {
      starts.push_back(std::make_unique<QProcess>());
      starts.back()->setProcessEnvironment(environment);
      starts.back()->setProcessChannelMode(QProcess::MergedChannels);
    }
    for (auto& start : starts) start->start(kProgram, {});
    const auto running = [&] {
      int still = 0;
      for (auto& start : starts)
        still += start->state() != QProcess::NotRunning && !start->waitForFinished(20);
      return still;
    };
    const auto deadline = Clock::now() + 90s;
    while (running() > 1 && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    int handedOver = 0;
    QProcess* instance = nullptr;
    for (auto& start : starts) {
      if (start->state() != QProcess::NotRunning) {
        EXPECT_EQ(instance, nullptr) << "a second instance";
        instance = start.get();
        continue;
      }
      const QString output = QString::fromUtf8(start->readAll());
      EXPECT_FALSE(output.contains("not responding")) << output.toStdString();
      EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(start->exitCode(), 0) << output.toStdString();
      handedOver += start->exitStatus() == QProcess::NormalExit && start->exitCode() == 0 &&
                    !output.contains("not responding");
    }
    EXPECT_EQ(handedOver, count - 1);
    ASSERT_NE(instance, nullptr) << "no instance stayed";
    const std::filesystem::path socket =
        home / "runtime" / ("quillmark-" + std::to_string(::getuid())) / "instance.sock";
    EXPECT_EQ(SingleInstance(socket).forwardToRunningInstance({"--automation-server"}, 5000),
              SingleInstance::Forwarding::handedOver);
    record += std::to_string(handedOver) + "/" + std::to_string(count - 1) + " ";
    for (auto& start : starts) {
      if (start->state() == QProcess::NotRunning) continue;
      start->terminate();
      if (!start->waitForFinished(10000)) start->kill();
      start->waitForFinished(3000);
    }
  }
  testing::Test::RecordProperty("handed_over_by_round", record);
  testing::Test::RecordProperty("busy_loops", load.count());
  testing::Test::RecordProperty("load_average", test::BusyLoops::loadAverage());
  std::printf("%d starts at once, handed over by round: %sunder %d busy loops, load %s\n", count,
              record.c_str(), load.count(), test::BusyLoops::loadAverage().c_str());
}

TEST(BusyMachine, TwoStartsAtOnceReachOneInstance) {
  QUILLMARK_REQUIRE_DISPLAY();
  startAtOnce(2, countFromEnvironment("QUILLMARK_LOAD_ROUNDS", 3));
}

TEST(BusyMachine, FiveStartsAtOnceReachOneInstance) {
  QUILLMARK_REQUIRE_DISPLAY();
  startAtOnce(5, countFromEnvironment("QUILLMARK_LOAD_ROUNDS", 3));
}

}  // namespace
}  // namespace quillmark
