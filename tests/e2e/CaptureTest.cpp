// Screen capture on a real X server with Composite and a window manager:
// another program's coloured windows are found where they are, ours never
// appear, a covered window comes out whole, the frontmost window is the
// active one, and the area selection answers a real drag and Escape.

#include "app/capture/CaptureService.h"
#include "app/capture/ScreenList.h"
#include "app/capture/SelectionController.h"
#include "app/capture/SelectionView.h"
#include "app/capture/SelectionWindow.h"
#include "app/capture/X11CaptureBackend.h"
#include "platform/appearance/AccessibilityOptions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PixelConversion.h"
#include "platform/x11/X11RepaintWatch.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowList.h"
#include "tests/e2e/CaptureTestClientProcess.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillmark {
namespace {

using test::TestClient;

// Compares captured images with windows whose colours and places are known. A client process
// supplies the foreign windows, while widgets made here belong to the capturing application and
// must stay out of the results. Service calls are asynchronous and go through run(), which keeps
// the Qt event loop turning until the task has finished; an empty optional then means a timeout,
// and an Expected without a value means that the capture itself failed. The overlay tests share
// the Selection helper and get their input from xdotool. Many sizes and coordinates assume a
// screen of 1920 × 1080.
class ColourWidget final : public QWidget {
 public:
  explicit ColourWidget(QColor colour) : m_colour(colour) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

 private:
  QColor m_colour;
};

// Starts the body as a task and waits up to ten seconds for its value while events are processed.
// On a timeout the returned optional is empty, so callers check it before they look at the
// Expected inside.
template <typename T, typename F>
std::optional<T> run(F body) {
  // Shared with the task, because after a timeout this function returns while the task may still
  // finish and write its value. A local variable would be gone by then.
  auto result = std::make_shared<std::optional<T>>();
  startTask([result, body]() mutable -> Task<> { result->emplace(co_await body()); });
  (void)QTest::qWaitFor([&] { return result->has_value(); }, 10000);
  return *result;
}

// With QUILLMARK_SCREENSHOT_DIR set: the screen, and twice the part around the selection.
void saveScreenshot(const char* name) {
  const char* folder = std::getenv("QUILLMARK_SCREENSHOT_DIR");
  if (!folder) return;
  x11::ScreenGrabber grabber(x11::applicationConnection());
  auto image = grabber.grab(0, 0, 1920, 1080);
  if (!image) return;
  image->save(QString(folder) + "/" + name);
  // The cut-out spans 40 to 560 across and 20 to 460 down, which leaves a margin around the
  // selection dragged from (100, 100) to (400, 350).
  image->copy(40, 20, 520, 440).scaled(1040, 880).save(QString(folder) + "/zoom-" + name);
}

// Coordinates are cut down to whole pixels, so a window centre at 249.5 reads pixel 249.
QColor pixelAt(const QImage& image, double x, double y) {
  return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

// Every row a colour of its own, so that a row read twice, left out or out
// of place shows.
class RowsWidget final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (int y = 0; y < height(); ++y) {
      // Red repeats every 256 rows and green tells the repeats apart: row 44 is (44, 0, 92) and
      // row 300 is (44, 40, 96).
      painter.fillRect(0, y, width(), 1, QColor(y % 256, (y / 256) * 40 % 256, 0x5a + y % 7));
    }
  }
};

// The screen's pixels as the server's plain GetImage gives them, opaque.
QImage plainImage(int x, int y, int width, int height) {
  xcb_connection_t* connection = x11::applicationConnection();
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x11::rootWindow(connection),
                    std::int16_t(x), std::int16_t(y), std::uint16_t(width), std::uint16_t(height),
                    ~0u),
      nullptr);
  if (!reply) return {};
  // The row length comes from the size of the reply divided by the height, so padding at the end
  // of a row is accounted for.
  const QImage image =
      x11::premultipliedImage(xcb_get_image_data(reply), width, height,
                              std::size_t(xcb_get_image_data_length(reply)) / std::size_t(height));
  // xcb hands over replies allocated with malloc, and the caller has to free them.
  std::free(reply);
  return image;
}

// Grabs small and large, one band or many and a short last band, read the
// same pixels as the server's own GetImage.
TEST(Capture, AGrabReadsEveryRowWhereItLies) {
  QUILLMARK_REQUIRE_DISPLAY();
  RowsWidget rows;
  // Bypassing the window manager keeps the window unframed and at the origin, so row y of the
  // widget is row y of the screen.
  rows.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  rows.setGeometry(0, 0, 1920, 1080);
  rows.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rows));
  QTest::qWait(200);
  x11::ScreenGrabber grabber(x11::applicationConnection());
  // The comparison is with a plain GetImage, so it tells something new only when the grabber goes
  // through shared memory.
  ASSERT_TRUE(grabber.usesSharedMemory());
  // The full screen, an odd size at an odd offset, a single pixel, a wide strip from the middle,
  // and the last column of the screen at x = 1919.
  const struct {
    int x, y, width, height;
  } areas[] = {{0, 0, 1920, 1080},
               {3, 7, 1001, 999},
               {10, 20, 1, 1},
               {0, 500, 1920, 137},
               {1919, 0, 1, 1080}};
  for (const auto& area : areas) {
    SCOPED_TRACE(testing::Message()
                 << area.width << " × " << area.height << " at " << area.x << ", " << area.y);
    const std::optional<QImage> grabbed = grabber.grab(area.x, area.y, area.width, area.height);
    ASSERT_TRUE(grabbed);
    const QImage expected = plainImage(area.x, area.y, area.width, area.height);
    ASSERT_EQ(grabbed->size(), expected.size());
    int wrongRows = 0;
    for (int y = 0; y < expected.height(); ++y) {
      // Compares the visible pixels only, at four bytes each: 4004 bytes for a width of 1001.
      // Padding after them may differ between the two images.
      wrongRows += std::memcmp(grabbed->constScanLine(y), expected.constScanLine(y),
                               std::size_t(expected.width()) * 4) != 0;
    }
    EXPECT_EQ(wrongRows, 0);
  }
}

TEST(Capture, RectangleFindsOtherWindowsAndLeavesOursOut) {
  QUILLMARK_REQUIRE_DISPLAY();
  TestClient client({"window", "Red", "100", "150", "200", "150", "ff0000", "Green", "400", "150",
                     "200", "150", "00ff00"});
  ASSERT_EQ(client.windows.size(), 2u);
  ColourWidget ours(Qt::blue);
  // Stands clear of the red window (100 to 300 across) and the green one (400 to 600), so it hides
  // neither from the samples below.
  ours.setGeometry(700, 150, 200, 150);
  ours.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
  QTest::qWait(200);

  CaptureService service;
  ASSERT_TRUE(service.hasPermission());
  const auto result = run<Expected<CapturedImage, CaptureFailure>>(
      [&] { return service.captureRect(Rect(0, 0, 1920, 1080)); });
  ASSERT_TRUE(result && result->hasValue());
  const QImage& image = (*result)->image;
  ASSERT_EQ(image.size(), QSize(1920, 1080));
  // Uses the frame the client window really has, since the window manager may have placed it
  // elsewhere than asked.
  const Rect red = client.frame(client.windows[0]);
  const Rect green = client.frame(client.windows[1]);
  EXPECT_EQ(pixelAt(image, red.midX(), red.midY()), QColor(Qt::red));
  // One pixel inside the corner shows a small shift to the right or down, which the sample from
  // the centre would miss.
  EXPECT_EQ(pixelAt(image, red.minX() + 1, red.minY() + 1), QColor(Qt::red));
  EXPECT_EQ(pixelAt(image, green.midX(), green.midY()), QColor(Qt::green));
  // Looks at every second pixel on both axes. Our window of 200 × 150 would add about 100 × 75 =
  // 7500 hits if it were in the image.
  int blue = 0;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) blue += image.pixel(x, y) == 0xff0000ffu;
  }
  EXPECT_EQ(blue, 0);
  (void)QTest::qWaitFor([&] { return ours.isVisible(); }, 2000);
  EXPECT_TRUE(ours.isVisible());
}

// Without a compositor, what lay under our window shows only once the window
// manager has taken its frame down and the window below has repainted; until
// then the frame's own background stands there. In three rounds of four the
// window manager answers late, as on a busy machine: up to 1.5 s, far longer
// than any redraw. In half the rounds our window was hidden just before.
TEST(Capture, AFullScreenCaptureShowsWhatLayUnderOurWindow) {
  QUILLMARK_REQUIRE_DISPLAY();
  const pid_t windowManager = test::windowManagerProcess();
  ASSERT_GT(windowManager, 0);
  // A failed ASSERT returns from the test at once. The destructor still wakes the window manager
  // then, which would otherwise stay stopped for the tests that follow. SIGCONT does nothing to a
  // process that is already running.
  struct Resume {
    pid_t process;
    ~Resume() { kill(process, SIGCONT); }
  } resume{windowManager};
  const QColor under(0x33, 0x66, 0xcc);
  // Fills the whole screen with one colour, so the right value of each pixel under our window is
  // known.
  TestClient client({"window", "Under", "0", "0", "1920", "1080", "3366cc"});
  ASSERT_EQ(client.windows.size(), 1u);
  // Ours is the size of the welcome window.
  ColourWidget ours(QColor(0xf4, 0xf1, 0xea));
  ours.setWindowTitle(QStringLiteral("Welcome to Quillmark"));
  ours.setFixedSize(560, 460);
  // Centres the window: (1920 - 560) / 2 = 680 and (1080 - 460) / 2 = 310.
  ours.move(680, 310);
  CaptureService service;
  for (int round = 0; round < 20; ++round) {
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    // Waits until the pixel in the middle of our window has its colour on the screen itself, as
    // being exposed does not prove that it has been drawn. A failed grab yields an invalid colour,
    // which matches nothing, so it is simply tried again.
    ASSERT_TRUE(test::waitFor([&] {
      return x11::ScreenGrabber(x11::applicationConnection())
                 .grab(ours.x() + 280, ours.y() + 230, 1, 1)
                 .value_or(QImage())
                 .pixelColor(0, 0) == QColor(0xf4, 0xf1, 0xea);
    }));
    // Taken before the window can be hidden, and with the window manager's frame, so the check
    // below covers the title bar and borders as well.
    const QRect stood = ours.frameGeometry();
    // The remainder picks the delay: round 0 leaves the window manager running, round 1 stops it
    // for 50 ms, round 2 for 400 and round 3 for 1500.
    if (const int late[] = {0, 50, 400, 1500}; late[round % 4] > 0) {
      kill(windowManager, SIGSTOP);
      // The timer fires from the event loop that run() keeps turning, so the window manager wakes
      // up while the capture is under way.
      QTimer::singleShot(late[round % 4], [windowManager] { kill(windowManager, SIGCONT); });
    }
    // Every other pair of rounds the window is hidden by its owner just
    // before the capture, as the application hides its windows when a
    // capture is asked for.
    if (round / 4 % 2 == 1) ours.hide();
    const auto result = run<Expected<CapturedImage, CaptureFailure>>(
        [&] { return service.captureRect(Rect(0, 0, 1920, 1080)); });
    // The capture may end before the timer fires, and the next round needs a running window
    // manager to show the window.
    kill(windowManager, SIGCONT);
    ASSERT_TRUE(result && result->hasValue());
    const QImage& image = (*result)->image;
    int other = 0;
    // Samples every fourth pixel on both axes. Anything but the exact colour of the client window
    // counts, be it our window, its frame or a bare background.
    for (int y = stood.top(); y <= stood.bottom(); y += 4) {
      for (int x = stood.left(); x <= stood.right(); x += 4)
        other += image.pixelColor(x, y) != under;
    }
    EXPECT_EQ(other, 0) << "round " << round;
    if (other && std::getenv("QUILLMARK_SCREENSHOT_DIR")) {
      image.save(
          QString("%1/uncovered-%2.png").arg(std::getenv("QUILLMARK_SCREENSHOT_DIR")).arg(round));
    }
  }
}

// A window manager that hangs for good: the capture fails within its bound
// of seconds rather than show our window, which is shown again.
TEST(Capture, AFullScreenCaptureFailsRatherThanShowOurWindowWhenTheWindowManagerHangs) {
  QUILLMARK_REQUIRE_DISPLAY();
  const pid_t windowManager = test::windowManagerProcess();
  ASSERT_GT(windowManager, 0);
  struct Resume {
    pid_t process;
    ~Resume() { kill(process, SIGCONT); }
  } resume{windowManager};
  ColourWidget ours(QColor(0xf4, 0xf1, 0xea));
  ours.setFixedSize(560, 460);
  ours.move(680, 310);
  ours.show();
  // The window manager frames the window before it shows: on a busy machine
  // that can take longer than Qt's own bound.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours, 20000));
  // The window must be framed and viewable before the window manager is stopped; otherwise the
  // capture would meet a window that was never taken up.
  ASSERT_TRUE(test::waitFor(
      [&] {
        const auto frame =
            x11::shownFrame(x11::applicationConnection(), static_cast<std::uint32_t>(ours.winId()));
        return frame && frame->reparented && frame->viewable;
      },
      20000));
  CaptureService service;
  // No timer wakes it here: it stays stopped until the capture has returned and its time is taken.
  kill(windowManager, SIGSTOP);
  QElapsedTimer elapsed;
  elapsed.start();
  const auto result = run<Expected<CapturedImage, CaptureFailure>>(
      [&] { return service.captureRect(Rect(0, 0, 1920, 1080)); });
  const qint64 took = elapsed.elapsed();
  kill(windowManager, SIGCONT);
  // An empty result would mean that run() gave up after its ten seconds. The capture has to end by
  // itself, with an error.
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->hasValue());
  EXPECT_NE(result->error().description().find("window manager"), std::string::npos)
      << result->error().description();
  // The lower bound shows that the capture did wait for an answer instead of giving up at the
  // first sign of silence.
  EXPECT_GE(took, 4000);
  EXPECT_LT(took, 9000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ours.isVisible(); }, 2000));
}

// A window below that fills its background at once and draws its picture
// 50 ms later: the capture waits for the picture, within its bound.
TEST(Capture, AFullScreenCaptureWaitsForThePictureOfAWindowThatPaintsLate) {
  QUILLMARK_REQUIRE_DISPLAY();
  const QColor flat(0x80, 0x80, 0x80);
  TestClient client({"late", "Late", "0", "0", "1920", "1080", "808080", "3366cc"});
  ASSERT_EQ(client.windows.size(), 1u);
  ColourWidget ours(QColor(0xf4, 0xf1, 0xea));
  ours.setWindowTitle(QStringLiteral("Welcome to Quillmark"));
  ours.setFixedSize(560, 460);
  ours.move(680, 310);
  CaptureService service;
  // Every round covers the client window and uncovers it again, which brings a new exposure and
  // with it a new late drawing.
  for (int round = 0; round < 20; ++round) {
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    ASSERT_TRUE(test::waitFor([&] {
      return x11::ScreenGrabber(x11::applicationConnection())
                 .grab(ours.x() + 280, ours.y() + 230, 1, 1)
                 .value_or(QImage())
                 .pixelColor(0, 0) == QColor(0xf4, 0xf1, 0xea);
    }));
    const QRect stood = ours.frameGeometry();
    const auto result = run<Expected<CapturedImage, CaptureFailure>>(
        [&] { return service.captureRect(Rect(0, 0, 1920, 1080)); });
    ASSERT_TRUE(result && result->hasValue());
    const QImage& image = (*result)->image;
    // The finished picture has two colours, stripes and black, so the test counts what must be
    // gone, the flat background, instead of comparing with one expected colour.
    int bare = 0;
    for (int y = stood.top(); y <= stood.bottom(); y += 4) {
      for (int x = stood.left(); x <= stood.right(); x += 4) bare += image.pixelColor(x, y) == flat;
    }
    EXPECT_EQ(bare, 0) << "round " << round;
  }
}

TEST(Capture, AWindowPartlyCoveredComesOutWhole) {
  QUILLMARK_REQUIRE_DISPLAY();
  // The green window spans 200 to 350 across and 540 to 660 down, wholly inside the red one.
  TestClient client({"window", "Under", "100", "500", "300", "200", "ff0000", "Over", "200", "540",
                     "150", "120", "00ff00"});
  ASSERT_EQ(client.windows.size(), 2u);
  CaptureService service;
  const auto result = run<Expected<CapturedImage, CaptureFailure>>(
      [&] { return service.captureWindow(client.windows[0], std::nullopt); });
  ASSERT_TRUE(result && result->hasValue()) << (*result).error().description();
  const QImage& image = (*result)->image;
  // The image has the size of the window itself, without a frame from the window manager.
  ASSERT_EQ(image.size(), QSize(300, 200));
  int red = 0;
  for (int y = 0; y < 200; y += 5) {
    // Every fifth pixel gives 60 × 40 = 2400 samples, and all must be red. Reading the screen
    // instead would lose the 30 × 24 = 720 samples under the green window.
    for (int x = 0; x < 300; x += 5) red += image.pixel(x, y) == 0xffff0000u;
  }
  EXPECT_EQ(red, 60 * 40);
}

TEST(Capture, TheFrontmostWindowIsTheActiveOneAndNeverOurs) {
  QUILLMARK_REQUIRE_DISPLAY();
  TestClient client({"window", "First", "100", "100", "300", "200", "ff0000", "Second", "500",
                     "100", "300", "200", "00ff00"});
  ASSERT_EQ(client.windows.size(), 2u);
  CaptureService service;
  // The first window was mapped below the second, so only activation can make it the frontmost.
  // With --sync, xdotool returns once the window is active.
  ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(client.windows[0])}));
  QTest::qWait(100);
  EXPECT_EQ(service.frontmostWindowID(), client.windows[0]);

  ColourWidget ours(Qt::blue);
  ours.setGeometry(300, 400, 300, 200);
  ours.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
  ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(ours.winId())}));
  QTest::qWait(100);
  const std::optional<std::uint32_t> frontmost = service.frontmostWindowID();
  ASSERT_TRUE(frontmost.has_value());
  EXPECT_NE(*frontmost, static_cast<std::uint32_t>(ours.winId()));
  // Which of the client's windows follows ours is left open; it only has to be one of them.
  EXPECT_TRUE(*frontmost == client.windows[0] || *frontmost == client.windows[1]);
}

// Holds what an overlay test needs for as long as the overlays are open. In results an entry with
// a rectangle is a finished selection and an empty entry a cancelled one; a list is kept so that a
// second answer would be noticed. The callback holds a pointer to this object, so it must stay
// where it is after open().
struct Selection {
  CaptureService service;
  SelectionController controller;
  std::optional<AreaCaptureSnapshot> snapshot;
  std::vector<std::optional<Rect>> results;

  // Takes the snapshot first and starts the selection on it. False covers a timeout, a failed
  // capture and a controller that refuses to begin.
  bool open() {
    auto taken = run<Expected<AreaCaptureSnapshot, CaptureFailure>>(
        [this] { return service.areaSnapshot(); });
    if (!taken || !taken->hasValue()) return false;
    snapshot = **taken;
    return controller
        .begin(*snapshot, [this](std::optional<Rect> result) { results.push_back(result); })
        .hasValue();
  }
  bool waitForResult() {
    return QTest::qWaitFor([&] { return !results.empty(); }, 5000);
  }
};

TEST(Capture, AreaSelectionAnswersADrag) {
  QUILLMARK_REQUIRE_DISPLAY();
  TestClient client({"window", "Paper", "0", "0", "1920", "1080", "e8e4dc", "Backdrop", "150",
                     "150", "500", "300", "3366cc"});
  Selection selection;
  ASSERT_TRUE(test::xdotool({"mousemove", "700", "500"}));
  ASSERT_TRUE(selection.open());
  ASSERT_EQ(selection.controller.windows().size(), 1u);
  QTest::qWait(300);
  saveScreenshot("overlay-before-drag.png");
  // The button stays down after this call, so the selection can be looked at before it is
  // finished.
  ASSERT_TRUE(test::xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "200", "150",
                             "mousemove", "400", "350"}));
  QTest::qWait(300);
  saveScreenshot("overlay-selection.png");
  if (std::getenv("QUILLMARK_SCREENSHOT_DIR")) {
    // The same selection with reduced transparency and increased contrast.
    SelectionController contrasted;
    ASSERT_TRUE(contrasted.begin(*selection.snapshot, [](std::optional<Rect>) {}).hasValue());
    // The override is shared by the whole process and is taken back below, before the test goes
    // on.
    AccessibilityOptions::shared().setOverride(
        AccessibilityOptionValues{.increaseContrast = true, .reduceTransparency = true});
    // The controller counts y upwards from the bottom of the screen, so the pointer position y =
    // 100 becomes 980.
    contrasted.startDrag({100, 1080 - 100});
    contrasted.updateDrag({400, 1080 - 350});
    QTest::qWait(300);
    saveScreenshot("overlay-selection-accessible.png");
    contrasted.cancel();
    AccessibilityOptions::shared().setOverride(std::nullopt);
  }
  // Nothing may be reported before the button is released.
  EXPECT_TRUE(selection.results.empty());
  ASSERT_TRUE(test::xdotool({"mouseup", "1"}));
  ASSERT_TRUE(selection.waitForResult());
  ASSERT_EQ(selection.results.size(), 1u);
  // The drag covered 100 to 350 from the top. Counted from the bottom, the rectangle starts at
  // 1080 - 350 = 730 and is 250 high.
  EXPECT_EQ(selection.results[0], Rect(100, 1080 - 350, 300, 250));
  EXPECT_TRUE(selection.controller.windows().empty());
  auto cropped = selection.snapshot->crop(*selection.results[0]);
  ASSERT_TRUE(cropped.hasValue());
  EXPECT_EQ(cropped->image.size(), QSize(300, 250));
}

TEST(Capture, EscapeClosesEveryOverlay) {
  QUILLMARK_REQUIRE_DISPLAY();
  Selection selection;
  ASSERT_TRUE(selection.open());
  QTest::qWait(200);
  ASSERT_TRUE(test::xdotool({"key", "Escape"}));
  ASSERT_TRUE(selection.waitForResult());
  // The answer is there but empty, which tells cancelling apart from no answer at all.
  EXPECT_EQ(selection.results[0], std::nullopt);
  EXPECT_TRUE(selection.controller.windows().empty());
  QTest::qWait(50);
  // The controller's own list is already empty, so the search goes through all top-level widgets
  // to find an overlay that is still showing.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (dynamic_cast<SelectionWindow*>(widget)) {
      EXPECT_FALSE(widget->isVisible());
    }
  }
}

TEST(Capture, ASimulatedDenialLooksLikeARefusedPermission) {
  QUILLMARK_REQUIRE_DISPLAY();
  UserDefaults& defaults = UserDefaults::standard();
  // Set before the service is made, so it is in force from the first question on.
  ASSERT_TRUE(defaults.set(X11CaptureBackend::simulatedDenialKey, true));
  CaptureService service;
  EXPECT_FALSE(service.hasPermission());
  const auto loaded =
      run<Expected<ShareableContent, CaptureFailure>>([&] { return service.loadContent(); });
  ASSERT_TRUE(loaded && !loaded->hasValue());
  EXPECT_TRUE(CaptureService::isPermissionError(loaded->error()));
  const auto verified =
      run<Expected<void, CaptureFailure>>([&] { return service.verifyPermission(); });
  ASSERT_TRUE(verified && !verified->hasValue());
  EXPECT_EQ(verified->error(), CaptureFailure(CaptureError::permission));
  defaults.removeObject(X11CaptureBackend::simulatedDenialKey);
  // The same service object must notice that the key is gone, without being made anew.
  EXPECT_TRUE(service.hasPermission());
}

TEST(Capture, TwoMonitorsAreTwoDisplaysAndTwoOverlays) {
  QUILLMARK_REQUIRE_DISPLAY();
  QProcess monitors;
  monitors.start(QUILLMARK_BINARY_DIR "/tests/e2e/capture_test_client", {"monitors", "screen"});
  ASSERT_TRUE(monitors.waitForFinished(5000));
  ASSERT_EQ(monitors.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(monitors.exitCode(), 0);
  // Puts the single monitor back even when an assertion ends the test early. It is declared before
  // the selection and so destroyed after it: the overlays are gone before the monitors change.
  struct Restore {
    ~Restore() {
      EXPECT_EQ(
          QProcess::execute(QUILLMARK_BINARY_DIR "/tests/e2e/capture_test_client", {"unmonitors"}),
          0);
    }
  } restore;
  QTest::qWait(200);
  const std::vector<ScreenDescription> screens = ScreenList::current().screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].frame, Rect(0, 0, 960, 1080));
  EXPECT_EQ(screens[1].frame, Rect(960, 0, 960, 1080));
  EXPECT_NE(screens[0].number, screens[1].number);

  Selection selection;
  // x = 1500 is on the right half, so the second view is the one expected to show the HUD.
  ASSERT_TRUE(test::xdotool({"mousemove", "1500", "500"}));
  ASSERT_TRUE(selection.open());
  ASSERT_EQ(selection.snapshot->frames.size(), 2u);
  EXPECT_EQ(selection.snapshot->frames[1].image.size(), QSize(960, 1080));
  ASSERT_EQ(selection.controller.windows().size(), 2u);
  EXPECT_EQ(selection.controller.windows()[1]->geometry(), QRect(960, 0, 960, 1080));
  const auto views = selection.controller.views();
  EXPECT_FALSE(views[0]->showsHUD());
  EXPECT_TRUE(views[1]->showsHUD());
  // The drag crosses the border between the monitors at x = 960. It must give one rectangle, 900
  // to 1000 across, with its lower edge at 1080 - 600 = 480 from the bottom.
  ASSERT_TRUE(test::xdotool({"mousemove", "900", "500", "mousedown", "1", "mousemove", "950", "550",
                             "mousemove", "1000", "600", "mouseup", "1"}));
  ASSERT_TRUE(selection.waitForResult());
  EXPECT_EQ(selection.results[0], Rect(900, 480, 100, 100));
}

}  // namespace
}  // namespace quillmark
