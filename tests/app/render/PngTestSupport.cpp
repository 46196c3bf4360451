#include "PngTestSupport.h"

#include <QBuffer>
#include <QImageReader>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <stdexcept>

namespace quillmark::test {

namespace {

std::uint32_t readUInt32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

void appendUInt32(QByteArray& data, std::uint32_t value) {
  data.append(char(value >> 24));
  data.append(char(value >> 16));
  data.append(char(value >> 8));
  data.append(char(value));
}

}  // namespace

std::vector<PngChunk> readChunks(const QByteArray& png) {
  std::vector<PngChunk> chunks;
  qsizetype offset = 8;
  while (png.size() - offset >= 12) {
    const qsizetype length = readUInt32(png.constData() + offset);
    if (length > png.size() - offset - 12) break;
    PngChunk item;
    item.type = std::string(png.constData() + offset + 4, 4);
    item.data = png.mid(offset + 8, length);
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(png.constData() + offset + 4), uInt(length + 4));
    item.crcValid = crc == readUInt32(png.constData() + offset + 8 + length);
    chunks.push_back(item);
    offset += 12 + length;
  }
  return chunks;
}

QByteArray chunk(const std::string& type, const QByteArray& data) {
  QByteArray bytes;
  appendUInt32(bytes, std::uint32_t(data.size()));
  const QByteArray typeAndData = QByteArray::fromStdString(type) + data;
  bytes.append(typeAndData);
  appendUInt32(bytes,
               std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()),
                                   uInt(typeAndData.size()))));
  return bytes;
}

QByteArray pngSignature() {
  return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

QByteArray headerData(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                      int interlace) {
  QByteArray data;
  appendUInt32(data, width);
  appendUInt32(data, height);
  data.append(char(bitDepth));
  data.append(char(colorType));
  data.append('\0');
  data.append('\0');
  data.append(char(interlace));
  return data;
}

QByteArray deflateBytes(const QByteArray& raw, int level) {
  uLongf length = compressBound(uLong(raw.size()));
  QByteArray stream(qsizetype(length), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(stream.data()), &length,
                reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()),
                level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  stream.resize(qsizetype(length));
  return stream;
}

QByteArray inflateBytes(const QByteArray& stream) {
  z_stream inflater{};
  if (inflateInit(&inflater) != Z_OK) return {};
  inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
  inflater.avail_in = uInt(stream.size());
  QByteArray output;
  char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    inflater.next_out = reinterpret_cast<Bytef*>(buffer);
    inflater.avail_out = sizeof buffer;
    status = inflate(&inflater, Z_NO_FLUSH);
    output.append(buffer, qsizetype(sizeof buffer - inflater.avail_out));
  }
  inflateEnd(&inflater);
  return status == Z_STREAM_END ? output : QByteArray();
}

QByteArray inflatedImageData(const QByteArray& png) {
  QByteArray stream;
  for (const PngChunk& item : readChunks(png)) {
    if (item.type == "IDAT") stream.append(item.data);
  }
  return inflateBytes(stream);
}

QByteArray craftedPng(const QByteArray& header, const QByteArray& raw, int level,
                      qsizetype idatSize) {
  QByteArray png = pngSignature() + chunk("IHDR", header);
  const QByteArray stream = deflateBytes(raw, level);
  for (qsizetype offset = 0; offset < stream.size(); offset += idatSize) {
    png.append(chunk("IDAT", stream.mid(offset, idatSize)));
  }
  png.append(chunk("IEND", {}));
  return png;
}

namespace {

void appendToArray(png_structp png, png_bytep data, size_t length) {
  static_cast<QByteArray*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void flushNothing(png_structp) {}

}  // namespace

QByteArray libpngInterlaced(const QImage& source, int compressionLevel) {
  const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
  QByteArray output;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &output, appendToArray, flushNothing);
  png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compressionLevel);
  png_write_info(png, info);
  std::vector<png_bytep> rows(std::size_t(image.height()));
  for (int y = 0; y < image.height(); ++y)
    rows[std::size_t(y)] = const_cast<png_bytep>(image.constScanLine(y));
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return output;
}

QImage decodePng(const QByteArray& png) {
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  return reader.read();
}

bool samePixels(const QImage& expected, const QImage& actual) {
  if (expected.isNull() || actual.isNull() || expected.size() != actual.size()) return false;
  QImage left = expected;
  if (left.depth() < 8 || left.format() == QImage::Format_Indexed8) {
    left =
        left.convertToFormat(left.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  }
  QImage right;
  if (left.format() == QImage::Format_RGBA64_Premultiplied) {
    // Qt 6.4's conversion to this format multiplies alpha by itself as well.
    right = actual.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < right.height(); ++y) {
      auto* row = reinterpret_cast<QRgba64*>(right.scanLine(y));
      for (int x = 0; x < right.width(); ++x) row[x] = row[x].premultiplied();
    }
  } else {
    right = actual.convertToFormat(left.format());
  }
  const qsizetype rowBytes = qsizetype(left.width()) * left.depth() / 8;
  for (int y = 0; y < left.height(); ++y) {
    if (std::memcmp(left.constScanLine(y), right.constScanLine(y), std::size_t(rowBytes)) != 0) {
      return false;
    }
  }
  return true;
}

QImage photoLikeImage(int width, int height, bool alpha) {
  QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-12, 12);
  const auto clamp = [](int value) { return std::min(255, std::max(0, value)); };
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int red = clamp(x * 255 / std::max(1, width - 1) + noise(random));
      const int green = clamp(y * 255 / std::max(1, height - 1) + noise(random));
      const int blue = clamp((x + y) * 127 / std::max(1, width + height - 2) + 64 + noise(random));
      row[x] = qRgba(red, green, blue, alpha ? clamp(128 + noise(random) * 8) : 255);
    }
  }
  return image;
}

QImage screenLikeImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(236, 236, 236));
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      if (y < 24)
        row[x] = qRgb(40, 44, 52);  // title bar
      else if (x < width / 4)
        row[x] = qRgb(250, 250, 250);  // sidebar
      // Text-like marks: short dark runs on every other band of rows.
      if (y > 40 && (y / 6) % 3 == 0 && (x / 3) % 4 != 3 && ((x * 7 + y) % 23) < 11) {
        row[x] = qRgb(20, 20, 20);
      }
    }
  }
  return image;
}

}  // namespace quillmark::test
