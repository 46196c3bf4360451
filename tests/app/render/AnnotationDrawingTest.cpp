/*
 * Draws single annotations through CompositionRenderer into small bitmaps and checks the result,
 * either against stored reference images or by probing pixels. Small factories build the arrow,
 * shape, freehand, counter and highlight samples, and the tests change single fields on the copies
 * they get. One helper paints on white, for references and blending, and another on a transparent
 * canvas, where alpha tells drawn pixels from untouched ones. Both flip the y axis, so at scale 1
 * the coordinates of an annotation are also the pixel coordinates a test probes. The last test
 * uses a larger canvas and compares a hand-drawn shape's strokes with its separately drawn shadow.
 */
#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/HandDrawnBorder.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace quillmark {
namespace {

using test::near;
using test::pixel;

// The samples below are placed by hand to fit this size, and the probes rely on those places.
// Changing either value also changes the size of every reference image.
constexpr int canvasWidth = 120;
constexpr int canvasHeight = 80;

// A fixed identity, so the seeded highlight textures repeat.
Annotation withFixedId(Annotation annotation) {
  // The parse result is dereferenced without a check, so the literal must stay a well-formed UUID.
  annotation.id = *Uuid::parse("6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8");
  return annotation;
}

// Draws on white in a flipped context (y down, image points), scaled by `scale`.
QImage render(const Annotation& annotation, AnnotationPieces pieces = AnnotationPieces::all,
              double outline = 0, double scale = 1,
              const ShadowLighting& lighting = ShadowLighting::defaultLighting) {
  // The size is cut down to whole pixels, so a scale should give whole products. The tests here
  // use 1 and 2.
  const int width = static_cast<int>(canvasWidth * scale);
  const int height = static_cast<int>(canvasHeight * scale);
  GraphicsContext context = std::move(GraphicsContext::create(width, height).value());
  // The background is filled before the axes are flipped and scaled, while one unit is still one
  // bitmap pixel, so the rectangle covers the whole bitmap at any scale.
  context.setFillColor(Color::white);
  context.fill(Rect(0, 0, width, height));
  // The shift must come before the scaling, because it is given in bitmap pixels. At scale 2 the
  // height is 160, so the point (60, 40) goes to x = 120 and 160 - 2 × 40 = 80 up from the bottom,
  // which is also row 80 from the top.
  context.translateBy(0, height);
  context.scaleBy(scale, -scale);
  CompositionRenderer::drawAnnotation(annotation, pieces, context, outline, lighting);
  return context.makeImage();
}

// The arrow runs up and to the right for about 99 points, from (14, 62) to (104, 20). The tail and
// head probes in the fade test depend on these two ends.
Annotation arrow(ArrowPreset preset, ArrowPathStyle path, ArrowHeadStyle head) {
  Annotation a(Tool::arrow, Point{14, 62}, Point{104, 20});
  a.arrowPreset = preset;
  a.arrowPathStyle = path;
  a.arrowHead = head;
  a.arrowWidth = 14;
  // The annotation's own border width stays zero. The cases that show a border set only its colour
  // and hand the width to the renderer as the outline argument.
  a.arrowBorderWidth = 0;
  a.color = Ink{0.9, 0.1, 0.3, 1};
  return a;
}

Annotation shape(Tool tool, ShapeBorderStyle style, bool filled) {
  // The circle gets a square box of 44 by 44 so that it is not drawn as an ellipse, while the
  // rectangle gets 70 by 40. Both leave room on the canvas for a 5-point border outside the box.
  Annotation a = tool == Tool::circle ? Annotation(tool, Point{38, 12}, Point{82, 56})
                                      : Annotation(tool, Point{25, 20}, Point{95, 60});
  a.shapeBorderStyle = style;
  a.shapeWidth = 5;
  a.shapeColor = Ink{0.1, 0.4, 0.9, 1};
  a.shapeFilled = filled;
  a.shapeFillColor = Ink{1, 0.85, 0.2, 1};
  // The hand-drawn border is seeded from the identity.
  return withFixedId(a);
}

Annotation freehand(FreehandInkStyle style) {
  Annotation a(Tool::freehand, Point{12, 40}, Point{108, 40});
  // These points are offsets from the start, not canvas positions: {96, -14} lands on (108, 26).
  // They swing to both sides of the start's height, so the stroke has curves in both directions.
  a.freehandPoints = std::vector<Point>{{0, 0},   {12, -16}, {26, -20}, {40, -8}, {52, 10},
                                        {66, 18}, {80, 8},   {90, -10}, {96, -14}};
  a.freehandStyle = style;
  // Freehand strokes take their thickness from the shape width, so 8 gives a radius of 4, which
  // the dot test below relies on.
  a.shapeWidth = 8;
  a.color = Ink{0.15, 0.3, 0.85, 1};
  a.freehandGlowColor = Ink{0.2, 1, 0.6, 1};
  return a;
}

Annotation counter(std::int64_t number, CounterTreatment treatment) {
  // Start and end are the same point because a counter has no extent of its own. Its number is
  // centred on the start and its size comes from counterSize.
  Annotation a(Tool::counter, Point{60, 40}, Point{60, 40});
  a.number = number;
  a.counterSize = 40;
  a.counterTreatment = treatment;
  a.counterBackground = Ink{0.9, 0.15, 0.3, 1};
  a.counterForeground = Ink::white;
  a.counterBorder = Ink::white;
  a.counterBorderWidth = 3;
  return a;
}

Annotation highlight(HighlightStyle style, double rounding) {
  Annotation a(Tool::highlight, Point{10, 20}, Point{110, 60});
  // Two bars as fractions of the 100 by 40 box, like two lines of marked text. The first covers y
  // from 20 to 36 and the second y from 42 to 58, over 70 % of the width. The gap between them
  // includes y = 40, the middle of the box.
  a.highlightRects = std::vector<Rect>{Rect(0, 0, 1, 0.4), Rect(0, 0.55, 0.7, 0.4)};
  a.highlightStyle = style;
  a.rectangleRounding = rounding;
  a.highlightColor = Ink{1, 0.9, 0.2, 1};
  a.highlightIntensity = 0.6;
  return withFixedId(a);
}

// One row of the reference table. Rows are filled by position, so a row that sets only the
// tolerance must still write the outline's 0 before it.
struct ReferenceCase {
  // Serves both as the reference image's name and, with hyphens replaced, as the test's name, so
  // it must be unique in the table.
  std::string name;
  // Builds the annotation only when the test runs, so listing the table draws nothing and creates
  // no annotations.
  std::function<Annotation()> make;
  // Border width given to the renderer separately from the annotation. Only the bordered and the
  // hollow arrow use a value other than 0.
  double outline = 0;
  // Channel tolerance: antialiased edges and blurs may move by a step or two
  // between builds; the textures and text a little more.
  int tolerance = 4;
};

// Adding a row adds a test, which then needs a reference image under the same name. Loops cover
// the regular combinations, and single rows cover effects that need extra fields.
std::vector<ReferenceCase> referenceCases() {
  std::vector<ReferenceCase> cases;
  const std::pair<ArrowPreset, const char*> presets[] = {{ArrowPreset::basic, "basic"},
                                                         {ArrowPreset::handDrawn, "hand-drawn"},
                                                         {ArrowPreset::cartoon, "cartoon"},
                                                         {ArrowPreset::marker, "marker"}};
  const std::pair<ArrowPathStyle, const char*> paths[] = {{ArrowPathStyle::standard, "standard"},
                                                          {ArrowPathStyle::curved, "curved"},
                                                          {ArrowPathStyle::angled, "angled"},
                                                          {ArrowPathStyle::dashed, "dashed"}};
  // Four presets times four path styles give 16 rows, named like "arrow-basic-standard", all with
  // the filled head.
  for (const auto& [preset, presetName] : presets) {
    for (const auto& [path, pathName] : paths) {
      // The closure must capture by value: it runs long after this function has returned, when the
      // local arrays the loop variables refer to are gone.
      cases.push_back({std::string("arrow-") + presetName + "-" + pathName,
                       [=] { return arrow(preset, path, ArrowHeadStyle::filled); }});
    }
  }
  const std::pair<ArrowHeadStyle, const char*> heads[] = {
      {ArrowHeadStyle::open, "open"},
      {ArrowHeadStyle::doubleEnded, "double"},
      {ArrowHeadStyle::doubleOpen, "double-open"},
      {ArrowHeadStyle::none, "none"}};
  // The filled head is left out here because "arrow-basic-standard" above already draws it with
  // the same preset and path.
  for (const auto& [head, headName] : heads) {
    cases.push_back({std::string("arrow-head-") + headName,
                     [=] { return arrow(ArrowPreset::basic, ArrowPathStyle::standard, head); }});
  }
  cases.push_back({"arrow-glow", [] {
                     Annotation a =
                         arrow(ArrowPreset::basic, ArrowPathStyle::curved, ArrowHeadStyle::filled);
                     a.arrowGlow = true;
                     a.arrowGlowColor = Ink{0.2, 0.8, 1, 1};
                     return a;
                   }});
  cases.push_back({"arrow-border-shadow",
                   [] {
                     Annotation a =
                         arrow(ArrowPreset::basic, ArrowPathStyle::curved, ArrowHeadStyle::filled);
                     a.arrowBorder = Ink{1, 0.84, 0.04, 1};
                     a.arrowShadow = true;
                     return a;
                   },
                   3});
  cases.push_back({"arrow-hollow",
                   [] {
                     Annotation a = arrow(ArrowPreset::basic, ArrowPathStyle::standard,
                                          ArrowHeadStyle::filled);
                     a.arrowBorder = Ink{0.1, 0.1, 0.1, 1};
                     // With the stroke hidden, the border is what remains to be seen, so this row
                     // needs its outline width of 2.
                     a.arrowStrokeVisible = false;
                     return a;
                   },
                   2});
  cases.push_back({"arrow-tail-fade", [] {
                     Annotation a = arrow(ArrowPreset::basic, ArrowPathStyle::standard,
                                          ArrowHeadStyle::filled);
                     a.fadeTail = true;
                     return a;
                   }});
  cases.push_back({"arrow-sticker", [] {
                     Annotation a = arrow(ArrowPreset::cartoon, ArrowPathStyle::curved,
                                          ArrowHeadStyle::filled);
                     AnnotationShadow sticker;
                     sticker.elevation = ShadowElevation::sticker;
                     a.shadow = sticker;
                     return a;
                   }});

  const std::pair<ShapeBorderStyle, const char*> borders[] = {
      {ShapeBorderStyle::solid, "solid"},
      {ShapeBorderStyle::dashed, "dashed"},
      {ShapeBorderStyle::dotted, "dotted"},
      {ShapeBorderStyle::handDrawn, "hand-drawn"}};
  // Each tool gives seven rows: four border styles without a fill, then filled, glow and shadow.
  for (const Tool tool : {Tool::rectangle, Tool::circle}) {
    const std::string toolName = tool == Tool::rectangle ? "rectangle" : "circle";
    for (const auto& [style, styleName] : borders) {
      cases.push_back({toolName + "-" + styleName, [=] { return shape(tool, style, false); }});
    }
    cases.push_back(
        {toolName + "-filled", [=] { return shape(tool, ShapeBorderStyle::solid, true); }});
    cases.push_back({toolName + "-glow", [=] {
                       Annotation a = shape(tool, ShapeBorderStyle::solid, false);
                       a.shapeGlow = 0.8;
                       return a;
                     }});
    // The shadow row is filled, unlike the glow row, so the fill, the border and the shadow are
    // all in one image.
    cases.push_back({toolName + "-shadow", [=] {
                       Annotation a = shape(tool, ShapeBorderStyle::solid, true);
                       a.shapeShadow = 1;
                       return a;
                     }});
  }
  // Combines rounding, fill, shadow and half opacity, where fading each part on its own would let
  // the shadow show through the fill.
  cases.push_back({"rectangle-rounded-half-opacity", [] {
                     Annotation a = shape(Tool::rectangle, ShapeBorderStyle::solid, true);
                     a.rectangleRounding = 0.5;
                     a.shapeShadow = 1;
                     a.shapeOpacity = 0.5;
                     return a;
                   }});

  cases.push_back({"highlight-clean", [] { return highlight(HighlightStyle::clean, 0.2); }});
  cases.push_back(
      {"highlight-handmade", [] { return highlight(HighlightStyle::handmade, 0.2); }, 0, 6});
  // Differs from the row before only in its rounding of 0. The textured rows allow a tolerance of
  // 6 instead of 4.
  cases.push_back(
      {"highlight-handmade-chisel", [] { return highlight(HighlightStyle::handmade, 0); }, 0, 6});

  const std::pair<CounterTreatment, const char*> treatments[] = {
      {CounterTreatment::filledCircle, "circle"},
      {CounterTreatment::filledSquare, "square"},
      {CounterTreatment::pin, "pin"}};
  for (const auto& [treatment, treatmentName] : treatments) {
    cases.push_back(
        {std::string("counter-") + treatmentName, [=] { return counter(7, treatment); }, 0, 6});
  }
  // Three digits have to fit the same 40-point badge that the other rows use for one.
  cases.push_back(
      {"counter-three-digits", [] { return counter(128, CounterTreatment::filledCircle); }, 0, 6});
  // On the white canvas a punched number looks much like a white one, since the canvas shows
  // through the hole. The test on the transparent canvas below tells the two apart.
  cases.push_back({"counter-punched",
                   [] {
                     Annotation a = counter(4, CounterTreatment::filledCircle);
                     a.counterForeground = Ink::clear;
                     return a;
                   },
                   0, 6});
  cases.push_back({"counter-graded-shadow",
                   [] {
                     Annotation a = counter(1, CounterTreatment::filledCircle);
                     AnnotationShadow shadow;
                     shadow.elevation = ShadowElevation::floating;
                     shadow.intensity = 6;
                     a.shadow = shadow;
                     return a;
                   },
                   0, 6});
  cases.push_back({"counter-sticker-pin",
                   [] {
                     Annotation a = counter(2, CounterTreatment::pin);
                     a.counterBorderWidth = 0;
                     AnnotationShadow shadow;
                     shadow.elevation = ShadowElevation::sticker;
                     a.shadow = shadow;
                     return a;
                   },
                   0, 6});

  const std::pair<FreehandInkStyle, const char*> inks[] = {
      {FreehandInkStyle::pen, "pen"},
      {FreehandInkStyle::marker, "marker"},
      {FreehandInkStyle::pencil, "pencil"},
      {FreehandInkStyle::dashed, "dashed"},
      {FreehandInkStyle::calligraphy, "calligraphy"},
      {FreehandInkStyle::atomicGlow, "atomic-glow"}};
  for (const auto& [ink, inkName] : inks) {
    cases.push_back({std::string("freehand-") + inkName, [=] { return freehand(ink); }});
  }
  cases.push_back({"freehand-smoothed", [] {
                     Annotation a = freehand(FreehandInkStyle::pen);
                     a.freehandSmoothing = 0.8;
                     // The refresh has to follow the change of smoothing, or it would run with the
                     // old value.
                     a.refreshFreehandProcessing();
                     return a;
                   }});
  cases.push_back({"freehand-ellipse", [] {
                     Annotation a = freehand(FreehandInkStyle::pen);
                     a.freehandEllipse = FreehandEllipse{Point{48, 0}, Size{40, 22}, 0.3};
                     return a;
                   }});
  cases.push_back({"freehand-glow-shadow", [] {
                     Annotation a = freehand(FreehandInkStyle::pen);
                     a.shapeGlow = 0.5;
                     AnnotationShadow shadow;
                     shadow.elevation = ShadowElevation::floating;
                     a.shadow = shadow;
                     return a;
                   }});
  return cases;
}

class AnnotationReferenceTest : public testing::TestWithParam<ReferenceCase> {};

// The comparison returns an empty text when the images agree within the tolerance. Comparing with
// "" instead of testing a flag puts the reason for a mismatch into the failure message.
TEST_P(AnnotationReferenceTest, MatchesReference) {
  const ReferenceCase& row = GetParam();
  const QImage image = render(row.make(), AnnotationPieces::all, row.outline);
  EXPECT_EQ(test::compareWithReference(image, "annotations/" + row.name, row.tolerance), "");
}

INSTANTIATE_TEST_SUITE_P(Tools, AnnotationReferenceTest, testing::ValuesIn(referenceCases()),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                           std::string name = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names. Two rows that differ only in a hyphen and an underscore would
                           // therefore collide.
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// Probes on a transparent canvas, where holes and untouched pixels show.
QImage renderClear(const Annotation& annotation, AnnotationPieces pieces = AnnotationPieces::all) {
  // Nothing is filled first, so a pixel keeps alpha 0 unless the annotation paints it.
  GraphicsContext context = std::move(GraphicsContext::create(canvasWidth, canvasHeight).value());
  context.translateBy(0, canvasHeight);
  context.scaleBy(1, -1);
  CompositionRenderer::drawAnnotation(annotation, pieces, context, 0,
                                      ShadowLighting::defaultLighting);
  return context.makeImage();
}

// The expected colours are the inks times 255: the fill's 0.85 gives 217 and 0.2 gives 51, the
// border's 0.1, 0.4 and 0.9 give 26, 102 and 230, and an opacity of 0.5 gives alpha 128. A shadow
// showing through the fill would raise that alpha and darken the colour. At opacity 0 the shadow
// must vanish too.
TEST(AnnotationDrawingTest, OpacityFadesShapesAsOnePieceAndZeroDrawsNothing) {
  Annotation a = shape(Tool::rectangle, ShapeBorderStyle::solid, true);
  a.shapeShadow = 1;
  a.shapeOpacity = 0;
  EXPECT_TRUE(test::isBlank(renderClear(a)));
  a.shapeOpacity = 0.5;
  const QImage half = renderClear(a);
  // Inside the fill: the fill alone at half strength, no shadow beneath it.
  EXPECT_TRUE(near(pixel(half, 60, 40), QColor(255, 217, 51, 128), 3));
  // The border band at half strength too.
  EXPECT_TRUE(near(pixel(half, 22, 40), QColor(26, 102, 230, 128), 3));
}

// The left edge is at x = 25 and the border is 5 wide, so the band runs from x = 20 to 25. The
// three probes at 27, 22 and 18 fall on either side of it and within it.
TEST(AnnotationDrawingTest, SolidBorderLiesOutsideTheShape) {
  const QImage image = renderClear(shape(Tool::rectangle, ShapeBorderStyle::solid, false));
  EXPECT_EQ(pixel(image, 27, 40).alpha(), 0);    // inside the edge
  EXPECT_EQ(pixel(image, 22, 40).alpha(), 255);  // within the 5-point band
  EXPECT_EQ(pixel(image, 18, 40).alpha(), 0);    // beyond it
}

TEST(AnnotationDrawingTest, ShadowFallsOutsideTranslucentShapeOnly) {
  Annotation a = shape(Tool::rectangle, ShapeBorderStyle::solid, true);
  // An alpha of 0.3 gives 77 of 255, so any shadow left under the fill would push the probed alpha
  // above the tolerance of 3.
  a.shapeFillColor = Ink{1, 0.85, 0.2, 0.3};
  a.shapeShadow = 1;
  const QImage image = renderClear(a);
  // The fill alone inside: the shadow is knocked out under it.
  EXPECT_TRUE(near(pixel(image, 60, 40), QColor(255, 217, 51, 77), 3));
  // The light from 120 degrees throws it down and to the side, below the border.
  EXPECT_GT(pixel(image, 60, 70).alpha(), 0);
}

TEST(AnnotationDrawingTest, ShadowOnlyDrawsNoContent) {
  Annotation plain = shape(Tool::rectangle, ShapeBorderStyle::solid, true);
  // Without a shadow set, asking for the shadow alone must leave the canvas empty rather than fall
  // back to the content.
  EXPECT_TRUE(test::isBlank(renderClear(plain, AnnotationPieces::shadowOnly)));
  plain.shapeShadow = 1;
  const QImage shadow = renderClear(plain, AnnotationPieces::shadowOnly);
  // The middle stays clear even though no fill is drawn, so the knock-out depends on the shape and
  // not on its content being painted. The point (60, 70) lies below the border, which ends at y =
  // 65.
  EXPECT_EQ(pixel(shadow, 60, 40).alpha(), 0);
  EXPECT_GT(pixel(shadow, 60, 70).alpha(), 0);
}

TEST(AnnotationDrawingTest, CleanHighlightMultipliesOntoWhite) {
  Annotation a = highlight(HighlightStyle::clean, 0);
  // Without the bars the highlight fills its whole box. With them, the probe at y = 40 would fall
  // into the gap between the two.
  a.highlightRects.reset();
  a.highlightIntensity = 0.35;
  a.highlightColor = Ink{1, 0.9, 0.2, 1};
  const QImage image = render(a);
  // White times the colour, at 35 %: (1, 0.965, 0.72).
  EXPECT_TRUE(near(pixel(image, 60, 40), QColor(255, 246, 184, 255), 2));
  // A fully transparent colour must leave the white exactly as it was, hence the tolerance of 0.
  a.highlightColor = Ink{1, 0.9, 0.2, 0};
  EXPECT_TRUE(near(pixel(render(a), 60, 40), QColor(255, 255, 255), 0));
}

TEST(AnnotationDrawingTest, HandmadeHighlightRepeatsAndDependsOnIdentity) {
  const Annotation a = highlight(HighlightStyle::handmade, 0.2);
  // A tolerance of 0 makes this exact: a texture seeded from anything that changes between two
  // draws would fail here.
  EXPECT_EQ(test::compareImages(render(a), render(a), 0), "");
  Annotation other = a;
  // Only the first digit of the identity differs, so nothing else can account for a different
  // texture.
  other.id = *Uuid::parse("0F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8");
  EXPECT_NE(test::compareImages(render(a), render(other), 0), "");
}

TEST(AnnotationDrawingTest, PunchedCounterNumberIsAHole) {
  Annotation a = counter(4, CounterTreatment::filledCircle);
  const QImage solid = renderClear(a);
  a.counterForeground = Ink::clear;
  const QImage punched = renderClear(a);
  int holes = 0;
  for (int y = 30; y < 50; ++y) {
    for (int x = 50; x < 70; ++x) {
      // A pixel counts only if it is pure white in the solid badge and fully clear in the punched
      // one, which leaves out the soft edges of the digit. If a clear ink merely skipped the
      // number, the badge would show there with alpha 255 and the count would be 0.
      if (pixel(solid, x, y) == QColor(255, 255, 255, 255) && pixel(punched, x, y).alpha() == 0) {
        ++holes;
      }
    }
  }
  EXPECT_GT(holes, 20);
  EXPECT_EQ(pixel(punched, 60, 24).alpha(), 255);  // the badge above the number
}

TEST(AnnotationDrawingTest, CounterNumberInkIsCentredOnStart) {
  for (const std::int64_t number : {1, 7, 42}) {
    Annotation a = counter(number, CounterTreatment::filledCircle);
    // With border and background clear, only the ink of the number is left to weigh.
    a.counterBorder = Ink::clear;
    a.counterBackground = Ink::clear;
    a.counterForeground = Ink::black;
    const QImage image = renderClear(a);
    double weighted = 0, total = 0, weightedY = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const double alpha = pixel(image, x, y).alpha();
        // The centre of the ink is the average of the pixel centres weighted by alpha, hence the
        // added 0.5. Equal alpha in columns 59 and 60 gives (59.5 + 60.5) / 2 = 60, the start's x.
        weighted += (x + 0.5) * alpha;
        weightedY += (y + 0.5) * alpha;
        total += alpha;
      }
    }
    // Stops before the divisions below, which an empty image would turn into 0 / 0.
    ASSERT_GT(total, 0) << number;
    EXPECT_NEAR(weighted / total, 60, 0.75) << number;
    EXPECT_NEAR(weightedY / total, 40, 2.5) << number;
  }
}

TEST(AnnotationDrawingTest, FreehandDotIsACircleOfTheStrokeWidth) {
  Annotation a = freehand(FreehandInkStyle::pen);
  // Three equal points make a stroke without length, which must still leave a mark. The offsets
  // are zero, so the dot sits on the start at (12, 40).
  a.freehandPoints = std::vector<Point>{{0, 0}, {0, 0}, {0, 0}};
  const QImage image = renderClear(a);
  EXPECT_EQ(pixel(image, 12, 40).alpha(), 255);
  EXPECT_EQ(pixel(image, 12, 46).alpha(), 0);  // beyond the radius of 4
}

TEST(AnnotationDrawingTest, ShortArrowDrawsNothing) {
  Annotation a = arrow(ArrowPreset::basic, ArrowPathStyle::standard, ArrowHeadStyle::filled);
  // Half a point long and perfectly level, so the arrow is too short to draw but not of zero
  // length.
  a.end = Point{a.start.x + 0.5, a.start.y};
  EXPECT_TRUE(test::isBlank(renderClear(a)));
}

TEST(AnnotationDrawingTest, TailFadeKeepsTheHeadOpaque) {
  Annotation a = arrow(ArrowPreset::basic, ArrowPathStyle::standard, ArrowHeadStyle::filled);
  a.fadeTail = true;
  const QImage image = renderClear(a);
  // This pixel is about 2.5 points from the start, where the fade is nearly complete. The head
  // probe lies about 86 of the arrow's 99 points along and 2 points off its axis, where the fade
  // must have ended.
  EXPECT_LT(pixel(image, 16, 61).alpha(), 40);   // the tail
  EXPECT_EQ(pixel(image, 92, 27).alpha(), 255);  // inside the head
}

TEST(AnnotationDrawingTest, ContextScaledByTwoShowsTheSameDrawing) {
  Annotation a = shape(Tool::rectangle, ShapeBorderStyle::solid, true);
  a.shapeShadow = 1;
  const QImage one = render(a);
  const QImage two = render(a, AnnotationPieces::all, 0, 2);
  // The same point of the drawing lies at twice the pixel position in the larger image.
  EXPECT_TRUE(near(pixel(one, 60, 40), pixel(two, 120, 80), 2));
  // The shadow on the same side, below the shape.
  EXPECT_LT(pixel(two, 120, 140).red(), 255);
}

TEST(AnnotationDrawingTest, PreviewEntryIsPutBackAndKeysIgnorePosition) {
  // Stays in force until the test ends, so the keys and both drawings below are made with preview
  // artwork on.
  const RenderThreadState::PreviewArtworkScope artwork(true);
  Annotation a = arrow(ArrowPreset::basic, ArrowPathStyle::curved, ArrowHeadStyle::filled);
  Annotation moved = a;
  // Both ends move by the same (7, 3), so size, direction and identity stay as they were and only
  // the position differs.
  moved.start = Point{a.start.x + 7, a.start.y + 3};
  moved.end = Point{a.end.x + 7, a.end.y + 3};
  EXPECT_EQ(CompositionRenderer::previewAnnotationKey(a, "-x"),
            CompositionRenderer::previewAnnotationKey(moved, "-x"));
  EXPECT_NE(CompositionRenderer::previewAnnotationKey(a, "-x"),
            CompositionRenderer::previewAnnotationKey(a, "-y"));
  // Drawing may change the thread's preview entry while it works but must restore it. The loop
  // tries this with no entry set and with one already set by a caller.
  for (const std::optional<std::string>& before :
       {std::optional<std::string>(), std::optional<std::string>("outer")}) {
    RenderThreadState::setPreviewAnnotation(before);
    render(a);
    render(highlight(HighlightStyle::handmade, 0));
    EXPECT_EQ(RenderThreadState::previewAnnotation(), before);
  }
  // The entry belongs to the thread and outlives the test, so "outer" would otherwise carry over
  // into later tests.
  RenderThreadState::setPreviewAnnotation(std::nullopt);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// A large hand-drawn shape's strokes bulge well past its border band. Every
// stroke pixel outside the outline the shadow knocks out casts the shadow,
// so the shadow's own drawing covers it: where it does not, the shadow was
// cut at the edge of a layer that missed the bulges. The strokes drawn
// without a shadow are the reference.
TEST(HandDrawnShadow, EveryBulgeOfTheStrokesCastsItsShadow) {
  for (const Tool tool : {Tool::rectangle, Tool::circle}) {
    SCOPED_TRACE(tool == Tool::rectangle ? "rectangle" : "circle");
    // The shape leaves 150 points free on each side of the 600-point canvas, so neither the bulges
    // nor the shadow are cut by the canvas itself.
    Annotation shape(tool, Point{150, 150}, Point{450, 450});
    shape.id = *Uuid::parse("0B7E1A52-3C4D-4E5F-8A6B-7C8D9E0F1A2B");
    shape.shapeBorderStyle = ShapeBorderStyle::handDrawn;
    shape.shapeWidth = 24;
    shape.shapeColor = Ink{0.1, 0.4, 0.9, 1};
    shape.shadow = AnnotationShadow::subtleDefault;

    constexpr int side = 600;
    GraphicsContext shadowContext = test::flippedContext(side, side);
    CompositionRenderer::drawAnnotationShadow(shape, nullptr, shadowContext, 0,
                                              ShadowLighting::defaultLighting);
    const QImage shadow = shadowContext.makeImage();
    // The copy keeps the identity that seeds the strokes, so both drawings have the same bulges.
    // Only the shadow's elevation is changed, to none.
    Annotation unshadowed = shape;
    AnnotationShadow none = AnnotationShadow::subtleDefault;
    none.elevation = ShadowElevation::none;
    unshadowed.shadow = none;
    GraphicsContext strokesContext = test::flippedContext(side, side);
    CompositionRenderer::drawAnnotation(unshadowed, AnnotationPieces::all, strokesContext, 0,
                                        ShadowLighting::defaultLighting);
    const QImage strokes = strokesContext.makeImage();

    // What the knock-out removes, with a pixel to spare for its edge.
    const QPainterPath knockedOut =
        CompositionRenderer::shapePath(shape, shape.scaledShapeWidth() + 1.5);
    int covered = 0;
    int missing = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        // Skips soft edges and empty pixels, so only fully opaque stroke pixels are required to
        // have a shadow.
        if (qAlpha(strokes.pixel(x, y)) < 255) continue;
        // The path is a filled area, so this drops the strokes inside the shape as well as those
        // in its band. Pixels are tested at their centres.
        if (knockedOut.contains(QPointF(x + 0.5, y + 0.5))) continue;
        if (qAlpha(shadow.pixel(x, y)) > 0) {
          ++covered;
        } else {
          ++missing;
        }
      }
    }
    // Guards against an empty pass: if no stroke left the band, nothing would be compared and the
    // count of missing pixels would be 0 anyway.
    EXPECT_GT(covered, 500) << "the strokes reach past the border band";
    EXPECT_EQ(missing, 0) << "the shadow is cut off at the bulges";
  }
}

}  // namespace
}  // namespace quillmark
