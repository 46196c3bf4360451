/*
 * Compares controls drawn through RaisedControlCache with the same controls drawn directly, and
 * checks what the cache tells apart. The helper draw runs one drawing on a fresh image with a
 * given pixel ratio, offset and appearance, so that two runs differ just in what the test changes.
 * The cache and its on switch are shared by the process, so tests clear it before counting
 * entries. A last test does the like for tinted symbols, taking pictures straight from the symbol
 * registry as its reference.
 */
#include "app/chrome/ControlImage.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"
#include "platform/symbols/SymbolRegistry.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace quillmark {
namespace {

using Drawing = std::function<void(QPainter&)>;

QImage draw(const Drawing& drawing, double ratio, QPointF at, Appearance appearance) {
  QImage image(QSize(64, 48) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // An opaque ground of middling colour, so that translucent layers have something to blend with
  // and errors in blending show.
  image.fill(QColor(90, 120, 160));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The offset is in points: 2.5 falls between two pixels at ratio 1 and on a whole one, 5, at
  // ratio 2.
  painter.translate(at);
  DrawingAppearanceScope scope(appearance);
  drawing(painter);
  return image;
}

// Blending the bitmap instead of each layer rounds differently by a step or two.
int largestDifference(const QImage& a, const QImage& b) {
  // Both images must have the same size and 32-bit pixels: the loops take their bounds from the
  // first alone and read whole QRgb values.
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      largest = std::max({largest, std::abs(qRed(left[x]) - qRed(right[x])),
                          std::abs(qGreen(left[x]) - qGreen(right[x])),
                          std::abs(qBlue(left[x]) - qBlue(right[x])),
                          std::abs(qAlpha(left[x]) - qAlpha(right[x]))});
    }
  }
  return largest;
}

QPainterPath pill() {
  QPainterPath path;
  path.addRoundedRect(QRectF(4, 4, 40, 28), 10, 10);
  return path;
}

TEST(RaisedControlCacheTest, CachedDrawingMatchesDirectDrawing) {
  struct Row {
    const char* name;
    Drawing drawing;
  };
  const Row rows[] = {
      {"panel", [](QPainter& p) { drawRaisedPanel(p, false, QRectF(0, 0, 50, 36), 18); }},
      {"highlighted panel",
       [](QPainter& p) { drawRaisedPanel(p, true, QRectF(0, 0, 50, 36), 18); }},
      {"raised control", [](QPainter& p) { drawRaisedControl(p, pill()); }},
      {"chip", [](QPainter& p) { drawSelectionChip(p, true, false, QRectF(6, 6, 40, 30)); }},
      {"a recipe of its own",
       [](QPainter& p) {
         // The path lies one point inside the given rectangle, so its outline, half a point to
         // either side, still fits within it.
         drawCachedControl(p, QRectF(10, 2, 8, 40), "thumb", [](QPainter& target) {
           QPainterPath path;
           path.addRoundedRect(QRectF(11, 3, 6, 38), 3, 3);
           target.setPen(QPen(QColor(255, 255, 255, 120), 1));
           target.fillPath(path, QColor(0, 0, 0, 115));
           target.drawPath(path);
         });
       }},
      {"pressed chip", [](QPainter& p) { drawSelectionChip(p, true, true, QRectF(6, 6, 40, 30)); }},
  };
  for (const Row& row : rows) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
      for (double ratio : {1.0, 2.0}) {
        // A whole and a fractional offset, since a bitmap set down between pixels would come out
        // blurred against the direct drawing.
        for (QPointF at : {QPointF(3, 5), QPointF(2.5, 4.25)}) {
          // The cache is off for the reference picture, then on and empty, so the first drawing
          // fills it and the second finds the bitmap there.
          RaisedControlCache::setEnabled(false);
          const QImage direct = draw(row.drawing, ratio, at, appearance);
          RaisedControlCache::setEnabled(true);
          RaisedControlCache::clear();
          const QImage first = draw(row.drawing, ratio, at, appearance);
          const QImage again = draw(row.drawing, ratio, at, appearance);
          // One entry after two drawings means that the second added none.
          EXPECT_EQ(RaisedControlCache::count(), 1u) << row.name;
          EXPECT_LE(largestDifference(direct, first), 2)
              << row.name << " ratio " << ratio << " at " << at.x();
          // Both cached drawings must agree exactly; the tolerance of 2 is for direct against
          // cached.
          EXPECT_EQ(first, again) << row.name;
        }
      }
    }
  }
}

TEST(RaisedControlCacheTest, AppearanceAndStateChangesDrawAnew) {
  RaisedControlCache::clear();
  const auto panel = [](bool highlighted) {
    return
        [highlighted](QPainter& p) { drawRaisedPanel(p, highlighted, QRectF(0, 0, 50, 36), 18); };
  };
  const QImage light = draw(panel(false), 1, QPointF(3, 5), Appearance::light);
  const QImage dark = draw(panel(false), 1, QPointF(3, 5), Appearance::dark);
  const QImage highlighted = draw(panel(true), 1, QPointF(3, 5), Appearance::dark);
  // Light, dark and dark highlighted: each has an entry of its own.
  EXPECT_EQ(RaisedControlCache::count(), 3u);
  EXPECT_NE(light, dark);
  EXPECT_NE(dark, highlighted);
  // Back to the first appearance: its own bitmap again.
  EXPECT_EQ(draw(panel(false), 1, QPointF(3, 5), Appearance::light), light);
  const QImage enabledChip =
      draw([](QPainter& p) { drawSelectionChip(p, true, false, QRectF(6, 6, 40, 30)); }, 1,
           QPointF(3, 5), Appearance::dark);
  const QImage disabledChip =
      draw([](QPainter& p) { drawSelectionChip(p, false, false, QRectF(6, 6, 40, 30)); }, 1,
           QPointF(3, 5), Appearance::dark);
  EXPECT_NE(enabledChip, disabledChip);
  // The three panels and the two chips make five; drawing the light panel once more has added
  // nothing.
  EXPECT_EQ(RaisedControlCache::count(), 5u);
}

TEST(RaisedControlCacheTest, ScaledPaintersDrawDirectly) {
  RaisedControlCache::clear();
  draw(
      [](QPainter& p) {
        // Scaling comes on top of the pixel ratio here, and such a painter must go round the
        // cache, so the count stays at 0.
        p.scale(1.5, 1.5);
        drawRaisedPanel(p, false, QRectF(0, 0, 30, 24), 12);
      },
      1, QPointF(0, 0), Appearance::light);
  EXPECT_EQ(RaisedControlCache::count(), 0u);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

QImage tintedCircle(const QColor& tint) {
  QImage image(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Symbol, target rectangle and image are all 16 by 16, so the result can be compared pixel for
  // pixel with the registry's own picture.
  ControlImage::symbol("circle", 16).drawTinted(painter, QRectF(0, 0, 16, 16), tint);
  return image;
}

TEST(ControlImageCacheTest, KeptSymbolsMatchTheRenderedOnesAndFollowTheTint) {
  test::ChromeEnvironment environment;
  const QImage direct = chromeSymbols().image("circle", QSize(16, 16), Qt::red);
  // Without a rendered symbol the comparisons below would have no reference, so the test stops
  // here.
  ASSERT_FALSE(direct.isNull());
  const QImage first = tintedCircle(Qt::red);
  const QImage again = tintedCircle(Qt::red);
  EXPECT_EQ(first, direct);
  EXPECT_EQ(again, direct);
  // The same symbol and size in another tint: a kept picture found without regard to the tint
  // would come back red.
  const QImage blue = tintedCircle(Qt::blue);
  EXPECT_EQ(blue, chromeSymbols().image("circle", QSize(16, 16), Qt::blue));
  EXPECT_NE(blue, first);
}

}  // namespace
}  // namespace quillmark
