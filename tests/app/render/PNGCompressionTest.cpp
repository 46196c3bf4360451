#include "app/render/PNGCompression.h"

#include "PngTestSupport.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

#include <future>
#include <random>
#include <thread>

namespace quillmark {
namespace {

using test::chunk;
using test::craftedPng;
using test::decodePng;
using test::headerData;
using test::pngSignature;
using test::readChunks;
using test::samePixels;

// Rows with filter byte 0 and a pattern that deflates well.
QByteArray patternedRows(int rows, int rowBytes) {
  QByteArray raw;
  for (int y = 0; y < rows; ++y) {
    raw.append('\0');
    for (int x = 0; x < rowBytes; ++x) raw.append(char((x * 3 + y) % 7 * 30));
  }
  return raw;
}

// 20 x 10 RGB, stored without compression in IDAT chunks of 100 bytes.
const QByteArray& storedPng() {
  static const QByteArray png = craftedPng(headerData(20, 10, 8, 2), patternedRows(10, 60), 0, 100);
  return png;
}

qsizetype firstIdatOffset(const QByteArray& png) {
  return png.indexOf("IDAT") - 4;
}

QByteArray withChunkInsertedBeforeSecondIdat(const QByteArray& png, const QByteArray& extra) {
  const qsizetype first = firstIdatOffset(png);
  const qsizetype second = png.indexOf("IDAT", first + 8) - 4;
  return png.left(second) + extra + png.mid(second);
}

QByteArray readFixture() {
  QFile file(QString::fromStdString(test::fixturePath("desktop-2560x1440.png").string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

int idatCount(const QByteArray& png) {
  int count = 0;
  for (const test::PngChunk& item : readChunks(png)) count += item.type == "IDAT" ? 1 : 0;
  return count;
}

// The chunks other than IDAT, byte for byte, in order.
std::vector<std::pair<std::string, QByteArray>> otherChunks(const QByteArray& png) {
  std::vector<std::pair<std::string, QByteArray>> chunks;
  for (const test::PngChunk& item : readChunks(png)) {
    if (item.type != "IDAT") chunks.emplace_back(item.type, item.data);
  }
  return chunks;
}

void expectRebuilt(const QByteArray& input, const QByteArray& output) {
  EXPECT_LT(output.size(), input.size());
  EXPECT_EQ(idatCount(output), 1);
  for (const test::PngChunk& item : readChunks(output)) EXPECT_TRUE(item.crcValid) << item.type;
  EXPECT_EQ(otherChunks(output), otherChunks(input));
  EXPECT_EQ(test::inflatedImageData(output), test::inflatedImageData(input));
  const QImage before = decodePng(input);
  ASSERT_FALSE(before.isNull());
  EXPECT_TRUE(samePixels(before, decodePng(output)));
}

TEST(PNGCompression, JoinsSplitImageDataIntoOneSmallerChunk) {
  const QByteArray& input = storedPng();
  ASSERT_GT(idatCount(input), 3);
  expectRebuilt(input, PNGCompression::recompressPNG(input));
}

TEST(PNGCompression, SizesImageDataOfEveryPixelLayout) {
  struct Layout {
    const char* name;
    std::uint32_t width, height;
    int bitDepth, colorType;
    int rowBytes;
    QByteArray beforeImageData;
  };
  QByteArray palette;
  for (int entry = 0; entry < 4; ++entry) palette.append(QByteArray(3, char(entry * 80)));
  const std::vector<Layout> layouts = {
      {"RGB 8", 20, 10, 8, 2, 60, {}},
      {"RGBA 16", 7, 9, 16, 6, 56, {}},
      {"grey 1 with a partial byte", 9, 12, 1, 0, 2, {}},
      {"palette 2 with a partial byte", 13, 8, 2, 3, 4, chunk("PLTE", palette)},
      {"grey and alpha 8", 11, 6, 8, 4, 22, {}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const QByteArray stream =
        test::deflateBytes(patternedRows(int(layout.height), layout.rowBytes), 0);
    const QByteArray input =
        pngSignature() +
        chunk("IHDR", headerData(layout.width, layout.height, layout.bitDepth, layout.colorType)) +
        layout.beforeImageData + chunk("IDAT", stream.left(40)) + chunk("IDAT", stream.mid(40)) +
        chunk("IEND", {});
    expectRebuilt(input, PNGCompression::recompressPNG(input));
  }
}

TEST(PNGCompression, SizesInterlacedImageData) {
  const QImage image = test::photoLikeImage(37, 21, true);
  const QByteArray input = test::libpngInterlaced(image, 0);
  ASSERT_FALSE(input.isEmpty());
  const QByteArray output = PNGCompression::recompressPNG(input);
  expectRebuilt(input, output);
  EXPECT_TRUE(samePixels(image, decodePng(output)));
}

TEST(PNGCompression, KeepsTheChunksAroundTheImageData) {
  const QByteArray text = chunk("tEXt", QByteArray("Comment\0kept", 12));
  const QByteArray& plain = storedPng();
  const qsizetype first = firstIdatOffset(plain);
  const qsizetype iend = plain.size() - 12;
  const QByteArray input = plain.left(first) + chunk("gAMA", QByteArray("\0\0\xb1\x8f", 4)) +
                           plain.mid(first, iend - first) + text + plain.mid(iend);
  const QByteArray output = PNGCompression::recompressPNG(input);
  expectRebuilt(input, output);
  EXPECT_TRUE(output.startsWith(input.left(input.indexOf("IDAT") - 4)));
  EXPECT_TRUE(output.endsWith(text + chunk("IEND", {})));
}

TEST(PNGCompression, ReturnsAnythingItCannotImproveUnchanged) {
  const QByteArray& valid = storedPng();
  const QByteArray header = chunk("IHDR", headerData(20, 10, 8, 2));
  const QByteArray stream = test::deflateBytes(patternedRows(10, 60), 0);
  const QByteArray iend = chunk("IEND", {});
  QByteArray badCrc = valid;
  badCrc[firstIdatOffset(valid) + 8 + 100] = char(badCrc[firstIdatOffset(valid) + 8 + 100] ^ 1);
  QByteArray oversized = pngSignature() + header;
  oversized.append("\xff\xff\xff\xf0IDAT", 8);
  oversized.append(stream + iend);

  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"empty", QByteArray()},
      {"not a PNG", QByteArray("GIF89a and then some more bytes")},
      {"signature only", pngSignature()},
      {"no IEND", pngSignature() + header + chunk("IDAT", stream)},
      {"no IDAT", pngSignature() + header + iend},
      {"no IHDR", pngSignature() + chunk("IDAT", stream) + iend},
      {"IHDR not first", pngSignature() + chunk("IDAT", stream) + header + iend},
      {"IHDR too short", pngSignature() + chunk("IHDR", headerData(20, 10, 8, 2).left(12)) +
                             chunk("IDAT", stream) + iend},
      {"zero width",
       pngSignature() + chunk("IHDR", headerData(0, 10, 8, 2)) + chunk("IDAT", stream) + iend},
      {"bit depth the colour type lacks",
       pngSignature() + chunk("IHDR", headerData(20, 10, 4, 2)) + chunk("IDAT", stream) + iend},
      {"unknown interlace",
       pngSignature() + chunk("IHDR", headerData(20, 10, 8, 2, 2)) + chunk("IDAT", stream) + iend},
      {"chunk between IDAT chunks", withChunkInsertedBeforeSecondIdat(valid, chunk("tEXt", "a"))},
      {"bytes after IEND", valid + "x"},
      {"IEND with data", valid.left(valid.size() - 12) + chunk("IEND", "x")},
      {"IDAT with a wrong CRC", badCrc},
      {"chunk length beyond the data", oversized},
      {"damaged zlib stream",
       pngSignature() + header + chunk("IDAT", QByteArray(300, '\x5a')) + iend},
      {"zlib stream with a wrong checksum",
       pngSignature() + header + chunk("IDAT", stream.left(stream.size() - 1) + "\x00") + iend},
      {"IDAT after the zlib stream ended",
       pngSignature() + header + chunk("IDAT", stream) + chunk("IDAT", "") + iend},
      {"bytes after the zlib stream",
       pngSignature() + header + chunk("IDAT", stream + "xy") + iend},
      {"less image data than the header sizes",
       craftedPng(headerData(20, 11, 8, 2), patternedRows(10, 60), 0, 100)},
      {"more image data than the header sizes",
       craftedPng(headerData(20, 9, 8, 2), patternedRows(10, 60), 0, 100)},
      {"already as small as level 5 makes it",
       craftedPng(headerData(20, 10, 8, 2), patternedRows(10, 60), 5, 1 << 20)},
  };
  for (const auto& [name, input] : cases) {
    EXPECT_EQ(PNGCompression::recompressPNG(input), input) << name;
  }
}

TEST(PNGCompression, ReturnsEveryTruncationUnchanged) {
  const QByteArray& valid = storedPng();
  for (qsizetype length = 0; length < valid.size(); ++length) {
    const QByteArray input = valid.left(length);
    ASSERT_EQ(PNGCompression::recompressPNG(input), input) << length;
  }
}

TEST(PNGCompression, StopsInflatingAtTheSizeTheHeaderGives) {
  // 64 MiB of zeros deflate to about 64 KiB; a 1 x 1 image holds 4 bytes.
  const QByteArray zeros(64 << 20, '\0');
  const QByteArray input = pngSignature() + chunk("IHDR", headerData(1, 1, 8, 2)) +
                           chunk("IDAT", test::deflateBytes(zeros, 9)) + chunk("IEND", {});
  EXPECT_EQ(PNGCompression::recompressPNG(input), input);
}

TEST(PNGCompression, NeverGrowsNorChangesTheDesktopScreenshot) {
  const QByteArray fixture = readFixture();
  ASSERT_FALSE(fixture.isEmpty());
  const QByteArray output = PNGCompression::recompressPNG(fixture);
  EXPECT_LE(output.size(), fixture.size());
  if (output != fixture) expectRebuilt(fixture, output);

  const QImage desktop = decodePng(fixture);
  const Expected<QByteArray, RenderError> plain = PNGCompression::pngData(desktop);
  const Expected<QByteArray, RenderError> compressed = PNGCompression::compressedPNGData(desktop);
  ASSERT_TRUE(plain.hasValue());
  ASSERT_TRUE(compressed.hasValue());
  ASSERT_LE(plain->size(), PNGCompression::maximumRecompressedSize);
  EXPECT_EQ(*compressed, PNGCompression::recompressPNG(*plain));
  EXPECT_LE(compressed->size(), plain->size());
  EXPECT_TRUE(samePixels(desktop, decodePng(*compressed)));
}

TEST(PNGCompression, LeavesEncodingsOverOneMebibyteAsTheEncoderWroteThem) {
  QImage noise(700, 700, QImage::Format_RGB32);
  std::mt19937 random(11);
  for (int y = 0; y < noise.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x) row[x] = random() | 0xff000000u;
  }
  const Expected<QByteArray, RenderError> plain = PNGCompression::pngData(noise);
  ASSERT_TRUE(plain.hasValue());
  ASSERT_GT(plain->size(), PNGCompression::maximumRecompressedSize);
  const Expected<QByteArray, RenderError> compressed = PNGCompression::compressedPNGData(noise);
  ASSERT_TRUE(compressed.hasValue());
  EXPECT_EQ(*compressed, *plain);
}

TEST(PNGCompression, PassesEncoderFailuresOn) {
  const Expected<QByteArray, RenderError> result = PNGCompression::compressedPNGData(QImage());
  ASSERT_FALSE(result.hasValue());
  EXPECT_EQ(result.error(), RenderError::encoding);
}

// Zero image data for a width x height grey image, deflated in pieces.
QByteArray zeroImageData(int width, int height) {
  z_stream deflater{};
  EXPECT_EQ(deflateInit(&deflater, 9), Z_OK);
  const QByteArray row(width + 1, '\0');
  QByteArray stream;
  char buffer[65536];
  for (int y = 0; y <= height; ++y) {
    const bool last = y == height;
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
    deflater.avail_in = last ? 0 : uInt(row.size());
    int status = Z_OK;
    do {
      deflater.next_out = reinterpret_cast<Bytef*>(buffer);
      deflater.avail_out = sizeof buffer;
      status = deflate(&deflater, last ? Z_FINISH : Z_NO_FLUSH);
      stream.append(buffer, qsizetype(sizeof buffer - deflater.avail_out));
    } while (deflater.avail_out == 0 || (last && status != Z_STREAM_END));
  }
  deflateEnd(&deflater);
  return stream;
}

TEST(PNGCompression, CancellationStopsTheWorkWithTheCancellationError) {
  CancellationSource cancelled;
  cancelled.cancel();
  EXPECT_THROW((void)PNGCompression::recompressPNG(storedPng(), cancelled.token()),
               CancellationError);
  EXPECT_THROW(
      (void)PNGCompression::compressedPNGData(test::screenLikeImage(40, 30), cancelled.token()),
      CancellationError);

  // 64 MiB of image data: the cancel lands while it is inflated and deflated.
  const QByteArray large = pngSignature() + chunk("IHDR", headerData(8191, 8192, 8, 0)) +
                           chunk("IDAT", zeroImageData(8191, 8192)) + chunk("IEND", {});
  CancellationSource source;
  std::promise<void> started;
  std::future<void> running = started.get_future();
  std::future<QByteArray> result = std::async(std::launch::async, [&] {
    started.set_value();
    return PNGCompression::recompressPNG(large, source.token());
  });
  running.wait();
  source.cancel();
  EXPECT_THROW((void)result.get(), CancellationError);
}

}  // namespace
}  // namespace quillmark
