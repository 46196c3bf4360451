// The canvas container in a real window, driven by xdotool: zooming with
// the buttons, wheel-panning a cropped image, and dragging a highlight over
// text the recognizer found. With QUILLMARK_SCREENSHOT_DIR set it saves the
// container at fit, at 400 % and with a snapped highlight, light and dark.

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/PreviewActionButton.h"
#include "app/chrome/ControlImage.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/CanvasDriving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScreen>

#include <chrono>

namespace quillmark {
namespace {

using SteadyClock = std::chrono::steady_clock;

using e2e::pump;
using e2e::xdotool;

// Three lines of large serif text on white; the words of the middle line
// start at x 120.
QImage textPage() {
  const int id = QFontDatabase::addApplicationFont(
      QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts/Gelasio-Regular.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
  font.setPixelSize(56);
  QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(QColor(30, 30, 36));
  painter.drawText(QPointF(120, 220), QStringLiteral("Release notes for the spring"));
  painter.drawText(QPointF(120, 460), QStringLiteral("Quick brown foxes jump"));
  painter.drawText(QPointF(120, 700), QStringLiteral("over the lazy sleeping dogs"));
  return image;
}

class ContainerEndToEnd : public ::testing::Test {
 protected:
  void open(double crop) {
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
    defaults = std::make_unique<UserDefaults>("container-e2e");
    settings = std::make_unique<AppSettings>(*defaults);
    CaptureDocument::Setup setup{ImageRef::make(textPage())};
    setup.density = 1;
    Composition composition = Composition::defaults();
    composition.crop = crop;
    setup.composition = composition;
    document = CaptureDocument::make(std::move(setup));
    container = std::make_unique<CanvasContainer>(document, *settings);
    document->setOnChange([this] { container->refresh(); });
    container->setWindowTitle(QStringLiteral("Canvas container"));
    container->resize(1100, 720);
    container->show();
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (!container->isActiveWindow() && SteadyClock::now() < deadline) pump();
    container->activateWindow();
    pump(std::chrono::milliseconds(300));
  }

  void moveTo(QPoint global) {
    ASSERT_TRUE(xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())}));
  }
  void clickOn(QWidget& widget) {
    moveTo(widget.mapToGlobal(widget.rect().center()));
    ASSERT_TRUE(xdotool({"click", "1"}));
  }
  QPoint screen(Point image) const {
    AnnotationCanvas& canvas = container->overlay();
    return canvas.mapToGlobal(canvas.viewPoint(image)).toPoint();
  }

  void screenshot(const QString& name) {
    const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    pump(std::chrono::milliseconds(300));
    container->screen()
        ->grabWindow(container->winId())
        .save(QString::fromUtf8(folder) + "/" + name + ".png");
  }
  void screenshotsLightAndDark(const QString& name) {
    screenshot(name + "-light");
    AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
    container->overlay().markForDisplay();
    screenshot(name + "-dark");
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
  }

  void TearDown() override {
    container.reset();
    document.reset();
  }

  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::shared_ptr<CaptureDocument> document;
  std::unique_ptr<CanvasContainer> container;
};

TEST_F(ContainerEndToEnd, ZoomWithTheButtons) {
  QUILLMARK_REQUIRE_DISPLAY();
  open(0);
  screenshotsLightAndDark(QStringLiteral("container-fit"));
  clickOn(container->zoomInButton());
  clickOn(container->zoomInButton());
  EXPECT_DOUBLE_EQ(container->magnification(), 1.5625);
  EXPECT_EQ(container->zoomPercentage().text(), "156%");
  clickOn(container->zoomOutButton());
  EXPECT_DOUBLE_EQ(container->magnification(), 1.25);
  EXPECT_NEAR(container->viewportCenter().x(), 0.5, 0.01);
  container->setZoom(4);
  screenshotsLightAndDark(QStringLiteral("container-400"));
  container->setZoom(1);
  EXPECT_FALSE(container->zoomOutButton().isEnabled());
}

TEST_F(ContainerEndToEnd, WheelPansACroppedImage) {
  QUILLMARK_REQUIRE_DISPLAY();
  open(0.5);
  moveTo(container->mapToGlobal(container->rect().center()));
  // Two wheel clicks sent while the loop is held, so that they are handled
  // back to back and form one pan whatever the machine's load.
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                              {"click", "--repeat", "2", "--delay", "40", "5"}),
            0);
  pump();
  // A loaded machine can deliver the wheel late.
  EXPECT_TRUE(test::waitFor([&] { return document->composition().cropOffset.y < 0; }));
  EXPECT_EQ(document->undo().undoStepCount(), 1u);
  EXPECT_EQ(document->undo().undoActionName(), "Pan Crop");
  pump(std::chrono::milliseconds(500));
  EXPECT_FALSE(container->isInteracting());
  screenshot(QStringLiteral("container-cropped-light"));
}

TEST_F(ContainerEndToEnd, DragAHighlightOverRecognisedText) {
  QUILLMARK_REQUIRE_DISPLAY();
  open(0);
  AnnotationCanvas& canvas = container->overlay();
  canvas.setDrawingTool(Tool::highlight);
  const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
  while (canvas.recognizingHighlightText() && SteadyClock::now() < deadline) pump();
  ASSERT_FALSE(canvas.recognizingHighlightText());
  ASSERT_GE(canvas.highlightTextLines().size(), 3u);

  // From inside "Quick" to inside "foxes" on the middle line.
  moveTo(screen({150, 440}));
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  moveTo(screen({400, 445}));
  moveTo(screen({560, 440}));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_EQ(document->annotations().size(), 1u);
  const Annotation highlight = document->annotations().front();
  ASSERT_TRUE(highlight.highlightRects.has_value());
  const std::vector<Rect> rects = highlight.highlightRectsInImage();
  ASSERT_FALSE(rects.empty());
  // The words, not the dragged rectangle: it starts where the text starts
  // and covers the line's height.
  EXPECT_NEAR(rects.front().minX(), 120, 12);
  EXPECT_LT(rects.front().minY(), 420);
  screenshotsLightAndDark(QStringLiteral("container-highlight"));

  // Magnified, the highlight stays on its words.
  container->setZoom(4);
  container->pan(QPointF(0.2, 0.48));
  const QPoint start = screen(rects.front().origin);
  EXPECT_TRUE(container->rect().contains(container->mapFromGlobal(start)));
  screenshot(QStringLiteral("container-highlight-400-light"));
}

}  // namespace
}  // namespace quillmark
