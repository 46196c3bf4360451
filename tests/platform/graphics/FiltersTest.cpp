/*
 * Checks the blur, pixellation and shadow sigma in two ways. Some tests look for properties a
 * correct blur must have: uniform input stays uniform, total alpha holds, the result is symmetric,
 * follows a Gaussian edge and ends at its stated reach. Others demand byte equality: plainBlur
 * recomputes the result by brute force and is compared with the single-channel detail::blurPlane,
 * which in turn serves as the reference for the four-channel call. Random inputs come from
 * generators with fixed seeds, so a failing round can be repeated.
 */
#include "platform/graphics/Filters.h"

#include "PixelProbe.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::Pixel;
using test::rasterPixel;

std::int64_t totalAlpha(const QImage& image) {
  std::int64_t total = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) total += rasterPixel(image, x, y).a;
  }
  return total;
}

// The colour is stored as given, so it must already be premultiplied, with no channel above its
// alpha. The square covers inset to size - inset - 1 on both axes: size 241 with inset 110 fills
// pixels 110 to 130, centred on 120.
QImage square(int size, int inset, QRgb colour) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = inset; y < size - inset; ++y) {
    for (int x = inset; x < size - inset; ++x) image.setPixel(x, y, colour);
  }
  return image;
}

// Sigmas on both sides of the switch from the true kernel to three boxes.
const std::vector<double> sigmas = {0.6, 1.5, 2.9, 3.0, 7.5, 20};

TEST(FiltersTest, BlurOfAUniformImageWithExtendedEdgesStaysUniform) {
  QImage uniform(37, 23, QImage::Format_ARGB32_Premultiplied);
  uniform.fill(qRgba(40, 80, 120, 200));
  for (double sigma : sigmas) {
    SCOPED_TRACE(sigma);
    // Extended edges repeat the border pixel, so each sample under the kernel has the same value.
    // Exact equality then holds only if the weights add up to one after rounding.
    const QImage blurred = gaussianBlur(uniform, sigma, BlurEdges::extend);
    for (int y = 0; y < blurred.height(); ++y) {
      for (int x = 0; x < blurred.width(); ++x) {
        ASSERT_EQ(rasterPixel(blurred, x, y), (Pixel{40, 80, 120, 200})) << x << "," << y;
      }
    }
  }
}

TEST(FiltersTest, BlurKeepsTheTotalAndIsSymmetric) {
  // An odd size gives a true centre pixel at 120 to mirror around. The margin of 110 exceeds the
  // widest spread, 58 pixels at sigma 20 by plainBlur's box widths, so no alpha falls off the
  // transparent edges.
  const QImage source = square(241, 110, qRgba(0, 0, 255, 255));
  for (double sigma : sigmas) {
    SCOPED_TRACE(sigma);
    const QImage blurred = gaussianBlur(source, sigma, BlurEdges::transparent);
    const double before = static_cast<double>(totalAlpha(source));
    // Each pass rounds to 8 bits, so the total may drift a little; one percent allows for that.
    EXPECT_NEAR(static_cast<double>(totalAlpha(blurred)), before, before * 0.01);
    // Mirror images across both axes and the diagonal.
    for (int d = 0; d <= 120; d += 4) {
      const Pixel left = rasterPixel(blurred, 120 - d, 120);
      EXPECT_EQ(rasterPixel(blurred, 120 + d, 120), left) << d;
      EXPECT_EQ(rasterPixel(blurred, 120, 120 - d).a, rasterPixel(blurred, 120, 120 + d).a) << d;
      // Across the diagonal one step of difference is allowed, because rows and columns are
      // blurred one after the other with rounding in between, and the box passes use different
      // arithmetic for each direction.
      EXPECT_NEAR(rasterPixel(blurred, 120, 120 - d).a, left.a, 1) << d;
    }
    // Premultiplied throughout: no colour above its alpha.
    const Pixel edge = rasterPixel(blurred, 120 + static_cast<int>(sigma) + 10, 120);
    EXPECT_LE(edge.b, edge.a);
  }
}

TEST(FiltersTest, BlurFollowsTheGaussianProfile) {
  // Half of a straight edge's coverage lies at the edge, about 16 % one sigma out.
  QImage half(200, 3, QImage::Format_ARGB32_Premultiplied);
  half.fill(Qt::transparent);
  for (int y = 0; y < 3; ++y) {
    for (int x = 100; x < 200; ++x) half.setPixel(x, y, qRgba(0, 0, 0, 255));
  }
  for (double sigma : {1.5, 8.0, 20.0}) {
    SCOPED_TRACE(sigma);
    const QImage blurred = gaussianBlur(half, sigma, BlurEdges::extend);
    // The pixel whose centre lies nearest to x.
    auto at = [&](double x) {
      // Pixel n has its centre at n + 0.5, hence the shift: 98.5 gives pixel 98 exactly. A whole
      // number such as 92 lies between two centres and gives the left one, 91, which is part of
      // why the tolerances below are loose.
      return rasterPixel(blurred, static_cast<int>(std::floor(x - 0.5)), 1).a;
    };
    // Pixels 99 and 100 straddle the edge at 100.0: their mean is half.
    EXPECT_NEAR((at(99.5) + at(100.5)) / 2.0, 127.5, 3);
    // 0.1587 is the share of a normal distribution lying more than one sigma to one side, so about
    // 40 of 255 is expected outside the edge and about 215 inside.
    const double oneSigmaOut = 255 * 0.1587;
    EXPECT_NEAR(at(100 - sigma), oneSigmaOut, 255 * 0.035);
    EXPECT_NEAR(at(100 + sigma), 255 - oneSigmaOut, 255 * 0.035);
  }
}

TEST(FiltersTest, BlurReachesNoFartherThanItSays) {
  for (double sigma : sigmas) {
    SCOPED_TRACE(sigma);
    const int reach = detail::blurReach(sigma);
    // A lower bound, so that the reach can't pass by cutting the tails short. At sigma 3 the boxes
    // of plainBlur are 5, 5 and 7 wide, with radii 2 + 2 + 3 = 7, which just meets int(7.5).
    EXPECT_GE(reach, static_cast<int>(2.5 * sigma));
    // Leaves ten columns beyond the reach on either side of the bar, which must stay zero.
    const int start = reach + 10, end = start + 21;
    // A vertical bar through every row; the middle row sees no loss above or below.
    QImage plane(end + reach + 10, 2 * reach + 3, QImage::Format_Alpha8);
    plane.fill(0);
    for (int y = 0; y < plane.height(); ++y) {
      for (int x = start; x < end; ++x) plane.scanLine(y)[x] = 255;
    }
    // The stride is bytesPerLine, not the width, because QImage pads its scan lines to four bytes.
    detail::blurPlane(plane.bits(), plane.width(), plane.height(), plane.bytesPerLine(), 1, sigma,
                      BlurEdges::transparent);
    const std::uint8_t* middle = plane.constScanLine(reach + 1);
    for (int x = 0; x < start - reach; ++x) EXPECT_EQ(middle[x], 0) << x;
    for (int x = end + reach; x < plane.width(); ++x) EXPECT_EQ(middle[x], 0) << x;
    // Without this a blur that did nothing would pass the zero checks above.
    EXPECT_GT(middle[start - 1], 0);
  }
}

// The blur worked the plain way, every sample and every pass over the whole
// plane, with the filter's own arithmetic: three boxes from sigma 3 on (float
// reciprocal along rows, 24-bit fixed point down columns), a 16-bit
// fixed-point kernel below.
std::vector<std::uint8_t> plainBlur(std::vector<std::uint8_t> plane, int width, int height,
                                    double sigma, BlurEdges edges) {
  // Reads outside the plane give zero with transparent edges, or else the nearest border sample.
  auto at = [&](const std::vector<std::uint8_t>& p, int x, int y) -> std::uint32_t {
    if (x < 0 || x >= width || y < 0 || y >= height) {
      if (edges == BlurEdges::transparent) return 0;
      x = std::clamp(x, 0, width - 1);
      y = std::clamp(y, 0, height - 1);
    }
    return p[std::size_t(y) * width + x];
  };
  // Passes write here and then swap, so that a pass never reads samples it has already blurred.
  std::vector<std::uint8_t> next(plane.size());
  if (sigma < 3) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> real(2 * radius + 1);
    double sum = 0;
    for (int k = -radius; k <= radius; ++k)
      sum += real[k + radius] = std::exp(-(k * k) / (2 * sigma * sigma));
    std::vector<std::uint32_t> weights(real.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < real.size(); ++i)
      total += weights[i] = std::uint32_t(std::lround(real[i] / sum * 65536));
    // The centre weight takes up the rounding error, so the weights sum to exactly 65536 and a
    // uniform area keeps its value. The sum is done in signed 64 bits because the correction can
    // be negative.
    weights[radius] = std::uint32_t(std::int64_t(weights[radius]) + 65536 - total);
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          std::uint32_t value = 0;
          for (int k = -radius; k <= radius; ++k) {
            value += weights[k + radius] * (pass == 0 ? at(plane, x + k, y) : at(plane, x, y + k));
          }
          next[std::size_t(y) * width + x] = std::uint8_t((value + 32768) >> 16);
        }
      }
      plane.swap(next);
    }
    return plane;
  }
  // Three boxes of width w have a combined variance of (w * w - 1) / 4; setting that to sigma
  // squared gives this width. It is then lowered to an odd number, so that each box has a centre
  // sample.
  const double ideal = std::sqrt(4 * sigma * sigma + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  lower = std::max(lower, 1);
  // Solves for how many boxes take the lower width, the rest being two wider, so that the
  // variances add up to sigma squared. Sigma 20 gives lower = 39 and count = 1.5, rounded to 2:
  // boxes of 39, 39 and 41.
  const double count =
      (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
  const int lowerCount = int(std::lround(std::clamp(count, 0.0, 3.0)));
  // Passes 0 to 2 run along rows and 3 to 5 down columns, both with the same three widths. Since
  // each pass rounds to 8 bits, changing the order can change the bytes.
  for (int pass = 0; pass < 6; ++pass) {
    const int boxWidth = pass % 3 < lowerCount ? lower : lower + 2;
    const int radius = boxWidth / 2;
    const bool rows = pass < 3;
    // 2^24 / boxWidth rounded to nearest: width 5 gives 3355443. A full box of 255s then comes to
    // 1275 * 3355443 + 2^23 = 4286578433, which still fits in 32 bits and shifts down to 255.
    const std::uint32_t inverse =
        std::uint32_t(((std::uint64_t{1} << 24) + boxWidth / 2) / boxWidth);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t value = 0;
        for (int k = -radius; k <= radius; ++k)
          value += rows ? at(plane, x + k, y) : at(plane, x, y + k);
        next[std::size_t(y) * width + x] =
            rows ? std::uint8_t(float(value) * (1.0f / float(boxWidth)) + 0.5f)
                 : std::uint8_t((value * inverse + (std::uint32_t{1} << 23)) >> 24);
      }
    }
    plane.swap(next);
  }
  return plane;
}

TEST(FiltersTest, BlurWorkedOnlyNearChangesMatchesThePlainBlur) {
  // Uniform stretches are left as they are, so planes of blocks, some
  // flat and some noisy, some touching the edges, check that nothing a
  // change reaches is left out.
  // The last rounds are large enough to be worked in bands on several cores.
  std::mt19937 random(11);
  for (int round = 0; round < 66; ++round) {
    const bool large = round >= 60;
    const int width = large ? 500 + int(random() % 200) : 1 + int(random() % 90);
    const int height = large ? 300 + int(random() % 200) : 1 + int(random() % 70);
    std::vector<std::uint8_t> plane(std::size_t(width) * height, 0);
    // Small planes get 0 to 4 blocks, so some stay blank; large ones get 6 to 10. Blocks may
    // overlap, and are clipped at the right and bottom edges.
    for (int block = int(random() % 5) + (large ? 6 : 0); block > 0; --block) {
      const int x0 = int(random() % width), y0 = int(random() % height);
      const int x1 = std::min(width, x0 + 1 + int(random() % (large ? 300 : 50)));
      const int y1 = std::min(height, y0 + 1 + int(random() % (large ? 200 : 50)));
      const std::uint8_t value = std::uint8_t(random() % 256);
      const bool noisy = random() % 4 == 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          plane[std::size_t(y) * width + x] = noisy ? std::uint8_t(random() % 256) : value;
        }
      }
    }
    // Values on both sides of 3 exercise the kernel and the boxes. At sigma 9 the boxes reach 25
    // samples, farther than many of the small planes are wide or high.
    const double sigma = std::vector<double>{0.7, 1.8, 2.9, 3.0, 4.5, 9}[random() % 6];
    const BlurEdges edges = random() % 2 ? BlurEdges::transparent : BlurEdges::extend;
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " sigma " +
                 std::to_string(sigma) +
                 (edges == BlurEdges::transparent ? " transparent" : " extend"));
    // blurPlane works in place, so it gets a copy and the reference starts from the untouched
    // plane.
    std::vector<std::uint8_t> blurred = plane;
    detail::blurPlane(blurred.data(), width, height, width, 1, sigma, edges);
    ASSERT_EQ(blurred, plainBlur(plane, width, height, sigma, edges));
  }
}

TEST(FiltersTest, FourChannelBlurBlursEachChannelAsOne) {
  // Pixels are compared whole where the single channels are compared
  // alone, so blocks of like pixels with channels that differ on their own
  // check that no channel's change is missed.
  std::mt19937 random(5);
  for (int round = 0; round < 30; ++round) {
    const int width = 1 + int(random() % 120), height = 1 + int(random() % 60);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0);
    for (int block = 1 + int(random() % 5); block > 0; --block) {
      const int x0 = int(random() % width), y0 = int(random() % height);
      const int x1 = std::min(width, x0 + 1 + int(random() % 60));
      const int y1 = std::min(height, y0 + 1 + int(random() % 40));
      const int channel = int(random() % 4);
      const std::uint8_t value = std::uint8_t(random() % 256);
      for (int y = y0; y < y1; ++y) {
        // Writes one channel and leaves the other three as they were, so neighbouring pixels can
        // differ in a single channel.
        for (int x = x0; x < x1; ++x) pixels[(std::size_t(y) * width + x) * 4 + channel] = value;
      }
    }
    const double sigma = std::vector<double>{1.2, 2.5, 3.5, 7}[random() % 4];
    const BlurEdges edges = random() % 2 ? BlurEdges::transparent : BlurEdges::extend;
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " sigma " +
                 std::to_string(sigma));
    std::vector<std::uint8_t> blurred = pixels;
    detail::blurPlane(blurred.data(), width, height, width * 4, 4, sigma, edges);
    for (int channel = 0; channel < 4; ++channel) {
      std::vector<std::uint8_t> plane(std::size_t(width) * height);
      for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = pixels[i * 4 + channel];
      detail::blurPlane(plane.data(), width, height, width, 1, sigma, edges);
      for (std::size_t i = 0; i < plane.size(); ++i) {
        ASSERT_EQ(blurred[i * 4 + channel], plane[i]) << "channel " << channel << " at " << i;
      }
    }
  }
}

TEST(FiltersTest, NonPositiveSigmaLeavesTheImage) {
  const QImage source = square(8, 2, qRgba(10, 20, 30, 255));
  // NaN fails every ordered comparison, so a plain sigma <= 0 test would let it through to the
  // blur.
  for (double sigma : {0.0, -3.0, std::nan("")}) {
    const QImage result = gaussianBlur(source, sigma);
    EXPECT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(rasterPixel(result, 4, 4), rasterPixel(source, 4, 4));
    EXPECT_EQ(rasterPixel(result, 0, 0), rasterPixel(source, 0, 0));
  }
  EXPECT_EQ(shadowBlurSigma(10), 5);
  // A negative blur becomes sigma 0, which the loop above shows to leave the image as it is.
  EXPECT_EQ(shadowBlurSigma(-1), 0);
}

TEST(FiltersTest, PixellationAveragesBlocksFromTheTopLeft) {
  // Five by three does not divide by two, so the last column and bottom row form partial blocks.
  QImage image(5, 3, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  image.setPixel(1, 1, qRgba(0, 0, 255, 255));
  image.setPixel(4, 2, qRgba(0, 200, 0, 200));
  const QImage blocks = pixellate(image, 2);
  // First block: red, blue and two clear pixels.
  for (int y = 0; y < 2; ++y) {
    // Clear pixels count in the average: 255 / 4 = 63.75 rounds to 64 for red and blue, and 510 /
    // 4 = 127.5 rounds up to 128 for alpha.
    for (int x = 0; x < 2; ++x) EXPECT_EQ(rasterPixel(blocks, x, y), (Pixel{64, 0, 64, 128}));
  }
  // The partial corner block (4, 2) holds one pixel: itself.
  EXPECT_EQ(rasterPixel(blocks, 4, 2), (Pixel{0, 200, 0, 200}));
  // The bottom block of the first column: two clear pixels.
  EXPECT_EQ(rasterPixel(blocks, 0, 2), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(rasterPixel(pixellate(image, 1), 0, 0), rasterPixel(image, 0, 0));
}

}  // namespace
}  // namespace quillmark
