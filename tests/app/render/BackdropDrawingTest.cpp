#include "RenderTestSupport.h"
#include "app/render/BackdropDrawing.h"
#include "app/render/CompositionRenderer.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

#include "app/model/Background.h"
#include "app/model/Enumeration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::near;
using test::pixel;

GraphicsContext flipped(int width, int height) {
  Expected<GraphicsContext, RenderError> context =
      CompositionRenderer::makeBitmapContext(width, height);
  EXPECT_TRUE(context);
  context->translateBy(0, height);
  context->scaleBy(1, -1);
  return std::move(*context);
}

TEST(BackdropDrawingTest, FlatAndInvisibleDesigns) {
  for (Background background : {Background::solid, Background::blur}) {
    GraphicsContext context = flipped(40, 30);
    CompositionRenderer::drawBackdrop(background, context, Rect(0, 0, 40, 30));
    for (auto [x, y] : {std::pair{0, 0}, {39, 29}, {20, 15}}) {
      EXPECT_TRUE(near(pixel(context.image(), x, y), QColor(0xED, 0xF1, 0xF9), 0));
    }
  }
  GraphicsContext transparent = flipped(40, 30);
  CompositionRenderer::drawBackdrop(Background::transparent, transparent, Rect(0, 0, 40, 30));
  EXPECT_TRUE(test::isBlank(transparent.image()));
}

TEST(BackdropDrawingTest, PaintsOnlyItsRectangleAndKeepsTheState) {
  for (int raw = 0; raw < EnumerationRange<Background>::count; ++raw) {
    const auto background = Background(raw);
    GraphicsContext context = flipped(50, 40);
    const AffineTransform transform = context.currentTransform();
    CompositionRenderer::drawBackdrop(background, context, Rect(10, 5, 30, 20));
    EXPECT_EQ(context.currentTransform(), transform) << raw;
    EXPECT_EQ(context.clipBoundingBox(), Rect(0, 0, 50, 40)) << raw;
    EXPECT_EQ(pixel(context.image(), 9, 10).alpha(), 0) << raw;
    EXPECT_EQ(pixel(context.image(), 40, 10).alpha(), 0) << raw;
    EXPECT_EQ(pixel(context.image(), 20, 4).alpha(), 0) << raw;
    EXPECT_EQ(pixel(context.image(), 20, 25).alpha(), 0) << raw;
    if (background != Background::transparent) {
      EXPECT_EQ(pixel(context.image(), 25, 15).alpha(), 255) << raw;
    }
    // A zero-sized swatch paints nothing.
    GraphicsContext empty = flipped(10, 10);
    CompositionRenderer::drawBackdrop(background, empty, Rect(2, 2, 0, 6));
    EXPECT_TRUE(test::isBlank(empty.image())) << raw;
  }
}

TEST(BackdropDrawingTest, GrainTiles) {
  const QImage& fine = CompositionRenderer::fineGrainTile();
  const QImage& streak = CompositionRenderer::streakGrainTile();
  ASSERT_EQ(fine.size(), QSize(64, 64));
  ASSERT_EQ(streak.size(), QSize(64, 64));
  // n = 0: (1013904223 >> 25) + 64.
  EXPECT_EQ(qRed(fine.pixel(0, 0)), 94);
  // n = 1327: ((1327 × 1664525 + 1013904223) mod 2^32) >> 25 = 96, plus 64.
  EXPECT_EQ(qRed(fine.pixel(1, 0)), 160);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const QRgb value = fine.pixel(x, y);
      ASSERT_GE(qRed(value), 64);
      ASSERT_LE(qRed(value), 191);
      ASSERT_EQ(qRed(value), qBlue(value));
      ASSERT_EQ(qAlpha(value), 255);
      // Runs of 16 equal pixels along each row.
      ASSERT_EQ(streak.pixel(x, y), streak.pixel(x / 16 * 16, y));
    }
  }
  EXPECT_EQ(&CompositionRenderer::fineGrainTile(), &fine);
}

TEST(BackdropDrawingTest, BundleImagesCoverTheRectangleUpright) {
  // Red left, blue right; the top row green.
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) image.setPixelColor(x, y, Qt::red);
  }
  for (int x = 0; x < 20; ++x) image.setPixelColor(x, 0, Qt::green);
  // A square rectangle: the middle half of the image's width shows.
  GraphicsContext square = flipped(10, 10);
  square.clipToRect(Rect(0, 0, 10, 10));
  CompositionRenderer::drawCoveringImage(square, image, 10, 10);
  EXPECT_TRUE(near(pixel(square.image(), 2, 5), Qt::red, 8));
  EXPECT_TRUE(near(pixel(square.image(), 7, 5), Qt::blue, 8));
  EXPECT_TRUE(near(pixel(square.image(), 5, 0), Qt::green, 8));
  // A wide rectangle: the image scales up to the width, rows cut above and below.
  GraphicsContext wide = flipped(40, 10);
  wide.clipToRect(Rect(0, 0, 40, 10));
  CompositionRenderer::drawCoveringImage(wide, image, 40, 10);
  EXPECT_TRUE(near(pixel(wide.image(), 5, 5), Qt::red, 8));
  EXPECT_TRUE(near(pixel(wide.image(), 35, 5), Qt::blue, 8));
  EXPECT_FALSE(near(pixel(wide.image(), 20, 0), Qt::green, 8));  // the top row is cut off
}

TEST(BackdropDrawingTest, MissingBundleImages) {
  EXPECT_FALSE(CompositionRenderer::loadBackdropImage("NoSuchBackdrop", std::nullopt));
  EXPECT_EQ(CompositionRenderer::backdropImage(Background::ocean), nullptr);
  EXPECT_EQ(CompositionRenderer::backdropImage(Background::quillmark), nullptr);
}

// A 100 × 100 image: red in the border that the crop of `chromatic` cuts
// off (3 % at the sides, 5 % at top and bottom), blue inside.
QImage borderedImage() {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 5; y < 95; ++y) {
    for (int x = 3; x < 97; ++x) image.setPixelColor(x, y, Qt::blue);
  }
  return image;
}

QImage painted(Background background, CompositionRenderer::BackdropImageSet& images, int width,
               int height) {
  GraphicsContext context = flipped(width, height);
  CompositionRenderer::drawBackdrop(background, context, Rect(0, 0, width, height), images);
  return context.image().copy();
}

TEST(BackdropDrawingTest, ImagesLoadOnceAndJadeIsCroppedForChromatic) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(borderedImage().save(folder.filePath("Jade.png")));
  ASSERT_TRUE(borderedImage().save(folder.filePath("Midnight.png")));
  CompositionRenderer::BackdropImageSet images(folder.path());

  const QImage* jade = images.image(Background::chromatic);
  ASSERT_NE(jade, nullptr);
  EXPECT_EQ(jade->size(), QSize(94, 90));
  const QImage* midnight = images.image(Background::midnight);
  ASSERT_NE(midnight, nullptr);
  EXPECT_EQ(midnight->size(), QSize(100, 100));  // the others are used whole

  // The slots keep what they loaded: the files are not read again, and a
  // missing image stays missing even when its file turns up later.
  EXPECT_EQ(images.image(Background::orbit), nullptr);
  ASSERT_TRUE(QFile::remove(folder.filePath("Jade.png")));
  ASSERT_TRUE(borderedImage().save(folder.filePath("Orbit.png")));
  EXPECT_EQ(images.image(Background::chromatic), jade);
  EXPECT_EQ(images.image(Background::orbit), nullptr);

  // Drawn to fill: no red of the cut border reaches a wide rectangle.
  const QImage wide = painted(Background::chromatic, images, 60, 20);
  for (const QPoint point :
       {QPoint(0, 0), QPoint(59, 0), QPoint(0, 19), QPoint(59, 19), QPoint(30, 10)}) {
    EXPECT_TRUE(near(pixel(wide, point.x(), point.y()), Qt::blue, 8))
        << point.x() << "," << point.y();
  }
  // Midnight keeps its border, drawn whole and scaled to cover.
  const QImage square = painted(Background::midnight, images, 50, 50);
  EXPECT_TRUE(near(pixel(square, 0, 25), Qt::red, 8));
  EXPECT_TRUE(near(pixel(square, 25, 25), Qt::blue, 8));
}

QImage flatImage(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Renditions come from the Tiles folder when the build made them, else from
// the full image decoded to fit; a picture is drawn from them only while it is
// no larger on the device than they are.
TEST(BackdropDrawingTest, SmallPicturesAreDrawnFromRenditionsAtTheirSize) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Tiles")));
  ASSERT_TRUE(flatImage(QSize(1600, 1000), Qt::red).save(folder.filePath("Midnight.png")));
  ASSERT_TRUE(flatImage(QSize(160, 100), Qt::green).save(folder.filePath("Tiles/Midnight.png")));
  ASSERT_TRUE(borderedImage().scaled(1000, 1000).save(folder.filePath("Jade.png")));
  CompositionRenderer::BackdropImageSet images(folder.path());
  CompositionRenderer::BackdropImageSet renditions(folder.path(), QSize(200, 125));

  const QImage* midnight = renditions.image(Background::midnight);
  ASSERT_NE(midnight, nullptr);
  EXPECT_EQ(midnight->size(), QSize(160, 100));
  EXPECT_TRUE(near(pixel(*midnight, 80, 50), Qt::green, 0));
  // Without a rendition the full image is decoded to fit, and cut as it is.
  const QImage* jade = renditions.image(Background::chromatic);
  ASSERT_NE(jade, nullptr);
  EXPECT_LT(jade->width(), 125);
  EXPECT_LT(jade->height(), 125);
  EXPECT_TRUE(near(pixel(*jade, 3, 3), Qt::blue, 8));

  struct Row {
    QSize points;
    double density;
    QColor expected;
  };
  for (const Row& row : {Row{QSize(60, 30), 1, Qt::green}, Row{QSize(60, 30), 2, Qt::green},
                         Row{QSize(200, 125), 1, Qt::green}, Row{QSize(120, 60), 2, Qt::red},
                         Row{QSize(201, 40), 1, Qt::red}, Row{QSize(900, 600), 1, Qt::red}}) {
    const QSize pixels = (QSizeF(row.points) * row.density).toSize();
    GraphicsContext context = flipped(pixels.width(), pixels.height());
    context.scaleBy(row.density, row.density);
    CompositionRenderer::drawBackdrop(Background::midnight, context,
                                      Rect(0, 0, row.points.width(), row.points.height()), images,
                                      renditions);
    EXPECT_TRUE(near(pixel(context.image(), pixels.width() / 2, pixels.height() / 2),
                     row.expected, 0))
        << row.points.width() << "x" << row.points.height() << " at " << row.density;
  }
}

// Without their files the image designs paint what their table row says.
TEST(BackdropDrawingTest, MissingImagesFallBackToTheProceduralPainting) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  CompositionRenderer::BackdropImageSet images(folder.path());
  for (const Background background :
       {Background::orbit, Background::alabaster, Background::midnight, Background::chromatic}) {
    GraphicsContext expected = flipped(40, 30);
    expected.clipToRect(Rect(0, 0, 40, 30));
    if (background == Background::orbit) {
      CompositionRenderer::drawGlowBackdrop(background, expected, 40, 30);
    } else if (background == Background::alabaster) {
      CompositionRenderer::drawAngledBackdrop(background, expected, 40, 30);
    } else {
      // The plain gradient of the design's own stops.
      std::vector<Color> colors;
      for (const Ink& ink : colorStops(background)) colors.push_back({ink.r, ink.g, ink.b, ink.a});
      expected.drawLinearGradient(Gradient::evenlySpaced(colors), {0, 0}, {40, 30},
                                  GradientExtension::both);
    }
    EXPECT_EQ(test::compareImages(painted(background, images, 40, 30), expected.image(), 0), "")
        << title(background);
  }
}

// The artwork that ships: every image design finds its file, at 3840 × 2400
// and each file within 1.5 MB.
TEST(BackdropDrawingTest, ShippedArtworkCoversEveryImageDesign) {
  const QString source = QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Backdrops");
  for (const char* name : {"Midnight", "Orbit", "Sunset", "Gilded", "Jade", "Opal", "Electric",
                           "Alabaster", "Boreal", "Quicksilver"}) {
    const QFileInfo file(source + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    EXPECT_LT(file.size(), 1500 * 1000) << name;
  }
  CompositionRenderer::BackdropImageSet images(source);
  int found = 0;
  for (const Background background : allCases<Background>()) {
    const QImage* image = images.image(background);
    if (!image) continue;
    ++found;
    const QSize expected =
        background == Background::chromatic ? QSize(3610, 2160) : QSize(3840, 2400);
    EXPECT_EQ(image->size(), expected) << title(background);
  }
  EXPECT_EQ(found, 10);
}

// The build renders every shipped artwork down for the gallery tiles: at the
// tile size, the artwork's shape kept, and each a small file.
TEST(BackdropDrawingTest, TheBuildMakesATileRenditionOfEveryArtwork) {
  const QString tiles = QStringLiteral(QUILLMARK_BUNDLE_RESOURCES "/Tiles");
  CompositionRenderer::BackdropImageSet renditions(QStringLiteral(QUILLMARK_BUNDLE_RESOURCES),
                                                   CompositionRenderer::tileRenditionSize);
  for (const char* name : {"Midnight", "Orbit", "Sunset", "Gilded", "Jade", "Opal", "Electric",
                           "Alabaster", "Boreal", "Quicksilver"}) {
    const QString file = tiles + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    const QImage tile(file);
    ASSERT_FALSE(tile.isNull()) << name;
    EXPECT_EQ(tile.size(), CompositionRenderer::tileRenditionSize) << name;
    EXPECT_LT(QFileInfo(file).size(), 100 * 1000) << name;
  }
  const QImage* midnight = renditions.image(Background::midnight);
  ASSERT_NE(midnight, nullptr);
  EXPECT_EQ(midnight->size(), CompositionRenderer::tileRenditionSize);
}

}  // namespace
}  // namespace quillmark
