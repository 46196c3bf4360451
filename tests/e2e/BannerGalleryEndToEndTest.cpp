// The banner gallery in the editor as the shell opens it, driven by xdotool:
// a style chosen from the gallery that the text inspector's "More…" cell
// opens is one undo step and reaches the canvas, and Ctrl+Z brings the
// earlier style back in one step. With QUILLMARK_SCREENSHOT_DIR set it also
// saves the canvas before the choice, after it and after the undo.

#include "app/editor/options/BannerGallery.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "tests/e2e/EditorOptionsEndToEnd.h"

#include <QScreen>

#include <cstdlib>

namespace quillmark {
namespace {

using e2e::clickCentre;
using test::waitFor;
using test::xdotool;

// The sticky note's backdrop: a yellow nothing else on the canvas has.
constexpr QRgb stickyYellow = qRgb(255, 214, 10);

int pixelsNear(const QImage& image, QRgb colour, int tolerance = 24) {
  int count = 0;
  const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      count += std::abs(qRed(line[x]) - qRed(colour)) <= tolerance &&
               std::abs(qGreen(line[x]) - qGreen(colour)) <= tolerance &&
               std::abs(qBlue(line[x]) - qBlue(colour)) <= tolerance;
    }
  }
  return count;
}

// Pixels where a channel differs by more than `tolerance`, and their bounds.
struct Difference {
  int count = 0;
  QRect bounds;
};

Difference difference(const QImage& a, const QImage& b, int tolerance = 8) {
  if (a.size() != b.size()) return {a.width() * a.height() + 1, a.rect()};
  const QImage left = a.convertToFormat(QImage::Format_RGB32);
  const QImage right = b.convertToFormat(QImage::Format_RGB32);
  Difference found;
  for (int y = 0; y < left.height(); ++y) {
    const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
    const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
    for (int x = 0; x < left.width(); ++x) {
      if (std::abs(qRed(l[x]) - qRed(r[x])) > tolerance ||
          std::abs(qGreen(l[x]) - qGreen(r[x])) > tolerance ||
          std::abs(qBlue(l[x]) - qBlue(r[x])) > tolerance) {
        ++found.count;
        found.bounds |= QRect(x, y, 1, 1);
      }
    }
  }
  return found;
}

class BannerGalleryEndToEnd : public e2e::EditorOptionsEndToEnd {
 protected:
  BannerGalleryEndToEnd() : EditorOptionsEndToEnd("banner-gallery-e2e") {}
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    Annotation text = settings.defaultAnnotation(Tool::text, 300, 300);
    text.text = QStringLiteral("Quarterly figures");
    text.end = {700, 360};
    text.fontSize = 40;
    text.textBanner = TextBannerStyle::none;
    ASSERT_NO_FATAL_FAILURE(open(text, [&] { return moreButton() != nullptr; }));
  }

  QWidget* moreButton() const {
    return options().optionsRoot().findChild<QWidget*>(QStringLiteral("bannerGalleryButton"));
  }
  // What the screen shows of the image on the canvas, as the user sees it
  // (without the canvas's own buttons, which fade on hover).
  QImage canvasOnScreen() const {
    AnnotationCanvas& canvas = editor().canvas();
    const Size image = document->imageSize();
    const QRect visible = canvas.visibleRegion().boundingRect() &
                          canvas.viewRect(Rect(0, 0, image.width, image.height)).toAlignedRect();
    const QPoint at = canvas.mapToGlobal(visible.topLeft());
    return canvas.screen()
        ->grabWindow(0, at.x(), at.y(), visible.width(), visible.height())
        .toImage();
  }
  void save(const QImage& image, const QString& name) const {
    const QString folder = QString::fromUtf8(qgetenv("QUILLMARK_SCREENSHOT_DIR"));
    if (!folder.isEmpty()) image.save(folder + "/" + name + ".png");
  }
};

TEST_F(BannerGalleryEndToEnd, AStyleFromTheGalleryIsOneStepOnTheCanvasAndCtrlZRestoresIt) {
  const Annotation before = shown();
  // The pointer rests off the canvas for each grab, so no hover tints it.
  const QPoint rest = options().heading().mapToGlobal(options().heading().rect().center());
  ASSERT_TRUE(e2e::moveTo(rest));
  test::settle(200);
  const QImage plain = canvasOnScreen();
  save(plain, "banner-gallery-canvas-before");
  ASSERT_LT(pixelsNear(plain, stickyYellow), 50);
  const std::size_t steps = undo().undoStepCount();

  ASSERT_TRUE(click(*moreButton()));
  ASSERT_TRUE(waitFor([&] {
    return options().bannerPopover().isShown() && options().bannerGallery() &&
           options().bannerGallery()->view().isVisible();
  }));
  ToolOptionBannerButton* sticky = nullptr;
  for (ToolOptionBannerButton* card : options().bannerGallery()->cards()) {
    if (card->preset() == TextBannerStyle::sticky) sticky = card;
  }
  ASSERT_NE(sticky, nullptr);
  test::settle(200);
  ASSERT_TRUE(clickCentre(*sticky));

  ASSERT_TRUE(waitFor([&] { return shown().textBanner == TextBannerStyle::sticky; }));
  EXPECT_EQ(undo().undoStepCount(), steps + 1);
  ASSERT_TRUE(waitFor([&] { return !options().bannerPopover().isShown(); }));
  ASSERT_TRUE(e2e::moveTo(rest));
  // The note's backdrop on screen, where the popover no longer covers it.
  QImage styled;
  EXPECT_TRUE(waitFor([&] {
    styled = canvasOnScreen();
    return pixelsNear(styled, stickyYellow) > 2000;
  })) << pixelsNear(styled, stickyYellow)
      << " yellow pixels";
  save(styled, "banner-gallery-canvas-after");

  ASSERT_TRUE(waitFor([&] { return editor().window()->isActiveWindow(); }));
  editor().canvas().setFocus();
  test::settle(200);
  ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
  ASSERT_TRUE(waitFor([&] { return shown().textBanner == TextBannerStyle::none; }));
  EXPECT_EQ(undo().undoStepCount(), steps);
  EXPECT_TRUE(shown() == before);
  // The canvas as it was: nothing of the note is left behind.
  QImage restored;
  Difference left;
  EXPECT_TRUE(waitFor([&] {
    restored = canvasOnScreen();
    left = difference(restored, plain);
    return left.count <= 20;
  })) << left.count
      << " pixels differ, within " << left.bounds.x() << "," << left.bounds.y() << " "
      << left.bounds.width() << "×" << left.bounds.height();
  save(restored, "banner-gallery-canvas-undone");
}

}  // namespace
}  // namespace quillmark
