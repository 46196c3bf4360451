// Translucent rounded windows on a real X server under openbox: without a
// compositing manager their corners show the desktop, not black, and once
// xcompmgr runs they keep their translucent form, and lose it again when it
// stops.

#include "app/chrome/ResetEditsConfirmation.h"
#include "app/editor/output/CopyConfirmationToast.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/x11/X11Compositing.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "tests/e2e/CaptureTestClientProcess.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

namespace quillmark {
namespace {

// Green is the largest channel (91, 140, 110), so a darkened desktop still reads green while black
// does not. The compositor checks below depend on that.
const QColor desktop(0x5b, 0x8c, 0x6e);

// Reads the pixel from the X server's screen, not from the widget, so it includes what the mask or
// the compositor does. A failed grab gives an invalid colour, whose name is "#000000" and so never
// matches the desktop.
QColor shownAt(int x, int y) {
  std::optional<QImage> pixel = x11::ScreenGrabber(x11::applicationConnection()).grab(x, y, 1, 1);
  return pixel ? pixel->pixelColor(0, 0) : QColor();
}

// xcompmgr with its shadows, for as long as it lives.
class Compositor {
 public:
  Compositor() {
    m_process.start(QStringLiteral("xcompmgr"), {QStringLiteral("-c")});
    // A started process isn't enough: the compositing manager must also have announced itself on
    // the display before windows can react to it.
    m_started = m_process.waitForStarted(5000) && test::waitFor([] {
                  return x11::compositingManagerRuns(x11::applicationConnection());
                });
  }
  ~Compositor() { stop(); }
  bool started() const { return m_started; }
  void stop() {
    // Makes a second call harmless: the test stops the compositor itself, then the destructor
    // calls this again.
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) m_process.kill();
    // Collects the process after a kill; after a normal end it returns at once.
    m_process.waitForFinished(1000);
    (void)test::waitFor([] { return !x11::compositingManagerRuns(x11::applicationConnection()); });
  }

 private:
  QProcess m_process;
  bool m_started = false;
};

void saveScreenshot(const QWidget& window, const QString& name) {
  const char* folder = std::getenv("QUILLMARK_SCREENSHOT_DIR");
  if (!folder) return;
  std::optional<QImage> screen =
      x11::ScreenGrabber(x11::applicationConnection()).grab(0, 0, 1920, 1080);
  if (!screen) return;
  // The 40 pixel margin keeps the shadow and some desktop in the picture.
  const QImage around = screen->copy(window.frameGeometry().adjusted(-40, -40, 40, 40));
  around.scaled(around.size() * 2).save(QString(folder) + "/" + name + ".png");
  // The top left corner, eight times.
  screen->copy(QRect(window.geometry().topLeft() - QPoint(4, 4), QSize(24, 24)))
      .scaled(192, 192)
      .save(QString(folder) + "/" + name + "-corner.png");
}

struct RoundedWindow {
  const char* name;
  // Shows the window in an appearance; hands back the window and how to close it.
  std::function<std::pair<QWidget*, std::function<void()>>(Appearance)> show;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const RoundedWindow& window, std::ostream* out) {
  *out << window.name;
}

const RoundedWindow windows[] = {
    {"Toast",
     [](Appearance appearance) {
       CopyConfirmationToast& toast = CopyConfirmationToast::shared();
       toast.show(QGuiApplication::primaryScreen(), appearance, 60);
       return std::pair<QWidget*, std::function<void()>>(&toast.panel(),
                                                         [&toast] { toast.dismiss(); });
     }},
    {"ResetSheet",
     [](Appearance appearance) {
       auto* confirmation = new ResetEditsConfirmation;
       AppearanceManager::shared().setWidgetAppearance(confirmation->panel(), appearance);
       confirmation->present(nullptr, [](bool) {});
       confirmation->panel()->move(780, 300);
       // The sheet may be gone by the time the test closes it; the guarded pointer then turns
       // closing into a no-op.
       QPointer<ResetEditsConfirmation> weak(confirmation);
       return std::pair<QWidget*, std::function<void()>>(confirmation->panel(), [weak] {
         if (weak) weak->cancel();
       });
     }},
};

class RoundedWindows : public ::testing::TestWithParam<RoundedWindow> {};

TEST_P(RoundedWindows, CornersShowTheDesktopWithAndWithoutACompositor) {
  QUILLMARK_REQUIRE_DISPLAY();
  // With a compositor already running, the first half would not see the masked form.
  ASSERT_FALSE(x11::compositingManagerRuns(x11::applicationConnection()));
  // Covers the screen with one known colour as the backdrop; mid(1) drops the "#", passing
  // "5b8c6e".
  test::TestClient client({"window", "Desktop", "0", "0", "1920", "1080", desktop.name().mid(1)});
  ASSERT_EQ(client.windows.size(), 1u);
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    const QString mode = appearance == Appearance::dark ? "dark" : "light";
    auto [window, close] = GetParam().show(appearance);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    test::settle(300);
    const QRect frame = window->geometry();
    // QRect's right and bottom are the last pixels inside, so all four points lie within the
    // window's rectangle, where the rounding leaves them uncovered.
    const QPoint corners[] = {frame.topLeft(), frame.topRight(), frame.bottomLeft(),
                              frame.bottomRight()};
    const QPoint inside = frame.center();

    // openbox alone: cut to the outline.
    EXPECT_FALSE(window->mask().isEmpty());
    for (QPoint corner : corners) {
      EXPECT_EQ(shownAt(corner.x(), corner.y()).name(), desktop.name()) << corner.x();
    }
    // Guards against a window that never painted, which would pass the corner checks too.
    EXPECT_NE(shownAt(inside.x(), inside.y()), desktop);
    saveScreenshot(*window, QStringLiteral("%1-%2-openbox").arg(GetParam().name, mode));

    // A compositor blends the corners itself: the translucent form comes back.
    {
      Compositor compositor;
      ASSERT_TRUE(compositor.started());
      // The same open window has to drop its mask by itself; it is not shown again.
      EXPECT_TRUE(test::waitFor([&] { return window->mask().isEmpty(); }));
      test::settle(400);
      for (QPoint corner : corners) {
        const QColor shown = shownAt(corner.x(), corner.y());
        // The shadow may darken the desktop there, never to black.
        EXPECT_GT(shown.green(), desktop.green() / 3) << corner.x();
        EXPECT_GT(shown.green(), shown.red()) << corner.x();
      }
      saveScreenshot(*window, QStringLiteral("%1-%2-xcompmgr").arg(GetParam().name, mode));
      // Stopped inside the scope, while the window is still open, to see the mask return.
      compositor.stop();
      EXPECT_TRUE(test::waitFor([&] { return !window->mask().isEmpty(); }));
    }
    close();
    test::settle(200);
  }
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Windows, RoundedWindows, ::testing::ValuesIn(windows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmark
