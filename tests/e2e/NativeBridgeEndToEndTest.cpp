// The assistant bridge on a real display: list_sources, asked through the
// workspace's intake, lists another program's window with the size the window
// system gives it, its handle captures its known pixels, and a copy reaches
// the clipboard as the one type asked for, read back by xclip as another
// program would.

#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/capture/CaptureService.h"
#include "app/capture/X11CaptureBackend.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/e2e/CaptureTestClientProcess.h"
#include "tests/e2e/RunTask.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

namespace quillmark {
namespace {

using test::runTask;
using test::TestClient;

// Runs a program while this process keeps serving its own clipboard.
QByteArray output(const QString& program, const QStringList& arguments) {
  QProcess process;
  // xclip may ask this very process for the clipboard. qWaitFor keeps handling events so the
  // request gets its answer, where a blocking wait would leave both sides waiting for each other.
  process.start(program, arguments);
  (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
  // A program still running after ten seconds is killed, and the caller gets whatever it had
  // written by then.
  if (process.state() != QProcess::NotRunning) process.kill();
  process.waitForFinished(1000);
  return process.readAllStandardOutput();
}

// Keeps the encoded file in memory so the test can compare it byte for byte with what xclip reads
// back.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Matches part of the title and returns the first hit, or null when there is none. The pointer
// leads into the caller's vector, so it is valid only while that listing lives. Each source
// examined must have a string title, as it is dereferenced unchecked.
const AutomationValue* sourceTitled(const std::vector<AutomationValue>& sources,
                                    const std::string& title) {
  for (const AutomationValue& source : sources) {
    if (source["title"]->string()->find(title) != std::string::npos) return &source;
  }
  return nullptr;
}

struct NativeBridgeEndToEnd : ::testing::Test {
  // The standard defaults are shared beyond a single test, so whatever a test sets here it must
  // also remove.
  UserDefaults& defaults = UserDefaults::standard();
  CaptureService service;
  AppSettings settings{defaults};
  std::shared_ptr<AutomationNative> bridge = std::make_shared<AutomationNative>(service, settings);
  // The same object that the workspace gets below, so the hooks and sources seen through this
  // reference are the ones list_sources works with.
  AutomationNative& native = *bridge;
  AutomationWorkspace workspace;
  int begins = 0;
  int ends = 0;

  NativeBridgeEndToEnd() {
    // Clears a denial left behind by a run that ended early, which would otherwise make the
    // listing come back empty.
    defaults.removeObject(X11CaptureBackend::simulatedDenialKey);
    native.beginCapture = [this] { ++begins; };
    native.endCapture = [this] { ++ends; };
    workspace.native = bridge;
    AutomationAccess access;
    access.enabled = true;
    access.capture = true;
    workspace.configure(access, Uuid::random());
  }

  // The result object of list_sources, asked as an assistant asks.
  AutomationValue listSources() {
    const AutomationResponse response = runTask<AutomationResponse>([&] {
      return workspace.handle(AutomationRequest(Uuid(), "list_sources", AutomationValue::Object{}));
    });
    // The failure is recorded without stopping, and an empty value goes back to the test, whose
    // own ASSERT on "sources" then ends it.
    if (response.error) ADD_FAILURE() << response.error->message;
    return response.result.value_or(AutomationValue());
  }
};

TEST_F(NativeBridgeEndToEnd, AListedWindowCapturesItsPixelsAndCopiesAsTheTypeAsked) {
  QUILLMARK_REQUIRE_DISPLAY();
  TestClient client({"window", "Bridge target", "260", "180", "240", "150", "ff8000"});
  ASSERT_EQ(client.windows.size(), 1u);

  const AutomationValue listing = listSources();
  ASSERT_NE(listing["sources"], nullptr);
  EXPECT_EQ(listing["capture_error"], nullptr);
  // A reference into listing, which therefore has to stay alive for as long as the sources are
  // used.
  const std::vector<AutomationValue>& sources = *listing["sources"]->array();
  ASSERT_FALSE(sources.empty());
  const AutomationValue& display = sources.front();
  EXPECT_EQ(*display["kind"]->string(), "display");
  // The expected frame fixes the test display at 1920 by 1080; another screen size fails here.
  EXPECT_EQ(display["frame"]->json(), "[0,0,1920,1080]");
  EXPECT_EQ(*display["coordinate_space"]->string(), "desktop_points_bottom_left");

  const AutomationValue* window = sourceTitled(sources, "Bridge target");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(*(*window)["kind"]->string(), "window");
  // The size is asked of xdotool as well, so the bridge's answer is checked against an independent
  // one.
  const QString geometry = QString::fromUtf8(
      output("xdotool", {"getwindowgeometry", QString::number(client.windows[0])}));
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
  ASSERT_TRUE(size.hasMatch()) << geometry.toStdString();
  // A window's frame starts at 0,0 and not at its place on the desktop: a 240 by 150 window gives
  // "[0,0,240,150]".
  EXPECT_EQ((*window)["frame"]->json(),
            "[0,0," + size.captured(1).toStdString() + "," + size.captured(2).toStdString() + "]");

  const std::string handle = *(*window)["source"]->string();
  const auto acquisition = runTask<AutomationNative::Acquisition>(
      [&] { return native.captureSource(handle, std::nullopt); });
  // Ends the capture that captureSource() began. The counts are read after it, so they show one
  // begin matched by one end.
  native.finishCapture();
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  const QImage& image = acquisition.image.image;
  ASSERT_EQ(image.size(), QSize(size.captured(1).toInt(), size.captured(2).toInt()));
  EXPECT_TRUE(acquisition.image.isScreenCapture);
  // One point near each of two opposite corners and one at the centre. In a 240 by 150 window the
  // last pixel is (239, 149), so (238, 148) lies one pixel inside it, and a shifted or bordered
  // capture would show another colour.
  for (const QPoint point : {QPoint(1, 1), QPoint(120, 75), QPoint(238, 148)}) {
    EXPECT_EQ(image.pixelColor(point), QColor(0xff, 0x80, 0x00)) << point.x() << "," << point.y();
  }
  if (const char* shots = std::getenv("QUILLMARK_SCREENSHOT_DIR"))
    image.save(QString(shots) + "/native-bridge-window.png");

  const QByteArray png = encoded(image, "PNG");
  native.copyToClipboard(png, "image/png");
  // Equal bytes mean the image was passed on as given and not encoded again.
  EXPECT_EQ(output("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}), png);

  const QByteArray jpeg = encoded(image, "JPEG");
  native.copyToClipboard(jpeg, "image/jpeg");
  EXPECT_EQ(output("xclip", {"-selection", "clipboard", "-t", "image/jpeg", "-o"}), jpeg);
  const QString targets =
      QString::fromUtf8(output("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}));
  // The PNG was copied just before, so its absence from the targets shows that the second copy
  // replaced the first instead of adding a type to it.
  EXPECT_TRUE(targets.contains("image/jpeg")) << targets.toStdString();
  EXPECT_FALSE(targets.contains("image/png")) << targets.toStdString();
}

TEST_F(NativeBridgeEndToEnd, ASimulatedDenialIsReportedBesideTheSources) {
  QUILLMARK_REQUIRE_DISPLAY();
  defaults.set(X11CaptureBackend::simulatedDenialKey, KeyedValue(true));
  // Comes after the key is set and before the listing, so that the listing meets the denial and
  // not an earlier answer about access.
  service.invalidateAccess();
  const AutomationValue listing = listSources();
  // Removed before the first ASSERT, since a failing one returns at once and would leave the
  // denial in the shared defaults for later tests.
  defaults.removeObject(X11CaptureBackend::simulatedDenialKey);
  ASSERT_NE(listing["sources"], nullptr);
  EXPECT_TRUE(listing["sources"]->array()->empty());
  // The denial travels inside a successful result, next to an empty source list; a failed response
  // would already have been recorded by listSources().
  ASSERT_NE(listing["capture_error"], nullptr);
  EXPECT_EQ(*listing["capture_error"]->object()->at("code").string(), "SCREEN_PERMISSION_REQUIRED");
  EXPECT_TRUE(native.sources.empty());
}

}  // namespace
}  // namespace quillmark
