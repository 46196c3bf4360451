#include "app/model/Annotation.h"
#include "app/model/AnnotationStyleEditing.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ShapeBorderSizing.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/model/ToolStyleChange.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillmark {
namespace {

namespace Editing = AnnotationStyleEditing;
using Editing::Context;
using Editing::TextBoxFit;

CaptureSnapshot snapshotOf(int width, int height, double density = 1) {
  QImage image(width, height, QImage::Format_Mono);
  image.fill(0);
  Composition composition;
  composition.padding = 0;
  return CaptureSnapshot{Uuid::random(), 1,    ImageRef::make(std::move(image)), density, {},
                         composition,    false};
}

// A canvas of 2400 by 1600 points shown at 0.4725 in a 1200 by 800 view.
Context viewContext(double magnification = 1) {
  Context context;
  context.canvasBounds = Rect(0, 0, 1200, 800);
  context.viewportSize = Size{1200, 800};
  context.margin = 22;
  context.magnification = magnification;
  return context;
}

Annotation apply(const std::vector<ToolStyleChange>& changes, const Annotation& annotation,
                 const CaptureSnapshot& snapshot, const Context& context,
                 TextBoxFit fit = TextBoxFit::refit, const Annotation* stored = nullptr) {
  return Editing::applying(changes, annotation, stored, snapshot, context, fit);
}

TEST(AnnotationStyleEditingTest, MetricsFollowTheViewOfTheCanvas) {
  const CaptureSnapshot snapshot = snapshotOf(2400, 1600);
  ASSERT_EQ(snapshot.canvasSize(), (Size{2400, 1600}));

  const Context unchanged = Editing::metrics(Context::defaultContext(), snapshot);
  EXPECT_EQ(unchanged, Context::defaultContext());
  EXPECT_EQ(unchanged.strokeScale, 1);
  EXPECT_EQ(unchanged.backingScale, 2);
  EXPECT_EQ(unchanged.margin, 22);

  const Context fitted = Editing::metrics(viewContext(), snapshot);
  EXPECT_DOUBLE_EQ(fitted.viewScale, 0.4725);
  EXPECT_NEAR(fitted.strokeScale, 1.3333, 1e-4);
  EXPECT_EQ(fitted.canvasBounds, viewContext().canvasBounds);

  const Context zoomed = Editing::metrics(viewContext(2), snapshot);
  EXPECT_DOUBLE_EQ(zoomed.viewScale, 0.945);
  EXPECT_NEAR(zoomed.strokeScale, 1.3333 / 2, 1e-4);

  EXPECT_EQ(Editing::metrics(viewContext(0), snapshot), Context::defaultContext());
  Context flat = viewContext();
  flat.canvasBounds = Rect(0, 0, 1200, 0);
  EXPECT_EQ(Editing::metrics(flat, snapshot), flat);
}

TEST(AnnotationStyleEditingTest, NewAnnotationsTakeTheViewsStrokeScale) {
  const CaptureSnapshot snapshot = snapshotOf(2400, 1600, 2);
  const Context m = Editing::metrics(viewContext(), snapshot);

  const Annotation freehand = Editing::configuredForCanvas(
      Annotation(Tool::freehand, {10, 10}, {10, 10}), snapshot, viewContext());
  EXPECT_EQ(freehand.strokeScale, 0.5);
  const Annotation arrow = Editing::configuredForCanvas(Annotation(Tool::arrow, {0, 0}, {90, 90}),
                                                        snapshot, viewContext());
  EXPECT_EQ(arrow.strokeScale, m.strokeScale);

  Annotation dotted(Tool::rectangle, {0, 0}, {90, 90});
  dotted.shapeBorderStyle = ShapeBorderStyle::dotted;
  dotted.shapeWidth = 1;
  const double minimum = ShapeBorderSizing::minimumWidth(
      Tool::rectangle, ShapeBorderStyle::dotted, m.viewScale, m.strokeScale, 2, m.backingScale);
  ASSERT_GT(minimum, 1);
  EXPECT_EQ(Editing::configuredForCanvas(dotted, snapshot, viewContext()).shapeWidth, minimum);
  dotted.shapeWidth = 50;
  EXPECT_EQ(Editing::configuredForCanvas(dotted, snapshot, viewContext()).shapeWidth, 50);
}

TEST(AnnotationStyleEditingTest, PatternedBordersStayWideEnoughToShow) {
  const CaptureSnapshot snapshot = snapshotOf(2400, 1600);
  // Zoomed out far, so the dots need a wide border.
  const Context context = viewContext(0.25);
  const Context m = Editing::metrics(context, snapshot);
  Annotation thin(Tool::rectangle, {0, 0}, {200, 100});
  thin.shapeWidth = 2;
  thin.strokeScale = 1;

  const Annotation dotted =
      apply({ToolStyleChange::shapeBorderStyle(ShapeBorderStyle::dotted)}, thin, snapshot, context);
  const double minimum = ShapeBorderSizing::minimumWidth(
      Tool::rectangle, ShapeBorderStyle::dotted, m.viewScale, m.strokeScale, 1, m.backingScale);
  EXPECT_EQ(dotted.shapeWidth, minimum);
  EXPECT_EQ(dotted.strokeScale, m.strokeScale);
  EXPECT_EQ(dotted.resolvedShapeBorderStyle(), ShapeBorderStyle::dotted);

  Annotation wide = thin;
  wide.shapeWidth = 90;
  const Annotation kept =
      apply({ToolStyleChange::shapeBorderStyle(ShapeBorderStyle::dotted)}, wide, snapshot, context);
  EXPECT_EQ(kept.shapeWidth, 90);
  EXPECT_EQ(kept.strokeScale, 1);

  // A width change resizes the stroke for the view; a colour change leaves it.
  const Annotation widened = apply({ToolStyleChange::width(10)}, thin, snapshot, context);
  EXPECT_EQ(widened.strokeScale, m.strokeScale);
  EXPECT_EQ(apply({ToolStyleChange::color(Ink::white)}, thin, snapshot, context).strokeScale, 1);
}

TEST(AnnotationStyleEditingTest, TextBoxesFollowTheirText) {
  const CaptureSnapshot snapshot = snapshotOf(1000, 800);
  Annotation text(Tool::text, {100, 100}, {400, 110});
  text.text = QStringLiteral("Some words");
  text.fontSize = 20;

  const Annotation larger =
      apply({ToolStyleChange::size(40)}, text, snapshot, Context::defaultContext());
  EXPECT_EQ(larger.fontSize, 40);
  EXPECT_EQ(larger.start, text.start);
  EXPECT_NEAR(larger.end.x - larger.start.x, 2 * (text.end.x - text.start.x), 1e-9);

  const Annotation recoloured =
      apply({ToolStyleChange::color(Ink::white)}, text, snapshot, Context::defaultContext());
  const double needed = std::ceil(CompositionRenderer::measuredTextSize(recoloured).height) + 2;
  EXPECT_EQ(recoloured.end.y - recoloured.start.y, std::max(needed, 24.0));
  EXPECT_EQ(recoloured.color, Ink::white);

  const Annotation untouched = apply({ToolStyleChange::color(Ink::white)}, text, snapshot,
                                     Context::defaultContext(), TextBoxFit::keep);
  // Without a refit the box is only normalised as the snapshot draws it.
  Annotation recolouredOnly = text;
  recolouredOnly.apply(ToolStyleChange::color(Ink::white));
  EXPECT_EQ(untouched, snapshot.normalizedAnnotation(recolouredOnly));

  // Refitting also brings a box that sticks out back onto the canvas.
  Annotation offside = text;
  offside.start = {900, 790};
  offside.end = {1200, 800};
  const Annotation brought =
      apply({ToolStyleChange::color(Ink::white)}, offside, snapshot, Context::defaultContext());
  const Rect box = CompositionRenderer::textBoxBounds(brought, 1);
  EXPECT_NEAR(box.maxX(), snapshot.canvasBounds().maxX(), 1e-9);
  EXPECT_NEAR(box.maxY(), snapshot.canvasBounds().maxY(), 1e-9);
}

TEST(AnnotationStyleEditingTest, ConstrainedToCanvas) {
  const CaptureSnapshot snapshot = snapshotOf(300, 200);
  const Rect canvas = snapshot.canvasBounds();
  Annotation text(Tool::text, {-50, 20}, {450, 60});
  text.text = QStringLiteral("A line of text far wider than the little canvas it sits on");
  text.fontSize = 20;
  const Rect before = CompositionRenderer::textBoxBounds(text, 1);
  ASSERT_GT(before.width(), canvas.width());
  const Annotation wide = Editing::constrainedToCanvas(text, snapshot);
  EXPECT_NEAR(CompositionRenderer::textBoxBounds(wide, 1).minX(), canvas.minX(), 1e-9);
  EXPECT_EQ(wide.end.x - wide.start.x, 500);

  Annotation inside(Tool::text, {10, 10}, {100, 40});
  inside.text = QStringLiteral("Hi");
  EXPECT_EQ(Editing::constrainedToCanvas(inside, snapshot), inside);
  Annotation above = inside;
  above.start.y = -30;
  above.end.y = 0;
  EXPECT_NEAR(
      CompositionRenderer::textBoxBounds(Editing::constrainedToCanvas(above, snapshot), 1).minY(),
      canvas.minY(), 1e-9);
  const Annotation rectangle(Tool::rectangle, {-500, -500}, {-400, -400});
  EXPECT_EQ(Editing::constrainedToCanvas(rectangle, snapshot), rectangle);
}

TEST(AnnotationStyleEditingTest, SpotlightEditsStartFromTheStoredCopy) {
  const CaptureSnapshot snapshot = snapshotOf(1000, 800);
  Annotation stored(Tool::spotlight, {100, 100}, {300, 300});
  Annotation shown = stored;
  shown.spotlightIntensity = 0.2;
  const Annotation edited = apply({ToolStyleChange::spotlightZoom(2)}, shown, snapshot,
                                  Context::defaultContext(), TextBoxFit::refit, &stored);
  EXPECT_EQ(edited.spotlightIntensity, stored.spotlightIntensity);
  EXPECT_EQ(edited.resolvedSpotlightZoom(), 2);
  const Annotation alone =
      apply({ToolStyleChange::spotlightZoom(2)}, shown, snapshot, Context::defaultContext());
  EXPECT_EQ(alone.spotlightIntensity, 0.2);
}

}  // namespace
}  // namespace quillmark
