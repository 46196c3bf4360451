#pragma once

// Reading and crafting PNG files in tests, independent of the code under test.

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace quillmark::test {

struct PngChunk {
  std::string type;
  QByteArray data;
  bool crcValid = true;
};

// The chunks after the signature; stops at the first chunk that does not fit.
std::vector<PngChunk> readChunks(const QByteArray& png);

QByteArray chunk(const std::string& type, const QByteArray& data);
QByteArray pngSignature();
// IHDR data: 13 bytes.
QByteArray headerData(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                      int interlace = 0);

QByteArray deflateBytes(const QByteArray& raw, int level);
// Everything the zlib stream yields, or an empty array when it is damaged.
QByteArray inflateBytes(const QByteArray& stream);

// The IDAT data of `png` concatenated and inflated.
QByteArray inflatedImageData(const QByteArray& png);

// A PNG whose image data (rows with filter bytes) is deflated at `level` and
// split into IDAT chunks of `idatSize` bytes.
QByteArray craftedPng(const QByteArray& header, const QByteArray& raw, int level,
                      qsizetype idatSize);

// libpng's own writer, for Adam7-interlaced files.
QByteArray libpngInterlaced(const QImage& rgba8888, int compressionLevel);

QImage decodePng(const QByteArray& png);

// Pixels of both images in a common format; formats and colour spaces aside.
bool samePixels(const QImage& left, const QImage& right);

// Photographic: smooth gradients with noise. Screen: flat panels, lines of text-like marks.
QImage photoLikeImage(int width, int height, bool alpha = false);
QImage screenLikeImage(int width, int height);

}  // namespace quillmark::test
