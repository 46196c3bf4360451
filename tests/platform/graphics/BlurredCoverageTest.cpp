// The reduced-resolution shadow blur, and the compositing of blurred coverage.

#include "platform/graphics/BlurredCoverage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/RasterOperations.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quillmark {
namespace {

QImage plane(const QSize& size, const std::function<void(QPainter&)>& draw, QPointF shift = {}) {
  QImage image(size, QImage::Format_Alpha8);
  image.fill(0);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(shift);
  draw(painter);
  return image;
}

struct Shape {
  std::string name;
  std::function<void(QPainter&)> draw;
};

const std::vector<Shape> shapes = {
    {"rectangle", [](QPainter& p) { p.fillRect(QRectF(90.3, 70.6, 180.2, 120.5), Qt::black); }},
    {"hairline",
     [](QPainter& p) {
       p.setPen(QPen(Qt::black, 1.5));
       p.drawLine(QPointF(60, 80), QPointF(300, 210));
     }},
    {"dots",
     [](QPainter& p) {
       for (int i = 0; i < 9; ++i) p.drawEllipse(QPointF(80 + 25 * i, 140), 2.5, 2.5);
     }},
    {"ring",
     [](QPainter& p) {
       QPainterPath ring;
       ring.addEllipse(QPointF(180, 140), 90, 70);
       ring.addEllipse(QPointF(180, 140), 60, 40);
       p.fillPath(ring, Qt::black);
     }},
};

int largestDifference(const QImage& left, const QImage& right) {
  int largest = 0;
  for (int y = 0; y < left.height(); ++y) {
    for (int x = 0; x < left.width(); ++x) {
      largest = std::max(largest, std::abs(left.constScanLine(y)[x] - right.constScanLine(y)[x]));
    }
  }
  return largest;
}

TEST(BlurredCoverageTest, WideBlursAreReducedAndNarrowOnesAreNot) {
  EXPECT_EQ(BlurredCoverage::reduction(0), 1);
  EXPECT_EQ(BlurredCoverage::reduction(3), 1);
  EXPECT_EQ(BlurredCoverage::reduction(3.9), 1);
  EXPECT_EQ(BlurredCoverage::reduction(std::nan("")), 1);
  EXPECT_EQ(BlurredCoverage::reduction(4), 2);
  EXPECT_EQ(BlurredCoverage::reduction(11.9), 2);
  EXPECT_GT(BlurredCoverage::reduction(40), BlurredCoverage::reduction(10));
  EXPECT_EQ(BlurredCoverage::reduction(1e6), 16);
}

TEST(BlurredCoverageTest, ReducedBlurMatchesTheFullBlur) {
  // Room for the widest blur all round, as a shadow's layer has.
  const QSize size(620, 530);
  const QRect area(QPoint(-17, 33), size);
  for (const Shape& shape : shapes) {
    for (double sigma : {4.0, 5.5, 8.0, 13.0, 21.0, 40.0}) {
      SCOPED_TRACE(shape.name + " sigma " + std::to_string(sigma));
      const int factor = BlurredCoverage::reduction(sigma);
      ASSERT_GT(factor, 1);
      const QImage exact =
          BlurredCoverage::make(plane(size, shape.draw), area, sigma, 1).expanded();
      const BlurredCoverage reduced =
          BlurredCoverage::make(plane(size, shape.draw), area, sigma, factor);
      ASSERT_EQ(reduced.factor(), factor);
      const QImage expanded = reduced.expanded();
      ASSERT_EQ(expanded.size(), size);
      // Both stand for the Gaussian by three boxes, at their own scales, and
      // each strays from it by a few levels where coverage is full; shadows
      // are drawn at a third of full strength or less.
      EXPECT_LE(largestDifference(exact, expanded), 6);
    }
  }
}

TEST(BlurredCoverageTest, RowsAnywhereInTheAreaAgreeWithTheWhole) {
  const QSize size(203, 151);
  const BlurredCoverage reduced =
      BlurredCoverage::make(plane(size, shapes[0].draw), QRect(QPoint(5, 9), size), 18, 5);
  const QImage whole = reduced.expanded();
  std::vector<std::uint8_t> buffer(size.width());
  for (const auto& [y, x, count] : std::vector<std::tuple<int, int, int>>{
           {0, 0, 203}, {75, 31, 40}, {150, 199, 4}, {76, 0, 1}}) {
    const std::uint8_t* row = reduced.row(y, x, count, buffer.data());
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(row[i], whole.constScanLine(y)[x + i]) << y << "," << x + i;
  }
}

TEST(BlurredCoverageTest, CoverageAtTheEdgeFadesAsIfTransparentLayBeyond) {
  const QSize size(400, 120);
  const QImage bar = plane(size, [](QPainter& p) { p.fillRect(0, 0, 30, 120, Qt::black); });
  const double sigma = 12;
  const QImage reduced = BlurredCoverage::make(bar, QRect(QPoint(0, 0), size), sigma, 4).expanded();
  const std::uint8_t* middle = reduced.constScanLine(60);
  for (int x : {0, 10, 30, 50}) {
    // The bar from 0 to 30 under a Gaussian centred on the pixel.
    auto below = [&](double edge) {
      return 0.5 * std::erfc(-(edge - x - 0.5) / (sigma * std::sqrt(2.0)));
    };
    EXPECT_NEAR(middle[x], 255 * (below(30) - below(0)), 6) << x;
  }
  EXPECT_EQ(middle[size.width() - 1], 0);
}

// Premultiplied pixels of every kind: transparent, opaque and between.
QImage varied(const QSize& size, unsigned seed) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 random(seed);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int kind = int(random() % 4);
      const int a = kind == 0 ? 0 : kind == 1 ? 255 : int(random() % 256);
      auto channel = [&] { return a == 0 ? 0 : int(random() % (a + 1)); };
      row[x] = qRgba(channel(), channel(), channel(), a);
    }
  }
  return image;
}

TEST(BlurredCoverageTest, CompositingMatchesQPainterThroughTheClip) {
  const QSize size(97, 71);
  const QRect area(QPoint(0, 0), size);
  QImage coverage = plane(size, [](QPainter& p) {
    p.fillRect(QRectF(10.5, 8.25, 60, 40), Qt::black);
    p.drawEllipse(QPointF(70, 50), 20, 15);
  });
  const BlurredCoverage blurred = BlurredCoverage::make(coverage, area, 2, 1);
  QImage clipMask = plane(size, [](QPainter& p) { p.drawEllipse(QPointF(48, 35), 40, 33); });
  const raster::CoverageTiles tiles = raster::CoverageTiles::of(clipMask);
  const Color tint{0.2, 0.5, 0.9, 0.7};
  for (QPainter::CompositionMode mode :
       {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply}) {
    for (bool clipped : {false, true}) {
      SCOPED_TRACE(std::to_string(int(mode)) + (clipped ? " clipped" : ""));
      ASSERT_TRUE(raster::compositesCoverage(mode));
      const QImage under = varied(size, 7);
      // What drawing the tinted coverage with QPainter, then blending
      // through the mask, leaves.
      QImage expected = under;
      {
        QImage drawn = under;
        QPainter painter(&drawn);
        painter.setCompositionMode(mode);
        painter.drawImage(0, 0, raster::tintedCoverage(blurred, area, tint));
        painter.end();
        if (clipped) {
          raster::blendThroughMask(expected, QPoint(0, 0), drawn, clipMask, QPoint(0, 0));
        } else {
          expected = drawn;
        }
      }
      QImage actual = under;
      raster::MaskView mask;
      if (clipped) mask = {&clipMask, &tiles, QPoint(0, 0)};
      raster::compositeCoverage(actual, QPoint(0, 0), area, blurred, tint, mode, mask);
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
          ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
        }
      }
    }
  }
  EXPECT_FALSE(raster::compositesCoverage(QPainter::CompositionMode_Screen));
}

TEST(BlurredCoverageTest, NothingBeyondWhereABlurReachesALevelReachesIt) {
  // A shadow is composited only where its tint shows: every value outside
  // the part said to reach a level must fall short of it, reduced or not,
  // and a plane that is not reduced is cut as closely as its values allow.
  const QSize size(300, 260);
  const QRect area(QPoint(-40, 25), size);
  const auto dot = [](QPainter& p) { p.drawEllipse(QPointF(120.4, 141.7), 14, 9); };
  for (const double sigma : {2.0, 6.0, 17.0, 33.0}) {
    const int factor = BlurredCoverage::reduction(sigma);
    const BlurredCoverage blurred =
        BlurredCoverage::make(plane(size, dot, QPointF(0.3, -0.6)), area, sigma, factor);
    const QImage whole = blurred.expanded();
    for (const int least : {1, 5, 40, 200}) {
      SCOPED_TRACE("sigma " + std::to_string(sigma) + " least " + std::to_string(least));
      const QRect reach = blurred.reaching(least);
      QRect exact;
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
          if (whole.constScanLine(y)[x] >= least)
            exact |= QRect(area.left() + x, area.top() + y, 1, 1);
        }
      }
      EXPECT_TRUE(reach.contains(exact) || exact.isEmpty());
      EXPECT_TRUE(area.contains(reach) || reach.isEmpty());
      if (factor == 1) {
        EXPECT_EQ(reach, exact);
      }
      // The cut is worth having: the far reaches fall short.
      if (least == 5) {
        EXPECT_LT(reach.width(), size.width());
      }
    }
  }
  // Beyond every value, nothing; below every value, the whole area.
  const BlurredCoverage blurred = BlurredCoverage::make(plane(size, dot), area, 6, 2);
  EXPECT_TRUE(blurred.reaching(256).isEmpty());
  EXPECT_EQ(blurred.reaching(0), area);
}

TEST(BlurredCoverageTest, TheLeastVisibleCoverageIsTheFirstWithATint) {
  QImage ramp(256, 1, QImage::Format_Alpha8);
  for (int x = 0; x < 256; ++x) ramp.scanLine(0)[x] = std::uint8_t(x);
  for (const double alpha : {1.0, 0.5, 0.12, 0.04, 0.003, 0.0}) {
    SCOPED_TRACE(alpha);
    const Color tint{0.3, 0.2, 0.1, alpha};
    const QImage tinted = raster::tintedCoverage(ramp, tint);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(tinted.constScanLine(0));
    int first = 256;
    for (int x = 255; x >= 0; --x) {
      if (pixels[x] != 0) first = x;
    }
    EXPECT_EQ(raster::leastVisibleCoverage(tint), first);
  }
}

TEST(BlurredCoverageTest, EveryCoverageValueTakesTheTintsOwnEntry) {
  // Rows of tint are worked out several values at a time where the
  // processor allows; each value must come out as its entry in the tint's
  // table does, written over nothing and composited over pixels alike.
  QImage alpha(256, 3, QImage::Format_Alpha8);
  for (int y = 0; y < alpha.height(); ++y) {
    for (int x = 0; x < 256; ++x) alpha.scanLine(y)[x] = std::uint8_t((x * (2 * y + 1)) % 256);
  }
  const QRect area(QPoint(0, 0), alpha.size());
  const BlurredCoverage plain = BlurredCoverage::make(alpha, area, 0, 1);
  for (const Color& tint : {Color{0.2, 0.5, 0.9, 0.7}, Color{1, 1, 1, 1},
                            Color{0.01, 0.99, 0.5, 0.13}, Color{0.6, 0, 0.3, 0.998}}) {
    SCOPED_TRACE(std::to_string(tint.r) + " " + std::to_string(tint.a));
    const QImage expected = raster::tintedCoverage(alpha, tint);
    QImage written(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    written.fill(0);
    raster::compositeCoverage(written, QPoint(0, 0), area, plain, tint,
                              QPainter::CompositionMode_SourceOver, {},
                              raster::Underneath::nothing);
    EXPECT_EQ(written, expected);
    QImage over(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    over.fill(0);
    raster::compositeCoverage(over, QPoint(0, 0), area, plain, tint,
                              QPainter::CompositionMode_SourceOver, {});
    EXPECT_EQ(over, expected);
  }
}

TEST(BlurredCoverageTest, TilesSayWhatTheMaskHolds) {
  // Sizes that leave narrow tiles at the right and bottom; the larger one
  // is classified in several bands at once.
  for (const QSize size : {QSize(300, 213), QSize(1210, 917)}) {
    SCOPED_TRACE(std::to_string(size.width()));
    const double scale = size.width() / 300.0;
    QImage mask = plane(size, [&](QPainter& p) {
      QPainterPath rounded;
      rounded.addRoundedRect(QRectF(0, 0, 300 * scale, 200 * scale), 40 * scale, 40 * scale);
      rounded.addEllipse(QPointF(150 * scale, 100 * scale), 50 * scale, 40 * scale);
      rounded.setFillRule(Qt::OddEvenFill);
      p.fillPath(rounded, Qt::black);
    });
    // One value off in an otherwise full tile, one on in an empty one, and
    // both in the narrow last column.
    mask.scanLine(int(70 * scale))[int(40 * scale)] = 254;
    mask.scanLine(int(100 * scale))[int(150 * scale)] = 1;
    mask.scanLine(size.height() - 3)[size.width() - 1] = 255;
    mask.scanLine(int(50 * scale))[size.width() - 2] = 3;
    const raster::CoverageTiles tiles = raster::CoverageTiles::of(mask);
    constexpr int tile = raster::CoverageTiles::size;
    ASSERT_EQ(tiles.columns, (size.width() + tile - 1) / tile);
    ASSERT_EQ(tiles.rows, (size.height() + tile - 1) / tile);
    for (int row = 0; row < tiles.rows; ++row) {
      for (int column = 0; column < tiles.columns; ++column) {
        bool any = false, all = true;
        for (int y = row * tile; y < std::min(size.height(), (row + 1) * tile); ++y) {
          for (int x = column * tile; x < std::min(size.width(), (column + 1) * tile); ++x) {
            any |= mask.constScanLine(y)[x] != 0;
            all &= mask.constScanLine(y)[x] == 255;
          }
        }
        const auto expected = all   ? raster::CoverageTiles::full
                              : any ? raster::CoverageTiles::partial
                                    : raster::CoverageTiles::empty;
        ASSERT_EQ(tiles.at(column, row), expected) << column << "," << row;
      }
    }
  }
}

TEST(BlurredCoverageTest, MaskSplitCoversWhatTheMaskLetsThrough) {
  const QSize size(300, 200);
  QImage mask = plane(size, [](QPainter& p) {
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, 300, 200), 40, 40);
    rounded.addEllipse(QPointF(150, 100), 50, 40);
    rounded.setFillRule(Qt::OddEvenFill);
    p.fillPath(rounded, Qt::black);
  });
  const raster::CoverageTiles tiles = raster::CoverageTiles::of(mask);
  const QPoint origin(-20, 10);
  const raster::MaskView view{&mask, &tiles, origin};
  for (const QRect& area : {QRect(origin, size), QRect(QPoint(5, 30), QSize(211, 97))}) {
    const raster::MaskSplit split = raster::splitByMask(area, view);
    EXPECT_FALSE(split.whole.empty());
    EXPECT_FALSE(split.partial.empty());
    // Every pixel the mask lets through lies in exactly one rectangle, and
    // the whole ones hold only full coverage.
    std::vector<int> hits(std::size_t(size.width()) * size.height(), 0);
    for (const QRect& rect : split.whole) {
      ASSERT_TRUE(area.contains(rect));
      for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
          ASSERT_EQ(mask.constScanLine(y - origin.y())[x - origin.x()], 255);
          ++hits[std::size_t(y - origin.y()) * size.width() + (x - origin.x())];
        }
      }
    }
    for (const QRect& rect : split.partial) {
      ASSERT_TRUE(area.contains(rect));
      for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
          ++hits[std::size_t(y - origin.y()) * size.width() + (x - origin.x())];
        }
      }
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const int index = (y - origin.y()) * size.width() + (x - origin.x());
        const bool through = mask.constScanLine(y - origin.y())[x - origin.x()] > 0;
        ASSERT_LE(hits[index], 1) << x << "," << y;
        if (through) {
          ASSERT_EQ(hits[index], 1) << x << "," << y;
        }
      }
    }
  }
}

TEST(BlurredCoverageTest, AShapesAlphaIsEachPixelsAlphaAtTheOpacity) {
  // Sixteen at a time at full opacity, one by one otherwise and at the end.
  std::mt19937 random(7);
  std::vector<std::uint32_t> pixels(53);
  for (std::uint32_t& pixel : pixels) {
    const std::uint32_t a = random() % 256;
    pixel = qPremultiply(qRgba(int(random() % 256), int(random() % 256), int(random() % 256), a));
  }
  pixels[3] = 0xff000000u;
  pixels[20] = 0xffffffffu;
  for (const std::uint32_t alpha : {255u, 254u, 128u, 0u}) {
    for (const int count : {0, 5, 16, 31, 32, 53}) {
      SCOPED_TRACE(std::to_string(alpha) + " " + std::to_string(count));
      std::vector<std::uint8_t> out(std::size_t(count) + 1, 77);
      raster::scaledAlpha(pixels.data(), count, alpha, out.data());
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(out[std::size_t(i)], ((pixels[std::size_t(i)] >> 24) * alpha + 127) / 255) << i;
      }
      EXPECT_EQ(out[std::size_t(count)], 77);
    }
  }
}

TEST(BlurredCoverageTest, TransparentImagesAreTransparentAndWritable) {
  for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_Alpha8}) {
    QImage image = raster::transparentImage(QSize(33, 7), format);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), format);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 33; ++x) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
    }
    image.fill(Qt::black);
    EXPECT_EQ(image.pixelColor(32, 6).alpha(), 255);
  }
  EXPECT_TRUE(raster::transparentImage(QSize(0, 5), QImage::Format_Alpha8).isNull());
}

TEST(BlurredCoverageTest, LargeBitmapsOnReleasedMemoryStartClearOrSaySoNot) {
  // Bitmaps this large are kept in memory released by earlier ones; what
  // those left there must not show through.
  const QSize size(2000, 1500);
  auto allClear = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (row[x] != 0) return false;
      }
    }
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      QImage used = raster::transparentImage(size, QImage::Format_ARGB32_Premultiplied);
      ASSERT_FALSE(used.isNull());
      ASSERT_TRUE(allClear(used));
      used.fill(0xff336699);
    }
    {
      bool cleared = false;
      QImage scratch = raster::scratchImage(size, QImage::Format_ARGB32_Premultiplied, &cleared);
      ASSERT_FALSE(scratch.isNull());
      if (cleared) {
        EXPECT_TRUE(allClear(scratch));
      }
      scratch.fill(0xff996633);
    }
    const QImage scratch = raster::scratchImage(size, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(scratch.isNull());
    EXPECT_TRUE(allClear(scratch));
  }
}

}  // namespace
}  // namespace quillmark
