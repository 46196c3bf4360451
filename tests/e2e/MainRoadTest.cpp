// The built program on the harness's display, as a user reaches it: the
// capture hot keys, a dragged selection, the editor, an arrow and a shape,
// undo and redo, Copy + Close, what another program then pastes, the copy
// kept in the screenshot folder and the confirmation that takes no focus.
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

QString run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10000)) return QStringLiteral("timed out");
  if (output) *output = process.readAllStandardOutput();
  return process.exitCode() == 0 ? QString() : QString::fromUtf8(process.readAllStandardError());
}

void xdotool(const QStringList& arguments) {
  EXPECT_EQ(run(QStringLiteral("xdotool"), arguments), QString())
      << arguments.join(' ').toStdString();
}

class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(QUILLMARK_BINARY_DIR "/Quillmark.app/Contents/MacOS/Quillmark"),
                  {});
    ASSERT_TRUE(program.waitForStarted(10000));
  }
  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.terminate();
      if (!program.waitForFinished(5000)) program.kill();
    }
  }

  // The program's log so far.
  const QString& log() {
    program.waitForReadyRead(50);
    output += QString::fromUtf8(program.readAll());
    return output;
  }
  bool waitForLog(const QString& pattern, std::chrono::milliseconds timeout = 8s) {
    const QRegularExpression expression(pattern);
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (expression.match(log()).hasMatch()) return true;
    }
    return false;
  }
  // The hot key, pressed again until the program has its keys registered.
  void pressUntilLogged(const QString& keys, const QString& pattern) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      xdotool({"key", keys});
      if (waitForLog(pattern, 1500ms)) return;
    }
    FAIL() << "no " << pattern.toStdString() << " in\n" << output.toStdString();
  }
  void drag(QPoint from, QPoint to) {
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    const QPoint middle = (from + to) / 2;
    xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y())});
    xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
  }
  // The centre of the editor's image: the window without its dock and
  // sidebar.
  QPoint editorImageCentre() {
    QByteArray geometry;
    const auto deadline = Clock::now() + 8s;
    while (Clock::now() < deadline) {
      if (run("xdotool",
              {"search", "--onlyvisible", "--name", "Quillmark|Image|Screenshot",
               "getwindowgeometry", "--shell"},
              &geometry)
              .isEmpty() &&
          geometry.contains("WIDTH"))
        break;
      std::this_thread::sleep_for(100ms);
    }
    int x = 0, y = 0, width = 0, height = 0;
    for (const QByteArray& line : geometry.split('\n')) {
      const QList<QByteArray> pair = line.split('=');
      if (pair.size() != 2) continue;
      if (pair[0] == "X") x = pair[1].toInt();
      if (pair[0] == "Y") y = pair[1].toInt();
      if (pair[0] == "WIDTH") width = pair[1].toInt();
      if (pair[0] == "HEIGHT") height = pair[1].toInt();
    }
    EXPECT_GT(width, 0) << geometry.toStdString();
    return {x + (width - 300 + 92) / 2, y + height / 2};
  }
  QImage pastedImage() {
    QByteArray png;
    EXPECT_EQ(run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, &png), QString());
    return QImage::fromData(png, "PNG");
  }
  QSize composedSize(QSize image) {
    UserDefaults defaults("main-road-expected");
    AppSettings settings(defaults);
    QImage blank(image, QImage::Format_ARGB32_Premultiplied);
    CaptureDocument::Setup setup{ImageRef::make(blank)};
    setup.composition = settings.compositionDefaults();
    const Size size = CaptureDocument::make(std::move(setup))->snapshot().canvasSize();
    return QSize(int(std::lround(size.width)), int(std::lround(size.height)));
  }

  QProcess program;
  QString output;
};

TEST_F(MainRoad, AreaHotKeySelectionEditorDrawUndoRedoCopy) {
  pressUntilLogged("ctrl+shift+2", "Area selector ready in [0-9.]+ seconds");
  drag({300, 200}, {700, 500});
  ASSERT_TRUE(waitForLog("Capture to editor: [0-9.]+ seconds, 400 × 300")) << output.toStdString();

  const QPoint centre = editorImageCentre();
  std::this_thread::sleep_for(500ms);
  drag(centre + QPoint(-80, -60), centre + QPoint(40, 10));
  xdotool({"key", "s"});
  drag(centre + QPoint(-20, 20), centre + QPoint(90, 70));
  xdotool({"key", "ctrl+z"});
  xdotool({"key", "ctrl+shift+z"});
  xdotool({"key", "ctrl+c"});
  ASSERT_TRUE(waitForLog("CopyToClipboard end")) << output.toStdString();

  QByteArray targets;
  ASSERT_EQ(run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}, &targets), QString());
  EXPECT_TRUE(targets.contains("image/png"));
  EXPECT_FALSE(targets.contains("image/tiff"));
  EXPECT_FALSE(targets.contains("text/uri-list"));
  const QImage pasted = pastedImage();
  ASSERT_FALSE(pasted.isNull());
  EXPECT_EQ(pasted.size(), composedSize({400, 300}));
  EXPECT_FALSE(log().contains("Automatic screenshot save failed")) << output.toStdString();

  // The copy is also kept in the screenshot folder, by date, marked as a
  // screenshot.
  const QRegularExpression dated(
      "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2} Quillmark\\.png$");
  const QDir desktop(QDir::homePath() + "/Desktop");
  QStringList kept;
  const auto deadline = Clock::now() + 5s;
  while (kept.isEmpty() && Clock::now() < deadline) {
    kept = desktop.entryList({"*.png"}, QDir::Files).filter(dated);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(kept.size(), 1) << desktop.entryList().join(", ").toStdString();
  const QString file = desktop.filePath(kept.front());
  EXPECT_EQ(QImage(file).size(), pasted.size());
  EXPECT_TRUE(ScreenshotFileMetadata::isScreenCapture(file.toStdString()));

  // The confirmation shows without taking the keyboard from the editor.
  QByteArray toast;
  EXPECT_EQ(run("xdotool", {"search", "--onlyvisible", "--name", "Copied to Clipboard"}, &toast),
            QString());
  EXPECT_FALSE(toast.trimmed().isEmpty());
  QByteArray active;
  run("xdotool", {"getactivewindow"}, &active);
  EXPECT_FALSE(toast.split('\n').contains(active.trimmed()));
}

TEST_F(MainRoad, FullScreenHotKeyOpensTheEditor) {
  pressUntilLogged("ctrl+shift+1", "Capture to editor: [0-9.]+ seconds, [0-9]+ × [0-9]+");
  EXPECT_GT(editorImageCentre().x(), 0);
}

}  // namespace
}  // namespace quillmark
