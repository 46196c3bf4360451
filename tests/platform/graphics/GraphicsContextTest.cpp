/*
 * Pins the drawing rules of GraphicsContext by drawing simple shapes into bitmaps, most of them
 * only a few pixels wide, and comparing pixels with values worked out by hand. A typical test
 * makes a clear context with makeContext, sets a transform, clip, colour or line style, draws, and
 * reads pixels back. Two readers count rows differently: rasterPixel from the top of the image,
 * devicePixel from the bottom, as the drawing coordinates do. A fill with no colour set comes out
 * opaque black, so black means covered and transparent means untouched. State governs only what is
 * drawn after it, so the order of calls matters.
 */
#include "platform/graphics/GraphicsContext.h"

#include "PixelProbe.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Path.h"

#include <QImage>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::blackPixel;
using test::devicePixel;
using test::makeContext;
using test::Pixel;
using test::redPixel;
using test::transparentPixel;

TEST(GraphicsContextTest, BitmapSizesAreCheckedAgainstTheBudgetBeforeAllocating) {
  struct Case {
    std::int64_t width;
    std::int64_t height;
    std::optional<BitmapError> error;
  };
  // The sizes sit on both sides of two limits. 32768 x 1464 is 47,972,352 pixels and 8000 x 6000
  // is 48,000,000, both accepted; 32768 x 1465 is 48,005,120 and 8000 x 6001 is 48,008,000, both
  // refused for their count. A side of 32769 is refused however few pixels it makes. INT_MAX
  // squared must report invalidSize, so the sides are judged before the product.
  const std::vector<Case> cases = {
      {32768, 1464, std::nullopt},
      {8000, 6000, std::nullopt},
      {1, 1, std::nullopt},
      {32768, 1465, BitmapError::tooManyPixels},
      {8000, 6001, BitmapError::tooManyPixels},
      {32769, 1, BitmapError::invalidSize},
      {0, 10, BitmapError::invalidSize},
      {10, -3, BitmapError::invalidSize},
      {INT_MAX, INT_MAX, BitmapError::invalidSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Expected<void, BitmapError> checked = GraphicsContext::checkSize(c.width, c.height);
    EXPECT_EQ(checked.hasValue(), !c.error.has_value());
    // Only refused sizes go on to create, which has to give the same error as checkSize. The
    // accepted ones are left at the check, as 8000 x 6000 at four bytes a pixel would take 192
    // million bytes.
    if (c.error) {
      EXPECT_EQ(checked.error(), *c.error);
      // checkSize takes 64-bit sides and create takes int, hence the clamp. It changes none of the
      // sizes listed, since INT_MAX is the largest of them.
      const auto created = GraphicsContext::create(
          static_cast<int>(std::clamp<std::int64_t>(c.width, INT_MIN, INT_MAX)),
          static_cast<int>(std::clamp<std::int64_t>(c.height, INT_MIN, INT_MAX)));
      ASSERT_FALSE(created.hasValue());
      EXPECT_EQ(created.error(), *c.error);
    }
  }
  // The first number limits a side, the second the pixel count. 10 x 6 has short sides but 60
  // pixels against 50. 101 x 1 breaks both limits and must be reported as an invalid size, which
  // again shows the side being judged first.
  const BitmapLimits small{100, 50};
  EXPECT_EQ(GraphicsContext::checkSize(10, 6, small).error(), BitmapError::tooManyPixels);
  EXPECT_EQ(GraphicsContext::checkSize(101, 1, small).error(), BitmapError::invalidSize);

  auto context = GraphicsContext::create(3, 2);
  ASSERT_TRUE(context.hasValue());
  EXPECT_EQ(context->width(), 3);
  EXPECT_EQ(context->height(), 2);
  EXPECT_EQ(context->image().format(), QImage::Format_ARGB32_Premultiplied);
  // The pixel in the far corner is read, so a new bitmap has to be clear up to its last column and
  // row.
  EXPECT_EQ(devicePixel(*context, 2, 1), transparentPixel);
}

TEST(GraphicsContextTest, DrawsIntoAGivenImageAndHandsOutSnapshots) {
  QImage opaque(2, 2, QImage::Format_RGB32);
  opaque.fill(Qt::white);
  GraphicsContext context(opaque);
  EXPECT_EQ(context.image().format(), QImage::Format_ARGB32_Premultiplied);
  // The first fill lands in the bottom left pixel, which is row 1 of the image. The second, made
  // after the snapshot, lands at the top right, row 0. The snapshot must show the first and still
  // be white where the second went, so it may not share pixels that are drawn on later.
  context.fill(Rect{0, 0, 1, 1});
  const QImage snapshot = context.makeImage();
  context.fill(Rect{1, 1, 1, 1});
  EXPECT_EQ(test::rasterPixel(snapshot, 0, 1), blackPixel);
  EXPECT_EQ(test::rasterPixel(snapshot, 1, 0), test::whitePixel);
  EXPECT_EQ(devicePixel(context, 1, 1), blackPixel);
  EXPECT_EQ(opaque.pixel(0, 1), qRgb(255, 255, 255));  // the caller's image is not drawn on

  // A premultiplied image the caller keeps: the context starts from its
  // pixels, every one, and draws on pixels of its own, small or large, with
  // rows of any length.
  for (const QSize size : {QSize(3, 2), QSize(1800, 1300), QSize(1799, 1301)}) {
    SCOPED_TRACE(size.width());
    QImage shared(size, QImage::Format_ARGB32_Premultiplied);
    shared.fill(qRgba(10, 20, 30, 40));
    for (int y = 1; y < size.height(); y += 7) {
      for (int x = y % 5; x < size.width(); x += 3) {
        // setPixel stores the word as it is given in this format, so the channels have to be
        // premultiplied already: at most 49, 59 and 69 under an alpha of 80. The rows start at y =
        // 1, which leaves pixel (0, 0) at the fill value that is checked below.
        shared.setPixel(x, y, qRgba(x % 50, y % 60, (x + y) % 70, 80));
      }
    }
    // The very last pixel gets a value found nowhere else on purpose, so a copy that stops one
    // pixel or one row short is caught by name and not only by the comparison of whole images.
    shared.setPixel(size.width() - 1, size.height() - 1, qRgba(1, 2, 3, 4));
    // A deep copy, taken before the context exists, so the comparison does not depend on whether
    // the context leaves the shared image alone.
    const QImage original = shared.copy();
    GraphicsContext drawing(shared);
    EXPECT_TRUE(drawing.image() == original);
    EXPECT_EQ(test::rasterPixel(drawing.image(), size.width() - 1, size.height() - 1),
              (test::Pixel{1, 2, 3, 4}));
    EXPECT_EQ(test::rasterPixel(drawing.image(), 0, 0), (test::Pixel{10, 20, 30, 40}));
    drawing.fill(Rect{0, 0, double(size.width()), double(size.height())});
    EXPECT_EQ(test::rasterPixel(drawing.image(), 0, 0), blackPixel);
    EXPECT_EQ(shared.pixel(0, 0), qRgba(10, 20, 30, 40));
  }

  // A null image is accepted: drawing on it does nothing, and the context still hands out a null
  // image afterwards.
  GraphicsContext none{QImage()};
  none.fill(Rect{0, 0, 10, 10});
  EXPECT_TRUE(none.image().isNull());
}

TEST(GraphicsContextTest, DeviceSpaceHasItsOriginAtTheBottomLeft) {
  GraphicsContext context = makeContext(4, 4);
  // The rectangle spans y = 0 to 1, the lowest row, which the image stores as its row 3.
  context.fill(Rect{0, 0, 4, 1});
  EXPECT_EQ(test::rasterPixel(context.image(), 0, 3), blackPixel);
  EXPECT_EQ(test::rasterPixel(context.image(), 0, 0), transparentPixel);

  // The renderer's own flip puts y = 0 at the top again.
  GraphicsContext flipped = makeContext(4, 4);
  // Together the two calls send y to 4 - y, so the rectangle from 0 to 1 lands between 3 and 4,
  // the top row of the image.
  flipped.translateBy(0, 4);
  flipped.scaleBy(1, -1);
  flipped.fill(Rect{0, 0, 4, 1});
  EXPECT_EQ(test::rasterPixel(flipped.image(), 0, 0), blackPixel);
  EXPECT_EQ(test::rasterPixel(flipped.image(), 0, 3), transparentPixel);
}

TEST(GraphicsContextTest, TransformsPrependAsInCoreGraphics) {
  GraphicsContext context = makeContext(10, 10);
  EXPECT_EQ(context.currentTransform(), AffineTransform::identity());
  // The later call acts on a point first. (1, 1) is scaled to (2, 3) and then moved to (4, 3); in
  // the other order it would be moved to (3, 1) and scaled to (6, 3). A size takes the scale but
  // not the move.
  context.translateBy(2, 0);
  context.scaleBy(2, 3);
  EXPECT_EQ(context.currentTransform(), (AffineTransform{2, 0, 0, 3, 2, 0}));
  EXPECT_EQ(context.convertToDeviceSpace(Point{1, 1}), (Point{4, 3}));
  EXPECT_EQ(context.convertToDeviceSpace(Size{1, 1}), (Size{2, 3}));
  EXPECT_EQ(context.convertToDeviceSpace(Rect{0, 0, 1, 1}), (Rect{2, 0, 2, 3}));
  EXPECT_EQ(context.convertToUserSpace(Point{4, 3}), (Point{1, 1}));
  EXPECT_EQ(context.convertToUserSpace(Rect{2, 0, 2, 3}), (Rect{0, 0, 1, 1}));

  // The rotation goes in front of both earlier transforms: (1, 0) turns to (0, 1), is scaled to
  // (0, 3) and moved to (2, 3). The cosine of pi / 2 is not exactly zero in floating point, so the
  // result is compared with a tolerance.
  context.concatenate(AffineTransform::rotation(std::numbers::pi / 2));
  const Point turned = context.convertToDeviceSpace(Point{1, 0});
  EXPECT_NEAR(turned.x, 2, 1e-12);
  EXPECT_NEAR(turned.y, 3, 1e-12);
}

TEST(GraphicsContextTest, SaveAndRestoreCoverTheWholeState) {
  // One piece of the graphics state: how to change it and how to read it back. Reading gives a
  // string so that numbers, enumerations and flags fit one list. The change must differ from the
  // context's initial value, or the first comparison in the loop fails.
  struct Item {
    const char* name;
    std::function<void(GraphicsContext&)> change;
    std::function<std::string(const GraphicsContext&)> read;
  };
  auto text = [](auto value) { return std::to_string(value); };
  const std::vector<Item> items = {
      {"transform", [](GraphicsContext& c) { c.translateBy(3, 4); },
       [](const GraphicsContext& c) { return std::to_string(c.currentTransform().tx); }},
      {"fill colour",
       [](GraphicsContext& c) {
         c.setFillColor({1, 0, 0, 1});
       },
       [](const GraphicsContext& c) { return std::to_string(c.fillColor().r); }},
      {"stroke colour",
       [](GraphicsContext& c) {
         c.setStrokeColor({0, 1, 0, 1});
       },
       [](const GraphicsContext& c) { return std::to_string(c.strokeColor().g); }},
      {"line width", [](GraphicsContext& c) { c.setLineWidth(7); },
       [&](const GraphicsContext& c) { return text(c.lineWidth()); }},
      {"line cap", [](GraphicsContext& c) { c.setLineCap(LineCap::round); },
       [&](const GraphicsContext& c) { return text(static_cast<int>(c.lineCap())); }},
      {"line join", [](GraphicsContext& c) { c.setLineJoin(LineJoin::bevel); },
       [&](const GraphicsContext& c) { return text(static_cast<int>(c.lineJoin())); }},
      {"miter limit", [](GraphicsContext& c) { c.setMiterLimit(2); },
       [&](const GraphicsContext& c) { return text(c.miterLimit()); }},
      {"dash",
       [](GraphicsContext& c) {
         c.setLineDash(1, std::vector<double>{2, 3});
       },
       [&](const GraphicsContext& c) {
         // Phase and number of lengths are joined in one string, so a restore that brought back
         // only one of them would show.
         return text(c.lineDashPhase()) + "/" + text(c.lineDashLengths().size());
       }},
      {"alpha", [](GraphicsContext& c) { c.setAlpha(0.25); },
       [&](const GraphicsContext& c) { return text(c.alpha()); }},
      {"blend mode", [](GraphicsContext& c) { c.setBlendMode(BlendMode::multiply); },
       [&](const GraphicsContext& c) { return text(static_cast<int>(c.blendMode())); }},
      {"shadow",
       [](GraphicsContext& c) {
         c.setShadow({1, 2}, 3);
       },
       [&](const GraphicsContext& c) { return text(c.shadow() ? c.shadow()->blur : -1); }},
      {"interpolation",
       [](GraphicsContext& c) { c.setInterpolationQuality(InterpolationQuality::none); },
       [&](const GraphicsContext& c) { return text(static_cast<int>(c.interpolationQuality())); }},
      {"antialiasing", [](GraphicsContext& c) { c.setShouldAntialias(false); },
       [&](const GraphicsContext& c) { return text(c.shouldAntialias()); }},
      {"clip",
       [](GraphicsContext& c) {
         c.clipToRect({1, 1, 2, 2});
       },
       [&](const GraphicsContext& c) { return text(c.clipBoundingBox().width()); }},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    // A fresh context for each item keeps one item's change out of the next one's starting value.
    GraphicsContext context = makeContext(8, 8);
    const std::string before = item.read(context);
    context.saveGState();
    item.change(context);
    EXPECT_NE(item.read(context), before);
    context.restoreGState();
    EXPECT_EQ(item.read(context), before);
    // An unmatched restore changes nothing.
    item.change(context);
    // By now the one saved state has been used up, so this second restore has nothing to return to
    // and must leave the change in place.
    const std::string changed = item.read(context);
    context.restoreGState();
    EXPECT_EQ(item.read(context), changed);
  }
}

TEST(GraphicsContextTest, RestoredClipAndColourGovernLaterDrawing) {
  GraphicsContext context = makeContext(4, 4);
  context.saveGState();
  context.clipToRect({0, 0, 1, 1});
  context.setFillColor({1, 0, 0, 1});
  context.restoreGState();
  context.fill(Rect{0, 0, 4, 4});
  // This pixel tests both halves of the restore. Had the clip of one pixel stayed, it would be
  // transparent; had the colour stayed, it would be red.
  EXPECT_EQ(devicePixel(context, 3, 3), blackPixel);
}

TEST(GraphicsContextTest, TheCurrentPathIsFixedInDeviceSpaceAndConsumedByDrawing) {
  GraphicsContext context = makeContext(8, 8);
  context.saveGState();
  context.scaleBy(2, 2);
  context.addRect({0, 0, 2, 2});
  // The bounding box is given in the user space of the moment: 2 wide while the scale of 2 holds,
  // 4 wide once the restore has removed it, for the same outline in the bitmap.
  EXPECT_EQ(context.pathBoundingBox(), (Rect{0, 0, 2, 2}));
  context.restoreGState();
  // The path is not part of the state, and keeps the device size it was built at.
  EXPECT_FALSE(context.isPathEmpty());
  EXPECT_EQ(context.pathBoundingBox(), (Rect{0, 0, 4, 4}));
  context.fillPath();
  EXPECT_TRUE(context.isPathEmpty());
  // The path covers 0 to 4 in device space, so (3, 3) is its last pixel on the diagonal and (4, 4)
  // the first outside. Without the scale kept from building time, (3, 3) would be clear.
  EXPECT_EQ(devicePixel(context, 3, 3), blackPixel);
  EXPECT_EQ(devicePixel(context, 4, 4), transparentPixel);

  context.moveTo({1, 1});
  context.addLineTo({5, 1});
  // The current point is optional, so it is asserted before it is dereferenced.
  ASSERT_TRUE(context.currentPointOfPath());
  EXPECT_EQ(*context.currentPointOfPath(), (Point{5, 1}));
  context.beginPath();
  EXPECT_TRUE(context.isPathEmpty());
  EXPECT_TRUE(context.pathBoundingBox().isNull());
}

TEST(GraphicsContextTest, AShapeFilledAgainIsFilledAlikeWhateverTheClip) {
  // A context keeps what it rasterised of a small shape for the next fill
  // of the same outline; that fill, here through a narrower clip and in
  // another colour, must leave what a context filling it afresh leaves.
  Path shape = Path::ellipse(Rect{10.3, 8.6, 61.2, 40.7});
  shape.addRect(Rect{30.5, 20.25, 40, 33.5});
  const Rect narrower{25.5, 14, 30, 50};
  // The second fill keeps its clip and colour inside a saved state, so both contexts come out of
  // it with the state they went in with.
  auto second = [&](GraphicsContext& context) {
    context.saveGState();
    context.clip(Path::roundedRect(narrower, 6, 6));
    context.setFillColor({0.9, 0.1, 0.3, 0.7});
    context.fillPath(shape, FillRule::evenOdd);
    context.restoreGState();
  };
  GraphicsContext again = makeContext(90, 70);
  again.setFillColor({0.1, 0.2, 0.8, 0.5});
  again.fillPath(shape, FillRule::evenOdd);
  second(again);

  GraphicsContext first = makeContext(90, 70);
  first.setFillColor({0.1, 0.2, 0.8, 0.5});
  first.fillPath(shape, FillRule::evenOdd);
  // This context starts from the pixels the first fill left but has never seen the shape, so it
  // has to rasterise it anew.
  GraphicsContext afresh(first.image().copy());
  second(afresh);
  // Rasterised afresh over the clip alone, a row's sums start elsewhere.
  EXPECT_LE(test::largestDifference(again, afresh, Rect{0, 0, 90, 70}), 1);
  // Guards against a second fill that paints nothing, which would make the comparison above empty.
  // At (50, 51) the rectangle, down to 53.75, covers the pixel while the ellipse ends at 49.3, and
  // the narrower clip lets it through.
  EXPECT_NE(devicePixel(again, 50, 51), devicePixel(first, 50, 51));
}

TEST(GraphicsContextTest, FillRulesDecideHoles) {
  // Both rectangles turn the same way, so a point in the inner one has a winding number of 2. That
  // is not zero, so the winding rule fills it; it is even, so the even-odd rule leaves a hole.
  Path nested = Path::rect({0, 0, 8, 8});
  nested.addRect({2, 2, 4, 4});
  for (FillRule rule : {FillRule::winding, FillRule::evenOdd}) {
    GraphicsContext context = makeContext(8, 8);
    context.fillPath(nested, rule);
    EXPECT_EQ(devicePixel(context, 0, 0), blackPixel);
    EXPECT_EQ(devicePixel(context, 4, 4),
              rule == FillRule::winding ? blackPixel : transparentPixel);
  }
  GraphicsContext current = makeContext(8, 8);
  current.addPath(nested);
  current.drawPath(PathDrawingMode::evenOddFill);
  EXPECT_EQ(devicePixel(current, 4, 4), transparentPixel);
  EXPECT_EQ(devicePixel(current, 1, 1), blackPixel);
}

TEST(GraphicsContextTest, ClipsIntersectAndAreAntialiased) {
  GraphicsContext context = makeContext(8, 8);
  context.clipToRect({1, 1, 6, 6});
  Path ring = Path::rect({0, 0, 8, 8});
  ring.addRect({3, 3, 2, 2});
  // The ring alone covers pixel (7, 7) and the first clip alone covers (3, 3). Both must stay
  // clear, so the second clip has to narrow the first one and not take its place.
  context.clip(ring, FillRule::evenOdd);
  context.fill(Rect{0, 0, 8, 8});
  EXPECT_EQ(devicePixel(context, 0, 0), transparentPixel);
  EXPECT_EQ(devicePixel(context, 1, 1), blackPixel);
  EXPECT_EQ(devicePixel(context, 3, 3), transparentPixel);
  EXPECT_EQ(devicePixel(context, 6, 6), blackPixel);
  EXPECT_EQ(devicePixel(context, 7, 7), transparentPixel);

  // Turned clips are coverage masks too.
  GraphicsContext turned = makeContext(20, 20);
  // The square becomes a diamond around (10, 10) with corners 5 times the square root of 2, about
  // 7.07, away along the axes. Pixel (10, 15) lies inside it, though the unturned square ends at
  // 15; (15, 15) lies in the diamond's bounding box but outside the diamond, so a clip to the box
  // would fail here.
  turned.translateBy(10, 10);
  turned.rotateBy(std::numbers::pi / 4);
  turned.clipToRect({-5, -5, 10, 10});
  turned.fill(Rect{-20, -20, 40, 40});
  EXPECT_EQ(devicePixel(turned, 9, 9), blackPixel);
  EXPECT_EQ(devicePixel(turned, 10, 15), blackPixel);
  EXPECT_EQ(devicePixel(turned, 15, 15), transparentPixel);
  EXPECT_EQ(devicePixel(turned, 4, 4), transparentPixel);

  // A clip to everything changes nothing.
  GraphicsContext everything = makeContext(4, 4);
  everything.clipToRect(Rect::infinite());
  EXPECT_EQ(everything.clipBoundingBox(), (Rect{0, 0, 4, 4}));
  // An infinite rectangle has to survive a transform too: scaled by 3 it must still cover the
  // whole bitmap.
  everything.scaleBy(3, 3);
  everything.fill(Rect::infinite());
  EXPECT_EQ(devicePixel(everything, 0, 0), blackPixel);
  EXPECT_EQ(devicePixel(everything, 3, 3), blackPixel);
  everything.clear(Rect::infinite());
  EXPECT_EQ(devicePixel(everything, 2, 2), transparentPixel);

  // A clip edge through the middle of a pixel covers half of it.
  GraphicsContext soft = makeContext(4, 1);
  soft.clipToRect({0, 0, 2.5, 1});
  soft.fill(Rect{0, 0, 4, 1});
  EXPECT_EQ(devicePixel(soft, 1, 0), blackPixel);
  EXPECT_NEAR(devicePixel(soft, 2, 0).a, 128, 2);
  EXPECT_EQ(devicePixel(soft, 3, 0), transparentPixel);

  // Without antialiasing the same clip is all or nothing.
  GraphicsContext hard = makeContext(4, 1);
  // The flag is set before the clip is made. Which side the half-covered pixel falls on is left
  // open; only a value between the two extremes is wrong.
  hard.setShouldAntialias(false);
  hard.clipToRect({0, 0, 2.5, 1});
  hard.fill(Rect{0, 0, 4, 1});
  EXPECT_TRUE(devicePixel(hard, 2, 0).a == 0 || devicePixel(hard, 2, 0).a == 255);
}

TEST(GraphicsContextTest, AnEmptyClipDrawsNothingAndHasANullBoundingBox) {
  GraphicsContext context = makeContext(4, 4);
  context.clipToRect({10, 10, 2, 2});
  EXPECT_TRUE(context.clipBoundingBox().isNull());
  context.fill(Rect{0, 0, 4, 4});
  // Extended at both ends, the gradient would paint the whole bitmap, so a pixel left clear here
  // is the clip's doing.
  context.drawLinearGradient(Gradient::evenlySpaced(std::vector<Color>{Color::black, Color::white}),
                             {0, 0}, {4, 0}, GradientExtension::both);
  EXPECT_EQ(devicePixel(context, 1, 1), transparentPixel);
  // Clipping to an empty path leaves nothing either.
  GraphicsContext empty = makeContext(4, 4);
  empty.clip(Path(), FillRule::winding);
  EXPECT_TRUE(empty.clipBoundingBox().isNull());
}

TEST(GraphicsContextTest, ClipBoundingBoxIsInUserSpace) {
  GraphicsContext context = makeContext(20, 10);
  EXPECT_EQ(context.clipBoundingBox(), (Rect{0, 0, 20, 10}));
  context.translateBy(0, 10);
  context.scaleBy(2, -2);
  // The transform sends (x, y) to (2x, 10 - 2y), and the 20 x 10 bitmap reads back through its
  // inverse as 10 x 5 with its origin at zero. A negative scale must not give a negative height.
  EXPECT_EQ(context.clipBoundingBox(), (Rect{0, 0, 10, 5}));
  context.clipToRect({1, 1, 2, 2});
  EXPECT_EQ(context.clipBoundingBox(), (Rect{1, 1, 2, 2}));
  // A soft clip reports the pixels it may touch.
  context.clip(Path::ellipse({1.2, 1.2, 1, 1}));
  EXPECT_TRUE(Rect(1, 1, 1.5, 1.5).contains(context.clipBoundingBox()));
}

TEST(GraphicsContextTest, MaskClipsUseGreyLevelsOrAlphaDrawnUpright) {
  QImage grey(2, 2, QImage::Format_Grayscale8);
  reinterpret_cast<uchar*>(grey.scanLine(0))[0] = 0;
  reinterpret_cast<uchar*>(grey.scanLine(0))[1] = 255;
  reinterpret_cast<uchar*>(grey.scanLine(1))[0] = 255;
  reinterpret_cast<uchar*>(grey.scanLine(1))[1] = 128;
  GraphicsContext context = makeContext(2, 2);
  // Without interpolation one mask pixel decides one device pixel, so the four grey levels can be
  // read back singly.
  context.setInterpolationQuality(InterpolationQuality::none);
  context.clipToMask({0, 0, 2, 2}, grey);
  context.fill(Rect{0, 0, 2, 2});
  EXPECT_EQ(devicePixel(context, 0, 1), transparentPixel);  // the mask's top row is at maxY
  EXPECT_EQ(devicePixel(context, 1, 1), blackPixel);
  EXPECT_EQ(devicePixel(context, 0, 0), blackPixel);
  EXPECT_NEAR(devicePixel(context, 1, 0).a, 128, 1);

  QImage alpha(1, 1, QImage::Format_ARGB32);
  // The mask is white with an alpha of 64. Read by its grey level it would let everything through,
  // so the expected 64 shows that an image with alpha masks by alpha.
  alpha.fill(QColor(255, 255, 255, 64));
  GraphicsContext alphaClip = makeContext(4, 4);
  alphaClip.clipToMask({1, 1, 2, 2}, alpha);
  alphaClip.fill(Rect{0, 0, 4, 4});
  EXPECT_NEAR(devicePixel(alphaClip, 1, 1).a, 64, 1);
  EXPECT_EQ(devicePixel(alphaClip, 0, 0), transparentPixel);  // outside the mask's rect
}

TEST(GraphicsContextTest, StrokesUseTheLineStyleInUserSpace) {
  // A 60° corner pointing up at (20, 20), 4 wide: the miter reaches y = 24,
  // a bevel only y = 21.
  auto corner = [](GraphicsContext& context) {
    context.moveTo({10, 20 - 17.320508});
    context.addLineTo({20, 20});
    context.addLineTo({30, 20 - 17.320508});
    context.setLineWidth(4);
    context.strokePath();
  };
  struct Case {
    LineJoin join;
    double limit;
    bool tip;
  };
  // At 60 degrees the miter is 1 / sin(30 degrees) = 2 times the line width, so a limit of 2.1
  // keeps the tip and 1.9 turns it into a bevel. The round join reaches 2 above the corner, to y =
  // 22, which is just below the pixel tested.
  for (const Case& c : {Case{LineJoin::miter, 2.1, true}, Case{LineJoin::miter, 1.9, false},
                        Case{LineJoin::miter, 10, true}, Case{LineJoin::bevel, 10, false},
                        Case{LineJoin::round, 10, false}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.join)) + " " + std::to_string(c.limit));
    GraphicsContext context = makeContext(40, 40);
    context.setLineJoin(c.join);
    context.setMiterLimit(c.limit);
    corner(context);
    const Pixel tip = devicePixel(context, 19, 22);
    if (c.tip) {
      EXPECT_GT(tip.a, 128) << tip;
    } else {
      EXPECT_EQ(tip.a, 0) << tip;
    }
    EXPECT_EQ(devicePixel(context, 20, 20).a, 255);
  }

  // Width scales with the transform at the time of stroking.
  GraphicsContext scaled = makeContext(20, 20);
  scaled.scaleBy(4, 4);
  scaled.setLineWidth(1);
  // The line at y = 2.5 lies at 10 in device space and its width of 1 becomes 4, so it covers rows
  // 8 to 11. Rows 7 and 12 are the first ones clear.
  scaled.strokeLineSegments(std::vector<Point>{{0, 2.5}, {5, 2.5}});
  EXPECT_EQ(devicePixel(scaled, 10, 8), blackPixel);
  EXPECT_EQ(devicePixel(scaled, 10, 11), blackPixel);
  EXPECT_EQ(devicePixel(scaled, 10, 12), transparentPixel);
  EXPECT_EQ(devicePixel(scaled, 10, 7), transparentPixel);
}

TEST(GraphicsContextTest, DashesHairlinesAndStrokedPathReplacement) {
  GraphicsContext dashed = makeContext(12, 3);
  dashed.setLineWidth(1);
  dashed.setLineDash(0, std::vector<double>{2, 2});
  // Centred on 1.5 and one wide, the line fills row 1 exactly, so each pixel is either full or
  // empty. The flat caps leave the dash ends at whole pixels.
  dashed.strokeLineSegments(std::vector<Point>{{0, 1.5}, {12, 1.5}});
  const std::vector<int> expected = {255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0};
  for (int x = 0; x < 12; ++x) EXPECT_EQ(devicePixel(dashed, x, 1).a, expected[x]) << x;

  GraphicsContext hairline = makeContext(10, 10);
  hairline.scaleBy(5, 5);
  // A width of zero still draws a thin line, whatever the scale. It lies at 5.5 in device space
  // and may touch one row or two, depending on how it is placed. A negative width, tried next,
  // draws nothing.
  hairline.setLineWidth(0);
  hairline.strokeLineSegments(std::vector<Point>{{0, 1.1}, {2, 1.1}});
  int painted = 0;
  for (int y = 0; y < 10; ++y) painted += devicePixel(hairline, 3, y).a > 0;
  EXPECT_GE(painted, 1);
  EXPECT_LE(painted, 2);

  GraphicsContext negative = makeContext(4, 4);
  negative.setLineWidth(-2);
  negative.stroke(Rect{1, 1, 2, 2});
  EXPECT_EQ(devicePixel(negative, 1, 1), transparentPixel);

  GraphicsContext replaced = makeContext(10, 10);
  replaced.setLineWidth(4);
  replaced.moveTo({0, 5});
  replaced.addLineTo({10, 5});
  // The path becomes the outline of the stroke it would have had: 2 to either side of y = 5, with
  // flat ends at 0 and 10. The clip then works on that outline, which a bare line would not allow,
  // having no area.
  replaced.replacePathWithStrokedPath();
  const Rect outline = replaced.pathBoundingBox();
  EXPECT_NEAR(outline.minX(), 0, 1e-9);
  EXPECT_NEAR(outline.minY(), 3, 1e-9);
  EXPECT_NEAR(outline.maxX(), 10, 1e-9);
  EXPECT_NEAR(outline.maxY(), 7, 1e-9);
  replaced.clip();
  replaced.fill(Rect{0, 0, 10, 10});
  EXPECT_EQ(devicePixel(replaced, 5, 3), blackPixel);
  EXPECT_EQ(devicePixel(replaced, 5, 7), transparentPixel);
}

TEST(GraphicsContextTest, FillAndStrokeOfOnePathCastOneShadow) {
  GraphicsContext context = makeContext(20, 20);
  // The shadow falls 10 lower without blur, so a pixel at y = 2 shows the shadow of the shape at y
  // = 12. There (5, 12) lies in the opaque stroke, giving 0.5 or 128, and (10, 12) in the
  // half-transparent fill alone, giving 0.25 or 64.
  context.setShadow({0, -10}, 0, Color{0, 0, 0, 0.5});
  context.setStrokeColor({1, 0, 0, 1});
  context.setFillColor({1, 0, 0, 0.5});
  context.setLineWidth(2);
  context.addRect({5, 10, 10, 8});
  context.drawPath(PathDrawingMode::fillStroke);
  EXPECT_EQ(devicePixel(context, 5, 12), redPixel);
  // Below the stroke over the fill the shadow is that of one opaque object
  // (two shadows would add up to 0.625), below the fill alone half of that.
  EXPECT_NEAR(devicePixel(context, 5, 2).a, 128, 2);
  EXPECT_NEAR(devicePixel(context, 10, 2).a, 64, 2);
}

TEST(GraphicsContextTest, ClearEmptiesThroughTheClipWhateverTheState) {
  GraphicsContext context = makeContext(4, 4);
  context.fill(Rect{0, 0, 4, 4});
  context.setAlpha(0.1);
  context.setBlendMode(BlendMode::multiply);
  context.setShadow({1, 1}, 2);
  context.clipToRect({0, 0, 2, 4});
  // Only the overlap of clip and rectangle may be emptied: columns 0 and 1 in rows 0 and 1. Pixel
  // (3, 0) is in the rectangle but outside the clip, and (0, 3) is in the clip but above the
  // rectangle. An alpha of 0.1, if obeyed, would leave most of the black behind.
  context.clear({0, 0, 4, 2});
  EXPECT_EQ(devicePixel(context, 0, 0), transparentPixel);
  EXPECT_EQ(devicePixel(context, 3, 0), blackPixel);
  EXPECT_EQ(devicePixel(context, 0, 3), blackPixel);
}

}  // namespace
}  // namespace quillmark
