// The editor as the shell opens it, on a real display: xdotool clicks dock
// buttons, types tool letters and draws an arrow. With
// QUILLMARK_SCREENSHOT_DIR set it saves the editor window, light and dark.

#include "app/canvas/AnnotationCanvas.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/StoredAppearance.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/shell/ShellWindows.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/e2e/CanvasDriving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>

#include <chrono>

namespace quillmark {
namespace {

using Clock = std::chrono::steady_clock;

using e2e::pump;
using e2e::xdotool;

// Opens a fixture screenshot in the editor through AppController and drives it with xdotool, so
// that clicks and keys travel through the X server instead of being handed to Qt directly. The
// tests then read the outcome from the editor's own state. The controller is declared after the
// settings it points to and is therefore destroyed before them.
class EditorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    QImage desktop(QString::fromStdString(test::fixturePath("desktop-2560x1440.png").string()));
    ASSERT_FALSE(desktop.isNull());
    controller =
        std::make_unique<AppController>(&settings, nullptr, std::make_unique<test::NullHotKeyService>());
    CaptureDocument::Setup setup{
        ImageRef::make(desktop.convertToFormat(QImage::Format_ARGB32_Premultiplied))};
    setup.density = 2;
    controller->openEditor(CaptureDocument::make(std::move(setup)));
    ASSERT_TRUE(controller->editor());
    window = controller->editor()->window();
    // Typed keys go to the window that has the focus, so input has to wait until the editor is
    // active. The loop gives up after 10 seconds without failing the test by itself.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!window->isActiveWindow() && Clock::now() < deadline) pump();
    pump(std::chrono::milliseconds(300));
  }

  // Valid only while an editor is open; after closing the window, ask the controller for its
  // pointer instead, as the end of the test does.
  EditorWindowController& editor() const { return *controller->editor(); }

  void clickWidget(QWidget& widget) {
    const QPoint p = widget.mapToGlobal(widget.rect().center());
    // A failed ASSERT in a helper returns from the helper only: the test is marked as failed but
    // runs on.
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"}));
  }
  void key(const char* name) { ASSERT_TRUE(xdotool({"key", name})); }

  void screenshot(const QString& name, QWidget* shown = nullptr) {
    const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    if (!shown) shown = window;
    // Lets a change of appearance be painted before the pixels are grabbed from the screen.
    pump(std::chrono::milliseconds(300));
    shown->screen()
        ->grabWindow(shown->winId())
        .save(QString::fromUtf8(folder) + "/" + name + ".png");
  }

  UserDefaults defaults{"editor-e2e"};
  AppSettings settings{defaults};
  std::unique_ptr<AppController> controller;
  EditorWindow* window = nullptr;
};

TEST_F(EditorEndToEnd, DockClicksLettersAndDrawing) {
  clickWidget(*editor().controls().at(Tool::counter));
  EXPECT_EQ(editor().canvas().drawingTool(), Tool::counter);
  clickWidget(*editor().watermarkButton());
  EXPECT_TRUE(editor().showingWatermark());

  // The watermark options are showing at this point, so the letter has to leave them as well as
  // choose the tool.
  key("t");
  EXPECT_EQ(editor().canvas().drawingTool(), Tool::text);
  EXPECT_FALSE(editor().showingWatermark());
  key("b");
  EXPECT_TRUE(editor().showingBorders());
  key("a");
  EXPECT_EQ(editor().canvas().drawingTool(), Tool::arrow);

  // Draw an arrow across the middle of the image.
  AnnotationCanvas& canvas = editor().canvas();
  // Image coordinates become canvas coordinates and then screen coordinates, which is what xdotool
  // expects.
  const QPoint from = canvas.mapToGlobal(canvas.viewPoint(Point{500, 300})).toPoint();
  const QPoint to = canvas.mapToGlobal(canvas.viewPoint(Point{800, 500})).toPoint();
  ASSERT_TRUE(xdotool(
      {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"}));
  // Moves in six equal parts so that the canvas sees a drag and not one jump. From (100, 100) to
  // (400, 280), step 1 lands on (150, 130) and step 6 exactly on the end.
  for (int step = 1; step <= 6; ++step) {
    const QPoint p = from + (to - from) * step / 6;
    ASSERT_TRUE(xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}));
  }
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  pump();
  const auto annotations = editor().captureDocument().snapshot().annotations;
  // Exactly one annotation also shows that choosing the counter and text tools earlier placed
  // nothing on the image.
  ASSERT_EQ(annotations.size(), 1u);
  EXPECT_EQ(annotations.front().tool, Tool::arrow);

  settings.setAppearance(0);
  screenshot("editor-light");
  settings.setAppearance(1);
  screenshot("editor-dark");
  // Without a folder the screenshots would do nothing, so the settings window is not opened at
  // all.
  if (!qgetenv("QUILLMARK_SCREENSHOT_DIR").isEmpty()) {
    for (const int appearance : {0, 1}) {
      settings.setAppearance(appearance);
      controller->openSettings();
      assignWindowAppearance(*controller->settingsWindow(), settings.windowAppearance());
      screenshot(appearance == 0 ? "settings-light" : "settings-dark",
                 controller->settingsWindow());
      controller->settingsWindow()->hide();
    }
  }
  key("Escape");
  window->close();
  // Lets the events of closing run before the controller is asked whether it still has an editor.
  pump();
  EXPECT_FALSE(controller->editor());
}

}  // namespace
}  // namespace quillmark
