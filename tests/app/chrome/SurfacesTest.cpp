/*
 * Tests the surfaces behind the editor's controls: what they draw, how they answer the mouse and
 * how a header handles files dragged onto it. Drawing is checked by sampling pixels of grabbed
 * images. Mouse and drop behaviour is checked by sending hand-made events to a surface inside a
 * recording parent or window and counting what arrives there. The remaining tests compare plain
 * geometry, colours and type lists with fixed values.
 */
#include "app/chrome/EditorControlGroup.h"
#include "app/chrome/EditorDropTarget.h"
#include "app/chrome/EditorHeaderSurface.h"
#include "app/chrome/EditorMaterials.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSectionSurface.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/EditorWorkspaceSurfaces.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <vector>

namespace quillmark {
namespace {

class SurfacesTest : public ::testing::Test {
 protected:
  test::ChromeEnvironment environment;
};

TEST_F(SurfacesTest, TheBottomHairlineIsAtTheVisualBottomEitherWay) {
  for (bool flipped : {false, true}) {
    EditorSurface surface;
    surface.resize(40, 20);
    surface.setBottomBorder(true);
    surface.setFlippedCoordinates(flipped);
    const QImage image = test::grab(surface, 2);
    // The image is 80 by 40 pixels, so row 39 is the last. Row 37 must already show the surface
    // again, which keeps the line within the bottom point; row 0 shows that flipping does not move
    // it to the top.
    EXPECT_EQ(image.pixelColor(20, 39), EditorPalette::controlBorder().light);
    EXPECT_EQ(image.pixelColor(20, 0), EditorPalette::controlSurface().light);
    EXPECT_EQ(image.pixelColor(20, 37), EditorPalette::controlSurface().light);
  }
}

class RecordingSurface : public EditorSurface {
 public:
  using EditorSurface::EditorSurface;
  int drags = 0;

 protected:
  // Replaces the real window move with a count, so no drag is handed to the window system.
  void performWindowDrag(QMouseEvent*) override { ++drags; }
};

class RecordingParent : public QWidget {
 public:
  int presses = 0;

 protected:
  // Qt passes a mouse press on to the parent when the child ignores it, so this counts the presses
  // the surface let through.
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// One step of a gesture on the surface: a press, a move by (dx, dy) from the
// press with the buttons given, or a release.
struct PointerStep {
  QEvent::Type type;
  QPointF offset;
  // Only moves use this value; for presses and releases the send function below settles the
  // buttons itself.
  Qt::MouseButtons held = Qt::LeftButton;
};

void send(QWidget& widget, const PointerStep& step) {
  const QPointF local = QPointF(10, 10) + step.offset;
  const Qt::MouseButton button = step.type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  // Follows Qt's convention: a move names no button of its own, and a release no longer lists the
  // released button as held.
  const Qt::MouseButtons held = step.type == QEvent::MouseButtonRelease ? Qt::NoButton : step.held;
  QMouseEvent event(step.type, local, widget.mapToGlobal(local), button, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

TEST_F(SurfacesTest, ADraggableSurfaceMovesTheWindowOnlyOnceDraggedAndAPlainOnePassesTheClickOn) {
  // Both distances come from the application's setting, so the cases hold whatever it is. With a
  // setting of 10, far is 12 and near is 5.
  const double far = QApplication::startDragDistance() + 2;
  const double near = QApplication::startDragDistance() / 2.0;
  struct Case {
    const char* name;
    std::vector<PointerStep> steps;
    int drags;
  };
  const Case cases[] = {
      {"a press alone", {{QEvent::MouseButtonPress, {}}}, 0},
      {"a click", {{QEvent::MouseButtonPress, {}}, {QEvent::MouseButtonRelease, {}}}, 0},
      // A tap whose release came first: the pointer moving on is no drag.
      {"a click, then the pointer moving",
       {{QEvent::MouseButtonPress, {}},
        {QEvent::MouseButtonRelease, {}},
        {QEvent::MouseMove, {far, far}, Qt::NoButton}},
       0},
      {"a press and a move within the drag distance",
       {{QEvent::MouseButtonPress, {}}, {QEvent::MouseMove, {near, 0}}},
       0},
      {"a drag", {{QEvent::MouseButtonPress, {}}, {QEvent::MouseMove, {far, 0}}}, 1},
      {"a long drag moves once",
       {{QEvent::MouseButtonPress, {}},
        {QEvent::MouseMove, {0, far}},
        {QEvent::MouseMove, {0, 2 * far}},
        {QEvent::MouseButtonRelease, {0, 2 * far}}},
       1},
  };
  for (const Case& c : cases) {
    for (bool draggable : {true, false}) {
      // A new parent and surface for each run, so neither the counts nor a half-finished gesture
      // carry over.
      RecordingParent parent;
      auto* surface = new RecordingSurface(&parent);
      surface->setDraggable(draggable);
      surface->setGeometry(0, 0, 50, 50);
      parent.show();
      for (const PointerStep& step : c.steps) send(*surface, step);
      // A draggable surface keeps the press for itself and may start a drag. A plain one never
      // drags, whatever the steps, and lets the single press of each case through to its parent.
      EXPECT_EQ(surface->drags, draggable ? c.drags : 0) << c.name;
      EXPECT_EQ(parent.presses, draggable ? 0 : 1) << c.name;
    }
  }
}

TEST_F(SurfacesTest, AHeaderTintWithoutAHeaderLayoutCoversAtMostTheTop78Points) {
  EditorHeaderTint tint;
  tint.resize(200, 60);
  // A tint shorter than 78 points is covered completely; at 300 points the band stops at 78.
  EXPECT_EQ(tint.headerBand(), QRectF(0, 0, 200, 60));
  tint.resize(200, 300);
  EXPECT_EQ(tint.headerBand(), QRectF(0, 0, 200, 78));
}

TEST_F(SurfacesTest, SectionSurfacesFollowTheAppearanceWithoutARebuild) {
  QWidget window;
  auto* section = new EditorSectionSurface(&window);
  EXPECT_EQ(section->borderColor(), colorFromHex(0xDCE5F2));
  EXPECT_EQ(section->color(), EditorPalette::inspectorBackground());
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  EXPECT_EQ(section->borderColor(), colorFromHex(0x304666));
  // The strip is inset by 12 points on each side. A width of 20 would leave 20 - 24 = -4, so the
  // strip is empty; a width of 100 leaves 76.
  EXPECT_EQ(EditorSectionSurface::highlightStrip(QSizeF(20, 40)).width(), 0);
  EXPECT_EQ(EditorSectionSurface::highlightStrip(QSizeF(100, 40)), QRectF(12, 0, 76, 0.5));
}

TEST_F(SurfacesTest, SlicesSharingAWorkspaceViewJoinIntoOnePicture) {
  QWidget window;
  window.resize(300, 100);
  auto* workspace = new QWidget(&window);
  workspace->setGeometry(0, 0, 300, 100);
  auto* left = new EditorDividerSurface(&window);
  left->setGeometry(0, 0, 100, 100);
  auto* backdrop = new EditorSectionBackdrop(new QWidget, &window);
  backdrop->setGeometry(100, 0, 100, 100);
  auto* right = new EditorDividerSurface(&window);
  right->setGeometry(200, 0, 100, 100);
  // Each slice needs the shared view to know which part of the picture it covers; with its own
  // bounds as reference, the picture would start afresh in every slice.
  for (auto* view : {left, right}) view->setWorkspaceView(workspace);
  backdrop->setWorkspaceView(workspace);
  window.show();

  QImage whole(300, 100, QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::transparent);
  {
    QPainter painter(&whole);
    // The expected picture is painted in one go over the full 300 points. The inner block ends the
    // painter before any pixel is read.
    EditorLightMaterial::drawWorkspace(painter, QRectF(0, 0, 300, 100));
  }
  const QImage composed = test::grab(window);
  // The pairs 95 and 105, and 195 and 205, lie on either side of the seams at 100 and 200, where a
  // wrong offset would show.
  for (int x : {5, 95, 105, 150, 195, 205, 290}) {
    EXPECT_EQ(composed.pixel(x, 50), whole.pixel(x, 50)) << x;
  }
}

// A window that answers drags as it is told and records what it was asked.
class DropWindow : public QWidget, public EditorDropTarget {
 public:
  // Set by a test before it sends a drag; both the update and the drop return it, and an update
  // also copies it into the active flag.
  bool answer = false;
  bool active = false;
  int drops = 0;
  bool updateDropTarget(const QMimeData&) override {
    active = answer;
    return answer;
  }
  bool acceptDrop(const QMimeData&) override {
    active = false;
    ++drops;
    return answer;
  }
  bool isDropTargetActive() const override { return active; }
  void setDropTargetActive(bool value) override { active = value; }
};

bool sendDragEnter(QWidget& target, const QMimeData& data) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  // Acceptance alone is not enough; the header must also settle on a copy.
  return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
}

TEST_F(SurfacesTest, HeaderDragsGoToAnEditorDropTargetAndAreRefusedElsewhere) {
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});

  QWidget plain;
  auto* header = new EditorHeaderSurface(&plain);
  EXPECT_FALSE(sendDragEnter(*header, file));

  DropWindow window;
  auto* editorHeader = new EditorHeaderSurface(&window);
  window.answer = false;
  EXPECT_FALSE(sendDragEnter(*editorHeader, file));
  EXPECT_FALSE(window.active);

  window.answer = true;
  EXPECT_TRUE(sendDragEnter(*editorHeader, file));
  EXPECT_TRUE(window.active);
  QDragLeaveEvent leave;
  // Leaving without a drop has to clear the active flag, or the window would go on showing itself
  // as a target.
  QApplication::sendEvent(editorHeader, &leave);
  EXPECT_FALSE(window.active);

  // The leave ended the first drag, so the drop needs a new enter before it.
  EXPECT_TRUE(sendDragEnter(*editorHeader, file));
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editorHeader, &drop);
  EXPECT_FALSE(window.active);
  EXPECT_EQ(window.drops, 1);
  EXPECT_TRUE(drop.isAccepted());

  // Data of a kind the editor never reads is refused before the window is asked.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  // The window would still say yes at this point, so the refusal can only come from the header.
  EXPECT_FALSE(sendDragEnter(*editorHeader, text));
}

TEST_F(SurfacesTest, ReadableTypesLeadWithFilesPdfPngAndTiff) {
  const QStringList types = ImageImportSource::readablePasteboardTypes();
  ASSERT_GE(types.size(), 4);
  // Only the first four places are fixed; JPEG merely has to be somewhere in the list.
  EXPECT_EQ(types.mid(0, 4),
            (QStringList{"text/uri-list", "application/pdf", "image/png", "image/tiff"}));
  EXPECT_TRUE(types.contains("image/jpeg"));
}

TEST_F(SurfacesTest, AControlGroupIsACapsuleRow) {
  EditorControlGroup group;
  EXPECT_EQ(group.row()->spacing(), 6);
  EXPECT_EQ(group.row()->contentsMargins(), QMargins(6, 5, 6, 5));
}

}  // namespace
}  // namespace quillmark
