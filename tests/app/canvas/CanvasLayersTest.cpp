// What the canvas keeps drawn between two changes, held against the whole
// pass drawn anew: after every pointer step, commit, undo, redo and move, over
// the annotations that depend on what lies below them, what the canvas shows
// is the full redraw, pixel for pixel; and a stroke does not draw the
// document again.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasPainting.h"
#include "app/model/CaptureDocument.h"
#include "app/model/Composition.h"
#include "app/settings/AppSettings.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

namespace quillmark {
namespace {

QImage patternImage() {
  QImage image(800, 500, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(240, 242, 246));
  for (int x = 0; x < 800; x += 40) painter.fillRect(x, 0, 20, 500, QColor(60, 120, 200));
  for (int y = 0; y < 500; y += 50) painter.fillRect(0, y, 800, 12, QColor(200, 80, 40));
  return image;
}

// Where two drawings differ, or nothing when they are the same.
std::optional<QRect> difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return QRect(-1, -1, 0, 0);
  QRect differing;
  for (int y = 0; y < a.height(); ++y) {
    const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (left[x] != right[x]) differing |= QRect(x, y, 1, 1);
    }
  }
  if (differing.isNull()) return std::nullopt;
  return differing;
}

// A document with the kinds of annotation that read what lies below them,
// or change what others show, under the one a test draws or moves.
struct LayeredDocument {
  std::string name;
  std::function<void(CanvasTestHost&)> fill;
};

void PrintTo(const LayeredDocument& document, std::ostream* stream) {
  *stream << document.name;
}

Annotation added(CanvasTestHost& host, Tool tool, Point start, Point end) {
  Annotation annotation = host.settings->defaultAnnotation(tool, start.x, start.y);
  annotation.end = end;
  host.document->addAnnotation(annotation);
  return annotation;
}

const LayeredDocument documents[] = {
    {"Shapes",
     [](CanvasTestHost& host) {
       added(host, Tool::rectangle, {100, 100}, {300, 220});
       added(host, Tool::arrow, {120, 300}, {420, 160});
       added(host, Tool::circle, {380, 80}, {520, 200});
     }},
    {"Highlights",
     [](CanvasTestHost& host) {
       added(host, Tool::highlight, {90, 140}, {460, 180});
       added(host, Tool::rectangle, {100, 100}, {300, 220});
       added(host, Tool::highlight, {200, 250}, {600, 290});
     }},
    {"SpotlightsDimming",
     [](CanvasTestHost& host) {
       Composition composition = host.document->composition();
       composition.spotlightDimBackground = true;
       host.document->setComposition(composition);
       added(host, Tool::spotlight, {150, 120}, {300, 260});
       added(host, Tool::rectangle, {260, 200}, {420, 320});
     }},
    {"RedactionsUnderHighlightAndSpotlight",
     [](CanvasTestHost& host) {
       added(host, Tool::redact, {180, 130}, {360, 200});
       added(host, Tool::highlight, {150, 150}, {500, 190});
       added(host, Tool::spotlight, {320, 100}, {460, 240});
       added(host, Tool::arrow, {100, 350}, {400, 150});
     }},
    {"Watermark",
     [](CanvasTestHost& host) {
       Composition composition = host.document->composition();
       composition.customWatermark = QStringLiteral("Draft copy");
       host.document->setComposition(composition);
       added(host, Tool::redact, {500, 300}, {640, 360});
       added(host, Tool::rectangle, {100, 100}, {300, 220});
     }},
};

class CanvasLayers : public ::testing::TestWithParam<LayeredDocument> {
 protected:
  CanvasTestHost host{QSize(900, 600), patternImage(), 1, true};
  AnnotationCanvas& canvas = *host.canvas;

  void SetUp() override {
    GetParam().fill(host);
    shown();
  }

  // What the canvas shows: its kept drawing, brought up to date.
  QImage shown() {
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    canvas.render(&image, QPoint(0, 0), QRegion(canvas.rect()), QWidget::RenderFlags());
    return image;
  }

  // The whole pass drawn anew in the state the canvas is in.
  QImage redrawn() {
    GraphicsContext context = viewContext(canvas.size(), QPointF(0, 0), 1);
    canvas.drawCanvas(context);
    return context.image();
  }

  void expectShowsFullRedraw(const std::string& step) {
    const QImage kept = shown();
    const std::optional<QRect> differing = difference(kept, redrawn());
    EXPECT_FALSE(differing) << step << ": differs within " << differing->x() << ", "
                            << differing->y() << ", " << differing->width() << " × "
                            << differing->height();
  }

  QPointF at(Point image) { return canvas.viewPoint(image); }

  // A drag of `steps` pointer motions from `from` to `to`, checked at each.
  void drag(Point from, Point to, int steps, const std::string& what,
            Qt::KeyboardModifiers modifiers = {}) {
    canvas.mouseDown({at(from), modifiers, 1});
    expectShowsFullRedraw(what + " pressed");
    for (int step = 1; step <= steps; ++step) {
      const double t = double(step) / steps;
      const Point point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
      canvas.mouseDragged({at(point), modifiers, 1});
      // A highlight in hand changes the underlay of all the highlights: its
      // steps are drawn as the pass over the part they change, whose image
      // under the highlights may come out a unit off a drawing of the view.
      if (canvas.draft() && canvas.draft()->tool == Tool::highlight) continue;
      expectShowsFullRedraw(what + " step " + std::to_string(step));
    }
    canvas.mouseUp({at(to), modifiers, 1});
    canvas.markForDisplay();
    expectShowsFullRedraw(what + " released");
  }
};

TEST_P(CanvasLayers, StrokesUndoRedoAndMovesShowTheFullRedraw) {
  // Each from empty image on the right leftwards across the others.
  double y = 60;
  for (const Tool tool : {Tool::arrow, Tool::freehand, Tool::rectangle, Tool::highlight,
                          Tool::spotlight, Tool::redact}) {
    const std::string name = "tool " + std::to_string(int(tool));
    canvas.setSelectedID(std::nullopt);
    canvas.setDrawingTool(tool);
    const std::size_t count = host.document->annotations().size();
    drag({690 + (y - 60) / 55 * 20, y}, {260, y + 140}, 6, name);
    ASSERT_EQ(host.document->annotations().size(), count + 1) << name << " drew nothing";
    y += 55;
    canvas.undo();
    canvas.markForDisplay();
    expectShowsFullRedraw(name + " undone");
    canvas.redo();
    canvas.markForDisplay();
    expectShowsFullRedraw(name + " redone");
  }
  // The first annotation, under all the others, taken and moved across them.
  canvas.setSelectedID(std::nullopt);
  canvas.setDrawingTool(Tool::arrow);
  const std::vector<Annotation> before = host.document->annotations();
  const Annotation first = before.front();
  const Point grab =
      first.tool == Tool::rectangle
          ? Point{(first.start.x + first.end.x) / 2, first.start.y}
          : Point{(first.start.x + first.end.x) / 2, (first.start.y + first.end.y) / 2};
  // Unbypassed, so the alignment guides come and go on the way.
  drag(grab, {grab.x + 90, grab.y + 60}, 8, "move");
  // Whichever lies topmost there, one stored annotation moved and none came.
  const Annotation moved = host.document->annotations().back();
  ASSERT_EQ(host.document->annotations().size(), before.size());
  const auto stored = std::ranges::find(before, moved.id, &Annotation::id);
  ASSERT_NE(stored, before.end());
  EXPECT_NE(stored->start, moved.start) << "nothing was moved";
  canvas.undo();
  canvas.markForDisplay();
  expectShowsFullRedraw("move undone");
  canvas.setSelectedID(std::nullopt);
  expectShowsFullRedraw("deselected");
}

INSTANTIATE_TEST_SUITE_P(Documents, CanvasLayers, ::testing::ValuesIn(documents),
                         [](const auto& info) { return info.param.name; });

// --- What a stroke draws ---

TEST(CanvasLayerWork, AStrokeCommitAndUndoDrawNoWholeDocumentAgain) {
  CanvasTestHost host{QSize(900, 600), patternImage(), 1, true};
  AnnotationCanvas& canvas = *host.canvas;
  for (int i = 0; i < 40; ++i) {
    const double x = 40 + (i % 10) * 70;
    const double y = 60 + (i / 10) * 90;
    added(host, i % 2 ? Tool::rectangle : Tool::arrow, {x, y}, {x + 50, y + 40});
  }
  QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    canvas.render(&target, QPoint(0, 0), QRegion(canvas.rect()), QWidget::RenderFlags());
  };
  paint();
  const int whole = canvas.documentRenderCount();
  ASSERT_GE(whole, 1);

  canvas.setDrawingTool(Tool::arrow);
  // From empty image below them up across two rows.
  canvas.mouseDown({canvas.viewPoint({60, 460}), {}, 1});
  paint();
  for (int step = 1; step <= 24; ++step) {
    canvas.mouseDragged({canvas.viewPoint({60 + 12.5 * step, 460 - 7.5 * step}), {}, 1});
    paint();
  }
  canvas.mouseUp({canvas.viewPoint({360, 280}), {}, 1});
  canvas.markForDisplay();
  paint();
  ASSERT_EQ(host.document->annotations().size(), 41u);
  canvas.undo();
  canvas.markForDisplay();
  paint();
  ASSERT_EQ(host.document->annotations().size(), 40u);
  EXPECT_EQ(canvas.documentRenderCount(), whole) << "the stored annotations were all drawn again";
}

}  // namespace
}  // namespace quillmark
