/*
 * Tests how watermarks are drawn, coloured and cached, from the single text line up to whole
 * rendered images. Most tests draw into a transparent bitmap built by `imageContext`, then measure
 * the pixels: where ink starts, how opaque it is, how many pixels match a colour. Placement and
 * pitch checks take their expected numbers from `watermarkLine`, so measured and drawn text share
 * one set of metrics. Several tests read caches shared by the whole process, so they compare
 * counts with a value taken at their start. The last group goes through `renderImage` and ends
 * with a comparison against a stored reference sheet.
 */
#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/WatermarkStyle.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RenderThreadState.h"
#include "app/render/WatermarkDrawing.h"
#include "app/render/WatermarkTone.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace quillmark {
namespace {

using CompositionRenderer::drawClassicWatermark;
using CompositionRenderer::drawWatermark;
using CompositionRenderer::watermarkContrastCache;
using CompositionRenderer::watermarkIsLight;
using CompositionRenderer::WatermarkLine;
using CompositionRenderer::watermarkLine;
using CompositionRenderer::WatermarkTone;
using CompositionRenderer::WatermarkToneCache;
using CompositionRenderer::watermarkToneCache;

// Stands in for a width, height or intensity that is not a number.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A transparent bitmap for an image of width × height points drawn at
// `scale` pixels a point, flipped so that y grows downwards.
GraphicsContext imageContext(double width, double height, double scale) {
  // Sizes are rounded up to whole pixels, so a fractional size still gets a pixel for its last
  // part.
  Expected<GraphicsContext, RenderError> context = CompositionRenderer::makeBitmapContext(
      std::int64_t(std::ceil(width * scale)), std::int64_t(std::ceil(height * scale)));
  EXPECT_TRUE(context);
  // The shift comes before the scale, so it counts in pixels. With height 80 and scale 2, y = 0
  // lands at 160 and y = 80 at 0; in the other order the shift itself would be scaled and flipped.
  context->translateBy(0, std::ceil(height * scale));
  context->scaleBy(scale, -scale);
  return std::move(*context);
}

// The pixels holding ink (alpha above `threshold`), y down; null when none.
QRect inkBounds(const QImage& image, int threshold = 0) {
  // A default QRect is null, and uniting a null rectangle with a pixel gives just that pixel, so
  // the first ink found sets the bounds. QRect's right and bottom are inclusive, which is why
  // callers add 1 to them to get the far edge.
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).alpha() > threshold) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

// Antialiased edges only lower a pixel's alpha, so the maximum is the opacity of fully covered
// ink. A blank image gives 0.
int maximumAlpha(const QImage& image) {
  int maximum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      maximum = std::max(maximum, image.pixelColor(x, y).alpha());
    }
  }
  return maximum;
}

// The tolerance is passed on to `test::near`; the count is of pixels, so thresholds in the callers
// depend on text size and bitmap scale.
int countNear(const QImage& image, QColor colour, int tolerance) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (test::near(image.pixelColor(x, y), colour, tolerance)) ++count;
    }
  }
  return count;
}

// Where runs of ink begin along one axis, runs closer than `gap` pixels merged.
std::vector<int> runStarts(const std::vector<bool>& inked, int gap) {
  // The gap is measured from the last inked index, not from the start of the run. With a gap of 40
  // and ink at 0, 5, 30 and 90, the runs start at 0 and 90, since 90 - 30 is over 40 and the
  // smaller steps are not.
  std::vector<int> starts;
  // Puts the imagined previous ink gap + 1 away from index 0, so that ink at the very first index
  // opens a run.
  int lastInk = -gap - 1;
  for (int i = 0; i < int(inked.size()); ++i) {
    if (!inked[i]) continue;
    if (i - lastInk > gap) starts.push_back(i);
    lastInk = i;
  }
  return starts;
}

// Fields not set here keep the defaults of `WatermarkStyle`, and each test then overrides the ones
// it measures. The appearance is fixed to standard so that the subtle look has to be asked for.
WatermarkStyle styleOf(WatermarkType type, WatermarkColorMode mode = WatermarkColorMode::light) {
  WatermarkStyle style;
  style.type = type;
  style.colorMode = mode;
  style.appearance = WatermarkAppearance::standard;
  return style;
}

// The box is given as two opposite corners in image points and then normalised against `snapshot`.
// The result belongs with that snapshot: another image size or crop could place it elsewhere.
Annotation redaction(const CaptureSnapshot& snapshot, const Rect& bounds, RedactionColor color) {
  Annotation annotation(Tool::redact, bounds.origin, Point{bounds.maxX(), bounds.maxY()});
  annotation.redactionTreatment = RedactionTreatment::solid;
  annotation.redactionColor = color;
  return snapshot.normalizedAnnotation(annotation);
}

// ARGB32 has an alpha channel, which the transparent image among the brightness cases needs.
QImage filled(int width, int height, QColor colour) {
  return test::filledImage(width, height, colour, QImage::Format_ARGB32);
}

// ---------------------------------------------------------------------------
// Nothing drawn

enum class Kind { classic, single, tiled };

// One call that must leave no ink. The width and height are the ones handed to the drawing
// function; the defaults match the bitmap, so a row overrides them only when the size itself is
// the bad input.
struct BlankCase {
  // Becomes part of the gtest test name, so it must be unique within its table and hold only ASCII
  // letters, digits and underscores.
  const char* name;
  Kind kind;
  QString text;
  double intensity;
  double width = 120;
  double height = 80;
};

// gtest finds this overload by argument-dependent lookup and prints the row's name in a failure,
// not a dump of its bytes.
void PrintTo(const BlankCase& row, std::ostream* out) {
  *out << row.name;
}

class WatermarkDrawsNothing : public testing::TestWithParam<BlankCase> {};

TEST_P(WatermarkDrawsNothing, LeavesTheBitmapTransparent) {
  const BlankCase& row = GetParam();
  // The bitmap keeps a fixed, valid size whatever the row says. A NaN width must reach the
  // watermark code and not the pixel size computed in `imageContext`.
  GraphicsContext context = imageContext(120, 80, 1);
  if (row.kind == Kind::classic) {
    drawClassicWatermark(row.text, context, row.width, row.height, row.intensity);
  } else {
    drawWatermark(row.text,
                  styleOf(row.kind == Kind::single ? WatermarkType::single : WatermarkType::tiled),
                  true, context, row.width, row.height, 1, row.intensity);
  }
  EXPECT_TRUE(test::isBlank(context.image()));
}

// Each row spoils one input: the text, the intensity or the size. An intensity that is NaN is not
// among them because it does draw, as the opacity table below shows.
INSTANTIATE_TEST_SUITE_P(
    Watermark, WatermarkDrawsNothing,
    testing::Values(BlankCase{"classicEmptyText", Kind::classic, "", 1},
                    BlankCase{"singleEmptyText", Kind::single, "", 1},
                    BlankCase{"tiledEmptyText", Kind::tiled, "", 1},
                    BlankCase{"classicZeroIntensity", Kind::classic, "Mark", 0},
                    BlankCase{"singleZeroIntensity", Kind::single, "Mark", 0},
                    BlankCase{"tiledNegativeIntensity", Kind::tiled, "Mark", -0.5},
                    BlankCase{"classicWidthNotFinite", Kind::classic, "Mark", 1, nan, 80},
                    BlankCase{"tiledHeightNotFinite", Kind::tiled, "Mark", 1, 120, nan},
                    BlankCase{"singleZeroWidth", Kind::single, "Mark", 1, 0, 80}),
    [](const testing::TestParamInfo<BlankCase>& info) { return std::string(info.param.name); });

TEST(WatermarkDrawing, DrawsNothingWhereTheClipIsEmpty) {
  GraphicsContext context = imageContext(120, 80, 1);
  // The rectangle lies wholly outside the 120 × 80 bitmap, so its intersection with the drawable
  // area is empty and neither call may leave a pixel.
  context.clipToRect(Rect(500, 500, 10, 10));
  drawWatermark("Mark", styleOf(WatermarkType::tiled), true, context, 120, 80, 1, 1);
  drawClassicWatermark("Mark", context, 120, 80, 1);
  EXPECT_TRUE(test::isBlank(context.image()));
}

// ---------------------------------------------------------------------------
// Opacity

struct OpacityCase {
  // The remaining fields are the inputs, and `alpha` is the expected opacity as a fraction of 1,
  // multiplied by 255 in the test.
  const char* name;
  WatermarkType type;
  WatermarkAppearance appearance;
  double intensity;
  double alpha;
};

void PrintTo(const OpacityCase& row, std::ostream* out) {
  *out << row.name;
}

class WatermarkOpacity : public testing::TestWithParam<OpacityCase> {};

// White text 72 points high: the inside of its strokes shows the opacity.
TEST_P(WatermarkOpacity, InkReachesTheExpectedAlpha) {
  const OpacityCase& row = GetParam();
  WatermarkStyle style = styleOf(row.type);
  // Large text is needed because thin strokes might have no fully covered pixel, and the maximum
  // alpha would then read too low.
  style.size = 72;
  style.appearance = row.appearance;
  GraphicsContext context = imageContext(240, 160, 1);
  drawWatermark("HM", style, true, context, 240, 160, 1, row.intensity);
  // The slack of about one level absorbs rounding: an opacity of 0.5 is 127.5 of 255 and 0.3 is
  // 76.5, neither of which a byte can hold.
  EXPECT_NEAR(maximumAlpha(context.image()), 255 * row.alpha, 1.01);
}

// An intensity of 1.4 is held to 1, and NaN falls back to 0.3 instead of vanishing. The two tiled
// rows share the intensity 0.5, so their difference, 0.3 against 0.5, comes from the appearance
// alone.
INSTANTIATE_TEST_SUITE_P(
    Watermark, WatermarkOpacity,
    testing::Values(
        OpacityCase{"fullAboveOne", WatermarkType::single, WatermarkAppearance::standard, 1.4, 1},
        OpacityCase{"subtleTiled", WatermarkType::tiled, WatermarkAppearance::subtle, 0.5, 0.3},
        OpacityCase{"standardTiled", WatermarkType::tiled, WatermarkAppearance::standard, 0.5, 0.5},
        // The subtle look lightens tiles only.
        OpacityCase{"subtleSingle", WatermarkType::single, WatermarkAppearance::subtle, 0.5, 0.5},
        OpacityCase{"notFinite", WatermarkType::single, WatermarkAppearance::standard, nan, 0.3}),
    [](const testing::TestParamInfo<OpacityCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Single placement

struct PlacementCase {
  const char* name;
  WatermarkPlacement placement;
  // Pixels of the image per point. The test also uses it as the bitmap scale, so one bitmap pixel
  // is one image pixel.
  double density;
  // Measured in image pixels, not points: 24 at density 2 is an inset of 12 points.
  double insets;
};

void PrintTo(const PlacementCase& row, std::ostream* out) {
  *out << row.name;
}

class SingleWatermarkPlacement : public testing::TestWithParam<PlacementCase> {};

// The text's typographic box sits in its cell of the area inside the insets;
// its ink lies within the box, a glyph's side bearing from its edges.
TEST_P(SingleWatermarkPlacement, SitsInItsCellInsideTheInsets) {
  const PlacementCase& row = GetParam();
  const double width = 200;
  const double height = 120;
  WatermarkStyle style = styleOf(WatermarkType::single);
  style.placement = row.placement;
  style.insets = row.insets;
  style.size = 24;
  const QString text = "HIH";
  GraphicsContext context = imageContext(width, height, row.density);
  drawWatermark(text, style, true, context, width, height, row.density, 1);

  // Recomputes the inset in points. It is capped one point short of half the shorter side, here
  // 120 / 2 - 1 = 59, so that some area is always left; the rows of this table stay below the cap
  // with 24, 12 and 0.
  const double inset = std::min(row.insets / row.density, std::min(width, height) / 2 - 1);
  // The font size is in image pixels as well, so it is divided by the density: 24 becomes 12
  // points at density 2.
  const WatermarkLine line =
      watermarkLine(style, true, "Helvetica", text, style.size / row.density);
  // Glyph outlines are relative to the baseline with y growing upwards, so `bottom()`, the largest
  // y, is the highest point of the ink.
  const QRectF glyphs = toQt(line.glyphs).boundingRect();
  double left = inset;
  double top = inset;
  // The room left once insets and text are taken away. Column 0 uses none of it, column 1 half and
  // column 2 all, which gives left, centred and right alignment; rows do the same with the height.
  const double freeWidth = width - 2 * inset - line.typographicWidth;
  const double freeHeight = height - 2 * inset - line.ascent - line.descent;
  if (column(row.placement) == 1) left += freeWidth / 2;
  if (column(row.placement) == 2) left += freeWidth;
  // The qualification is needed because the local variable `row` hides the function of the same
  // name.
  if (quillmark::row(row.placement) == 1) top += freeHeight / 2;
  if (quillmark::row(row.placement) == 2) top += freeHeight;
  // Text is placed by its baseline, which lies one ascent below the top of the typographic box.
  const double baseline = top + line.ascent;
  // Subtracting the glyphs' highest point from the baseline turns the upward outline coordinates
  // into a top edge in the y-down image.
  const QRectF expected(left + glyphs.left(), baseline - glyphs.bottom(), glyphs.width(),
                        glyphs.height());

  const QRect ink = inkBounds(context.image());
  ASSERT_FALSE(ink.isNull());
  const double scale = row.density;
  // Ink is counted in pixels and the expectation is in points, so both the position and the slack
  // of 1.5 pixels are divided by the scale.
  EXPECT_NEAR(ink.left() / scale, expected.left(), 1.5 / scale);
  EXPECT_NEAR((ink.right() + 1) / scale, expected.right(), 1.5 / scale);
  EXPECT_NEAR(ink.top() / scale, expected.top(), 1.5 / scale);
  EXPECT_NEAR((ink.bottom() + 1) / scale, expected.bottom(), 1.5 / scale);
  // H's stems stand close to the typographic box: the ink is within it.
  EXPECT_GE(ink.left() / scale, left - 0.5);
  EXPECT_LE((ink.right() + 1) / scale, left + line.typographicWidth + 0.5);
}

// The two bottom-right rows differ only in density, so together they show that insets and font
// size shrink in points as the density rises. The row without insets lets the box touch the top
// edge.
INSTANTIATE_TEST_SUITE_P(
    Watermark, SingleWatermarkPlacement,
    testing::Values(PlacementCase{"topLeft", WatermarkPlacement::topLeft, 1, 24},
                    PlacementCase{"center", WatermarkPlacement::center, 1, 24},
                    PlacementCase{"bottomRight", WatermarkPlacement::bottomRight, 1, 24},
                    PlacementCase{"bottomRightDensityTwo", WatermarkPlacement::bottomRight, 2, 24},
                    PlacementCase{"topCenterNoInsets", WatermarkPlacement::topCenter, 1, 0}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// Insets of 200 on a 120-point side are held to 59: the text shrinks into the
// 2-point band left in the middle.
TEST(WatermarkDrawing, InsetsAreHeldToHalfTheShorterSide) {
  WatermarkStyle style = styleOf(WatermarkType::single);
  style.placement = WatermarkPlacement::topLeft;
  style.insets = 200;
  GraphicsContext context = imageContext(200, 120, 1);
  drawWatermark("HH", style, true, context, 200, 120, 1, 1);
  const QRect ink = inkBounds(context.image());
  ASSERT_FALSE(ink.isNull());
  // At density 1 pixels equal points. The band runs from 59 to 61, and the vertical checks allow
  // one further pixel on each side, hence 58 and 62.
  EXPECT_GE(ink.left(), 59);
  EXPECT_GE(ink.top(), 58);
  EXPECT_LE(ink.bottom() + 1, 62);
}

// Light, regular and bold faces: more ink with each step of weight.
TEST(WatermarkDrawing, WeightChoosesTheFace) {
  std::vector<double> ink;
  for (const double weight : {0.0, 1.0, 2.0}) {
    WatermarkStyle style = styleOf(WatermarkType::single);
    style.weight = weight;
    style.size = 40;
    GraphicsContext context = imageContext(300, 100, 1);
    drawWatermark("Watermark", style, true, context, 300, 100, 1, 1);
    // Summing alpha measures the inked area in pixels, with partly covered edge pixels counted in
    // proportion.
    double sum = 0;
    const QImage& image = context.image();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) sum += image.pixelColor(x, y).alphaF();
    }
    ink.push_back(sum);
  }
  EXPECT_GT(ink[0], 0);
  // Each face must lay down over 10 percent more ink than the one before. If two weights fell back
  // to the same face, their sums would be equal and the check would fail.
  EXPECT_LT(ink[0] * 1.1, ink[1]);
  EXPECT_LT(ink[1] * 1.1, ink[2]);
}

TEST(WatermarkDrawing, SingleWatermarkShrinksToFitButNeverGrows) {
  WatermarkStyle style = styleOf(WatermarkType::single);
  style.placement = WatermarkPlacement::topLeft;
  style.size = 40;
  style.insets = 10;

  // Far wider than the 80 points between the insets.
  GraphicsContext narrow = imageContext(100, 100, 1);
  drawWatermark("A very long watermark", style, true, narrow, 100, 100, 1, 1);
  const QRect shrunk = inkBounds(narrow.image());
  ASSERT_FALSE(shrunk.isNull());
  EXPECT_GE(shrunk.left(), 10);
  EXPECT_LE(shrunk.right() + 1, 90);
  // The text must also come close to filling the 80 points between the insets; without this check,
  // text shrunk to a speck would pass the two bounds above.
  EXPECT_GT(shrunk.width(), 70);

  // Short text in a large image keeps its style size.
  GraphicsContext wide = imageContext(400, 300, 1);
  drawWatermark("HH", style, true, wide, 400, 300, 1, 1);
  // The expected height comes from a line laid out at the full style size of 40. Text enlarged to
  // fill the 400 × 300 image would be far taller.
  const QRectF glyphs =
      toQt(watermarkLine(style, true, "Helvetica", "HH", 40).glyphs).boundingRect();
  EXPECT_NEAR(inkBounds(wide.image()).height(), glyphs.height(), 1.5);
}

// ---------------------------------------------------------------------------
// Tiles

// At angle 0 the tiles stand in rows: the distance between the rows is the
// row pitch and between neighbours in a row the column pitch.
TEST(WatermarkDrawing, TiledPitchesFollowTheSpacingInPoints) {
  const double density = 2;
  const double width = 400;
  const double height = 240;
  WatermarkStyle style = styleOf(WatermarkType::tiled);
  style.angle = 0;
  style.spacing = 120;
  const QString text = "Mark";
  // Scale and density are both 2, so the bitmap is 800 × 480 pixels and distances found in it are
  // divided by 2 to get points.
  GraphicsContext context = imageContext(width, height, density);
  drawWatermark(text, style, true, context, width, height, density, 1);
  const QImage& image = context.image();

  // Spacing 120 pixels is 60 points; the font is 18 / 2 = 9 points.
  const double textWidth = watermarkLine(style, true, "Helvetica", text, 9).typographicWidth;
  const double columnPitch = textWidth + 60;
  const double rowPitch = 60;

  std::vector<bool> inkedRows(image.height(), false);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width() && !inkedRows[y]; ++x) {
      // The alpha limit of 40 leaves out the faintest antialiased pixels, which would blur where a
      // row begins.
      inkedRows[y] = image.pixelColor(x, y).alpha() > 40;
    }
  }
  // A gap of 40 pixels is 20 points: wide enough to join the parts of one line of 9-point text,
  // yet well below the row pitch of 60 points, so neighbouring rows stay apart.
  const std::vector<int> rows = runStarts(inkedRows, 40);
  ASSERT_GE(rows.size(), 3u);
  // Starts at 2 and so skips the first distance. The first row may be cut by the image edge, and
  // its run would then begin at the edge and not at the top of the text. That is also why at least
  // three runs are required.
  for (std::size_t i = 2; i < rows.size(); ++i) {
    EXPECT_NEAR((rows[i] - rows[i - 1]) / density, rowPitch, 1);
  }

  // Columns within the band of the second row.
  std::vector<bool> inkedColumns(image.width(), false);
  for (int x = 0; x < image.width(); ++x) {
    // Twenty pixels are 10 points, enough to span the 9-point text. Looking at one row only
    // matters because ink from other rows could fill the gaps between columns.
    for (int y = rows[1]; y < rows[1] + 20 && !inkedColumns[x]; ++y) {
      inkedColumns[x] = image.pixelColor(x, y).alpha() > 40;
    }
  }
  const std::vector<int> columns = runStarts(inkedColumns, 40);
  ASSERT_GE(columns.size(), 3u);
  // The first column may be cut by the left edge, so its distance is skipped as with the rows.
  for (std::size_t i = 2; i < columns.size(); ++i) {
    EXPECT_NEAR((columns[i] - columns[i - 1]) / density, columnPitch, 1);
  }
}

// Rotated tiles still reach every corner of the image.
TEST(WatermarkDrawing, RotatedTilesCoverTheWholeImage) {
  for (const double angle : {-90.0, -30.0, 45.0, 90.0}) {
    WatermarkStyle style = styleOf(WatermarkType::tiled);
    style.angle = angle;
    style.spacing = 24;
    GraphicsContext context = imageContext(300, 200, 1);
    drawWatermark("Quillmark watermark", style, true, context, 300, 200, 1, 1);
    const QImage& image = context.image();
    // Each corner patch is a fifth of the image in both directions, 300 / 5 by 200 / 5. If tiles
    // were laid out for the unrotated area only, the turned grid could leave some of these patches
    // bare.
    for (const QRect quarter : {QRect(0, 0, 60, 40), QRect(240, 0, 60, 40), QRect(0, 160, 60, 40),
                                QRect(240, 160, 60, 40)}) {
      EXPECT_FALSE(inkBounds(image.copy(quarter)).isNull()) << "angle " << angle;
    }
  }
}

// ---------------------------------------------------------------------------
// Lines

TEST(WatermarkDrawing, LineColoursFollowTheColourModeAndTheImage) {
  // An empty `stroke` means a line without an outline, and its stroke width is then expected to be
  // 0.
  struct Row {
    WatermarkColorMode mode;
    bool isLight;
    Color fill;
    std::optional<Color> stroke;
  };
  // The adaptive mode goes against the image: a dark fill with a faint white outline on a light
  // one, a pale fill with a faint black outline on a dark one. The fixed modes get plain white or
  // black and no outline.
  const Row rows[] = {
      {WatermarkColorMode::adaptive, true, Color{0.30, 0.34, 0.45, 1}, Color::gray(1, 0.2)},
      {WatermarkColorMode::adaptive, false, Color{0.86, 0.91, 1.0, 1}, Color::gray(0, 0.2)},
      {WatermarkColorMode::light, false, Color::white, std::nullopt},
      {WatermarkColorMode::dark, true, Color::black, std::nullopt},
  };
  for (const Row& row : rows) {
    const WatermarkLine line = watermarkLine(styleOf(WatermarkType::single, row.mode), row.isLight,
                                             "Helvetica", "Mark", 50);
    EXPECT_EQ(line.fill, row.fill);
    EXPECT_EQ(line.stroke, row.stroke);
    // For outlined text at font size 50 the stroke is 1 wide.
    EXPECT_NEAR(line.strokeWidth, row.stroke ? 1.0 : 0.0, 1e-9);
    EXPECT_GT(line.typographicWidth, 0);
    EXPECT_GT(line.ascent, 0);
  }
}

TEST(WatermarkDrawing, StyledTextIsCutAtTwoHundredCharactersTheClassicIsNot) {
  const WatermarkStyle style = styleOf(WatermarkType::single);
  // The 200th character is an e with a combining accent: it stays whole.
  const QString first200 = QString(199, 'a') + QString::fromUtf8("e\u0301");
  const QString longer = first200 + "WWWWWWWWWW";
  const WatermarkLine cut = watermarkLine(style, true, "Helvetica", longer, 10);
  // The ten trailing letters must leave no trace in the line, neither in its glyphs nor in its
  // metrics.
  EXPECT_EQ(cut, watermarkLine(style, true, "Helvetica", first200, 10));
  // Guards against the opposite error, a cut that drops the whole accented character and keeps
  // only the 199 before it.
  EXPECT_GT(cut.typographicWidth,
            watermarkLine(style, true, "Helvetica", QString(199, 'a'), 10).typographicWidth);

  GraphicsContext whole = imageContext(300, 300, 1);
  drawClassicWatermark(longer, whole, 300, 300, 1);
  GraphicsContext prefix = imageContext(300, 300, 1);
  drawClassicWatermark(first200, prefix, 300, 300, 1);
  // `compareImages` returns an empty string for a match, so a non-empty one means the ten extra
  // letters changed the classic drawing.
  EXPECT_NE(test::compareImages(whole.image(), prefix.image(), 0), "");
}

TEST(WatermarkDrawing, ClassicWatermarkIsWhiteWithADarkOutline) {
  GraphicsContext context = imageContext(360, 240, 1);
  drawClassicWatermark("HHHH", context, 360, 240, 1);
  const QImage& image = context.image();
  // The largest font (21.25 points) leaves wide stems of opaque white.
  EXPECT_GT(countNear(image, QColor(255, 255, 255, 255), 1), 100);
  int darkEdges = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      // The alpha test comes first for a reason: a fully transparent pixel reads as black, with
      // lightness 0, and would otherwise count as outline.
      if (colour.alpha() > 20 && colour.lightness() < 100) ++darkEdges;
    }
  }
  EXPECT_GT(darkEdges, 20);
}

// ---------------------------------------------------------------------------
// Cached tiles on the zoomed canvas

class WatermarkTiles : public testing::Test {
 protected:
  // The preview flag outlives a test, so it is put back to absent, the state in which exports
  // draw. Left on, it would make later tests draw through the layer cache.
  void TearDown() override { RenderThreadState::setPreviewArtworkEnabled(std::nullopt); }
};

TEST_F(WatermarkTiles, ZoomedCanvasDrawsThroughOneCachedLayer) {
  const WatermarkStyle style = styleOf(WatermarkType::tiled, WatermarkColorMode::adaptive);
  const QString text = "Cached tiles";
  // Drawn while the flag is still absent, so this picture comes without a layer and serves as the
  // reference for the cached ones.
  GraphicsContext direct = imageContext(160, 100, 2);
  drawWatermark(text, style, false, direct, 160, 100, 1, 0.8);

  RasterImageCache& cache = RasterImageCache::shared();
  RenderThreadState::setPreviewArtworkEnabled(true);
  cache.beginFrame();
  const int before = cache.count();
  // A new layer must raise the count, which needs a free place in the cache; in a full one an
  // older entry would have to make way.
  ASSERT_LT(before, cache.countLimit());
  // The device scale is 2 and the image density passed below is 1, so the canvas is zoomed beyond
  // the image's own resolution, the condition for using a layer.
  GraphicsContext first = imageContext(160, 100, 2);
  drawWatermark(text, style, false, first, 160, 100, 1, 0.8);
  EXPECT_EQ(cache.count(), before + 1);
  GraphicsContext second = imageContext(160, 100, 2);
  drawWatermark(text, style, false, second, 160, 100, 1, 0.8);
  EXPECT_EQ(cache.count(), before + 1);

  // Going through a layer may shift a channel by up to 2 levels, but drawing the same layer a
  // second time must give identical pixels.
  EXPECT_EQ(test::compareImages(first.image(), direct.image(), 2), "");
  EXPECT_EQ(test::compareImages(second.image(), first.image(), 0), "");

  // A change of any input is a new layer.
  GraphicsContext other = imageContext(160, 100, 2);
  // Only the tone differs from the earlier calls. In the adaptive mode it changes the colours, so
  // reusing the old layer would show the wrong ones.
  drawWatermark(text, style, true, other, 160, 100, 1, 0.8);
  EXPECT_EQ(cache.count(), before + 2);
}

TEST_F(WatermarkTiles, NoLayerAtTheImageResolutionOrInExports) {
  const WatermarkStyle style = styleOf(WatermarkType::tiled);
  RasterImageCache& cache = RasterImageCache::shared();
  const int before = cache.count();
  // Export: the flag is absent.
  GraphicsContext exported = imageContext(160, 100, 3);
  drawWatermark("Export", style, true, exported, 160, 100, 1, 1);
  EXPECT_FALSE(test::isBlank(exported.image()));
  // Canvas at the image's own resolution.
  RenderThreadState::setPreviewArtworkEnabled(true);
  // Here the flag is on, but scale and density are both 2, so nothing is magnified and a layer is
  // not used.
  GraphicsContext native = imageContext(160, 100, 2);
  drawWatermark("Native", style, true, native, 160, 100, 2, 1);
  EXPECT_FALSE(test::isBlank(native.image()));
  EXPECT_EQ(cache.count(), before);
}

// Every line of a tiled watermark comes from one image, drawn once per text,
// style, tone and device scale.
TEST(WatermarkDrawing, TiledLinesShareOneImagePerTextStyleToneAndScale) {
  // A separate cache from the `shared()` one of the layer tests: it holds single lines of text,
  // not whole tiled layers.
  RasterImageCache& cache = RasterImageCache::watermarkLines();
  const WatermarkStyle style = styleOf(WatermarkType::tiled, WatermarkColorMode::adaptive);
  const QString text = "Shared line";
  const auto draw = [&](const WatermarkStyle& s, bool isLight, double scale) {
    GraphicsContext context = imageContext(300, 200, scale);
    drawWatermark(text, s, isLight, context, 300, 200, 1, 0.8);
    // The context ends with the lambda, so the pixels are copied out before it goes.
    return context.image().copy();
  };
  const int before = cache.count();
  const QImage first = draw(style, true, 1);
  EXPECT_EQ(cache.count(), before + 1);
  // The repeat must match to the last level and, as the next check shows, add no entry.
  EXPECT_EQ(test::compareImages(draw(style, true, 1), first, 0), "");
  EXPECT_EQ(cache.count(), before + 1);

  WatermarkStyle larger = style;
  larger.size = 30;
  draw(larger, true, 1);
  draw(style, false, 1);
  draw(style, true, 2);
  // Four images in all: the first draw, then one each for the larger size, the other tone and the
  // doubled scale.
  EXPECT_EQ(cache.count(), before + 4);
}

// ---------------------------------------------------------------------------
// Tone

TEST(WatermarkToneTest, LightnessReadsTheCellOrTheMean) {
  // Nine lightness values, one per cell of a 3 × 3 grid, row by row. Index 8 is row 2, column 2,
  // the bottom-right cell.
  std::vector<double> bottomRightDark(9, 1.0);
  bottomRightDark[8] = 0;
  const WatermarkTone tone(7, bottomRightDark);
  WatermarkStyle single = styleOf(WatermarkType::single);
  single.placement = WatermarkPlacement::bottomRight;
  // A single watermark reads only the cell it stands on, here the one holding 0.
  EXPECT_FALSE(tone.isLight(single));
  single.placement = WatermarkPlacement::topLeft;
  EXPECT_TRUE(tone.isLight(single));
  // Tiles cover the whole image and so use the mean, 8 / 9 or about 0.89, well above the threshold
  // of 0.55.
  EXPECT_TRUE(tone.isLight(styleOf(WatermarkType::tiled)));
  // Exactly at the threshold is not light.
  EXPECT_FALSE(
      WatermarkTone(7, std::vector<double>(9, 0.55)).isLight(styleOf(WatermarkType::tiled)));
  // Without samples the answer is not light, for tiles and single marks alike, so an empty tone is
  // a valid input.
  EXPECT_FALSE(WatermarkTone(7, {}).isLight(styleOf(WatermarkType::tiled)));
  EXPECT_FALSE(WatermarkTone(7, {}).isLight(single));
}

TEST(WatermarkToneTest, CacheMatchesTheSourceAndKeepsItsLimits) {
  // At most two entries and a total cost of 100. The steps below depend on each other, since every
  // insertion and lookup changes which entry is the oldest.
  WatermarkToneCache cache(2, 100);
  auto tone = [](std::uint64_t source) {
    return std::make_shared<const WatermarkTone>(source, std::vector<double>(9, 0.5));
  };
  cache.insert("a", tone(1), 40);
  EXPECT_NE(cache.tone("a", 1), nullptr);
  // Same key, another image: a miss.
  EXPECT_EQ(cache.tone("a", 2), nullptr);
  cache.insert("b", tone(1), 40);
  // This lookup also refreshes "a". Without it "a" would be the least recently used and would be
  // dropped in place of "b" by the next insertion.
  EXPECT_NE(cache.tone("a", 1), nullptr);
  // Two entries at most: "b", the least recently used, goes.
  cache.insert("c", tone(1), 40);
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("b"));
  // Cost: 40 + 70 is over 100, so "a" goes too.
  cache.insert("d", tone(1), 70);
  // Before this insertion "a" and "c" cost 80 together. Dropping "a" for the count still leaves 40
  // + 70 = 110, so "c" has to go as well and "d" stays alone.
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.contains("d"));
  // An entry dearer than the whole limit is not kept.
  cache.insert("e", tone(1), 101);
  EXPECT_FALSE(cache.contains("e"));
  // The oversized entry is refused without clearing room for it first, so what was cached before
  // survives.
  EXPECT_TRUE(cache.contains("d"));
  const CompositionRenderer::WatermarkToneCacheStatistics statistics = cache.statistics();
  // The two hits are the lookups of "a" with source 1, the miss the one with source 2. The calls
  // to `contains` count as neither.
  EXPECT_EQ(statistics.hits, 2u);
  EXPECT_EQ(statistics.misses, 1u);
}

struct BrightnessCase {
  const char* name;
  // A function, not a finished snapshot, so the images are built when the test runs and not while
  // the table is initialised at program start.
  std::function<CaptureSnapshot()> snapshot;
  // Normalised-to-be redactions, in image points.
  std::vector<std::pair<Rect, RedactionColor>> redactions;
  WatermarkType type;
  WatermarkPlacement placement;
  // The expected answer: true when the watermark should treat what lies under it as light.
  bool light;
};

void PrintTo(const BrightnessCase& row, std::ostream* out) {
  *out << row.name;
}

// An image of 3 × 3 cells of 40 pixels: `lit` cells white, the others black.
QImage cellImage(std::initializer_list<int> lit, int cell = 40) {
  QImage image = filled(3 * cell, 3 * cell, Qt::black);
  QPainter painter(&image);
  // Cell n sits at column n % 3 and row n / 3, counted from the top left. With cells of 40, n = 5
  // is column 2, row 1, so it fills from (80, 40). The division must come before the
  // multiplication, because its truncation is what yields the row.
  for (const int n : lit) painter.fillRect(n % 3 * cell, n / 3 * cell, cell, cell, Qt::white);
  return image;
}

// In a 90 × 60 image each cell is 30 × 20, so the redaction at (60, 40) covers exactly the
// bottom-right one. That turns a single mark there dark, while for tiles the mean stays at 8 / 9
// and remains light. The uncropped image with one lit cell gives 1 / 9, below the threshold, where
// the full crop of the same image gives 1.
const BrightnessCase brightnessCases[] = {
    {"whiteImage",
     [] { return test::makeSnapshot(filled(90, 60, Qt::white), test::bareComposition()); },
     {},
     WatermarkType::tiled,
     WatermarkPlacement::center,
     true},
    {"blackImage",
     [] { return test::makeSnapshot(filled(90, 60, Qt::black), test::bareComposition()); },
     {},
     WatermarkType::tiled,
     WatermarkPlacement::center,
     false},
    // Each sample is composited over white.
    {"transparentImage",
     [] { return test::makeSnapshot(filled(90, 60, Qt::transparent), test::bareComposition()); },
     {},
     WatermarkType::single,
     WatermarkPlacement::topLeft,
     true},
    {"redactedCellSingle",
     [] { return test::makeSnapshot(filled(90, 60, Qt::white), test::bareComposition()); },
     {{Rect(60, 40, 30, 20), RedactionColor::black}},
     WatermarkType::single,
     WatermarkPlacement::bottomRight,
     false},
    {"redactedCellTiled",
     [] { return test::makeSnapshot(filled(90, 60, Qt::white), test::bareComposition()); },
     {{Rect(60, 40, 30, 20), RedactionColor::black}},
     WatermarkType::tiled,
     WatermarkPlacement::bottomRight,
     true},
    // The topmost redaction decides: white over black.
    {"topmostRedaction",
     [] { return test::makeSnapshot(filled(90, 60, Qt::black), test::bareComposition()); },
     {{Rect(0, 0, 90, 60), RedactionColor::black}, {Rect(0, 0, 30, 20), RedactionColor::white}},
     WatermarkType::single,
     WatermarkPlacement::topLeft,
     true},
    // Only the centre of each ninth counts: a white cell's corner does not.
    {"cellCentre",
     [] {
       QImage image = filled(90, 60, Qt::black);
       // The temporary painter ends with this statement, so painting is finished before the image
       // is handed on. The patch stops at x = 10, short of the top-left cell's centre at (15, 10).
       QPainter(&image).fillRect(0, 0, 10, 10, Qt::white);
       return test::makeSnapshot(image, test::bareComposition());
     },
     {},
     WatermarkType::single,
     WatermarkPlacement::topLeft,
     false},
    // Density 2: the 120-pixel image is 60 points; its bottom-right cell is lit.
    {"densityTwo",
     [] { return test::makeSnapshot(cellImage({8}), test::bareComposition(), 2); },
     {},
     WatermarkType::single,
     WatermarkPlacement::bottomRight,
     true},
    // A full crop magnifies three times about the centre: only the lit
    // centre cell is visible, so all nine samples are white.
    {"cropToCentre",
     [] {
       Composition composition = test::bareComposition();
       // Leaves a view of 40 × 40 pixels out of 120 × 120, exactly the size of the one lit cell.
       composition.crop = 1;
       return test::makeSnapshot(cellImage({4}), composition);
     },
     {},
     WatermarkType::tiled,
     WatermarkPlacement::center,
     true},
    {"uncroppedCentre",
     [] { return test::makeSnapshot(cellImage({4}), test::bareComposition()); },
     {},
     WatermarkType::tiled,
     WatermarkPlacement::center,
     false},
    // Panned fully to one corner (offset 1, 1): the top-left ninth fills the view.
    {"cropPannedTopLeft",
     [] {
       Composition composition = test::bareComposition();
       composition.crop = 1;
       // With the view moved onto cell 0, even the bottom-right sample falls on white. Without the
       // offset it would read the black centre cell.
       composition.cropOffset = {1, 1};
       return test::makeSnapshot(cellImage({0}), composition);
     },
     {},
     WatermarkType::single,
     WatermarkPlacement::bottomRight,
     true},
};

class WatermarkBrightness : public testing::TestWithParam<BrightnessCase> {};

TEST_P(WatermarkBrightness, ReadsTheVisibleImageUnderItsRedactions) {
  const BrightnessCase& row = GetParam();
  const CaptureSnapshot snapshot = row.snapshot();
  std::vector<Annotation> redactions;
  for (const auto& [bounds, colour] : row.redactions) {
    // The order of the row is kept, and later entries lie on top, which the case with white over
    // black depends on.
    redactions.push_back(redaction(snapshot, bounds, colour));
  }
  WatermarkStyle style = styleOf(row.type, WatermarkColorMode::adaptive);
  style.placement = row.placement;
  // The first call may have to sample the image; the same question asked again right after must
  // get the same answer from the cache.
  EXPECT_EQ(watermarkIsLight(snapshot, redactions, style), row.light);
  // The cached answer agrees.
  EXPECT_EQ(watermarkIsLight(snapshot, redactions, style), row.light);
}

INSTANTIATE_TEST_SUITE_P(Watermark, WatermarkBrightness, testing::ValuesIn(brightnessCases),
                         [](const testing::TestParamInfo<BrightnessCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(WatermarkBrightnessCaches, RedactionEditsReuseTheImageSamples) {
  const WatermarkStyle style = styleOf(WatermarkType::tiled, WatermarkColorMode::adaptive);
  const QImage white = filled(90, 60, Qt::white);
  // Not const, because the last step swaps its image for another with equal pixels.
  CaptureSnapshot snapshot = test::makeSnapshot(white, test::bareComposition());
  auto statistics = [] {
    return std::pair{watermarkToneCache().statistics(), watermarkContrastCache().statistics()};
  };

  // Both caches are shared with the other tests in the process, so only the change in their
  // counters since this point means anything.
  auto start = statistics();
  EXPECT_TRUE(watermarkIsLight(snapshot, {}, style));
  auto now = statistics();
  EXPECT_EQ(now.first.misses, start.first.misses + 1);
  EXPECT_EQ(now.second.misses, start.second.misses + 1);

  // Drawn again: the tone is found, nothing sampled or covered.
  start = now;
  EXPECT_TRUE(watermarkIsLight(snapshot, {}, style));
  now = statistics();
  EXPECT_EQ(now.first.hits, start.first.hits + 1);
  // Neither hits nor misses of the contrast cache moved: once the tone is found, the image samples
  // are not even looked up.
  EXPECT_EQ(now.second, start.second);

  // A redaction: the cover is recomputed from the kept samples.
  const std::vector<Annotation> redactions = {
      redaction(snapshot, Rect(0, 0, 90, 60), RedactionColor::black)};
  start = now;
  // Black over the whole image turns the answer although the image is still white, so a tone kept
  // without regard to redactions would be wrong here.
  EXPECT_FALSE(watermarkIsLight(snapshot, redactions, style));
  now = statistics();
  EXPECT_EQ(now.first.misses, start.first.misses + 1);
  // The hit shows that the samples are kept apart from the redactions. Only the cheaper second
  // step is repeated, so the image need not be read again while a redaction is edited.
  EXPECT_EQ(now.second.hits, start.second.hits + 1);
  EXPECT_EQ(now.second.misses, start.second.misses);
  // The tones with and without the redaction are both kept. The third one, added below, must not
  // push the count past two.
  EXPECT_EQ(watermarkToneCache().count(), 2u);

  // Another image with the same pixels is another image: both are recomputed.
  snapshot.image = ImageRef::make(white);
  start = now;
  EXPECT_FALSE(watermarkIsLight(snapshot, redactions, style));
  now = statistics();
  EXPECT_EQ(now.first.misses, start.first.misses + 1);
  // Unlike the redaction step, this one misses in both caches, because the samples belong to one
  // image and not to its pixel values.
  EXPECT_EQ(now.second.misses, start.second.misses + 1);
  EXPECT_LE(watermarkToneCache().count(), 2u);
  EXPECT_LE(watermarkContrastCache().count(), 2u);
}

// ---------------------------------------------------------------------------
// Through the renderer

CaptureSnapshot watermarked(const QImage& image, const QString& text,
                            std::optional<WatermarkStyle> style, double intensity = 1) {
  // An empty `style` selects the classic watermark, which the reference sheet uses for its first
  // two pictures.
  Composition composition = test::bareComposition();
  composition.customWatermark = text;
  composition.watermarkStyle = style;
  composition.watermarkIntensity = intensity;
  return test::makeSnapshot(image, composition);
}

TEST(WatermarkRendering, AdaptiveColourFollowsTheImage) {
  WatermarkStyle style = styleOf(WatermarkType::single, WatermarkColorMode::adaptive);
  style.placement = WatermarkPlacement::center;
  style.size = 60;
  // These are the adaptive fills in 8-bit form: 0.30, 0.34 and 0.45 times 255 round to 77, 87 and
  // 115, and 0.86, 0.91 and 1.0 to 219, 232 and 255. A change to the fills in the renderer has to
  // be repeated here.
  const QColor slate(77, 87, 115);
  const QColor pale(219, 232, 255);
  for (const bool whiteImage : {true, false}) {
    const CaptureSnapshot snapshot =
        watermarked(filled(240, 120, whiteImage ? Qt::white : Qt::black), "HM", style);
    Expected<QImage, RenderError> image =
        CompositionRenderer::renderImage(snapshot, 240, RenderResolution::limited);
    ASSERT_TRUE(image);
    EXPECT_GT(countNear(*image, whiteImage ? slate : pale, 2), 200) << whiteImage;
    // The colour meant for the opposite image must not appear at all, so a mix of both tones fails
    // too.
    EXPECT_EQ(countNear(*image, whiteImage ? pale : slate, 2), 0) << whiteImage;
  }
}

// The lines put down as images keep to the image, as the lines drawn one by
// one did: none of them reaches the padding round it.
TEST(WatermarkRendering, TiledLinesKeepToTheImage) {
  WatermarkStyle style = styleOf(WatermarkType::tiled, WatermarkColorMode::dark);
  style.size = 40;
  style.spacing = 24;
  // Long text at a large size and close spacing makes tiles run across the image edges, where a
  // missing clip would show.
  CaptureSnapshot marked = watermarked(filled(300, 200, Qt::white), "MMMMMMMMMMMMMMMM", style);
  marked.composition.padding = 20;
  CaptureSnapshot plain = marked;
  // The same composition without text, so any pixel that differs between the two renders is due to
  // the watermark.
  plain.composition.customWatermark.clear();
  // The output is as wide as image and padding together, 300 + 2 × 20 = 340, so nothing is scaled
  // and the frame below falls on whole pixels.
  Expected<QImage, RenderError> withMark =
      CompositionRenderer::renderImage(marked, 340, RenderResolution::limited);
  Expected<QImage, RenderError> without =
      CompositionRenderer::renderImage(plain, 340, RenderResolution::limited);
  ASSERT_TRUE(withMark && without);
  ASSERT_EQ(withMark->size(), QSize(340, 240));
  const QRect frame(20, 20, 300, 200);
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 340; ++x) {
      if (withMark->pixel(x, y) == without->pixel(x, y)) continue;
      // The conditional yields one of the two counters itself, not a copy, so the increment lands
      // in it.
      ++(frame.contains(x, y) ? inside : outside);
    }
  }
  // Makes sure that there was a watermark to contain; with nothing drawn, the check for zero
  // pixels outside would pass on its own.
  EXPECT_GT(inside, 5000);
  EXPECT_EQ(outside, 0);
}

// Classic and styled watermarks, single and tiled, on a light and a dark
// image, through the whole renderer. Tolerance 3 of 255 a channel.
TEST(WatermarkRendering, SheetMatchesReference) {
  const QImage light = filled(160, 100, QColor(236, 238, 242));
  const QImage dark = filled(160, 100, QColor(28, 32, 44));
  WatermarkStyle single = styleOf(WatermarkType::single, WatermarkColorMode::adaptive);
  single.size = 16;
  WatermarkStyle tiled = styleOf(WatermarkType::tiled, WatermarkColorMode::adaptive);
  tiled.size = 12;
  tiled.spacing = 40;
  // Copied after `tiled` is complete, so it takes over the size of 12 and the spacing of 40.
  WatermarkStyle boldLight = tiled;
  boldLight.colorMode = WatermarkColorMode::light;
  boldLight.weight = 2;
  boldLight.angle = 45;
  boldLight.appearance = WatermarkAppearance::subtle;
  const std::vector<CaptureSnapshot> cases = {
      watermarked(test::windowImage(160, 100), "Quillmark", std::nullopt, 0.65),
      watermarked(dark, "Quillmark", std::nullopt, 1),
      watermarked(light, "Quillmark", single),
      watermarked(dark, "Quillmark", single),
      watermarked(light, "Quillmark", tiled),
      watermarked(dark, "Quillmark", tiled),
      watermarked(test::windowImage(160, 100), "Quillmark", boldLight),
      watermarked(dark, "Quillmark", boldLight, 0.8),
  };
  // Room for eight pictures of 160 × 100 in two columns and four rows. Adding cases means
  // enlarging the sheet and renewing the reference.
  QImage sheet(320, 400, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the sheet is read for the comparison.
    QPainter painter(&sheet);
    // Source mode copies each picture with its alpha and does not blend it over the sheet, so the
    // reference sees the renderer's own pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (std::size_t n = 0; n < cases.size(); ++n) {
      Expected<QImage, RenderError> image =
          CompositionRenderer::renderImage(cases[n], 160, RenderResolution::limited);
      ASSERT_TRUE(image);
      // Fills the sheet row by row: picture 5 goes to column 1, row 2, at (160, 200). The order of
      // `cases` is therefore part of the reference.
      painter.drawImage(int(n % 2) * 160, int(n / 2) * 100, *image);
    }
  }
  EXPECT_EQ(test::compareWithReference(sheet, "watermark-sheet", 3), "");
}

}  // namespace
}  // namespace quillmark
