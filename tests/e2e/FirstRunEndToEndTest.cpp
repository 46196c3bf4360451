// The first run of the program as a user meets it, on the harness's display:
// the setup wizard, its answers stored, then the welcome window taking an
// image from the clipboard and one dragged onto it from another program.

#include "app/settings/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/HelperExit.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <filesystem>

namespace quillmark {
namespace {

using Clock = std::chrono::steady_clock;

// The path is joined from string literals at compile time, so QUILLMARK_BINARY_DIR has to be a
// quoted literal itself; a run-time value would not compile here.
const QString kProgram =
    QStringLiteral(QUILLMARK_BINARY_DIR "/Quillmark.app/Contents/MacOS/Quillmark");
const QString kDragSource = QStringLiteral(QUILLMARK_DRAG_SOURCE_PROGRAM);

// The exit status is not looked at: a failed run and a search without a match both come back as an
// empty string, which the callers read as "not there".
QString xdotoolOutput(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Polls xdotool until a visible window's title matches `name`, a regular expression, and returns
// its id as text. Running out of time gives an empty string, so callers test for that before they
// use the id.
QString waitForWindow(const QString& name, int seconds = 15) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    const QString found = xdotoolOutput({"search", "--onlyvisible", "--name", name});
    // Several matches come one id to a line; the first is taken.
    if (!found.isEmpty()) return found.section('\n', 0, 0);
    QThread::msleep(100);
  }
  return {};
}

// The window's size from "Geometry: WxH".
QSize sizeOf(const QString& window) {
  const QString text = xdotoolOutput({"getwindowgeometry", window});
  // For "Geometry: 760x866" this keeps "760x866", and the split at the "x" gives 760 and 866.
  // Output without that text gives 0 by 0, since toInt() returns 0 for an empty string.
  const QString geometry = text.section(QStringLiteral("Geometry: "), 1).section('\n', 0, 0);
  return {geometry.section('x', 0, 0).toInt(), geometry.section('x', 1, 1).toInt()};
}

// Moves to a point counted from the window's top left corner, then clicks. The first pause lets
// the move arrive before the press, the second lets the program act on the click before the next
// step.
void clickIn(const QString& window, int x, int y) {
  test::xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y)});
  QThread::msleep(150);
  test::xdotool({"click", "1"});
  QThread::msleep(250);
}

// The program's own settings, read from its configuration folder.
struct ProgramSettings {
  std::filesystem::path config;
  // UserDefaults finds its folder through the environment, so this process's own XDG_CONFIG_HOME
  // is pointed at the program's folder while `reading` runs and put back afterwards. The result is
  // returned by value, because `defaults` ends with the call.
  template <typename Read>
  auto read(Read reading) const {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
    UserDefaults defaults;
    auto value = reading(defaults);
    qputenv("XDG_CONFIG_HOME", saved);
    return value;
  }
};

// One run of the program with configuration and data folders of its own, so a test neither sees
// nor changes the user's settings. `folder` must stay declared before `settings`, whose
// initialiser builds its path from it.
struct FirstRunProgram {
  std::filesystem::path folder = test::makeTemporaryFolder("first-run-e2e");
  ProgramSettings settings{folder / "config"};
  QProcess process;

  // ASSERT_TRUE returns from this function only. After a failed start the test goes on to its
  // first window wait and stops at the check there.
  void start() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((folder / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((folder / "data").string()));
    process.setProcessEnvironment(environment);
    process.start(kProgram, {});
    ASSERT_TRUE(process.waitForStarted(5000));
  }
  // Also runs when an assertion leaves the test early, so no program stays on the display for the
  // next test. The wait lets the process end before QProcess is destroyed.
  ~FirstRunProgram() {
    process.kill();
    process.waitForFinished(3000);
  }

  // The callers pick a size that no other picture in the test has, because the editor is later
  // recognised by the size in its title.
  QString writePNG(const char* name, QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    const QString path = QString::fromStdString((folder / name).string());
    image.save(path);
    return path;
  }
};

// `area` is in the window's own coordinates. Without a screen the result is a null image, which
// the caller has to check before comparing.
QImage grab(const QString& window, const QRect& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return screen->grabWindow(window.toULongLong(), area.x(), area.y(), area.width(), area.height())
      .toImage();
}

TEST(FirstRunEndToEnd, TheWizardsAnswersAreStoredAndTheClipboardOpensFromTheWelcomeWindow) {
  QUILLMARK_REQUIRE_DISPLAY();
  FirstRunProgram program;
  program.start();
  const QString wizard = waitForWindow(QStringLiteral("^Welcome to Quillmark$"));
  ASSERT_FALSE(wizard.isEmpty()) << "the first run shows the wizard";
  const QSize size = sizeOf(wizard);
  // The clicks below use fixed points that fit this size only, so another layout stops the test
  // here instead of clicking beside the controls.
  ASSERT_EQ(size, QSize(760, 866));
  test::xdotool({"windowactivate", "--sync", wizard});
  // The hand-drawn card, the Dark segment, then "Get started".
  clickIn(wizard, 292, 622);
  clickIn(wizard, 282, 757);
  // Counted from the bottom right corner: 760 - 89 = 671 and 866 - 34 = 832.
  clickIn(wizard, size.width() - 89, size.height() - 34);

  // The anchors matter: without them the pattern would also match "Welcome to Quillmark", the
  // wizard's own title.
  const QString welcome = waitForWindow(QStringLiteral("^Quillmark$"));
  ASSERT_FALSE(welcome.isEmpty()) << "the welcome window follows";
  const auto stored = [&] {
    return program.settings.read([](UserDefaults& defaults) {
      return std::pair{defaults.integerForKey(SettingsKeys::appearance),
                       defaults.integerForKey(SettingsKeys::arrowPreset)};
    });
  };
  // The program stores its answers in its own process and time, so they are polled. The pair holds
  // the appearance first and the arrow preset second, the reverse of the click order.
  EXPECT_TRUE(test::waitFor([&] {
    return stored() == std::pair<std::int64_t, std::int64_t>{1, 1};
  })) << "dark and hand-drawn: "
      << stored().first << ", " << stored().second;

  // The clipboard button, in the welcome window's own coordinates.
  const QSize welcomeSize = sizeOf(welcome);
  // The button's rectangle scales with the window's width. A window 703 wide gives s = 0.5 and the
  // rectangle 35, 294, 310 by 45.
  const double s = welcomeSize.width() / 1406.0;
  const QRect button(int(70 * s), int(588 * s), int(620 * s), int(90 * s));
  // Taken before xclip offers anything, as the picture that the later grabs must differ from.
  const QImage before = grab(welcome, button);
  ASSERT_FALSE(before.isNull());

  // An X11 selection is served by the program that owns it, so xclip has to keep running until the
  // paste is done. With -quiet it stays in the foreground, where kill() reaches it.
  QProcess clipboard;
  clipboard.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-t", "image/png",
                                            "-i", program.writePNG("clipboard.png", {48, 32})});
  ASSERT_TRUE(clipboard.waitForStarted(5000));
  EXPECT_TRUE(test::waitFor([&] { return grab(welcome, button) != before; }, 5000))
      << "the button enables by itself";

  test::xdotool({"windowactivate", "--sync", welcome});
  test::xdotool({"key", "--clearmodifiers", "ctrl+v"});
  EXPECT_FALSE(waitForWindow(QStringLiteral("48 × 32 px")).isEmpty()) << "opened in an editor";
  clipboard.kill();
  clipboard.waitForFinished(3000);
}

TEST(FirstRunEndToEnd, APictureDraggedFromAnotherProgramOpensInAnEditor) {
  QUILLMARK_REQUIRE_DISPLAY();
  FirstRunProgram program;
  program.start();
  const QString wizard = waitForWindow(QStringLiteral("^Welcome to Quillmark$"));
  ASSERT_FALSE(wizard.isEmpty());
  // Escape skips the setup; the key is sent again should a loaded machine
  // lose it before the wizard has the focus.
  QString welcome;
  // Three tries of up to four seconds each; the loop ends as soon as the welcome window is found.
  for (int attempt = 0; attempt < 3 && welcome.isEmpty(); ++attempt) {
    test::xdotool({"windowactivate", "--sync", wizard});
    test::xdotool({"key", "--clearmodifiers", "Escape"});
    welcome = waitForWindow(QStringLiteral("^Quillmark$"), 4);
  }
  ASSERT_FALSE(welcome.isEmpty());
  // Clear of the drag source in the top left corner.
  test::xdotool({"windowmove", "--sync", welcome, "400", "120"});
  const QSize size = sizeOf(welcome);

  QProcess source;
  source.start(kDragSource, {program.writePNG("dragged.png", {70, 50})});
  ASSERT_TRUE(source.waitForStarted(5000));
  // The helper's first output is awaited before its window is looked for.
  ASSERT_TRUE(source.waitForReadyRead(10000));
  const QString sourceWindow = waitForWindow(QStringLiteral("^Drag Source$"));
  ASSERT_FALSE(sourceWindow.isEmpty());

  test::xdotool({"mousemove", "--window", sourceWindow, "100", "80"});
  QThread::msleep(200);
  test::xdotool({"mousedown", "1"});
  QThread::msleep(300);
  // In steps, so both programs see the pointer travel.
  for (int step = 1; step <= 12; ++step) {
    // Goes from near the left edge to the middle: with a width of 1200 the steps are 50 pixels,
    // from 50 to 600. Multiplying before dividing keeps the integer rounding from adding up.
    test::xdotool({"mousemove", "--window", welcome, QString::number(size.width() * step / 24),
                   QString::number(size.height() / 2)});
    QThread::msleep(80);
  }
  // Gives both programs time to agree on the drop before the button is released.
  QThread::msleep(400);
  test::xdotool({"mouseup", "1"});
  EXPECT_FALSE(waitForWindow(QStringLiteral("70 × 50 px")).isEmpty()) << "opened in an editor";
  test::expectCleanExit(source, QStringLiteral("the drag source"));
}

// Closed and opened again, the welcome window stands where the user left it.
TEST(FirstRunEndToEnd, TheWelcomeWindowOpensAgainWhereItWasLeft) {
  QUILLMARK_REQUIRE_DISPLAY();
  FirstRunProgram program;
  program.start();
  const QString wizard = waitForWindow(QStringLiteral("^Welcome to Quillmark$"));
  ASSERT_FALSE(wizard.isEmpty());
  QString welcome;
  for (int attempt = 0; attempt < 3 && welcome.isEmpty(); ++attempt) {
    test::xdotool({"windowactivate", "--sync", wizard});
    test::xdotool({"key", "--clearmodifiers", "Escape"});
    welcome = waitForWindow(QStringLiteral("^Quillmark$"), 4);
  }
  ASSERT_FALSE(welcome.isEmpty());
  test::xdotool({"windowmove", "--sync", welcome, "333", "144"});
  QThread::msleep(300);
  // Drops the first line, which names the window id and may differ for a reopened window. Position
  // and size remain, so both are compared.
  const auto placement = [](const QString& window) {
    return xdotoolOutput({"getwindowgeometry", window}).section('\n', 1);
  };
  // Read back instead of assuming 333, 144, since a window manager may count its frame in the
  // position.
  const QString placed = placement(welcome);

  // Closed as the window manager closes it.
  test::xdotool({"windowactivate", "--sync", welcome});
  test::xdotool({"key", "--clearmodifiers", "alt+F4"});
  const auto closed = Clock::now() + std::chrono::seconds(5);
  while (!waitForWindow(QStringLiteral("^Quillmark$"), 0).isEmpty() && Clock::now() < closed) {
    QThread::msleep(100);
  }
  ASSERT_TRUE(waitForWindow(QStringLiteral("^Quillmark$"), 0).isEmpty()) << "the window closed";

  // A second start hands over to the running program, which shows it again.
  QProcess second;
  // The same folders as the running program, so the second start belongs to the same installation
  // of settings and data.
  second.setProcessEnvironment(program.process.processEnvironment());
  second.start(kProgram, {});
  ASSERT_TRUE(second.waitForFinished(10000));
  const QString again = waitForWindow(QStringLiteral("^Quillmark$"));
  ASSERT_FALSE(again.isEmpty());
  // The window may be visible before it reaches its final place, so the placement gets three
  // seconds to match.
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (placement(again) != placed && Clock::now() < deadline) QThread::msleep(100);
  EXPECT_EQ(placement(again).toStdString(), placed.toStdString());
}

}  // namespace
}  // namespace quillmark
