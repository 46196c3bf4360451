/*
 * Pins down the editor's colours, its light and dark background materials and the drawing of
 * raised controls. Colours are resolved inside a DrawingAppearanceScope, which sets the appearance
 * for the code that runs while it lives. Materials are drawn through a QPainter onto a small
 * Canvas image and kept as images in MaterialImageCache under a text key. That cache is shared by
 * the whole process, so tests that count entries clear it first. The remaining tests read single
 * pixels back from the canvas, or compare two whole canvases.
 */
#include "app/chrome/EditorMaterials.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

QColor hex(std::uint32_t value) {
  return colorFromHex(value);
}

TEST(EditorPaletteTest, EveryColourHasItsLightAndDarkValue) {
  struct Row {
    const DynamicColor& color;
    QColor light;
    QColor dark;
  };
  const Row rows[] = {
      {EditorPalette::controlSurface(), hex(0xF8FAFF), hex(0x101B2D)},
      {EditorPalette::headerBackground(), hex(0xFAFBFF), hex(0x141F32)},
      {EditorPalette::inspectorBackground(), hex(0xF5F8FE), hex(0x22344F)},
      {EditorPalette::inspectorBottom(), hex(0xEEF4FE), hex(0x142238)},
      {EditorPalette::railBackground(), hex(0xF7FAFF), hex(0x223552)},
      {EditorPalette::railBottom(), hex(0xEEF4FF), hex(0x142139)},
      {EditorPalette::settingsFill(), hex(0xEAF0F8), hex(0x1B2941)},
      {EditorPalette::controlBorder(), hex(0xDCE5F2), hex(0x304666)},
      {EditorPalette::cardFill(), hex(0xFFFFFF), hex(0x2C4162)},
      {EditorPalette::panelFill(), hex(0xF5F8FE), hex(0x16263F)},
      {EditorPalette::trackFill(), hex(0xD7DEEA), hex(0x30496F)},
      {EditorPalette::primaryText(), QColor::fromRgbF(0.1255f, 0.1608f, 0.2196f),
       QColor::fromRgbF(0.949f, 0.965f, 1.0f)},
      {EditorPalette::secondaryText(), QColor::fromRgbF(0.3843f, 0.4275f, 0.498f),
       QColor::fromRgbF(0.659f, 0.722f, 0.82f)},
      {EditorPalette::accent(), QColor::fromRgbF(0.0863f, 0.451f, 0.9765f),
       QColor::fromRgbF(0.025f, 0.46f, 1.0f)},
      {selectedTint(), QColor(6, 117, 255), QColor(42, 180, 255)},
  };
  for (const Row& row : rows) {
    // Both scopes live to the end of the pass. The dark one is made inside the light one and takes
    // over from there, and they are undone in reverse order.
    DrawingAppearanceScope light(Appearance::light);
    // Compared as 8-bit channels, because QColor keeps 16 bits for each: 0.1255 given as a
    // fraction becomes 32 here, while the stored value is finer.
    EXPECT_EQ(row.color.resolved().rgba(), row.light.rgba()) << row.light.name().toStdString();
    DrawingAppearanceScope dark(Appearance::dark);
    EXPECT_EQ(row.color.resolved().rgba(), row.dark.rgba()) << row.dark.name().toStdString();
  }
  // Repeated calls must give the same object, not an equal copy, hence the comparison of
  // addresses.
  EXPECT_EQ(&EditorPalette::accent(), &EditorPalette::accent());
}

TEST(EditorPaletteTest, ControlTintFollowsSelectionEnabledAndAppearance) {
  DrawingAppearanceScope light(Appearance::light);
  // The arguments are selected, then enabled. Being disabled wins over being selected, so this is
  // the disabled colour and not the accent.
  EXPECT_EQ(editorControlTint(true, false), EditorPalette::disabledText().resolved());
  EXPECT_EQ(editorControlTint(false, true), EditorPalette::primaryText().resolved());
  EXPECT_EQ(editorControlTint(true, true), EditorPalette::accentText().resolved());
  DrawingAppearanceScope dark(Appearance::dark);
  EXPECT_EQ(editorControlTint(true, true), QColor(42, 180, 255));
}

// A painter on a transparent image of `points` at the pixel ratio.
struct Canvas {
  // The image has points times ratio pixels, so 40 by 40 points at ratio 2 would take 80 by 80
  // pixels, and painters on it still measure in points.
  Canvas(QSizeF points, double ratio)
      : image((points * ratio).toSize(), QImage::Format_ARGB32_Premultiplied) {
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the tests that look for untouched ones need them to
    // start at 0.
    image.fill(Qt::transparent);
  }
  QImage image;
};

TEST(EditorMaterialsTest, ImagesAreCachedPerPixelSizeAndClampedScale) {
  struct Row {
    double ratio;
    double painterScale;
    QSizeF points;
    const char* key;
  };
  // The key ends in pixel width, pixel height and scale. The scale is pixel ratio times painter
  // scale, held between 1 and 3: 1 times 4 becomes 3, so 20 by 10 points are stored as 60 by 30
  // pixels, and 0.5 is raised to 1, which leaves 20 by 10.
  const Row rows[] = {
      {2, 1, {200, 26}, "light-material-header-400-52-2.0"},
      {1, 1, {200, 26}, "light-material-header-200-26-1.0"},
      {1, 4, {20, 10}, "light-material-header-60-30-3.0"},
      {1, 0.5, {20, 10}, "light-material-header-20-10-1.0"},
      {1.5, 1, {10, 10}, "light-material-header-15-15-1.5"},
  };
  MaterialImageCache::clear();
  for (const Row& row : rows) {
    Canvas canvas(QSizeF(400, 100), 1);
    // Changes only how points map to pixels; the image keeps its 400 by 100 pixels. It is set
    // before the painter opens on the image.
    canvas.image.setDevicePixelRatio(row.ratio);
    QPainter painter(&canvas.image);
    painter.scale(row.painterScale, row.painterScale);
    EditorLightMaterial::drawSurface(painter, EditorDarkMaterial::Surface::header,
                                     QRectF(QPointF(0, 0), row.points));
    EXPECT_TRUE(MaterialImageCache::contains(row.key)) << row.key;
  }
  // A scale with two decimals keeps both, while whole scales above are written with one, as in
  // 2.0.
  EXPECT_EQ(materialCacheKey("material-rail", 10, 20, 1.25), "material-rail-10-20-1.25");
}

TEST(EditorMaterialsTest, RectsWithoutAreaOrNotFiniteDrawAndStoreNothing) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // No height, endless width, a height that is not a number, and a negative width. Comparisons
  // with NaN are false, so a plain test for a size of zero or less would let the third one
  // through.
  const QRectF rects[] = {{0, 0, 100, 0}, {0, 0, infinity, 20}, {0, 0, 20, nan}, {0, 0, -5, 10}};
  for (const QRectF& rect : rects) {
    // Cleared in each pass, so the count below speaks for this rectangle alone.
    MaterialImageCache::clear();
    Canvas canvas(QSizeF(40, 40), 1);
    QPainter painter(&canvas.image);
    EditorDarkMaterial::drawSurface(painter, EditorDarkMaterial::Surface::rail, rect);
    EditorDarkMaterial::drawWorkspace(painter, rect);
    painter.end();
    EXPECT_EQ(MaterialImageCache::count(), 0u);
    EXPECT_EQ(canvas.image.pixel(5, 5), 0u);
  }
  // A scale that is not finite draws nothing either.
  MaterialImageCache::clear();
  Canvas canvas(QSizeF(40, 40), 1);
  QPainter painter(&canvas.image);
  // The rectangle drawn below is a good one; only the horizontal scale of the painter is not a
  // number.
  painter.setTransform(QTransform(nan, 0, 0, 1, 0, 0));
  EditorLightMaterial::drawWorkspace(painter, QRectF(0, 0, 10, 10));
  EXPECT_EQ(MaterialImageCache::count(), 0u);
}

TEST(EditorMaterialsTest, TheCacheKeepsAtMostEightImages) {
  MaterialImageCache::clear();
  Canvas canvas(QSizeF(100, 100), 1);
  QPainter painter(&canvas.image);
  // Ten widths, 10 to 19, go into room for eight, so the oldest images must give way: width 10 is
  // gone and width 19 is kept.
  for (int width = 10; width < 20; ++width) {
    EditorLightMaterial::drawWorkspace(painter, QRectF(0, 0, width, 10));
  }
  EXPECT_EQ(MaterialImageCache::count(), 8u);
  EXPECT_FALSE(MaterialImageCache::contains("light-workspace-10-10-1.0"));
  EXPECT_TRUE(MaterialImageCache::contains("light-workspace-19-10-1.0"));
}

TEST(EditorMaterialsTest, GrainTileIsTheSameSpeckleInEveryRun) {
  // The speckle has to come from a fixed sequence, since the start of its first row is compared
  // with set values. Each pixel takes four bytes, and the fourth stays at 4 whether the speckle is
  // on or off.
  const QImage& tile = EditorDarkMaterial::grainTile();
  ASSERT_EQ(tile.size(), QSize(96, 96));
  const uchar expected[] = {0, 0, 0, 0, 0, 0xFF, 0xFF, 0};
  const uchar* row = tile.constScanLine(0);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(row[x * 4], expected[x]) << x;
    EXPECT_EQ(row[x * 4 + 1], expected[x]);
    EXPECT_EQ(row[x * 4 + 3], 4);
  }
}

TEST(EditorMaterialsTest, DarkAndLightMaterialsDiffer) {
  MaterialImageCache::clear();
  QImage images[2];
  for (int dark = 0; dark < 2; ++dark) {
    Canvas canvas(QSizeF(60, 30), 1);
    QPainter painter(&canvas.image);
    // Index 0 is drawn in light and index 1 in dark, each with the material of that appearance.
    DrawingAppearanceScope scope(dark ? Appearance::dark : Appearance::light);
    if (dark) {
      EditorDarkMaterial::drawSurface(painter, EditorDarkMaterial::Surface::inspector,
                                      QRectF(0, 0, 60, 30));
    } else {
      EditorLightMaterial::drawSurface(painter, EditorDarkMaterial::Surface::inspector,
                                       QRectF(0, 0, 60, 30));
    }
    painter.end();
    images[dark] = canvas.image;
  }
  // Grey runs from 0 to 255. The centre of the image is read, away from the edges, and the wide
  // gap between 200 and 80 leaves the exact shades free.
  EXPECT_GT(qGray(images[0].pixel(30, 15)), 200);
  EXPECT_LT(qGray(images[1].pixel(30, 15)), 80);
}

TEST(RaisedControlTest, TheRaisedFillsFirstStopIsAtTheVisualTop) {
  Canvas canvas(QSizeF(40, 40), 1);
  QPainter painter(&canvas.image);
  DrawingAppearanceScope scope(Appearance::light);
  QPainterPath path;
  path.addRect(QRectF(0, 0, 40, 40));
  drawLightRaisedControl(painter, path);
  painter.end();
  // Both samples lie three pixels inside the shape, clear of its outline. A gradient running the
  // wrong way up would make the lower one the redder and fail the last check.
  const QColor top = canvas.image.pixelColor(20, 3);
  const QColor bottom = canvas.image.pixelColor(20, 37);
  EXPECT_GE(top.blue(), 254);
  EXPECT_GT(top.red(), bottom.red());
}

TEST(RaisedControlTest, DisabledDarkChipIsAFaintFillWhetherPressedOrNot) {
  QImage images[2];
  for (int pressed = 0; pressed < 2; ++pressed) {
    Canvas canvas(QSizeF(40, 30), 1);
    // Black replaces the transparent ground, so that a faint fill can be read as a plain colour.
    canvas.image.fill(Qt::black);
    QPainter painter(&canvas.image);
    DrawingAppearanceScope scope(Appearance::dark);
    drawSelectionChip(painter, false, pressed == 1, QRectF(0, 0, 40, 30));
    painter.end();
    images[pressed] = canvas.image;
  }
  EXPECT_EQ(images[0], images[1]);
  // Inside: accent at 5 % over black.
  const QColor inside = images[0].pixelColor(20, 15);
  // The dark accent has full blue, 255, and 5 % of that is about 13, which lies between the bounds
  // of 8 and 16.
  EXPECT_LE(inside.blue(), 16);
  EXPECT_GT(inside.blue(), 8);
}

}  // namespace
}  // namespace quillmark
