// The built program on the harness's display, as a user reaches it: the
// capture hot keys, a dragged selection, the editor, an arrow and a shape,
// undo and redo, Copy + Close, and what another program then pastes.
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <chrono>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::drag;
using test::run;

class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    ASSERT_TRUE(program.start());
  }

  void xdotool(const QStringList& arguments) { test::sendInput(arguments); }
  const QString& log() { return program.log(); }
  bool waitForLog(const QString& pattern) { return program.waitForLog(pattern); }
  void pressUntilLogged(const QString& keys, const QString& pattern) {
    program.pressUntilLogged(keys, pattern);
  }
  QPoint editorImageCentre() { return program.editorImageCentre(); }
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

  test::ProgramUnderTest program;
};

TEST_F(MainRoad, AreaHotKeySelectionEditorDrawUndoRedoCopy) {
  pressUntilLogged("ctrl+shift+2", "Area selector ready in [0-9.]+ seconds");
  drag({300, 200}, {700, 500});
  ASSERT_TRUE(waitForLog("Capture to editor: [0-9.]+ seconds, 400 × 300")) << program.output().toStdString();

  const QPoint centre = editorImageCentre();
  std::this_thread::sleep_for(500ms);
  drag(centre + QPoint(-80, -60), centre + QPoint(40, 10));
  xdotool({"key", "s"});
  drag(centre + QPoint(-20, 20), centre + QPoint(90, 70));
  xdotool({"key", "ctrl+z"});
  xdotool({"key", "ctrl+shift+z"});
  xdotool({"key", "ctrl+c"});
  ASSERT_TRUE(waitForLog("CopyToClipboard end")) << program.output().toStdString();

  QByteArray targets;
  ASSERT_EQ(run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}, &targets), QString());
  EXPECT_TRUE(targets.contains("image/png"));
  EXPECT_FALSE(targets.contains("image/tiff"));
  EXPECT_FALSE(targets.contains("text/uri-list"));
  const QImage pasted = pastedImage();
  ASSERT_FALSE(pasted.isNull());
  EXPECT_EQ(pasted.size(), composedSize({400, 300}));
  // The screenshot folder is not there yet: the save fails and says so.
  EXPECT_TRUE(log().contains("Automatic screenshot save failed"));
}

TEST_F(MainRoad, FullScreenHotKeyOpensTheEditor) {
  pressUntilLogged("ctrl+shift+1", "Capture to editor: [0-9.]+ seconds, [0-9]+ × [0-9]+");
  EXPECT_GT(editorImageCentre().x(), 0);
}

}  // namespace
}  // namespace quillmark
