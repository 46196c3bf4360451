// Pasting into the editor on a real display: xclip offers a PNG, then a PDF,
// as another program would, and Ctrl+V typed by xdotool replaces the image.
// With QUILLMARK_SCREENSHOT_DIR set it saves the editor after each paste.

#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/e2e/CanvasDriving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <chrono>

namespace quillmark {
namespace {

using e2e::pump;
using e2e::xdotool;

using Clock = std::chrono::steady_clock;

// xclip owns the clipboard in the foreground (-quiet) for as long as this
// object lives, so the test ends exactly the process it started.
struct ClipboardOwner {
  QProcess process;
  // A started process does not own the clipboard yet; the extra 300 ms let xclip claim it, while
  // the application in this process keeps handling its events.
  ClipboardOwner(const QString& type, const QString& file) {
    process.start("xclip", {"-quiet", "-selection", "clipboard", "-t", type, "-i", file});
    process.waitForStarted(5000);
    pump(std::chrono::milliseconds(300));
  }
  ~ClipboardOwner() {
    process.kill();
    process.waitForFinished(3000);
  }
};

// Does nothing when the variable is unset or empty. The widget is rendered by Qt itself, so
// windows lying over it do not show in the picture.
void saveScreenshot(QWidget& window, const QString& name) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  window.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// Pumps events between the checks instead of sleeping: the editor lives in this process and could
// not handle the paste while the test slept.
template <typename Predicate>
bool waitFor(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + limit;
  while (!predicate() && Clock::now() < deadline) pump(std::chrono::milliseconds(50));
  // Asked once more after the deadline, so a condition met during the last pump still counts.
  return predicate();
}

TEST(ImageImportEndToEnd, CtrlVReplacesTheImageWithAPastedPNGThenAPDFPage) {
  QUILLMARK_REQUIRE_DISPLAY();
  UserDefaults defaults{"e2e-import"};
  AppSettings settings{defaults};
  AppController controller(&settings, nullptr, std::make_unique<test::NullHotKeyService>());
  // 320 by 200 differs from both pasted sizes, so a changed size proves that the image was
  // replaced.
  QImage start(320, 200, QImage::Format_ARGB32_Premultiplied);
  start.fill(QColor(40, 90, 160));
  controller.openEditor(CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(start)}));
  ASSERT_TRUE(controller.editor());
  QWidget& window = *controller.editor()->window();
  // xdotool types into whichever window has the focus, so the editor must be active before the
  // first Ctrl+V.
  ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
  pump(std::chrono::milliseconds(300));

  const auto folder = test::makeTemporaryFolder("e2e-import");
  const QString png = QString::fromStdString((folder / "pasted.png").string());
  QImage picture(640, 360, QImage::Format_RGB32);
  picture.fill(QColor(230, 120, 40));
  // The temporary painter ends with this statement, so the drawing is finished before the image is
  // saved.
  QPainter(&picture).fillRect(40, 40, 200, 120, Qt::white);
  ASSERT_TRUE(picture.save(png));
  const QString pdf = QString::fromStdString((folder / "pasted.pdf").string());
  {
    // The block closes the painter first and then the writer, which completes the PDF before xclip
    // reads it.
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A6));
    // At 72 dots per inch one painter unit is one point, so the drawing below is measured in
    // points.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(20, 20, 120, 80, QColor(30, 140, 80));
    painter.drawText(20, 140, QStringLiteral("Pasted PDF page"));
  }

  // Asks the controller for its editor and a new snapshot at each call, so that polling sees the
  // replaced image.
  const auto imageSize = [&] {
    return controller.editor()->captureDocument().snapshot().image.image().size();
  };
  {
    // The block ends this owner before the PDF is offered, so the second paste cannot find the
    // PNG.
    ClipboardOwner owner("image/png", png);
    EXPECT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+v"}));
    EXPECT_TRUE(waitFor([&] { return imageSize() == QSize(640, 360); }))
        << imageSize().width() << "x" << imageSize().height();
    // Lets the editor repaint before it is saved; the document's size can change before the window
    // has drawn it.
    pump();
    saveScreenshot(window, "editor-pasted-png");
  }
  {
    ClipboardOwner owner("application/pdf", pdf);
    EXPECT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+v"}));
    // Qt writes A6 as 297 × 420 points: twice that.
    EXPECT_TRUE(waitFor([&] { return imageSize() == QSize(594, 840); }))
        << imageSize().width() << "x" << imageSize().height();
    // The size alone would also fit a plain picture; this checks that the document kept a PDF
    // page.
    EXPECT_TRUE(controller.editor()->captureDocument().pdfPage());
    pump();
    saveScreenshot(window, "editor-pasted-pdf");
  }
}

}  // namespace
}  // namespace quillmark
