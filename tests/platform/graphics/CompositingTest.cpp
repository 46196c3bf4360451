// Blend modes, images and gradients on known colours.

#include "platform/graphics/GraphicsContext.h"

#include "PixelProbe.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/RasterOperations.h"

#include <QImage>
#include <QRgba64>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::blackPixel;
using test::bluePixel;
using test::devicePixel;
using test::makeContext;
using test::near;
using test::Pixel;
using test::redPixel;
using test::transparentPixel;
using test::whitePixel;

// Draws small scenes with known colours into tiny contexts and compares single device pixels with
// results worked out by hand or by a slower reference. Tables of cases start each case on a fresh
// context, so blend modes and gradient extensions can't leak from one case to the next.
// Backgrounds go down before the blend mode under test is set, since the mode applies to every
// fill that follows it. Two tests skip the context and call the raster routines directly,
// demanding exact equality with Qt or with the same routine run a pixel at a time. Expected pixels
// are premultiplied bytes, and y counts upwards from the bottom row.
Pixel bytes(const Color& color) {
  // Multiplies by alpha before rounding, so the value is rounded once: 0.4 at alpha 1 gives 102,
  // at alpha 0.5 it gives 51.
  auto channel = [&](double value) { return static_cast<int>(std::lround(value * color.a * 255)); };
  return {channel(color.r), channel(color.g), channel(color.b),
          static_cast<int>(std::lround(color.a * 255))};
}

// Works on one channel in 0...1, both colours opaque. The two halves meet at source 0.5, where
// each returns the backdrop unchanged.
double softLight(double source, double backdrop) {
  // Darkens: source 0.4 on backdrop 0.4 gives 0.4 - 0.2 * 0.4 * 0.6 = 0.352, or 90 of 255.
  if (source <= 0.5) return backdrop - (1 - 2 * source) * backdrop * (1 - backdrop);
  // The polynomial replaces the square root for dark backdrops, where the root climbs too steeply;
  // both give 0.5 at 0.25, so there is no jump. Source 0.8 on backdrop 0.2 takes the polynomial: d
  // = 0.448, and the result is 0.2 + 0.6 * 0.248 = 0.3488, or 89.
  const double d =
      backdrop <= 0.25 ? ((16 * backdrop - 12) * backdrop + 4) * backdrop : std::sqrt(backdrop);
  return backdrop + (2 * source - 1) * (d - backdrop);
}

TEST(CompositingTest, SeparableBlendModesFollowTheirFormulas) {
  const Color backdrop{0.2, 0.4, 0.6, 1};
  const Color source{0.8, 0.4, 0.2, 1};
  struct Case {
    BlendMode mode;
    Color backdrop;
    Color source;
    Pixel expected;
  };
  // Each number is the mode's formula times 255: multiply in red is 0.2 * 0.8 = 0.16, hence 41.
  // Colour burn has colours of its own because the shared pair would clamp every channel to 0 and
  // prove little; with 0.6 under 0.8 it gives 1 - 0.4 / 0.8 = 0.5, hence 128.
  const std::vector<Case> cases = {
      {BlendMode::normal, backdrop, source, {204, 102, 51, 255}},
      {BlendMode::multiply, backdrop, source, {41, 41, 31, 255}},
      {BlendMode::screen, backdrop, source, {214, 163, 173, 255}},
      {BlendMode::overlay, backdrop, source, {82, 82, 92, 255}},
      {BlendMode::darken, backdrop, source, {51, 102, 51, 255}},
      {BlendMode::lighten, backdrop, source, {204, 102, 153, 255}},
      {BlendMode::colorDodge, backdrop, source, {255, 170, 191, 255}},
      {BlendMode::colorBurn, {0.6, 0.8, 0.9, 1}, {0.8, 0.5, 0.25, 1}, {128, 153, 153, 255}},
      {BlendMode::hardLight, backdrop, source, {173, 82, 61, 255}},
      {BlendMode::softLight,
       backdrop,
       source,
       {static_cast<int>(std::lround(softLight(0.8, 0.2) * 255)),
        static_cast<int>(std::lround(softLight(0.4, 0.4) * 255)),
        static_cast<int>(std::lround(softLight(0.2, 0.6) * 255)), 255}},
      {BlendMode::difference, backdrop, source, {153, 0, 102, 255}},
      {BlendMode::exclusion, backdrop, source, {173, 122, 143, 255}},
      {BlendMode::plusLighter, backdrop, source, {255, 204, 204, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    GraphicsContext context = makeContext(2, 1);
    context.setFillColor(c.backdrop);
    // Painted while the mode is still normal, so both pixels hold the plain backdrop before the
    // blend.
    context.fill(Rect{0, 0, 2, 1});
    context.setBlendMode(c.mode);
    context.setFillColor(c.source);
    context.fill(Rect{0, 0, 1, 1});
    // Two levels of slack allow for rounding in 8-bit blending; the untouched neighbour below must
    // match exactly.
    EXPECT_TRUE(near(devicePixel(context, 0, 0), c.expected, 2)) << devicePixel(context, 0, 0);
    // Nothing outside the shape changes.
    EXPECT_EQ(devicePixel(context, 1, 0), bytes(c.backdrop));
  }
}

TEST(CompositingTest, PorterDuffModesActOnlyWhereTheShapeIs) {
  // Pixel 0 holds opaque blue, pixel 1 nothing; the red fill covers both.
  // Pixel 2, outside the fill, keeps its blue whatever the mode.
  struct Case {
    BlendMode mode;
    Pixel overBlue;
    Pixel overNothing;
  };
  // Both colours are opaque, so every Porter-Duff factor is 0 or 1 and the results are exact.
  // Exclusive or, for instance, keeps each colour only where the other is absent: nothing is left
  // over blue, and red stays over the empty pixel.
  const std::vector<Case> cases = {
      {BlendMode::clear, transparentPixel, transparentPixel},
      {BlendMode::copy, redPixel, redPixel},
      {BlendMode::sourceIn, redPixel, transparentPixel},
      {BlendMode::sourceOut, transparentPixel, redPixel},
      {BlendMode::sourceAtop, redPixel, transparentPixel},
      {BlendMode::destinationOver, bluePixel, redPixel},
      {BlendMode::destinationIn, bluePixel, transparentPixel},
      {BlendMode::destinationOut, transparentPixel, transparentPixel},
      {BlendMode::destinationAtop, bluePixel, redPixel},
      {BlendMode::exclusiveOr, transparentPixel, redPixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    GraphicsContext context = makeContext(3, 1);
    context.setFillColor({0, 0, 1, 1});
    context.fill(Rect{0, 0, 1, 1});
    // This pixel catches a mode applied to the whole bitmap: copy, source-in or destination-in
    // would wipe it, because the source is empty there.
    context.fill(Rect{2, 0, 1, 1});
    context.setBlendMode(c.mode);
    context.setFillColor({1, 0, 0, 1});
    context.fill(Rect{0, 0, 2, 1});
    EXPECT_EQ(devicePixel(context, 0, 0), c.overBlue);
    EXPECT_EQ(devicePixel(context, 1, 0), c.overNothing);
    EXPECT_EQ(devicePixel(context, 2, 0), bluePixel);
  }
}

TEST(CompositingTest, BlendModesWorkThroughSoftClips) {
  GraphicsContext context = makeContext(4, 1);
  context.setFillColor({0, 0, 1, 1});
  context.fill(Rect{0, 0, 4, 1});
  // The edge at x = 2.5 covers half of pixel 2, which makes the clip soft there.
  context.clipToRect({0, 0, 2.5, 1});
  context.setBlendMode(BlendMode::destinationOut);
  // The fill colour is still the opaque blue set above; destination-out uses only its alpha, so
  // the hue doesn't matter.
  context.fill(Rect{1, 0, 3, 1});
  EXPECT_EQ(devicePixel(context, 0, 0), bluePixel);
  EXPECT_EQ(devicePixel(context, 1, 0), transparentPixel);
  // Half coverage removes half of the opaque blue: 255 * (1 - 0.5) is about 128. Pixel 3 lies in
  // the fill but outside the clip, so it stays whole.
  EXPECT_NEAR(devicePixel(context, 2, 0).a, 128, 2);
  EXPECT_EQ(devicePixel(context, 3, 0), bluePixel);
}

// The rows differ and the columns don't, so a pixel read from any column tells which way up the
// image landed. Both colours are opaque, so premultiplying leaves them as they are.
QImage twoRows() {
  // Row 0 (the top of the image) red, row 1 blue.
  QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 2; ++x) {
    image.setPixel(x, 0, qRgb(255, 0, 0));
    image.setPixel(x, 1, qRgb(0, 0, 255));
  }
  return image;
}

TEST(CompositingTest, ImagesAreDrawnUprightInYUpSpace) {
  GraphicsContext context = makeContext(2, 2);
  context.drawImage({0, 0, 2, 2}, twoRows());
  // Device y = 1 is the upper row, so the image's row 0 belongs there.
  EXPECT_EQ(devicePixel(context, 0, 1), redPixel);
  EXPECT_EQ(devicePixel(context, 0, 0), bluePixel);

  // A flipped context turns the image over, as Core Graphics does; drawing
  // upright there takes a second flip about the rectangle.
  GraphicsContext flipped = makeContext(2, 2);
  // Together with the scale this maps y to 2 - y, which keeps the rectangle 0...2 in place but
  // swaps its ends.
  flipped.translateBy(0, 2);
  flipped.scaleBy(1, -1);
  flipped.drawImage({0, 0, 2, 2}, twoRows());
  EXPECT_EQ(devicePixel(flipped, 0, 1), bluePixel);
  // The same flip applied again gives 2 - (2 - y) = y, so the image is upright once more. Its
  // opaque pixels cover the first drawing completely.
  flipped.translateBy(0, 2);
  flipped.scaleBy(1, -1);
  flipped.drawImage({0, 0, 2, 2}, twoRows());
  EXPECT_EQ(devicePixel(flipped, 0, 1), redPixel);
}

TEST(CompositingTest, InterpolationQualityChoosesTheSampling) {
  QImage halves(2, 1, QImage::Format_ARGB32_Premultiplied);
  halves.setPixel(0, 0, qRgb(0, 0, 0));
  halves.setPixel(1, 0, qRgb(255, 255, 255));

  // Enlarged eightfold across two source pixels, each fills four device pixels with a hard step
  // between 3 and 4.
  GraphicsContext nearest = makeContext(8, 1);
  nearest.setInterpolationQuality(InterpolationQuality::none);
  nearest.drawImage({0, 0, 8, 1}, halves);
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(devicePixel(nearest, x, 0), x < 4 ? blackPixel : whitePixel);

  GraphicsContext smooth = makeContext(8, 1);
  // No quality is set here, so this checks the context's default.
  smooth.drawImage({0, 0, 8, 1}, halves);
  // The first pixel past the middle: picking the nearest source pixel would make it pure white, so
  // a value strictly between 0 and 255 shows mixing.
  const Pixel middle = devicePixel(smooth, 4, 0);
  EXPECT_GT(middle.r, 0);
  EXPECT_LT(middle.r, 255);

  // A fine checkerboard shrunk tenfold: high quality averages it to grey,
  // no interpolation picks single pixels.
  QImage checker(100, 100, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x)
      checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  }
  GraphicsContext high = makeContext(10, 10);
  high.setInterpolationQuality(InterpolationQuality::high);
  high.drawImage({0, 0, 10, 10}, checker);
  GraphicsContext none = makeContext(10, 10);
  none.setInterpolationQuality(InterpolationQuality::none);
  none.drawImage({0, 0, 10, 10}, checker);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Each device pixel covers 10 by 10 squares, 50 black and 50 white, so the mean is 127.5;
      // the slack leaves room for the filter's weighting.
      EXPECT_NEAR(devicePixel(high, x, y).r, 128, 12);
      const int picked = devicePixel(none, x, y).r;
      EXPECT_TRUE(picked == 0 || picked == 255);
    }
  }
}

TEST(CompositingTest, TiledImagesRepeatUprightFromTheTileOrigin) {
  GraphicsContext context = makeContext(6, 6);
  context.setInterpolationQuality(InterpolationQuality::none);
  // The tiling has no extent of its own in this call, so the clip is what ends it: column 4 is
  // painted and column 5 must stay clear.
  context.clipToRect({0, 0, 5, 6});
  context.drawTiledImage({1, 1, 2, 2}, twoRows());
  // Tiles cover y 1...3, 3...5 and so on; the top row of each is red.
  for (int y = 0; y < 6; ++y) {
    // In the tile at y 1...3, pixel 1 is the lower, blue row and pixel 2 the upper, red one. Pixel
    // 0 is the top of the tile below the origin, so the pattern must also repeat backwards.
    const Pixel expected = (y % 2 == 0) ? redPixel : bluePixel;
    EXPECT_EQ(devicePixel(context, 0, y), expected) << y;
    EXPECT_EQ(devicePixel(context, 4, y), expected) << y;
    EXPECT_EQ(devicePixel(context, 5, y), transparentPixel) << y;
  }
}

TEST(CompositingTest, AGradientsTableIsPremultipliedAsQtPremultipliesEachColour) {
  // The channels' edges and a spread between, at whole, partial and no opacity.
  std::vector<int> levels{0, 1, 127, 128, 255, 256, 257, 32767, 32768, 65278, 65534, 65535};
  // The odd step keeps the spread off round binary values, adding 32 levels to the 12 edge cases.
  for (int level = 3; level < 65535; level += 2053) levels.push_back(level);
  std::vector<QRgba64> colors;
  for (const int alpha : levels) {
    for (const int channel : levels) {
      // The three channels move differently for each level, so swapped channels would show. The
      // product is wrapped to stay in 16 bits: 32767 * 7 becomes 32761.
      colors.push_back(QRgba64::fromRgba64(quint16(channel), quint16(65535 - channel),
                                           quint16((channel * 7) % 65536), quint16(alpha)));
    }
  }
  std::vector<std::uint32_t> table(colors.size());
  // Opacity is counted in 256ths, so 256, not 255, leaves alpha unchanged.
  for (const int alpha256 : {0, 1, 64, 129, 255, 256}) {
    raster::premultipliedAtOpacity(colors.data(), int(colors.size()), alpha256, table.data());
    for (std::size_t i = 0; i < colors.size(); ++i) {
      QRgba64 expected = colors[i];
      // Opacity scales the 16-bit alpha, rounding down, before premultiplying: 65535 at 64 becomes
      // 16383. Reducing to 8 bits first would round differently and break the exact match.
      expected.setAlpha(quint16((std::uint32_t(expected.alpha()) * std::uint32_t(alpha256)) >> 8));
      ASSERT_EQ(table[i], expected.premultiplied().toArgb32())
          << "colour " << i << " at " << alpha256 << "/256";
    }
  }
}

TEST(CompositingTest, AnEdgeIsFilledAsEachOfItsPixelsAlone) {
  // Runs of every kind of coverage, filled along a row at once, match the
  // same pixels filled one at a time.
  std::vector<std::uint8_t> coverage;
  // Scattered values with a zero at every seventh place, so that runs are short and broken; the
  // long full and empty runs and a falling ramp follow.
  for (int i = 0; i < 61; ++i) coverage.push_back(std::uint8_t(i % 7 == 0 ? 0 : (i * 53) % 256));
  coverage.insert(coverage.end(), 40, 255);
  coverage.insert(coverage.end(), 40, 0);
  for (int i = 0; i < 23; ++i) coverage.push_back(std::uint8_t(255 - i * 9));
  std::vector<std::uint32_t> under(coverage.size());
  for (std::size_t i = 0; i < under.size(); ++i) {
    const std::uint32_t alpha = (i * 37) % 256;
    // Each channel is a fraction of alpha, which keeps the pixel validly premultiplied: alpha 74
    // gives 55, 37 and 14.
    under[i] = alpha << 24 | (alpha * 3 / 4) << 16 | (alpha / 2) << 8 | (alpha / 5);
  }
  for (const QPainter::CompositionMode mode :
       {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_DestinationOut}) {
    // One opaque and one half-transparent colour, both already premultiplied.
    for (const std::uint32_t color : {0xff2050a0u, 0x80402010u}) {
      const raster::SolidFill fill(color, mode);
      std::vector<std::uint32_t> atOnce = under;
      fill.paint(atOnce.data(), coverage.data(), nullptr, int(atOnce.size()));
      for (std::size_t i = 0; i < under.size(); ++i) {
        // Starts from the untouched pixel, not from the row just painted, so both ways see the
        // same backdrop.
        std::uint32_t alone = under[i];
        fill.paint(&alone, &coverage[i], nullptr, 1);
        ASSERT_EQ(atOnce[i], alone)
            << "pixel " << i << ", mode " << int(mode) << std::hex << ", colour " << color;
        // An opaque colour taken out wholly leaves nothing.
        if (mode == QPainter::CompositionMode_DestinationOut && color >> 24 == 255 &&
            coverage[i] == 255) {
          ASSERT_EQ(atOnce[i], 0u) << "pixel " << i;
        }
      }
    }
  }
}

TEST(CompositingTest, LinearGradientsExtendPerEnd) {
  const Gradient blackToWhite =
      Gradient::evenlySpaced(std::vector<Color>{Color::black, Color::white});
  struct Case {
    GradientExtension extension;
    Pixel before;
    Pixel after;
  };
  const std::vector<Case> cases = {
      {GradientExtension::none, transparentPixel, transparentPixel},
      {GradientExtension::beforeStart, blackPixel, transparentPixel},
      {GradientExtension::afterEnd, transparentPixel, whitePixel},
      {GradientExtension::beforeStart | GradientExtension::afterEnd, blackPixel, whitePixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.extension));
    GraphicsContext context = makeContext(12, 1);
    // The axis runs from x = 2 to 10, so pixels 0 and 1 lie before it and 10 and 11 after it,
    // where only the extension may paint.
    context.drawLinearGradient(blackToWhite, {2, 0}, {10, 0}, c.extension);
    EXPECT_EQ(devicePixel(context, 0, 0), c.before);
    EXPECT_EQ(devicePixel(context, 1, 0), c.before);
    EXPECT_EQ(devicePixel(context, 10, 0), c.after);
    EXPECT_EQ(devicePixel(context, 11, 0), c.after);
    // Pixel 6 has its centre at t = 0.5625.
    EXPECT_NEAR(devicePixel(context, 6, 0).r, 143, 3);
    EXPECT_EQ(devicePixel(context, 6, 0).a, 255);
  }
}

TEST(CompositingTest, GradientsBlendStraightColoursInUserSpace) {
  // The end is transparent blue rather than transparent black, so the way colours are mixed shows
  // in the middle.
  const Gradient fade = Gradient::evenlySpaced(std::vector<Color>{{1, 0, 0, 1}, {0, 0, 1, 0}});
  GraphicsContext context = makeContext(1, 21);
  // In a flipped, scaled space the gradient still runs along its own axis.
  context.translateBy(0, 21);
  // User y = 0 lands on device 21 and y = 1 on device 0, so the gradient runs down the bitmap.
  context.scaleBy(1, -21);
  context.drawLinearGradient(fade, {0, 0}, {0, 1}, GradientExtension::none);
  const Pixel middle = devicePixel(context, 0, 10);
  // Straight mixing gives (0.5, 0, 0.5) at alpha 0.5, premultiplied to (64, 0, 64, 128). Mixing
  // premultiplied ends would give (128, 0, 0, 128), with no blue at all.
  EXPECT_TRUE(near(middle, {64, 0, 64, 128}, 3)) << middle;
  EXPECT_GT(devicePixel(context, 0, 20).r, 230);  // the top of the bitmap is t = 0
}

TEST(CompositingTest, RadialGradientsExtendPerEnd) {
  const Gradient redToBlue = Gradient::evenlySpaced(std::vector<Color>{{1, 0, 0, 1}, {0, 0, 1, 1}});
  struct Case {
    GradientExtension extension;
    Pixel centre;
    Pixel corner;
  };
  const std::vector<Case> cases = {
      {GradientExtension::none, transparentPixel, transparentPixel},
      {GradientExtension::beforeStart, redPixel, transparentPixel},
      {GradientExtension::afterEnd, transparentPixel, bluePixel},
      {GradientExtension::both, redPixel, bluePixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.extension));
    GraphicsContext context = makeContext(20, 20);
    // Circles of radius 3 and 8 share a centre, so the centre pixel lies inside the inner one and
    // the corner, about 13.4 away, outside the outer one.
    context.drawRadialGradient(redToBlue, {10, 10}, 3, {10, 10}, 8, c.extension);
    EXPECT_EQ(devicePixel(context, 10, 10), c.centre);
    EXPECT_EQ(devicePixel(context, 0, 0), c.corner);
    // Half way between the circles (distance 5.5 from the centre): t = 0.5.
    const Pixel ring = devicePixel(context, 15, 10);
    EXPECT_TRUE(near(ring, {128, 0, 128, 255}, 6)) << ring;
  }
  // Stretched by the transform into an ellipse.
  GraphicsContext ellipse = makeContext(40, 20);
  ellipse.translateBy(20, 10);
  ellipse.scaleBy(20, 10);
  // The unit circle becomes an ellipse with half axes 20 and 10. A start radius of 0 leaves no
  // hole, so only the outside stays clear without an extension.
  ellipse.drawRadialGradient(redToBlue, {0, 0}, 0, {0, 0}, 1, GradientExtension::none);
  EXPECT_GT(devicePixel(ellipse, 38, 10).a, 0);
  EXPECT_GT(devicePixel(ellipse, 20, 19).a, 0);
  // Inside the ellipse's bounding box but outside its curve: the centre maps to (-0.925, -0.85),
  // about 1.26 from the origin.
  EXPECT_EQ(devicePixel(ellipse, 1, 1), transparentPixel);
}

}  // namespace
}  // namespace quillmark
