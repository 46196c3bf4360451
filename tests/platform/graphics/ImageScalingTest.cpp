/*
 * Checks the shrinking of images and their conversion between pixel formats, first against
 * averages worked out by hand and then against Qt's own results. The small cases turn lists of
 * 32-bit premultiplied words into images and back, so expected values can be written as plain
 * hexadecimal. The large cases build one test picture by formula, convert it to several formats
 * and compare the outcome with Qt's for the same source. Shrinking is allowed to differ by a few
 * steps, converting is not.
 */
#include "platform/graphics/ImageScaling.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// The words are stored row by row and written unchanged, so the list must hold width times height
// entries that are premultiplied already.
QImage fromPixels(int width, int height, const std::vector<QRgb>& premultiplied) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      reinterpret_cast<QRgb*>(image.scanLine(y))[x] = premultiplied[std::size_t(y * width + x)];
  return image;
}

// Reads each pixel as one 32-bit word, so it suits 32-bit formats only. Going through the scan
// lines skips any padding at their ends.
std::vector<QRgb> pixelsOf(const QImage& image) {
  std::vector<QRgb> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      pixels.push_back(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
  return pixels;
}

// Walks the size of the first image, so the second has to be at least as large, and both need 32
// bits a pixel.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
      const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

struct ReductionCase {
  std::string name;
  int width, height;
  std::vector<QRgb> pixels;  // premultiplied
  int toWidth, toHeight;
  std::vector<QRgb> expected;  // premultiplied
};

// Each reduced pixel is the alpha-weighted mean of what it covers, parts of
// pixels counting by the part covered.
TEST(ImageScalingTest, AReducedPixelAveragesTheAreaItCovers) {
  const QRgb white = 0xffffffff, black = 0xff000000, clear = 0x00000000, blue = 0xff0000ff;
  // In "thirds to halves" each new pixel covers one and a half old ones: the left one is white for
  // 1 of 1.5, so 255 / 1.5 = 170 or 0xaa, and the right one is black. Beside a transparent pixel,
  // blue keeps a value equal to its alpha, 0x80 for both, so the colour itself is not darkened.
  const std::vector<ReductionCase> cases = {
      {"checker", 2, 2, {white, black, black, white}, 1, 1, {0xff808080}},
      {"same size", 2, 1, {white, blue}, 2, 1, {white, blue}},
      {"thirds to halves", 3, 1, {white, black, black}, 2, 1, {0xffaaaaaa, black}},
      {"transparent beside opaque", 2, 1, {clear, blue}, 1, 1, {0x80000080}},
      {"one axis only", 1, 4, {white, white, black, black}, 1, 2, {white, black}},
  };
  for (const ReductionCase& row : cases) {
    const QImage reduced = reducedImage(fromPixels(row.width, row.height, row.pixels),
                                        QSize(row.toWidth, row.toHeight));
    // Asserted because the loop below indexes the expected pixels by the number the result holds.
    ASSERT_EQ(reduced.size(), QSize(row.toWidth, row.toHeight)) << row.name;
    EXPECT_EQ(reduced.format(), QImage::Format_ARGB32_Premultiplied) << row.name;
    const std::vector<QRgb> got = pixelsOf(reduced);
    for (std::size_t i = 0; i < got.size(); ++i) {
      for (int shift : {0, 8, 16, 24}) {
        EXPECT_NEAR(int((got[i] >> shift) & 0xff), int((row.expected[i] >> shift) & 0xff), 1)
            << row.name << " pixel " << i << " bits " << shift;
      }
    }
  }
}

TEST(ImageScalingTest, AReductionIsRefusedWhenItWouldGrowOrEmptyTheImage) {
  const QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
  // Growing on one axis is enough for a refusal, even though the other one shrinks from 8 to 4.
  EXPECT_TRUE(reducedImage(image, QSize(9, 4)).isNull());
  EXPECT_TRUE(reducedImage(image, QSize(4, 0)).isNull());
  EXPECT_TRUE(reducedImage(QImage(), QSize(1, 1)).isNull());
}

// A large photograph-like image, in every format a picture comes in, shrinks
// as Qt's own smooth scaling shrinks it.
TEST(ImageScalingTest, AReductionAgreesWithQtsSmoothScalingInEveryFormat) {
  QImage noise(733, 517, QImage::Format_ARGB32);
  // The fixed seed gives the same picture on every run, so a failure can be repeated.
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) {
      // Smooth areas with some grain, as in a screenshot or a photograph.
      const int base = (x / 40 + y / 30) % 2 ? 200 : 60;
      const int grain = int(random.bounded(24));
      // Alpha drops by 20 every 90 columns, from 255 down to 95 at the right edge, so averaging
      // has to weigh colours by alpha.
      noise.setPixel(x, y, qRgba(base + grain, 255 - base, base / 2 + grain, 255 - (x / 90) * 20));
    }
  }
  for (const QImage::Format format :
       {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
        QImage::Format_RGB888, QImage::Format_RGBA8888, QImage::Format_Grayscale8,
        QImage::Format_RGBA64}) {
    const QImage source = noise.convertToFormat(format);
    const QImage ours = reducedImage(source, QSize(201, 130));
    // Qt's own scaling of the same pixels in its usual format.
    const QImage qt = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                          .scaled(201, 130, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_FALSE(ours.isNull()) << format;
    EXPECT_LE(largestDifference(ours, qt), 6) << format;
  }
}

// Converted in pieces, the pixels and what the image carries besides are
// those of one conversion by Qt.
TEST(ImageScalingTest, AConversionInPiecesEqualsQtsConversion) {
  QImage source(700, 300, QImage::Format_ARGB32);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x)
      source.setPixel(x, y, qRgba(x % 256, y % 256, (x * y) % 256, (x + y) % 256));
  // The pixel ratio and the text are not pixels, and a conversion that builds its result piece by
  // piece has to carry them over itself.
  source.setDevicePixelRatio(2);
  source.setText(QStringLiteral("Comment"), QStringLiteral("kept"));
  for (const QImage::Format format :
       {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, QImage::Format_RGB888,
        QImage::Format_Grayscale8, QImage::Format_Alpha8, QImage::Format_RGBA64}) {
    const QImage ours = convertedImage(source, format);
    const QImage qt = source.convertToFormat(format);
    ASSERT_EQ(ours.format(), format);
    EXPECT_TRUE(ours == qt) << format;
    EXPECT_EQ(ours.devicePixelRatio(), 2) << format;
    EXPECT_EQ(ours.text(QStringLiteral("Comment")), "kept") << format;
  }
}

}  // namespace
}  // namespace quillmark
