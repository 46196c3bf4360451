#include "app/render/PngEncoder.h"
#include "app/render/RenderError.h"

#include "PngTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

namespace quillmark {
namespace {

using test::decodePng;
using test::readChunks;
using test::samePixels;

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
};

Header readHeader(const QByteArray& png) {
  const std::vector<test::PngChunk> chunks = readChunks(png);
  if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().data.size() != 13)
    return {};
  const auto* data = reinterpret_cast<const unsigned char*>(chunks.front().data.constData());
  const auto word = [&](int at) {
    return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
           (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
  };
  return {word(0), word(4), data[8], data[9]};
}

// The filter type byte that starts each row of the image data.
std::vector<int> rowFilters(const QByteArray& png) {
  const Header header = readHeader(png);
  const int channels = header.colorType == 0 ? 1 : header.colorType == 2 ? 3 : 4;
  const qsizetype stride = 1 + qsizetype(header.width) * channels * header.bitDepth / 8;
  const QByteArray raw = test::inflatedImageData(png);
  EXPECT_EQ(raw.size(), stride * header.height);
  std::vector<int> filters;
  for (qsizetype offset = 0; offset < raw.size(); offset += stride) {
    filters.push_back(static_cast<unsigned char>(raw[offset]));
  }
  return filters;
}

QByteArray encoded(const QImage& image) {
  Expected<QByteArray, RenderError> result = PngEncoder::encode(image);
  EXPECT_TRUE(result.hasValue());
  return result ? *result : QByteArray();
}

// Straight colours with every kind of alpha, including colour under zero alpha.
QImage straightImage() {
  QImage image(37, 23, QImage::Format_ARGB32);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = (x % 5 == 0) ? 0 : (x % 5 == 1) ? 255 : byte(random);
      image.setPixel(x, y, qRgba(byte(random), byte(random), byte(random), alpha));
    }
  }
  return image;
}

// Every premultiplied pair (colour <= alpha) appears in each channel.
QImage everyPremultipliedValue() {
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  for (int alpha = 0; alpha < 256; ++alpha) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(alpha));
    for (int value = 0; value < 256; ++value) {
      const int colour = std::min(value, alpha);
      const int other = std::min(255 - value, alpha);
      row[value] = qRgba(colour, other, colour / 2, alpha);
    }
  }
  return image;
}

QImage deepImage(QImage::Format format) {
  QImage image(19, 11, format);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> word(0, 65535);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const quint16 alpha = format == QImage::Format_RGBX64 ? 65535 : quint16(word(random));
      QRgba64 pixel = QRgba64::fromRgba64(quint16(word(random)), quint16(word(random)),
                                          quint16(word(random)), alpha);
      if (format == QImage::Format_RGBA64_Premultiplied) pixel = pixel.premultiplied();
      row[x] = pixel;
    }
  }
  return image;
}

QImage grayImage(QImage::Format format) {
  QImage image(29, 7, format);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.bytesPerLine(); ++x) row[x] = uchar(x * 37 + y * 11);
  }
  return image;
}

QImage indexedImage() {
  QImage image(16, 9, QImage::Format_Indexed8);
  image.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 255), qRgba(10, 200, 30, 128),
                       qRgba(255, 255, 255, 255)});
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, uint((x + y) % 4));
  }
  return image;
}

QImage monoImage() {
  QImage image(21, 5, QImage::Format_Mono);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, uint((x * y) % 3 == 0));
  }
  return image;
}

struct RoundTripCase {
  const char* name;
  std::function<QImage()> make;
  int colorType;
  int bitDepth;
};

TEST(PngEncoder, DecodesToExactlyThePixelsItWasGiven) {
  const std::vector<RoundTripCase> cases = {
      {"opaque RGB32", [] { return test::photoLikeImage(31, 17); }, 2, 8},
      {"opaque ARGB32 premultiplied",
       [] {
         return test::photoLikeImage(31, 17).convertToFormat(QImage::Format_ARGB32_Premultiplied);
       },
       2, 8},
      {"straight ARGB32 with clear and partial alpha", straightImage, 6, 8},
      {"straight RGBA8888", [] { return straightImage().convertToFormat(QImage::Format_RGBA8888); },
       6, 8},
      {"every premultiplied ARGB32 value", everyPremultipliedValue, 6, 8},
      {"every premultiplied RGBA8888 value",
       [] {
         return everyPremultipliedValue().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
       },
       6, 8},
      {"RGB888", [] { return test::photoLikeImage(31, 17).convertToFormat(QImage::Format_RGB888); },
       2, 8},
      {"RGBX8888",
       [] { return test::photoLikeImage(31, 17).convertToFormat(QImage::Format_RGBX8888); }, 2, 8},
      {"Grayscale8", [] { return grayImage(QImage::Format_Grayscale8); }, 0, 8},
      {"Grayscale16", [] { return grayImage(QImage::Format_Grayscale16); }, 0, 16},
      {"RGBA64", [] { return deepImage(QImage::Format_RGBA64); }, 6, 16},
      {"RGBA64 premultiplied", [] { return deepImage(QImage::Format_RGBA64_Premultiplied); }, 6,
       16},
      {"RGBX64", [] { return deepImage(QImage::Format_RGBX64); }, 2, 16},
      {"Indexed8 with translucent entries", indexedImage, 6, 8},
      {"Mono", monoImage, 2, 8},
      {"RGB16", [] { return test::photoLikeImage(31, 17).convertToFormat(QImage::Format_RGB16); },
       2, 8},
      {"ARGB4444 premultiplied",
       [] { return straightImage().convertToFormat(QImage::Format_ARGB4444_Premultiplied); }, 6, 8},
  };
  for (const RoundTripCase& row : cases) {
    SCOPED_TRACE(row.name);
    const QImage image = row.make();
    const QByteArray png = encoded(image);
    const Header header = readHeader(png);
    EXPECT_EQ(header.width, std::uint32_t(image.width()));
    EXPECT_EQ(header.height, std::uint32_t(image.height()));
    EXPECT_EQ(header.colorType, row.colorType);
    EXPECT_EQ(header.bitDepth, row.bitDepth);
    EXPECT_TRUE(samePixels(image, decodePng(png)));
  }
}

TEST(PngEncoder, FloatImagesAreWrittenAtSixteenBitsPerChannel) {
  const QImage image = deepImage(QImage::Format_RGBA64).convertToFormat(QImage::Format_RGBA32FPx4);
  const QByteArray png = encoded(image);
  EXPECT_EQ(readHeader(png).bitDepth, 16);
  EXPECT_EQ(readHeader(png).colorType, 6);
  EXPECT_TRUE(samePixels(image.convertToFormat(QImage::Format_RGBA64), decodePng(png)));
}

TEST(PngEncoder, SamePixelsGiveTheSameBytes) {
  const QImage photo = test::photoLikeImage(120, 80);
  const QByteArray first = encoded(photo);
  EXPECT_EQ(encoded(photo), first);
  EXPECT_EQ(encoded(photo.copy()), first);

  // The stored format does not change the file: each group holds one set of pixels.
  const std::vector<std::vector<QImage>> groups = {
      {photo, photo.convertToFormat(QImage::Format_RGB888),
       photo.convertToFormat(QImage::Format_RGBX8888), photo.convertToFormat(QImage::Format_ARGB32),
       photo.convertToFormat(QImage::Format_ARGB32_Premultiplied),
       photo.convertToFormat(QImage::Format_RGBA8888)},
      {everyPremultipliedValue(),
       everyPremultipliedValue().convertToFormat(QImage::Format_RGBA8888_Premultiplied)},
      {straightImage(), straightImage().convertToFormat(QImage::Format_RGBA8888)},
  };
  for (std::size_t group = 0; group < groups.size(); ++group) {
    const QByteArray expected = encoded(groups[group].front());
    for (std::size_t index = 1; index < groups[group].size(); ++index) {
      EXPECT_EQ(encoded(groups[group][index]), expected) << "group " << group << " image " << index;
    }
  }
}

TEST(PngEncoder, WritesNoMetadata) {
  for (const QImage& image : {test::photoLikeImage(40, 30), straightImage()}) {
    std::vector<std::string> types;
    for (const test::PngChunk& item : readChunks(encoded(image))) {
      EXPECT_TRUE(item.crcValid) << item.type;
      if (types.empty() || types.back() != item.type) types.push_back(item.type);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"}));
  }
}

TEST(PngEncoder, KeepsAColourSpaceOtherThanSrgbAsAProfile) {
  QImage image = test::photoLikeImage(20, 10);
  image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  const QByteArray png = encoded(image);
  std::set<std::string> types;
  for (const test::PngChunk& item : readChunks(png)) types.insert(item.type);
  EXPECT_TRUE(types.count("iCCP"));
  EXPECT_FALSE(types.count("sRGB"));
  const QImage decoded = decodePng(png);
  EXPECT_EQ(decoded.colorSpace().primaries(), QColorSpace::Primaries::DciP3D65);
  EXPECT_TRUE(samePixels(image, decoded));
}

TEST(PngEncoder, ANullImageCannotBeEncoded) {
  const Expected<QByteArray, RenderError> result = PngEncoder::encode(QImage());
  ASSERT_FALSE(result.hasValue());
  EXPECT_EQ(result.error(), RenderError::encoding);
}

TEST(PngEncoder, EncodesImagesWiderThanLibpngReadsByDefault) {
  QImage strip(1'000'001, 2, QImage::Format_Grayscale8);
  strip.fill(7);
  const QByteArray png = encoded(strip);
  EXPECT_EQ(readHeader(png).width, 1'000'001u);
  const QByteArray row = QByteArray(1, '\0') + QByteArray(1'000'001, '\7');
  EXPECT_EQ(test::inflatedImageData(png), row + row);
}

TEST(PngEncoder, FiltersPhotosButNotScreenContent) {
  const QImage screen = test::screenLikeImage(400, 300);
  const QImage photo = test::photoLikeImage(400, 300);
  const QImage desktop(QString::fromStdString(test::fixturePath("desktop-2560x1440.png").string()));
  ASSERT_FALSE(desktop.isNull());
  EXPECT_EQ(PngEncoder::chooseRowFilter(screen), PngRowFilter::none);
  EXPECT_EQ(PngEncoder::chooseRowFilter(desktop), PngRowFilter::none);
  EXPECT_EQ(PngEncoder::chooseRowFilter(photo), PngRowFilter::adaptive);
  EXPECT_EQ(PngEncoder::chooseRowFilter(test::photoLikeImage(400, 300, true)),
            PngRowFilter::adaptive);

  const auto filtered = [](const QByteArray& png) {
    const std::vector<int> filters = rowFilters(png);
    return std::count_if(filters.begin(), filters.end(), [](int filter) { return filter != 0; });
  };
  EXPECT_EQ(filtered(encoded(screen)), 0);
  EXPECT_GT(filtered(encoded(photo)), 0);
  EXPECT_EQ(filtered(*PngEncoder::encode(photo, PngRowFilter::none)), 0);
  EXPECT_TRUE(samePixels(screen, decodePng(*PngEncoder::encode(screen, PngRowFilter::adaptive))));
  // The choice pays: each filter does better on the content it is chosen for.
  EXPECT_LT(encoded(photo).size(), PngEncoder::encode(photo, PngRowFilter::none)->size());
  EXPECT_LT(encoded(desktop).size(), PngEncoder::encode(desktop, PngRowFilter::adaptive)->size());
}

TEST(RenderError, DescribesEachCaseForTheUser) {
  EXPECT_EQ(errorDescription(RenderError::allocation), "This image is too large to render.");
  EXPECT_EQ(errorDescription(RenderError::encoding), "The image could not be encoded.");
}

}  // namespace
}  // namespace quillmark
