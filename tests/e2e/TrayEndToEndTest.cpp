// The status item in a tray host of the desktop (trayer, an XEmbed tray) and
// the program's end by signal, through the shell test host. With
// QUILLMARK_SCREENSHOT_DIR set, the icon is saved on a light and on a dark
// panel and the open menu light and dark.

#include "tests/e2e/ShellHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Host;

// trayer along the top edge, its panel in one colour.
class TrayHost {
 public:
  explicit TrayHost(const QString& tint) {
    m_process.start(QStringLiteral("trayer"),
                    {"--edge",        "top",  "--align",      "right", "--widthtype", "pixel",
                     "--width",       "160",  "--heighttype", "pixel", "--height",    "32",
                     "--transparent", "true", "--alpha",      "0",     "--tint",      tint,
                     "--SetDockType", "true"});
    m_started = m_process.waitForStarted(5000);
  }
  ~TrayHost() {
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) m_process.kill();
  }
  bool started() const { return m_started; }

 private:
  QProcess m_process;
  bool m_started = false;
};

bool trayHostInstalled() {
  return !QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty();
}

void sendInput(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  EXPECT_TRUE(tool.waitForFinished(10000) && tool.exitCode() == 0)
      << arguments.join(' ').toStdString();
}

void moveTo(QPoint point) {
  sendInput({"mousemove", QString::number(point.x()), QString::number(point.y())});
}

void clickAt(QPoint point) {
  sendInput({"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

// The status item's place once the tray holds it and has settled it: the
// same place twice in a row.
std::optional<QRect> waitForTray(Host& host) {
  const auto deadline = Clock::now() + 15s;
  std::optional<QRect> last;
  while (Clock::now() < deadline) {
    const QStringList words = host.ask("tray", "tray").value_or(QString()).split(' ');
    std::optional<QRect> place;
    if (words.size() == 4) {
      place = QRect(words[0].toInt(), words[1].toInt(), words[2].toInt(), words[3].toInt());
      // Docked: inside the panel at the top of the screen.
      if (place->top() < 0 || place->bottom() >= 40) place.reset();
    }
    if (place && place == last) return place;
    last = place;
    QThread::msleep(300);
  }
  return std::nullopt;
}

// Where an open menu shows the item so titled.
std::optional<QPoint> waitForMenuItem(Host& host, const QString& title,
                                      std::chrono::milliseconds timeout = 5s) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    const QStringList words =
        host.ask("menu-item " + title, "menu-item").value_or(QString()).split(' ');
    if (words.size() == 2) return QPoint(words[0].toInt(), words[1].toInt());
    QThread::msleep(100);
  }
  return std::nullopt;
}

// The left click on the icon, until its menu shows (a freshly docked icon
// can miss the first click while the tray maps it).
std::optional<QPoint> openTrayMenu(Host& host) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::optional<QRect> icon = waitForTray(host);
    if (!icon) return std::nullopt;
    clickAt(icon->center());
    if (auto item = waitForMenuItem(host, QStringLiteral("Open Last Capture"), 3s)) return item;
  }
  return std::nullopt;
}

// Saved `scale` times as large, pixel for pixel, so that a small icon can be
// looked at.
void saveScreen(const QRect& area, const QString& name, int scale = 1) {
  const QString folder = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  QThread::msleep(400);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect shown = area.intersected(screen->geometry());
  const QPixmap shot = screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height());
  EXPECT_TRUE(shot.scaled(shot.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .save(folder + "/" + name + ".png", "PNG"))
      << name.toStdString();
}

// A first run that ends with an annotated document as its last capture.
QString leaveAnnotatedLastCapture(const std::filesystem::path& home) {
  Host first(home);
  EXPECT_TRUE(first.started());
  const QString id = first.present("Alpha", {320, 200}, "CC3344");
  first.shows(id, "320x200 CC3344");
  EXPECT_EQ(first.ask("annotate", "annotated"), QStringLiteral("1"));
  EXPECT_TRUE(first.ask("choose Quit Quillmark", "chose"));
  EXPECT_TRUE(first.finished());
  return id;
}

TEST(TrayEndToEnd, ALeftClickOpensTheMenuAndItsLastCaptureOpensWithItsAnnotations) {
  QUILLMARK_REQUIRE_DISPLAY();
  if (!trayHostInstalled()) GTEST_SKIP() << "trayer is not installed: run scripts/setup";
  const auto home = test::makeTemporaryFolder("tray");
  const QString id = leaveAnnotatedLastCapture(home);
  ASSERT_FALSE(id.isEmpty());

  TrayHost tray(QStringLiteral("0xf2f2f2"));
  ASSERT_TRUE(tray.started());
  Host host(home);
  ASSERT_TRUE(host.started());
  const std::optional<QRect> icon = waitForTray(host);
  ASSERT_TRUE(icon) << "the tray never held the status item";
  QThread::msleep(400);
  // The icon reads on the light panel: enough of it stands out from it.
  const QImage shown = QGuiApplication::primaryScreen()
                           ->grabWindow(0, icon->x(), icon->y(), icon->width(), icon->height())
                           .toImage();
  int standingOut = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      standingOut += std::abs(shown.pixelColor(x, y).lightness() - 0xf2) > 100;
    }
  }
  EXPECT_GT(standingOut, 20) << "the icon does not read on a light panel";
  saveScreen(QRect(icon->center().x() - 80, 0, 160, 32), "tray-icon-light-panel", 4);

  const std::optional<QPoint> lastCapture = openTrayMenu(host);
  ASSERT_TRUE(lastCapture) << "a left click opened no menu";

  moveTo(*lastCapture);
  const std::optional<QPoint> annotated = waitForMenuItem(host, QStringLiteral("With Annotations"));
  ASSERT_TRUE(annotated) << "the submenu never opened";
  // Along the item first, so that the pointer stays over the opened submenu.
  moveTo(QPoint(annotated->x(), lastCapture->y()));
  clickAt(*annotated);
  // The fault this guards against struck about a second after the choice.
  QThread::msleep(1500);
  ASSERT_EQ(host.process().state(), QProcess::Running) << "the program ended after the choice";
  EXPECT_TRUE(host.shows(id, "320x200 CC3344"));
  EXPECT_EQ(host.ask("annotations", "annotations"), QStringLiteral("1"));
  ASSERT_TRUE(host.ask("choose Quit Quillmark", "chose"));
  EXPECT_TRUE(host.finished());
}

// The icon on a light and on a dark panel, and the menu in both looks.
TEST(TrayEndToEnd, TheIconAndTheMenuOnLightAndDarkPanels) {
  QUILLMARK_REQUIRE_DISPLAY();
  if (!trayHostInstalled()) GTEST_SKIP() << "trayer is not installed: run scripts/setup";
  if (qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR").isEmpty())
    GTEST_SKIP() << "only with QUILLMARK_SCREENSHOT_DIR";
  const auto home = test::makeTemporaryFolder("tray-looks");
  leaveAnnotatedLastCapture(home);
  struct Look {
    const char* panel;
    const char* tint;
    const char* desktop;
    const char* menu;
  };
  // The last: a panel that keeps its own dark colour on a light desktop.
  const Look looks[] = {{"light", "0xf2f2f2", "light", "light"},
                        {"dark", "0x202124", "dark", "dark"},
                        {"dark", "0x202124", "light", "dark"}};
  for (const Look& look : looks) {
    SCOPED_TRACE(std::string(look.panel) + " panel, " + look.desktop + " desktop");
    TrayHost tray(QString::fromLatin1(look.tint));
    ASSERT_TRUE(tray.started());
    Host host(home);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.ask(QStringLiteral("desktop ") + look.desktop, "desktop"));
    ASSERT_TRUE(host.ask(QStringLiteral("appearance ") + look.menu, "appearance"));
    const std::optional<QRect> icon = waitForTray(host);
    ASSERT_TRUE(icon);
    saveScreen(QRect(icon->center().x() - 80, 0, 160, 32),
               QStringLiteral("tray-icon-%1-panel-%2-desktop").arg(look.panel, look.desktop), 4);
    const std::optional<QPoint> item = openTrayMenu(host);
    ASSERT_TRUE(item);
    moveTo(*item);
    ASSERT_TRUE(waitForMenuItem(host, QStringLiteral("With Annotations")));
    saveScreen(QRect(item->x() - 420, 0, 640, 420),
               QStringLiteral("tray-menu-%1-on-%2-desktop").arg(look.menu, look.desktop));
    sendInput({"key", "Escape", "Escape"});
    ASSERT_TRUE(host.ask("choose Quit Quillmark", "chose"));
    EXPECT_TRUE(host.finished());
  }
}

// Sockets left under a folder, as their paths.
std::vector<std::string> socketsUnder(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_socket(error)) found.push_back(it->path().string());
  }
  return found;
}

struct EndingSignal {
  const char* name;
  int number;
  friend void PrintTo(const EndingSignal& ending, std::ostream* stream) { *stream << ending.name; }
};

class SignalEndToEnd : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(SignalEndToEnd, RightAfterAnAnnotationTheProgramEndsAsAQuitAndComesBackWithIt) {
  QUILLMARK_REQUIRE_DISPLAY();
  const auto home = test::makeTemporaryFolder(std::string("signal-") + GetParam().name);
  QString id;
  {
    Host first(home);
    ASSERT_TRUE(first.started());
    id = first.present("Alpha", {320, 200}, "CC3344");
    first.shows(id, "320x200 CC3344");
    ASSERT_EQ(first.ask("annotate", "annotated"), QStringLiteral("1"));
    ASSERT_EQ(::kill(pid_t(first.process().processId()), GetParam().number), 0);
    ASSERT_TRUE(first.finished());
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);
  }
  EXPECT_EQ(socketsUnder(home / "runtime"), std::vector<std::string>{}) << "stale sockets";

  Host second(home);
  ASSERT_TRUE(second.started());
  const test::StatusMenu menu =
      second.menuOnce([&](const test::StatusMenu& shown) { return shown.lastCapture == id; });
  ASSERT_EQ(menu.lastCapture, id);
  ASSERT_TRUE(second.ask("choose With Annotations", "chose"));
  EXPECT_TRUE(second.shows(id, "320x200 CC3344"));
  EXPECT_EQ(second.ask("annotations", "annotations"), QStringLiteral("1"));
  ASSERT_TRUE(second.ask("choose Quit Quillmark", "chose"));
  EXPECT_TRUE(second.finished());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEndToEnd,
                         ::testing::Values(EndingSignal{"SIGTERM", SIGTERM},
                                           EndingSignal{"SIGHUP", SIGHUP},
                                           EndingSignal{"SIGINT", SIGINT}),
                         [](const ::testing::TestParamInfo<EndingSignal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quillmark
