// The path rasteriser and the compositing done without QPainter, against
// QPainter: the same pixels within a step or two.

#include "platform/graphics/PathCoverage.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/graphics/RasterOperations.h"

#include <QLinearGradient>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillmark::raster {
namespace {

// Width and height of the square test images. The helpers below loop up to it and read no size
// from the images they are given.
constexpr int side = 96;

// Painted in opaque black on a clear alpha-only image, each byte ends up as the coverage QPainter
// worked out for that pixel.
QImage qtCoverage(const QPainterPath& path, const QRect& area) {
  QImage image(side, side, QImage::Format_Alpha8);
  image.fill(0);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(area);
  painter.fillPath(path, Qt::black);
  return image;
}

// The rasteriser hands over runs: a row, a first column, a length and one coverage byte a pixel.
// The image starts at zero, so pixels it never reports count as uncovered.
QImage ourCoverage(const QPainterPath& path, const QRect& area) {
  QImage image(side, side, QImage::Format_Alpha8);
  image.fill(0);
  PathCoverage(path).rasterize(area, [&](int y, int x, int count, const std::uint8_t* values) {
    // First and last pixel of the run must lie in the requested area. That also protects the copy
    // below from writing beyond the image.
    EXPECT_TRUE(area.contains(QPoint(x, y)) && area.contains(QPoint(x + count - 1, y)));
    std::copy_n(values, count, image.scanLine(y) + x);
  });
  return image;
}

int largestDifference(const QImage& left, const QImage& right) {
  int largest = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      largest = std::max(largest,
                         std::abs(int(left.constScanLine(y)[x]) - int(right.constScanLine(y)[x])));
    }
  }
  return largest;
}

QPainterPath polygon(std::initializer_list<QPointF> points, Qt::FillRule rule = Qt::WindingFill) {
  QPainterPath path;
  path.setFillRule(rule);
  path.addPolygon(QPolygonF(QList<QPointF>(points)));
  // Joins the last point to the first, so callers list each corner once.
  path.closeSubpath();
  return path;
}

QPainterPath star(Qt::FillRule rule) {
  QPainterPath path;
  path.setFillRule(rule);
  for (int i = 0; i < 5; ++i) {
    // Steps of 144 degrees from the topmost point visit every second corner, so the sides cross.
    // The pentagon in the middle is wound twice: filled under the winding rule, hollow under the
    // even-odd rule.
    const double angle = i * 4 * M_PI / 5 - M_PI / 2;
    const QPointF point(48 + 40 * std::cos(angle), 48 + 40 * std::sin(angle));
    if (i == 0) {
      path.moveTo(point);
    } else {
      path.lineTo(point);
    }
  }
  path.closeSubpath();
  return path;
}

struct Case {
  std::string name;
  QPainterPath path;
  // The part of the path to rasterise; cases that give none use the whole square.
  QRect area = QRect(0, 0, side, side);
};

std::vector<Case> cases() {
  std::vector<Case> list;
  list.push_back({"slanted band", polygon({{10.3, 2}, {22.7, 2}, {90, 94}, {77.5, 94}})});
  list.push_back({"thin sliver", polygon({{5, 5}, {90, 8.2}, {90, 8.6}})});
  list.push_back({"half pixel rectangle",
                  polygon({{10.5, 10.5}, {60.25, 10.5}, {60.25, 40.75}, {10.5, 40.75}})});
  list.push_back({"rectangle on pixel edges", polygon({{3, 7}, {88, 7}, {88, 60}, {3, 60}})});
  list.push_back({"rectangle on pixel edges, clipped",
                  polygon({{3, 7}, {88, 7}, {88, 60}, {3, 60}}), QRect(20, 2, 70, 30)});
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(8.3, 12.1, 70.4, 51.9));
  list.push_back({"ellipse", ellipse});
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(4.5, 6.2, 85, 80), 18, 18);
  list.push_back({"rounded rectangle", rounded});
  list.push_back({"star, nonzero", star(Qt::WindingFill)});
  list.push_back({"star, even-odd", star(Qt::OddEvenFill)});
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(QRectF(10, 10, 76, 76));
  ring.addEllipse(QRectF(30.5, 30.5, 35, 35));
  list.push_back({"ring, even-odd", ring});
  QPainterPath curve;
  curve.moveTo(6, 80);
  curve.cubicTo(30, -20, 70, 140, 90, 20);
  QPainterPathStroker stroker;
  // The outline of a wide stroke along a tight curve runs over itself, and the overlap must still
  // count as covered once.
  stroker.setWidth(5.5);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  list.push_back({"self-overlapping stroke", stroker.createStroke(curve)});
  // This area lies entirely inside the ellipse, so no edge passes through it. Every pixel is full
  // only if the edges to the left of the area are still counted.
  list.push_back({"clipped on every side", ellipse, QRect(20, 25, 40, 30)});
  // Two corners lie four million pixels away to either side, so the arithmetic has to hold for
  // coordinates far larger than the area that is drawn.
  list.push_back(
      {"reaching far outside", polygon({{-4000000, -30.5}, {48.5, 40.2}, {4000000, 900}})});
  QPainterPath tiny;
  // It covers 0.3 x 0.2 = 0.06 of pixel (40, 40), about 15 of 255. A rasteriser that tests only
  // pixel centres would miss it.
  tiny.addRect(QRectF(40.2, 40.6, 0.3, 0.2));
  list.push_back({"smaller than a pixel", tiny});
  QPainterPath rotated = QTransform().translate(48, 48).rotate(33).map([] {
    QPainterPath square;
    square.addRect(QRectF(-30, -20, 60, 40));
    return square;
  }());
  list.push_back({"rotated rectangle", rotated});
  return list;
}

TEST(PathCoverageTest, MatchesQPaintersRasteriser) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const QImage expected = qtCoverage(c.path, c.area);
    const QImage actual = ourCoverage(c.path, c.area);
    // Two steps of 255 are allowed, as the two rasterisers may round a pixel differently.
    EXPECT_LE(largestDifference(expected, actual), 2);
  }
}

TEST(PathCoverageTest, WholeRunsHandedOnApartLeaveTheSameCoverage) {
  int wholeRuns = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    QImage pieces(side, side, QImage::Format_Alpha8);
    pieces.fill(0);
    // Pieces of a row come left to right and never overlap.
    int lastRow = -1, nextColumn = 0;
    // Rows may not go back up, and within a row a piece may start no earlier than the last one
    // ended. Both callbacks go through here, so a whole run overlapping a partial one is caught
    // too.
    auto place = [&](int y, int x, int count) {
      EXPECT_TRUE(c.area.contains(QPoint(x, y)) && c.area.contains(QPoint(x + count - 1, y)));
      EXPECT_GE(y, lastRow);
      if (y == lastRow) {
        EXPECT_GE(x, nextColumn);
      }
      lastRow = y;
      nextColumn = x + count;
    };
    // A whole run comes without values, its coverage being 255 throughout. The function has a name
    // here because its address is what is passed to the rasteriser.
    const FullRun full = [&](int y, int x, int count) {
      place(y, x, count);
      std::fill_n(pieces.scanLine(y) + x, count, 255);
      ++wholeRuns;
    };
    PathCoverage(c.path).rasterize(
        c.area,
        [&](int y, int x, int count, const std::uint8_t* values) {
          place(y, x, count);
          std::copy_n(values, count, pieces.scanLine(y) + x);
        },
        &full);
    // Splitting off the whole runs may not change one pixel, hence no tolerance.
    EXPECT_EQ(largestDifference(pieces, ourCoverage(c.path, c.area)), 0);
  }
  // Without this the test would also pass if the rasteriser never used the second callback.
  EXPECT_GT(wholeRuns, 0);
}

TEST(PathCoverageTest, RecordedCoverageReplaysWhatTheRasteriserGives) {
  // Recorded over the path's whole bounds, replayed over parts of them (the
  // pieces around a clip's hidden middle, a clip's bounds), and beyond.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const PathCoverage coverage(c.path);
    // Cut to the square, as one of the paths reaches millions of pixels beyond it and the images
    // cannot hold more.
    const QRect bounds = coverage.bounds() & QRect(0, 0, side, side);
    const RecordedCoverage recorded(coverage, bounds);
    // The whole record, a part shrunk by a different amount on each side, a band of nine rows, a
    // strip of three columns, and the case's own area. Band and strip can reach past the record.
    const QRect parts[] = {bounds, bounds.adjusted(7, 5, -11, -3), QRect(0, 40, side, 9),
                           QRect(45, 0, 3, side), c.area};
    for (const QRect& part : parts) {
      SCOPED_TRACE(std::to_string(part.x()) + "," + std::to_string(part.y()));
      QImage replayed(side, side, QImage::Format_Alpha8);
      replayed.fill(0);
      // Replayed runs have to stay inside both the part asked for and the area recorded.
      const QRect area = part & bounds;
      recorded.replay(
          part,
          [&](int y, int x, int count, const std::uint8_t* values) {
            EXPECT_TRUE(area.contains(QPoint(x, y)) && area.contains(QPoint(x + count - 1, y)));
            std::copy_n(values, count, replayed.scanLine(y) + x);
          },
          [&](int y, int x, int count) {
            EXPECT_TRUE(area.contains(QPoint(x, y)) && area.contains(QPoint(x + count - 1, y)));
            std::fill_n(replayed.scanLine(y) + x, count, 255);
          });
      // The values the whole bounds gave, within the part; rasterising the
      // part alone sums its rows from another column, so may differ by 1.
      const QRect within = part & QRect(0, 0, side, side);
      // Built from a rasterisation of the whole bounds and then blanked outside the part, because
      // that is where the recorded values come from.
      QImage expected = ourCoverage(c.path, bounds);
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          if (!within.contains(x, y)) expected.scanLine(y)[x] = 0;
        }
      }
      EXPECT_EQ(largestDifference(replayed, expected), 0);
      EXPECT_LE(largestDifference(replayed, ourCoverage(c.path, within)), 1);
    }
  }
}

TEST(PathCoverageTest, AnUprightRectangleOnPixelEdgesCoversAsAnyOutlineOfItDoes) {
  // Rectangles on whole pixels take a shortcut; the same outline with a
  // vertex halfway down each side is rasterised edge by edge.
  struct Rectangle {
    // A rectangle in whole pixels, the direction its outline turns in and its fill rule. Neither
    // of the last two may change the coverage of a single rectangle.
    const char* name;
    QRect pixels;
    bool clockwise;
    Qt::FillRule rule;
  };
  const Rectangle rectangles[] = {
      {"wide", QRect(3, 7, 85, 53), true, Qt::WindingFill},
      {"narrow, turning the other way", QRect(40, 2, 5, 90), false, Qt::WindingFill},
      {"one pixel, even-odd", QRect(50, 50, 1, 1), true, Qt::OddEvenFill},
      {"past the edges", QRect(-10, -4, 120, 30), false, Qt::OddEvenFill},
  };
  // The strip from column 44 meets the narrow rectangle in its last column only, and the last area
  // lies clear of all four rectangles, so nothing may be covered there.
  const QRect areas[] = {QRect(0, 0, side, side), QRect(20, 10, 30, 40), QRect(44, 0, 3, side),
                         QRect(90, 90, 6, 6)};
  for (const Rectangle& r : rectangles) {
    // QRect's right and bottom name the last pixel inside, so the outline lies one further: the
    // wide rectangle starts at 3, is 85 wide, has 87 as its right and its edge at 88.
    const double left = r.pixels.left(), right = r.pixels.right() + 1.0;
    const double top = r.pixels.top(), bottom = r.pixels.bottom() + 1.0;
    std::vector<QPointF> corners = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // The two points halfway down the sides change nothing in the shape but make it six-cornered,
    // so it is not recognised as a plain rectangle.
    std::vector<QPointF> split = {{left, top},     {right, top},   {right, (top + bottom) / 2},
                                  {right, bottom}, {left, bottom}, {left, (top + bottom) / 2}};
    if (!r.clockwise) {
      std::reverse(corners.begin(), corners.end());
      std::reverse(split.begin(), split.end());
    }
    QPainterPath shortcut, edgeByEdge;
    shortcut.setFillRule(r.rule);
    edgeByEdge.setFillRule(r.rule);
    shortcut.addPolygon(QPolygonF(QList<QPointF>(corners.begin(), corners.end())));
    shortcut.closeSubpath();
    edgeByEdge.addPolygon(QPolygonF(QList<QPointF>(split.begin(), split.end())));
    edgeByEdge.closeSubpath();
    for (const QRect& area : areas) {
      SCOPED_TRACE(std::string(r.name) + " in " + std::to_string(area.x()) + "," +
                   std::to_string(area.y()));
      EXPECT_EQ(PathCoverage(shortcut).bounds(), PathCoverage(edgeByEdge).bounds());
      EXPECT_EQ(largestDifference(ourCoverage(shortcut, area), ourCoverage(edgeByEdge, area)), 0);
      // A third opinion besides the two outlines: 255 where area and rectangle overlap and 0
      // elsewhere, set pixel by pixel. It would catch both outlines being wrong in the same way.
      QImage expected(side, side, QImage::Format_Alpha8);
      expected.fill(0);
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          if (area.contains(x, y) && r.pixels.contains(x, y)) expected.scanLine(y)[x] = 255;
        }
      }
      EXPECT_EQ(largestDifference(ourCoverage(shortcut, area), expected), 0);
    }
  }
}

TEST(PathCoverageTest, CoverageSumsToTheArea) {
  // A triangle of known area, placed off the pixel grid.
  const QPainterPath triangle = polygon({{10.25, 10.5}, {80.75, 10.5}, {10.25, 70.1}});
  double sum = 0;
  PathCoverage(triangle).rasterize(QRect(0, 0, side, side),
                                   [&](int, int, int count, const std::uint8_t* values) {
                                     // A full pixel has the value 255 and counts here as 255 /
                                     // 256, so the sum falls short by about 0.4 percent, which the
                                     // tolerance of one percent takes in.
                                     for (int i = 0; i < count; ++i) sum += values[i] / 256.0;
                                   });
  // Half of 80.75 - 10.25 = 70.5 times 70.1 - 10.5 = 59.6, so about 2101 pixels.
  const double area = 0.5 * 70.5 * 59.6;
  EXPECT_NEAR(sum, area, area * 0.01);
}

TEST(PathCoverageTest, VerticesHalfwayOnTheGridRoundAwayFromZeroAsQtRoundsThem) {
  // Half a sixty-fourth past -2, 5 and 4: rounded away from zero, the path
  // reaches into the pixels beyond each.
  constexpr double half = 0.5 / 64;
  const PathCoverage coverage(polygon(
      {{-2 - half, 1}, {5 + half, 1}, {5 + half, 4 + half}, {-2 - half, 4 + half}}));
  // Rounded towards zero the corners would be -2, 5 and 4, and the bounds would end there. One
  // sixty-fourth further out they reach -3, 6 and 5.
  EXPECT_EQ(coverage.bounds(), QRect(QPoint(-3, 1), QPoint(6, 5)));
  // A path without height still has bounds. They include column 9, where the path ends exactly, so
  // the last column is the end rounded up.
  const PathCoverage level(polygon({{1, 2}, {9, 2}, {9, 2}}));
  EXPECT_EQ(level.bounds(), QRect(QPoint(1, 2), QPoint(9, 2)));
}

TEST(PathCoverageTest, PathsWithoutAreaOrFinitePointsCoverNothing) {
  QPainterPath line;
  line.moveTo(10, 10);
  line.lineTo(80, 80);
  QPainterPath level;
  level.moveTo(10, 20);
  level.lineTo(80, 20);
  QPainterPath broken;
  broken.moveTo(10, 10);
  broken.lineTo(NAN, 40);
  broken.lineTo(80, 80);
  broken.lineTo(10, 80);
  const QPainterPath kept = polygon({{10, 10}, {80, 80}, {10, 80}});
  // Counts pixels with some coverage, in spite of its name. Runs of zeros are allowed, so only
  // values other than zero are added.
  int rows = 0;
  for (const QPainterPath& path : {QPainterPath(), line, level}) {
    PathCoverage(path).rasterize(QRect(0, 0, side, side),
                                 [&](int, int, int count, const std::uint8_t* values) {
                                   for (int i = 0; i < count; ++i) rows += values[i] != 0;
                                 });
  }
  EXPECT_EQ(rows, 0);
  // A point that is not finite is left out; the rest still fills.
  EXPECT_EQ(ourCoverage(broken, QRect(0, 0, side, side)),
            ourCoverage(kept, QRect(0, 0, side, side)));
}

// Premultiplied colours of every kind: opaque, translucent, clear.
QImage swatches(int width, std::uint32_t seed) {
  // The image is one row high, which is also all that largestChannelDifference reads.
  QImage image(width, 1, QImage::Format_ARGB32_Premultiplied);
  auto* pixels = reinterpret_cast<std::uint32_t*>(image.scanLine(0));
  for (int x = 0; x < width; ++x) {
    // A simple generator whose unsigned product wraps around, so a seed gives the same colours on
    // every platform.
    seed = seed * 1664525 + 1013904223;
    // Every fifth pixel is opaque and of the others every seventh is clear; the rest take their
    // alpha from the generator. Pixel 35 is divisible by both and comes out opaque, as that is
    // tested first.
    const int alpha = x % 5 == 0 ? 255 : x % 7 == 0 ? 0 : int(seed >> 24);
    pixels[x] = qPremultiply(
        qRgba(int(seed >> 8) & 0xff, int(seed >> 16) & 0xff, int(seed >> 4) & 0xff, alpha));
  }
  return image;
}

int largestChannelDifference(const QImage& left, const QImage& right) {
  int largest = 0;
  // Only the first row is compared, so taller images have to be passed in row by row.
  const auto* a = reinterpret_cast<const std::uint32_t*>(left.constScanLine(0));
  const auto* b = reinterpret_cast<const std::uint32_t*>(right.constScanLine(0));
  for (int x = 0; x < left.width(); ++x) {
    for (int shift = 0; shift < 32; shift += 8) {
      largest =
          std::max(largest, std::abs(int((a[x] >> shift) & 0xff) - int((b[x] >> shift) & 0xff)));
    }
  }
  return largest;
}

// The modes tried against the direct compositing code. Tests skip a mode only where the comparison
// itself would not hold for it.
const QPainter::CompositionMode directModes[] = {QPainter::CompositionMode_SourceOver,
                                                 QPainter::CompositionMode_Multiply,
                                                 QPainter::CompositionMode_DestinationOut,
                                                 QPainter::CompositionMode_DestinationIn,
                                                 QPainter::CompositionMode_SourceAtop,
                                                 QPainter::CompositionMode_Screen,
                                                 QPainter::CompositionMode_Plus};

TEST(DirectCompositingTest, ImagesCompositeAsQPainterDrawsThem) {
  constexpr int width = 203;  // not a multiple of the four pixels done at once
  const QImage source = swatches(width, 7), backdrop = swatches(width, 99);
  for (const QPainter::CompositionMode mode : directModes) {
    for (const double opacity : {1.0, 0.5}) {
      SCOPED_TRACE(std::to_string(int(mode)) + " at " + std::to_string(opacity));
      // If the direct code did not take the mode, the comparison below would say nothing about it.
      ASSERT_TRUE(compositesImage(mode));
      QImage expected = backdrop.copy();
      {
        // The inner block ends the painter before the image is read.
        QPainter painter(&expected);
        painter.setCompositionMode(mode);
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, source);
      }
      QImage actual = backdrop.copy();
      compositeImage(actual, QPoint(0, 0), QRect(0, 0, width, 1), source, QPoint(0, 0), mode,
                     opacity, {});
      EXPECT_LE(largestChannelDifference(expected, actual), 2);
    }
  }
}

TEST(DirectCompositingTest, ARowCompositesAsItsPixelsDoOneByOne) {
  // Rows go several pixels at a time, as wide as the processor allows; each
  // pixel must come out as it does alone. Runs of clear and of opaque
  // source pixels take shortcuts of their own.
  constexpr int width = 203;
  QImage source = swatches(width, 11);
  auto* pixels = reinterpret_cast<std::uint32_t*>(source.scanLine(0));
  // Two runs of 24 pixels are made to fit the shortcuts, one clear and one opaque. Setting only
  // the alpha bits keeps the second run validly premultiplied, as no channel can exceed 255.
  for (int x = 16; x < 40; ++x) pixels[x] = 0;
  for (int x = 48; x < 72; ++x) pixels[x] |= 0xff000000u;
  const QImage backdrop = swatches(width, 3);
  for (const QPainter::CompositionMode mode : directModes) {
    for (const double opacity : {1.0, 0.5}) {
      SCOPED_TRACE(std::to_string(int(mode)) + " at " + std::to_string(opacity));
      QImage whole = backdrop.copy();
      compositeImage(whole, QPoint(0, 0), QRect(0, 0, width, 1), source, QPoint(0, 0), mode,
                     opacity, {});
      QImage single = backdrop.copy();
      for (int x = 0; x < width; ++x) {
        // Only the area moves along. Source and target origins stay where they are, so source
        // pixel x still lands on target pixel x.
        compositeImage(single, QPoint(0, 0), QRect(x, 0, 1, 1), source, QPoint(0, 0), mode, opacity,
                       {});
      }
      // Compared without tolerance: both results come from the same code, so a difference means
      // that the wide path and the single-pixel path round differently.
      EXPECT_EQ(largestChannelDifference(whole, single), 0);
    }
  }
}

TEST(DirectCompositingTest, PixelsAtAWeightCompositeAsTheSourceScaledByIt) {
  // In the modes a transparent source leaves alone, a weight (a soft
  // clip's coverage) is the source scaled by it, each channel rounded;
  // weights of none and of all come in runs, as a clip's do.
  constexpr int width = 203;
  const QImage source = swatches(width, 17), backdrop = swatches(width, 23);
  std::vector<std::uint8_t> weights(width);
  for (int x = 0; x < width; ++x) {
    // Twenty pixels of none, seventy of mixed weights, sixty of full weight, then none again to
    // the end.
    weights[std::size_t(x)] = x < 20 ? 0 : x < 90 ? std::uint8_t((x * 37) % 256) : x < 150 ? 255 : 0;
  }
  const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(0));
  std::vector<std::uint32_t> scaled(width);
  for (int x = 0; x < width; ++x) {
    const std::uint32_t weight = weights[std::size_t(x)];
    std::uint32_t pixel = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // Adding 127 before dividing by 255 rounds to the nearest value: a channel of 200 at a
      // weight of 37 gives 7527 / 255 = 29, the exact value being 29.02.
      pixel |= ((((in[x] >> shift) & 0xff) * weight + 127) / 255) << shift;
    }
    scaled[std::size_t(x)] = pixel;
  }
  for (const QPainter::CompositionMode mode : directModes) {
    // Destination-in is left out because a clear source wipes the backdrop there, while a weight
    // of zero has to leave it alone. The clamped sum is left out as well, since partial coverage
    // mixes its results and does not scale the source.
    if (mode == QPainter::CompositionMode_DestinationIn || mode == QPainter::CompositionMode_Plus) {
      continue;
    }
    SCOPED_TRACE(int(mode));
    QImage weighted = backdrop.copy(), expected = backdrop.copy();
    compositePixels(reinterpret_cast<std::uint32_t*>(weighted.scanLine(0)), in, weights.data(),
                    width, mode);
    // The source is scaled already, so no weights are passed and each pixel counts in full.
    compositePixels(reinterpret_cast<std::uint32_t*>(expected.scanLine(0)), scaled.data(), nullptr,
                    width, mode);
    EXPECT_EQ(largestChannelDifference(weighted, expected), 0);
  }
}

TEST(DirectCompositingTest, SolidColoursPaintThroughCoverageAsQPainterPaintsThem) {
  constexpr int width = 203;
  const QImage backdrop = swatches(width, 5);
  const QColor colours[] = {QColor(200, 40, 90), QColor(20, 160, 220, 128)};
  for (const QPainter::CompositionMode mode : directModes) {
    // SolidFill says itself which modes it handles; the others have nothing to compare.
    if (!SolidFill::does(mode)) continue;
    for (const QColor& colour : colours) {
      for (const int coverage : {255, 128, 9}) {
        // A partial coverage scales the source, as an opacity does, in every
        // mode but the clamped sum, where Qt mixes the results instead.
        if (mode == QPainter::CompositionMode_Plus && coverage != 255) continue;
        SCOPED_TRACE(std::to_string(int(mode)) + " coverage " + std::to_string(coverage));
        QImage expected = backdrop.copy();
        {
          QPainter painter(&expected);
          painter.setCompositionMode(mode);
          // A coverage of 128 is matched by an opacity of 128 / 255 on Qt's side, so both scale
          // the colour by the same amount.
          painter.setOpacity(coverage / 255.0);
          painter.fillRect(QRect(0, 0, width, 1), colour);
        }
        QImage actual = backdrop.copy();
        const std::vector<std::uint8_t> values(width, std::uint8_t(coverage));
        SolidFill(premultipliedSolid(colour, 1), mode)
            .paint(reinterpret_cast<std::uint32_t*>(actual.scanLine(0)), values.data(), nullptr,
                   width);
        EXPECT_LE(largestChannelDifference(expected, actual), 2);
      }
    }
  }
}

// A square of rows of swatches, each row seeded apart from `seed` on.
QImage swatchRows(std::uint32_t seed) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // Copied row by row, since swatches makes a single row; side pixels of four bytes each.
  for (int y = 0; y < side; ++y) {
    std::memcpy(image.scanLine(y), swatches(side, seed + std::uint32_t(y)).constScanLine(0),
                side * 4);
  }
  return image;
}

TEST(DirectCompositingTest, LayersPutInTogetherLeaveWhatPuttingEachInTurnLeaves) {
  // Overlapping layers of their own sizes and places, row by row at once.
  const QImage layers[] = {swatchRows(21).copy(0, 0, 70, 50), swatchRows(22).copy(0, 0, 40, 80),
                           swatchRows(23)};
  const QPoint origins[] = {QPoint(10, 4), QPoint(30, 12), QPoint(0, 0)};
  // The first area is smaller than its layer, the second is exactly its layer, and the third takes
  // three rows from the middle of one that covers the square.
  const QRect areas[] = {QRect(12, 6, 60, 40), QRect(30, 12, 40, 80), QRect(25, 30, 50, 3)};
  const QImage backdrop = swatchRows(4);
  for (const QPainter::CompositionMode mode : directModes) {
    for (const double opacity : {1.0, 0.5}) {
      SCOPED_TRACE(std::to_string(int(mode)) + " at " + std::to_string(opacity));
      QImage inTurn = backdrop.copy();
      std::vector<ImageLayer> together;
      for (int i = 0; i < 3; ++i) {
        compositeImage(inTurn, QPoint(0, 0), areas[i], layers[i], origins[i], mode, opacity, {});
        // Only the address of the image is kept, so the layers must outlive the list.
        together.push_back({&layers[i], origins[i], areas[i]});
      }
      QImage atOnce = backdrop.copy();
      compositeImages(atOnce, QPoint(0, 0), together, mode, opacity, {});
      EXPECT_EQ(atOnce, inTurn);
    }
  }
}

// What destination-in by a gradient leaves of `pixel` where the table's
// colour at `at` holds: each channel times the alpha, as Qt rounds it.
std::uint32_t keptByGradient(std::uint32_t pixel, const std::vector<std::uint32_t>& table,
                             std::int64_t at) {
  // A place is a table index with 16 fraction bits, so the shift drops the fraction. Places before
  // the table take its first entry and places past it the last.
  const std::int64_t index = std::clamp<std::int64_t>(at >> 16, 0, std::int64_t(table.size()) - 1);
  const std::uint32_t alpha = table[std::size_t(index)] >> 24;
  std::uint32_t kept = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t product = ((pixel >> shift) & 0xff) * alpha;
    // Divides by 255 with rounding but without a division: 255 x 255 = 65025 gives 65407 >> 8 =
    // 255, and 200 x 128 = 25600 gives 25828 >> 8 = 100.
    kept |= ((product + (product >> 8) + 0x80) >> 8) << shift;
  }
  return kept;
}

TEST(DirectCompositingTest, DestinationInByAGradientKeepsEachPixelByTheAlphaAtItsPlace) {
  // A mask's table, opaque then fading to clear and staying clear, and one
  // whose alpha never holds; places that start before the table, inside it
  // and past it, rising, falling and still, through it slowly and at once.
  constexpr int size = 1024;
  std::vector<std::uint32_t> mask(size), varied(size);
  for (int i = 0; i < size; ++i) {
    const std::uint32_t alpha = i < 300 ? 255 : i < 600 ? std::uint32_t(255 * (600 - i) / 300) : 0;
    // The green bits hold half the alpha, so code that took a colour channel for the alpha would
    // give other results.
    mask[std::size_t(i)] = alpha << 24 | (alpha / 2) << 8;
    // 37 is odd, so neighbouring entries always differ and no stretch of equal alpha can be
    // skipped.
    varied[std::size_t(i)] = std::uint32_t(i * 37 % 256) << 24;
  }
  struct Run {
    const char* name;
    std::int64_t place;
    std::int64_t step;
  };
  // The first run starts 40 entries before the table, moves 7 a pixel and passes the far end
  // before its 203 pixels are over. "At once" moves 200 a pixel and is past the table at the
  // seventh. "Falling from inside" moves a third of an entry a pixel and never leaves the mask's
  // clear end.
  const Run runs[] = {
      {"rising from before", -40 * 65536, 7 * 65536},
      {"rising from inside", 250 << 16, 3 * 65536 + 777},
      {"falling from past", 1100 << 16, -5 * 65536 - 3},
      {"falling from inside", 700 << 16, -65536 / 3},
      {"still before", -5, 0},
      {"still inside", 450 << 16, 0},
      {"still past", 2000 << 16, 0},
      {"at once", -3 << 16, 200 << 16},
  };
  const QImage backdrop = swatches(203, 17);
  for (const std::vector<std::uint32_t>* table : {&mask, &varied}) {
    for (const Run& run : runs) {
      SCOPED_TRACE(std::string(table == &mask ? "mask, " : "varied, ") + run.name);
      const auto* pixels = reinterpret_cast<const std::uint32_t*>(backdrop.constScanLine(0));
      std::vector<std::uint32_t> expected(pixels, pixels + backdrop.width());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = keptByGradient(expected[i], *table, run.place + std::int64_t(i) * run.step);
      }
      // The alike ends are a shortcut only: with the real ones and with none given, the result
      // must be the same.
      for (const AlikeEnds& ends : {alikeAlphaEnds(table->data(), size), AlikeEnds{}}) {
        std::vector<std::uint32_t> kept(pixels, pixels + backdrop.width());
        keepByGradient(kept.data(), int(kept.size()), table->data(), size, run.place, run.step,
                       ends);
        EXPECT_EQ(kept, expected);
      }
    }
  }
  // Opaque up to entry 300, clear from 599 (where 255 / 300 rounds down).
  EXPECT_EQ(alikeAlphaEnds(mask.data(), size).first, 301);
  // Entry 300 still computes to 255 and entry 301 to 254, so 301 entries are alike at the start.
  // Entries 599 to 1023 are clear, which makes 425 at the end.
  EXPECT_EQ(alikeAlphaEnds(mask.data(), size).last, size - 599);
  EXPECT_EQ(alikeAlphaEnds(varied.data(), size).first, 1);
}

TEST(DirectCompositingTest, LinearGradientsPaintAsQPainterPaintsThem) {
  // Several stops, translucent ones among them, over a backdrop: across the
  // pixels at a slant, down them (one colour a row), and cut at a slant by
  // ends that are not extended.
  const std::vector<GradientStop> stops = {{0, Color{1, 0, 0, 1}},
                                           {0.3, Color{0.1, 0.8, 0.2, 0.4}},
                                           {0.7, Color{0, 0, 1, 1}},
                                           {1, Color{1, 1, 0, 0.7}}};
  struct Axis {
    const char* name;
    Point start;
    Point end;
    GradientExtension extension;
  };
  const Axis axes[] = {
      {"slanted", {10, 20}, {80, 70}, GradientExtension::both},
      {"down the rows", {30, 5}, {30, 90}, GradientExtension::both},
      {"cut at a slant", {20, 10}, {70, 60}, GradientExtension::none},
  };
  const QImage backdrop = swatchRows(3);
  for (const Axis& axis : axes) {
    // With two stops the last one lies at 0.3, so most of the axis has to hold its colour to the
    // end.
    for (const std::size_t count : {std::size_t(2), std::size_t(4)}) {
      SCOPED_TRACE(std::string(axis.name) + ", " + std::to_string(count) + " stops");
      const Gradient gradient{std::vector<GradientStop>(stops.begin(), stops.begin() + count)};
      GraphicsContext context(backdrop);
      context.drawLinearGradient(gradient, axis.start, axis.end, axis.extension);

      QImage expected = backdrop;
      // Qt counts y downwards and the context upwards, so the ends are flipped for Qt.
      const QPointF start(axis.start.x, side - axis.start.y), end(axis.end.x, side - axis.end.y);
      QLinearGradient linear(start, end);
      for (std::size_t i = 0; i < count; ++i)
        linear.setColorAt(stops[i].location, stops[i].color.toQColor());
      // Colour and alpha are interpolated each on its own. Qt's other mode mixes premultiplied
      // colours, which gives different shades beside the translucent stops.
      linear.setInterpolationMode(QGradient::ComponentInterpolation);
      QPainter painter(&expected);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath region;
      region.addRect(QRectF(expected.rect()));
      if (axis.extension == GradientExtension::none) {
        // The band between the lines through the ends, across the axis.
        const QPointF along = end - start;
        // At right angles to the axis and ten times as long, so the band's sides lie well outside
        // the square and only the lines through the two ends cut it.
        const QPointF across(-along.y() * 10, along.x() * 10);
        QPainterPath band;
        band.addPolygon(QPolygonF({start - across, end - across, end + across, start + across}));
        band.closeSubpath();
        region = region.intersected(band);
      }
      painter.fillPath(region, QBrush(linear));
      painter.end();
      int largest = 0;
      for (int y = 0; y < side; ++y) {
        // Cut into single rows because the helper compares only the first one.
        largest = std::max(largest, largestChannelDifference(expected.copy(0, y, side, 1),
                                                             context.image().copy(0, y, side, 1)));
      }
      EXPECT_LE(largest, 4);
    }
  }
}

TEST(DirectCompositingTest, ConcentricRadialGradientsPaintAsQPainterPaintsThem) {
  // Circles about one centre, growing or shrinking, with or without the
  // ends extended, in user space drawn as an ellipse, over a backdrop. Qt
  // paints nothing for circles that shrink, so those are compared with the
  // same circles growing, the stops reversed. The rims are antialiased by
  // each rasteriser in its own way.
  const std::vector<GradientStop> stops = {
      {0, Color{1, 0, 0, 1}}, {0.4, Color{0.1, 0.8, 0.2, 0.4}}, {1, Color{0, 0, 1, 0.8}}};
  struct Circles {
    const char* name;
    double startRadius;
    double endRadius;
    GradientExtension extension;
    double squash;
  };
  const Circles cases[] = {
      {"from the centre", 0, 30, GradientExtension::none, 1},
      {"a ring, extended", 10, 35, GradientExtension::both, 1},
      {"shrinking", 40, 5, GradientExtension::none, 1},
      {"as an ellipse", 0, 30, GradientExtension::none, 0.5},
  };
  const QPointF centre(48, 50);
  const QImage backdrop = swatchRows(7);
  for (const Circles& circles : cases) {
    SCOPED_TRACE(circles.name);
    GraphicsContext context(backdrop);
    // The centre is given in Qt's coordinates, 50 from the top, which is 46 from the bottom for
    // the context. Circles look the same upside down, so nothing else needs flipping.
    context.translateBy(centre.x(), side - centre.y());
    context.scaleBy(1, circles.squash);
    context.drawRadialGradient(Gradient{stops}, Point{0, 0}, circles.startRadius, Point{0, 0},
                               circles.endRadius, circles.extension);

    const bool shrinking = circles.startRadius > circles.endRadius;
    const double inner = std::min(circles.startRadius, circles.endRadius);
    const double outer = std::max(circles.startRadius, circles.endRadius);
    // Qt's outer circle is the larger radius and its focal circle the smaller, so the two are
    // sorted first. For 40 down to 5 the stops are mirrored as well: the one at 0.4 goes to 0.6.
    QRadialGradient radial(QPointF(0, 0), outer, QPointF(0, 0), inner);
    for (const GradientStop& stop : stops) {
      radial.setColorAt(shrinking ? 1 - stop.location : stop.location, stop.color.toQColor());
    }
    radial.setInterpolationMode(QGradient::ComponentInterpolation);
    QImage expected = backdrop;
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    painter.scale(1, circles.squash);
    QPainterPath region;
    if (circles.extension == GradientExtension::none) {
      region.addEllipse(QPointF(0, 0), outer, outer);
      // The path has Qt's default even-odd rule, so the second ellipse cuts the hole of the ring.
      if (inner > 0) region.addEllipse(QPointF(0, 0), inner, inner);
    } else {
      // Wide enough around the centre to cover the whole square, as an extended gradient paints
      // everywhere.
      region.addRect(QRectF(-side, -2 * side, 2 * side, 4 * side));
    }
    painter.fillPath(region, QBrush(radial));
    painter.end();

    int inside = 0, rims = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const QRgb want = expected.pixel(x, y), got = context.image().pixel(x, y);
        const int difference =
            std::max({std::abs(qRed(want) - qRed(got)), std::abs(qGreen(want) - qGreen(got)),
                      std::abs(qBlue(want) - qBlue(got)), std::abs(qAlpha(want) - qAlpha(got))});
        const double distance =
            std::hypot(x + 0.5 - centre.x(), (y + 0.5 - centre.y()) / circles.squash);
        // A pixel and a half in the image. With a squash of 0.5 that is 3 units along the
        // shortened axis.
        const double margin = 1.5 / circles.squash;
        const bool rim = circles.extension == GradientExtension::none &&
                         (std::abs(distance - outer) < margin ||
                          (inner > 0 && std::abs(distance - inner) < margin));
        (rim ? rims : inside) = std::max(rim ? rims : inside, difference);
      }
    }
    // Away from the rims only rounding of the colours may differ; on the rims the two antialiasing
    // methods may differ more.
    EXPECT_LE(inside, 4);
    EXPECT_LE(rims, 16);
  }
}

}  // namespace
}  // namespace quillmark::raster

namespace quillmark::raster {
namespace {

// Many rings and curved bands over a large area: enough rows and pixels to
// be cut into bands, enough edges per row to look like lines of text.
QPainterPath largeOutline() {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (int row = 0; row < 9; ++row) {
    for (int column = 0; column < 14; ++column) {
      const QPointF centre(40.3 + column * 71.7, 37.1 + row * 81.9);
      path.addEllipse(centre, 31.4, 27.2);
      // The inner radius grows from 17.9 to 21.8 across the columns, so the rings of a row are not
      // mere copies of one another.
      path.addEllipse(centre, 17.9 + 0.3 * column, 12.6);
    }
    // The band returns to its left side but is not closed. A fill closes it by itself, while a
    // stroke leaves the end open and gives it caps.
    path.moveTo(5.5, 60.2 + row * 81.9);
    path.cubicTo(300.1, 20.4 + row * 81.9, 700.7, 110.9 + row * 81.9, 1005.3, 64.8 + row * 81.9);
    path.lineTo(1005.3, 70.1 + row * 81.9);
    path.cubicTo(700.7, 118.6 + row * 81.9, 300.1, 26.3 + row * 81.9, 5.5, 66.4 + row * 81.9);
  }
  return path;
}

QImage replayed(const RecordedCoverage& recorded, const QSize& size) {
  QImage image(size, QImage::Format_Alpha8);
  // The record gives partial pixels and whole runs through separate callbacks. Both are written to
  // one image, so two records can be compared.
  image.fill(0);
  recorded.replay(
      QRect(QPoint(0, 0), size),
      [&](int y, int x, int count, const std::uint8_t* values) {
        std::copy_n(values, count, image.scanLine(y) + x);
      },
      [&](int y, int x, int count) { std::fill_n(image.scanLine(y) + x, count, 255); });
  return image;
}

// Several threads for the bands, as many as before afterwards.
struct Threads {
  // The old count is stored before the new one is set, and the destructor puts it back even when
  // an assertion leaves the test early.
  explicit Threads(int count) : before(threadCount()) { setThreadCount(count); }
  ~Threads() { setThreadCount(before); }
  int before;
};

TEST(PathCoverageTest, ARecordMadeInBandsIsTheRecordMadeInOnePass) {
  const Threads threads(4);
  const QSize size(1040, 760);
  const PathCoverage coverage(largeOutline());
  // The third area starts at row 113, in the middle of the outline, so its bands begin where
  // shapes are already under way.
  const QRect areas[] = {coverage.bounds(), QRect(0, 0, 1040, 760), QRect(0, 113, 1040, 400)};
  for (const QRect& area : areas) {
    SCOPED_TRACE(std::to_string(area.y()) + "+" + std::to_string(area.height()));
    // Were the area not split, both records would be made in one pass and the comparison would
    // prove nothing.
    ASSERT_GT(bandCount(area & coverage.bounds()), 1);
    const RecordedCoverage onePass(coverage, area);
    const RecordedCoverage inBands = RecordedCoverage::inBands(coverage, area);
    EXPECT_EQ(inBands.area(), onePass.area());
    // The size is compared as well as the pixels, so joining the bands may not leave extra data in
    // the record.
    EXPECT_EQ(inBands.bytes(), onePass.bytes());
    EXPECT_EQ(replayed(inBands, size), replayed(onePass, size));
  }
}

// A context that has filled or stroked an outline before keeps what it
// worked out; the same drawing again must give what a fresh context gives.
TEST(PathCoverageTest, DrawingAnOutlineAgainGivesWhatDrawingItOnceGives) {
  const Threads threads(4);
  const QPainterPath outline = largeOutline();
  QImage backdrop(1040, 760, QImage::Format_ARGB32_Premultiplied);
  backdrop.fill(QColor(250, 240, 200));
  struct Drawing {
    const char* name;
    std::function<void(GraphicsContext&)> draw;
  };
  const Drawing drawings[] = {
      {"fill", [&](GraphicsContext& c) { c.fillPath(outline, FillRule::evenOdd); }},
      {"stroke",
       [&](GraphicsContext& c) {
         c.setLineJoin(LineJoin::round);
         c.setLineWidth(5.5);
         c.strokePath(outline);
       }},
      {"stroke and fill, scaled",
       [&](GraphicsContext& c) {
         c.scaleBy(0.9, 0.9);
         c.setLineJoin(LineJoin::round);
         c.setLineWidth(4);
         // The same outline is stroked and then filled, so what is kept for one must not be taken
         // for the other.
         c.strokePath(outline);
         c.setFillColor(Color{0.1, 0.2, 0.9, 1});
         c.fillPath(outline, FillRule::evenOdd);
       }},
  };
  for (const Drawing& drawing : drawings) {
    SCOPED_TRACE(drawing.name);
    GraphicsContext once(backdrop);
    once.setFillColor(Color{0.8, 0.1, 0.1, 1});
    once.setStrokeColor(Color{0.1, 0.6, 0.2, 0.8});
    drawing.draw(once);

    GraphicsContext again(backdrop);
    again.setFillColor(Color{0.8, 0.1, 0.1, 1});
    again.setStrokeColor(Color{0.1, 0.6, 0.2, 0.8});
    // A drawing changes scale, line style and colour. Restoring takes these back, so the second
    // round starts from the same state as the first.
    again.saveGState();
    drawing.draw(again);
    again.restoreGState();
    // The opaque backdrop covers the first round completely. Otherwise the stroke, at an alpha of
    // 0.8, would be laid over itself and come out darker.
    again.drawImage(Rect(0, 0, 1040, 760), backdrop);
    drawing.draw(again);
    EXPECT_EQ(again.image(), once.image());
  }
}

// Many contours are stroked one by one and kept; the outline must be the one
// Qt's stroker gives for the whole path at once.
TEST(PathCoverageTest, AStrokeOfManyContoursIsTheStrokeOfTheWholePath) {
  struct Stroke {
    const char* name;
    double width;
    LineJoin join;
    QPointF shift;
  };
  const Stroke strokes[] = {
      {"round joins", 5.5, LineJoin::round, {0, 0}},
      {"miter joins, moved by a fraction", 3, LineJoin::miter, {0.37, -0.81}},
      {"thin, bevel joins", 1.25, LineJoin::bevel, {12.5, 3.25}},
  };
  QImage backdrop(1040, 760, QImage::Format_ARGB32_Premultiplied);
  backdrop.fill(QColor(250, 240, 200));
  for (const Stroke& stroke : strokes) {
    SCOPED_TRACE(stroke.name);
    // Moving by a fraction places the contours differently on the pixel grid, so an outline kept
    // for one position is not simply right for another.
    const QPainterPath outline = largeOutline().translated(stroke.shift);
    // Three times: contours are kept when met again, and the third time
    // their outlines are the kept ones.
    for (int pass = 0; pass < 3; ++pass) {
      // Each pass has a context of its own, so whatever is reused from one pass to the next cannot
      // be held in the context.
      GraphicsContext stroked(backdrop);
      stroked.setStrokeColor(Color{0.1, 0.6, 0.2, 0.8});
      stroked.setLineJoin(stroke.join);
      stroked.setLineWidth(stroke.width);
      stroked.strokePath(outline);

      QPainterPathStroker qt;
      qt.setWidth(stroke.width);
      // The bands are open contours, so the caps matter. The context keeps its initial cap, which
      // has to match this one, as does the miter limit of 10.
      qt.setCapStyle(Qt::FlatCap);
      qt.setJoinStyle(stroke.join == LineJoin::round   ? Qt::RoundJoin
                      : stroke.join == LineJoin::bevel ? Qt::BevelJoin
                                                       : Qt::MiterJoin);
      qt.setMiterLimit(10);
      // Decides how finely Qt flattens curves, and must agree with the context's own stroking for
      // equal pixels. A width of 5.5 gives 0.0275 from the first term, a width of 1.25 gives 0.032
      // from the second.
      qt.setCurveThreshold(
          std::clamp(std::max(stroke.width * 0.005, 0.04 / stroke.width), 1e-6, 0.05));
      GraphicsContext filled(backdrop);
      filled.setFillColor(Color{0.1, 0.6, 0.2, 0.8});
      filled.fillPath(qt.createStroke(outline));
      // The stroke is compared with a fill of Qt's outline in the same colour, without tolerance.
      EXPECT_EQ(stroked.image(), filled.image());
    }
  }
}

// The subpaths of a path of many are flattened once and kept: a path met
// again, or one that shares most of its subpaths with one met before, is
// covered as when it is first met.
TEST(PathCoverageTest, SubpathsFlattenedBeforeCoverAsWhenFirstFlattened) {
  const QSize size(1040, 760);
  const QRect area(QPoint(0, 0), size);
  // Builds a new PathCoverage each time, so subpaths can be reused only from something that
  // outlasts the object.
  const auto covered = [&](const QPainterPath& path) {
    return replayed(RecordedCoverage(PathCoverage(path), area), size);
  };
  // Where only part of the subpaths has been met: the first path has one
  // ring moved, the second the others too.
  QPainterPath moved = largeOutline();
  // One ring more than the plain outline has; the other subpaths are the same in both paths.
  moved.addEllipse(QPointF(500.25, 400.5), 60.1, 44.4);
  // Subpaths are kept when met a second time and reused from the third.
  const QImage movedFirst = covered(moved);
  const QImage first = covered(largeOutline());
  EXPECT_EQ(covered(largeOutline()), first);
  EXPECT_EQ(covered(largeOutline()), first);
  EXPECT_EQ(covered(moved), movedFirst);
  EXPECT_EQ(covered(moved), movedFirst);
  QPainterPath winding = largeOutline();
  winding.setFillRule(Qt::WindingFill);
  const QImage windingFirst = covered(winding);
  // The two ellipses of a ring turn the same way, so the winding rule fills the hole the even-odd
  // rule leaves. Equal images would mean the fill rule was lost with the reused subpaths.
  EXPECT_NE(windingFirst, first);
  EXPECT_EQ(covered(winding), windingFirst);
  EXPECT_EQ(covered(winding), windingFirst);
  // And as Qt covers them, within a step.
  QImage qt(size, QImage::Format_Alpha8);
  qt.fill(0);
  QPainter painter(&qt);
  painter.setRenderHint(QPainter::Antialiasing);
  // The check against Qt catches an error that is repeated alike in first and later results, which
  // the comparisons above cannot see.
  painter.fillPath(moved, Qt::black);
  painter.end();
  int largest = 0;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      largest = std::max(largest, std::abs(int(qt.scanLine(y)[x]) - int(movedFirst.scanLine(y)[x])));
    }
  }
  EXPECT_LE(largest, 2);
}

}  // namespace
}  // namespace quillmark::raster
