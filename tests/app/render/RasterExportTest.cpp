#include "RenderTestSupport.h"
#include "app/render/PNGCompression.h"
#include "app/render/RasterExport.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>

namespace quillmark {
namespace {

using test::near;
using test::pixel;

QByteArray pngOf(const QImage& image) {
  Expected<QByteArray, RenderError> data = PNGCompression::pngData(image);
  EXPECT_TRUE(data);
  return data ? *data : QByteArray();
}

// Qt's writer stores text as textual chunks.
QByteArray pngWithText(const QImage& image) {
  QImage described = image;
  described.setText("Description", "A window");
  described.setText("Software", "Elsewhere 1.0");
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(QImageWriter(&buffer, "png").write(described));
  return data;
}

QImage decoded(const QByteArray& data) {
  return QImage::fromData(data);
}

QStringList textKeys(const QByteArray& data) {
  return decoded(data).textKeys();
}

TEST(RasterExportSizingTest, ScalePaddingAndOutputSize) {
  EXPECT_EQ(RasterExportSizing::clampedScale(0.01), 0.1);
  EXPECT_EQ(RasterExportSizing::clampedScale(3), 1);
  EXPECT_EQ(RasterExportSizing::clampedScale(0.5), 0.5);
  EXPECT_EQ(RasterExportSizing::clampedScale(std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(RasterExportSizing::clampedScale(std::numeric_limits<double>::infinity()), 1);

  EXPECT_EQ(RasterExportSizing::paddingPixels(1000, 600, false), 0);
  EXPECT_EQ(RasterExportSizing::paddingPixels(1000, 600, true), 24);
  EXPECT_EQ(RasterExportSizing::paddingPixels(10, 10, true), 1);  // 0.4 rounds to 0, then 1
  EXPECT_EQ(RasterExportSizing::paddingPixels(1000, 1000, true), 40);
  EXPECT_EQ(RasterExportSizing::paddingPixels(100, 1000, true), 4);
  EXPECT_EQ(RasterExportSizing::paddingPixels(1000, 12, true), 0 + 1);  // 0.48 → 0 → 1
  EXPECT_EQ(RasterExportSizing::paddingPixels(1000, 25, true), 1);      // 1.0
  EXPECT_EQ(RasterExportSizing::paddingPixels(1000, 38, true), 2);      // 1.52

  EXPECT_EQ(RasterExportSizing::outputSize(1000, 600, false, 0.5), (Size{500, 300}));
  EXPECT_EQ(RasterExportSizing::outputSize(1000, 600, true, 0.5), (Size{524, 324}));
  EXPECT_EQ(RasterExportSizing::outputSize(3, 3, false, 0.1), (Size{1, 1}));
  EXPECT_EQ((RasterExportSizing{0.25, false}.outputSize(10, 10)), (Size{3, 3}));  // 2.5 rounds up
}

TEST(RasterExportSizingTest, JpegQuality) {
  EXPECT_EQ(clampedJpegQuality(5), 1);
  EXPECT_EQ(clampedJpegQuality(0), 0.1);
  EXPECT_EQ(clampedJpegQuality(0.7), 0.7);
  EXPECT_EQ(clampedJpegQuality(std::numeric_limits<double>::quiet_NaN()), 0.9);
}

TEST(EncodeRasterTest, PassesThroughWhenNothingChanges) {
  const QByteArray plain = pngOf(test::windowImage(60, 40));
  const QByteArray described = pngWithText(test::windowImage(60, 40));
  struct Row {
    const QByteArray* data;
    RasterExportSizing sizing;
    RasterMetadata metadata;
    bool unchanged;
  };
  const Row rows[] = {
      {&described, {1, false}, RasterMetadata::keep, true},
      {&plain, {1, false}, RasterMetadata::remove, true},  // nothing to remove
      {&plain, {3, false}, RasterMetadata::keep, true},    // scales above 1 count as 1
      {&described, {1, false}, RasterMetadata::remove, false},
      {&plain, {0.5, false}, RasterMetadata::keep, false},
      {&plain, {1, true}, RasterMetadata::keep, false},
  };
  for (const Row& row : rows) {
    Expected<QByteArray, RenderError> result =
        encodeRaster(*row.data, RasterExportFormat::png, row.sizing, row.metadata, 0.9);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result == *row.data, row.unchanged) << row.sizing.scale << " " << row.sizing.padding;
  }
}

TEST(EncodeRasterTest, ScalesAndPadsWithWhite) {
  QImage image(1000, 600, QImage::Format_ARGB32);
  image.fill(QColor(30, 60, 200, 0));  // fully transparent
  const QByteArray source = pngOf(image);

  Expected<QByteArray, RenderError> half =
      encodeRaster(source, RasterExportFormat::png, {0.5, false}, RasterMetadata::keep, 0.9);
  ASSERT_TRUE(half);
  QImage result = decoded(*half);
  EXPECT_EQ(result.size(), QSize(500, 300));
  // A PNG without padding keeps its transparency.
  EXPECT_EQ(pixel(result, 250, 150).alpha(), 0);

  Expected<QByteArray, RenderError> padded =
      encodeRaster(source, RasterExportFormat::png, {0.5, true}, RasterMetadata::keep, 0.9);
  ASSERT_TRUE(padded);
  result = decoded(*padded);
  EXPECT_EQ(result.size(), QSize(524, 324));
  EXPECT_TRUE(near(pixel(result, 2, 2), Qt::white));
  EXPECT_TRUE(near(pixel(result, 262, 162), Qt::white));
}

TEST(EncodeRasterTest, JpegIsOpaqueOnWhiteAndHonoursQuality) {
  const QByteArray source = pngOf(test::windowImageWithHole(200, 100));
  Expected<QByteArray, RenderError> jpeg =
      encodeRaster(source, RasterExportFormat::jpeg, {1, false}, RasterMetadata::remove, 5);
  ASSERT_TRUE(jpeg);
  ASSERT_TRUE(jpeg->startsWith("\xff\xd8"));
  const QImage result = decoded(*jpeg);
  EXPECT_EQ(result.size(), QSize(200, 100));
  EXPECT_TRUE(near(pixel(result, 100, 50), Qt::white, 6));  // the transparent band

  Expected<QByteArray, RenderError> rough =
      encodeRaster(source, RasterExportFormat::jpeg, {1, false}, RasterMetadata::remove, 0);
  ASSERT_TRUE(rough);
  EXPECT_LT(rough->size(), jpeg->size());  // quality 0 encodes at 0.1, 5 at 1
}

// The decoded pixels give the bytes their PNG gives, whatever the sizing and
// the image's pixel ratio; a null image is no image.
TEST(EncodeRasterTest, DecodedPixelsEncodeAsTheirPNGDoes) {
  const QImage opaque = test::windowImage(120, 80).convertToFormat(QImage::Format_RGB32);
  QImage doubled = opaque;
  doubled.setDevicePixelRatio(2);
  const struct {
    const char* name;
    RasterExportFormat format;
    RasterExportSizing sizing;
    const QImage& image;
  } cases[] = {
      {"jpeg", RasterExportFormat::jpeg, {1, false}, opaque},
      {"jpeg padded", RasterExportFormat::jpeg, {1, true}, opaque},
      {"jpeg half", RasterExportFormat::jpeg, {0.5, false}, opaque},
      {"jpeg at ratio 2", RasterExportFormat::jpeg, {1, true}, doubled},
      {"png padded", RasterExportFormat::png, {1, true}, opaque},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const Expected<QByteArray, RenderError> direct =
        encodeRasterImage(row.image, row.format, row.sizing, 0.8);
    const Expected<QByteArray, RenderError> viaPNG =
        encodeRaster(pngOf(opaque), row.format, row.sizing, RasterMetadata::remove, 0.8);
    ASSERT_TRUE(direct);
    ASSERT_TRUE(viaPNG);
    EXPECT_EQ(*direct, *viaPNG);
  }
  const Expected<QByteArray, RenderError> none =
      encodeRasterImage(QImage(), RasterExportFormat::jpeg, {1, false}, 0.8);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), RenderError::encoding);
}

TEST(EncodeRasterTest, MetadataKeptOrRemoved) {
  const QByteArray described = pngWithText(test::windowImage(60, 40));
  Expected<QByteArray, RenderError> kept =
      encodeRaster(described, RasterExportFormat::png, {0.5, false}, RasterMetadata::keep, 0.9);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(textKeys(*kept).contains("Description"));
  EXPECT_TRUE(textKeys(*kept).contains("Software"));
  EXPECT_EQ(decoded(*kept).size(), QSize(30, 20));

  Expected<QByteArray, RenderError> removed =
      encodeRaster(described, RasterExportFormat::png, {1, false}, RasterMetadata::remove, 0.9);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(textKeys(*removed).isEmpty());
  EXPECT_EQ(test::compareImages(decoded(*removed), decoded(described), 0), "");

  Expected<QByteArray, RenderError> jpegRemoved =
      encodeRaster(described, RasterExportFormat::jpeg, {1, false}, RasterMetadata::remove, 0.9);
  ASSERT_TRUE(jpegRemoved);
  EXPECT_TRUE(textKeys(*jpegRemoved).isEmpty());
}

// A PNG with an eXIf chunk (a minimal big-endian TIFF header) after its header.
QByteArray pngWithExif(const QImage& image) {
  const QByteArray plain = pngOf(image);
  const QByteArray exif("MM\0\x2a\0\0\0\x08\0\0", 10);
  QByteArray chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char(exif.size() >> shift));
  const QByteArray typed = QByteArray("eXIf") + exif;
  chunk += typed;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char(crc >> shift));
  return plain.left(33) + chunk + plain.mid(33);
}

TEST(EncodeRasterTest, ExifTravelsIntoJpegUnlessRemoved) {
  const QByteArray source = pngWithExif(test::windowImage(40, 30));
  Expected<QByteArray, RenderError> kept =
      encodeRaster(source, RasterExportFormat::jpeg, {1, false}, RasterMetadata::keep, 0.9);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->mid(2, 2), QByteArray("\xff\xe1", 2));
  EXPECT_EQ(kept->mid(6, 6), QByteArray("Exif\0\0", 6));
  EXPECT_EQ(decoded(*kept).size(), QSize(40, 30));
  Expected<QByteArray, RenderError> removed =
      encodeRaster(source, RasterExportFormat::jpeg, {1, false}, RasterMetadata::remove, 0.9);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->contains(QByteArray("Exif\0\0", 6)));
  // Exif alone is metadata: removing it from a PNG re-encodes.
  Expected<QByteArray, RenderError> png =
      encodeRaster(source, RasterExportFormat::png, {1, false}, RasterMetadata::remove, 0.9);
  ASSERT_TRUE(png);
  EXPECT_FALSE(png->contains("eXIf"));
}

TEST(EncodeRasterTest, FailuresAreValues) {
  Expected<QByteArray, RenderError> garbage =
      encodeRaster(QByteArray("not an image at all"), RasterExportFormat::png, {0.5, false},
                   RasterMetadata::keep, 0.9);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error(), RenderError::encoding);

  // Only PNG bytes with a readable header pass through unchanged: a decodable
  // JPEG or a PNG cut inside its header is an encoding failure, not an export.
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(QImage(4, 4, QImage::Format_RGB32)));
  }
  const QByteArray truncated = pngOf(QImage(4, 4, QImage::Format_RGB32)).left(20);
  for (const QByteArray& input : {jpeg, truncated}) {
    Expected<QByteArray, RenderError> passed =
        encodeRaster(input, RasterExportFormat::png, {1, false}, RasterMetadata::keep, 0.9);
    ASSERT_FALSE(passed);
    EXPECT_EQ(passed.error(), RenderError::encoding);
  }

  // A header claiming more pixels than any source may have is refused before decoding.
  QByteArray huge = pngOf(QImage(4, 4, QImage::Format_RGB32));
  const unsigned char side[4] = {0x00, 0x00, 0x75, 0x30};  // 30,000
  std::memcpy(huge.data() + 16, side, 4);
  std::memcpy(huge.data() + 20, side, 4);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.constData() + 12), 17);
  for (int index = 0; index < 4; ++index) huge[29 + index] = char(crc >> (24 - 8 * index));
  Expected<QByteArray, RenderError> refused =
      encodeRaster(huge, RasterExportFormat::jpeg, {1, false}, RasterMetadata::remove, 0.9);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), RenderError::allocation);
}

}  // namespace
}  // namespace quillmark
