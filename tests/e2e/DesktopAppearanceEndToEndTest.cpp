// Follow System against the desktop's own settings portal: Debian's
// xdg-desktop-portal with its GTK back end on a private session bus, the
// colour scheme set through gsettings as a desktop's settings panel sets it.
// The program turns dark at its first start (while the bus is still starting
// the portal), follows a change live, and reads the scheme again at its next
// start.

#include "app/settings/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <vector>

namespace quillmark {
namespace {

using Clock = std::chrono::steady_clock;

const QString kProgram =
    QStringLiteral(QUILLMARK_BINARY_DIR "/Quillmark.app/Contents/MacOS/Quillmark");

// A session bus of the test's own, whose activated services (the portal, its
// GTK back end, dconf) see the harness's display and a GNOME desktop, the
// one the GTK back end serves.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!m_daemon.waitForStarted(5000)) return;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && !m_daemon.canReadLine()) m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  }
  ~PrivateSessionBus() {
    // The services it started end with it: they lose their bus.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000)) m_daemon.kill();
    m_daemon.waitForFinished(3000);
  }

  const QString& address() const { return m_address; }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    return environment;
  }

  // Runs a tool on this bus: an empty string when it succeeded, else why not.
  QString run(const QString& program, const QStringList& arguments,
              QByteArray* output = nullptr) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return QStringLiteral("timed out");
    if (output) *output = process.readAllStandardOutput();
    return process.exitCode() == 0 ? QString() : QString::fromUtf8(process.readAllStandardError());
  }

  QString setColorScheme(const char* scheme) const {
    return run(QStringLiteral("gsettings"),
               {"set", "org.gnome.desktop.interface", "color-scheme", scheme});
  }

 private:
  QProcess m_daemon;
  QString m_address;
};

// The median lightness of the window's pixels: its background decides it.
int lightness(const QString& window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return -1;
  const QImage image = screen->grabWindow(window.toULongLong()).toImage();
  if (image.isNull()) return -1;
  std::vector<int> values;
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) values.push_back(image.pixelColor(x, y).lightness());
  }
  if (values.empty()) return -1;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// A window not yet drawn grabs black: that is no dark appearance.
bool dark(int value) {
  return value > 10 && value < 100;
}
bool light(int value) {
  return value > 160;
}

class Program {
 public:
  explicit Program(const PrivateSessionBus& bus) {
    m_process.setProcessEnvironment(bus.environment());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(kProgram, {});
  }
  ~Program() { stop(); }

  void stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    // SIGTERM ends the program as a logout would.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) m_process.kill();
    m_process.waitForFinished(3000);
  }

  QString output() {
    m_process.waitForReadyRead(50);
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
  }

 private:
  QProcess m_process;
  QString m_output;
};

TEST(DesktopAppearanceEndToEnd, FollowSystemTakesTheDesktopPortalsSchemeAtStartLiveAndAgain) {
  QUILLMARK_REQUIRE_DISPLAY();
  for (const char* tool : {"dbus-daemon", "gsettings"}) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty())
        << tool << " is missing: scripts/setup installs it";
  }
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/libexec/xdg-desktop-portal")) &&
              QFile::exists(QStringLiteral("/usr/libexec/xdg-desktop-portal-gtk")))
      << "the desktop portal is missing: scripts/setup installs it";

  {
    // A returning user who follows the desktop.
    UserDefaults defaults;
    defaults.set(SettingsKeys::initialAppearanceSeeded, KeyedValue(true));
    defaults.set(SettingsKeys::setupWizardCompleted, KeyedValue(true));
    defaults.set(SettingsKeys::appearance, KeyedValue(std::int64_t(2)));
    ASSERT_TRUE(defaults.synchronize());
  }
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "no session bus";
  ASSERT_EQ(bus.setColorScheme("prefer-dark"), QString());

  {
    // The portal is not running yet: the program's first read starts it.
    Program program(bus);
    const QString welcome = test::waitForWindow(QStringLiteral("^Quillmark$"));
    ASSERT_FALSE(welcome.isEmpty());
    EXPECT_TRUE(test::waitFor([&] { return dark(lightness(welcome)); }, 10000))
        << "dark at the first start: lightness " << lightness(welcome);

    ASSERT_EQ(bus.setColorScheme("prefer-light"), QString());
    EXPECT_TRUE(test::waitFor([&] { return light(lightness(welcome)); }, 10000))
        << "light once the desktop is: lightness " << lightness(welcome);
    ASSERT_EQ(bus.setColorScheme("prefer-dark"), QString());
    EXPECT_TRUE(test::waitFor([&] { return dark(lightness(welcome)); }, 10000))
        << "dark again: lightness " << lightness(welcome);
    program.stop();
  }
  {
    // The portal runs now; the next start reads it again.
    Program program(bus);
    const QString welcome = test::waitForWindow(QStringLiteral("^Quillmark$"));
    ASSERT_FALSE(welcome.isEmpty());
    EXPECT_TRUE(test::waitFor([&] { return dark(lightness(welcome)); }, 10000))
        << "dark at the next start: lightness " << lightness(welcome);
  }
}

}  // namespace
}  // namespace quillmark
