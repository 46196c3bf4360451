/*
 * Reads the filtered rows of a PNG held in memory, either into a QImage or to drop image data
 * beyond the rows its header declares. Both entry points check the signature and split the bytes
 * into chunks first, and give nothing when a step fails. The decoding path has Qt read a one-pixel
 * copy of the file to learn format and metadata, then has libpng write the real rows straight into
 * an image of that format. The trimming path works out the size of the rows from the header,
 * inflates one byte more at most, and recompresses the rows only when that extra byte appears. The
 * two paths share no state, and libpng errors come back to them as a false result from two small
 * helpers.
 */
#include "app/editor/import/PNGImageRows.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace quillmark::PNGImageRows {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// Given separately because the literal carries a terminating zero that is not part of the
// signature.
constexpr qsizetype kSignatureSize = 8;
// Far beyond any image the import budget lets through.
constexpr std::uint64_t kLargestRows = std::uint64_t(1) << 33;
// Recompressed data longer than this is split over several IDAT chunks; a chunk length must stay
// below 2^31.
constexpr std::uint32_t kLargestChunk = std::uint32_t(1) << 30;

// Reads four bytes without a bounds check, so the caller must know that at + 4 lies within the
// bytes.
std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
  return (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) |
         (std::uint32_t(data[2]) << 8) | std::uint32_t(data[3]);
}

void appendBigEndian32(QByteArray& out, std::uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

// A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes surround the
// data. An IHDR of length 13 that starts at 8 has its data at 16 and ends at 33, where the next
// chunk starts.
struct Chunk {
  qsizetype start;  // of its length field
  std::uint32_t length;
  QByteArray type;
  qsizetype dataStart() const { return start + 8; }
  qsizetype end() const { return start + 12 + qsizetype(length); }
};

// Steps from length field to length field after the signature, and succeeds only on reaching IEND;
// a file that ends earlier gives nothing. Chunk CRCs are not compared here, and bytes after IEND
// belong to no chunk.
std::optional<std::vector<Chunk>> chunksOf(const QByteArray& png) {
  std::vector<Chunk> chunks;
  qsizetype at = kSignatureSize;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = bigEndian32(png, at);
    // The loop condition leaves at least 12 bytes, so the subtraction cannot go negative. Passing
    // this check means the chunk's end() lies within the file, which later copies by offset rely
    // on.
    if (length > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ||
        qsizetype(length) > png.size() - at - 12)
      return std::nullopt;
    chunks.push_back({at, length, png.mid(at + 4, 4)});
    at = chunks.back().end();
    if (chunks.back().type == "IEND") return chunks;
  }
  return std::nullopt;
}

// The bytes of filtered rows the header declares: each row of each pass one
// filter byte and its packed pixels.
std::optional<std::uint64_t> rowBytes(const QByteArray& png, const Chunk& header) {
  // The fixed length of 13 is what makes the reads up to offset 12 below stay within the header's
  // data.
  if (header.type != "IHDR" || header.length != 13) return std::nullopt;
  const qsizetype at = header.dataStart();
  const std::uint64_t width = bigEndian32(png, at);
  const std::uint64_t height = bigEndian32(png, at + 4);
  const int depth = static_cast<unsigned char>(png[at + 8]);
  const int colour = static_cast<unsigned char>(png[at + 9]);
  const int interlace = static_cast<unsigned char>(png[at + 12]);
  int channels = 0;
  // Samples per pixel by colour type: a palette index (3) counts as one, grey with alpha (4) as
  // two.
  switch (colour) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return std::nullopt;
  }
  if (width == 0 || height == 0 || depth < 1 || depth > 16 || interlace > 1) return std::nullopt;
  const std::uint64_t bits = std::uint64_t(channels) * std::uint64_t(depth);
  // Pixels are packed and each row is rounded up to whole bytes: 10 columns of 1 bit take (10 + 7)
  // / 8 = 2 bytes, 3 with the filter byte. An empty pass has no rows, and so no filter bytes
  // either.
  const auto passBytes = [&](std::uint64_t columns, std::uint64_t rows) -> std::uint64_t {
    if (columns == 0 || rows == 0) return 0;
    return rows * (1 + (columns * bits + 7) / 8);
  };
  std::uint64_t total = 0;
  if (interlace == 0) {
    total = passBytes(width, height);
  } else {
    struct Pass {
      std::uint64_t x, y, stepX, stepY;
    };
    // The seven Adam7 passes: the first column and row each one takes, then its steps across and
    // down.
    constexpr std::array<Pass, 7> passes{{{0, 0, 8, 8},
                                          {4, 0, 8, 8},
                                          {0, 4, 4, 8},
                                          {2, 0, 4, 4},
                                          {0, 2, 2, 4},
                                          {1, 0, 2, 2},
                                          {0, 1, 1, 2}}};
    for (const Pass& pass : passes) {
      // Rounds up to the number of columns the pass touches. For the pass starting at 4 with step
      // 8, a width of 5 gives (5 - 4 + 7) / 8 = 1 and a width of 4 gives none; the guard keeps the
      // unsigned subtraction from wrapping.
      const std::uint64_t columns =
          width > pass.x ? (width - pass.x + pass.stepX - 1) / pass.stepX : 0;
      const std::uint64_t rows =
          height > pass.y ? (height - pass.y + pass.stepY - 1) / pass.stepY : 0;
      total += passBytes(columns, rows);
    }
  }
  if (total > kLargestRows) return std::nullopt;
  return total;
}

// The CRC covers the type and the data but not the length field. For an empty chunk `data` must
// still be a real pointer, as zlib's crc32 restarts from its initial value when given null.
void appendChunk(QByteArray& out, const char* type, const char* data, std::uint32_t length) {
  appendBigEndian32(out, length);
  out.append(type, 4);
  out.append(data, length);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data), length);
  appendBigEndian32(out, std::uint32_t(crc));
}

// libpng reads from the bytes in memory; what it asks beyond their end is
// an error of the file's.
struct Source {
  const QByteArray* bytes;
  qsizetype at;
};

void readFromSource(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  // Compares with what is left instead of adding to the position. png_error does not return, so
  // the copy below runs only when all the bytes are there.
  if (qsizetype(length) > source->bytes->size() - source->at) png_error(png, "read past the end");
  std::memcpy(out, source->bytes->constData() + source->at, length);
  source->at += qsizetype(length);
}

// Takes libpng's warnings and drops them, so that they do not reach the standard error stream.
void quietly(png_structp, png_const_charp) {}

// libpng requires that its error handler never returns. This jumps to the setjmp of whichever
// helper is running, readHeader or readImage, which then returns false.
void failed(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// The pixel layouts read here: Qt's own for an 8-bit truecolour PNG.
bool layoutOf(QImage::Format format, bool& swapped, bool& filled) {
  // `swapped` asks for blue before red, as the 32-bit formats lie in memory on a little-endian
  // machine; `filled` asks for an opaque fourth byte in place of alpha.
  switch (format) {
    case QImage::Format_RGB32:
      swapped = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
      filled = true;
      return true;
    case QImage::Format_ARGB32:
      swapped = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
      filled = false;
      return true;
    case QImage::Format_RGBX8888:
      swapped = false;
      filled = true;
      return true;
    case QImage::Format_RGBA8888:
      swapped = false;
      filled = false;
      return true;
    default:
      return false;
  }
}

// Kept free of objects with destructors: libpng leaves these by longjmp.
bool readHeader(png_structp png, png_infop info, bool swapped, bool filled) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  if (png_get_bit_depth(png, info) != 8) return false;
  const int colour = png_get_color_type(png, info);
  if (colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGB_ALPHA) return false;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (swapped) png_set_bgr(png);
  // The format learnt from the probe must agree with the real file about alpha: a filled layout
  // takes only plain RGB, and an alpha layout needs an alpha channel or a tRNS chunk to make one
  // from.
  if (filled && (colour != PNG_COLOR_TYPE_RGB || png_get_valid(png, info, PNG_INFO_tRNS)))
    return false;
  if (!filled && colour == PNG_COLOR_TYPE_RGB && !png_get_valid(png, info, PNG_INFO_tRNS))
    return false;
  if (filled) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Must follow the transformations above, since the row size that decodeRows checks afterwards is
  // the size after they are applied.
  png_read_update_info(png, info);
  return true;
}

// Sets its own jump target, because the one set in readHeader is no longer valid once that
// function has returned.
bool readImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Every pass's rows, then nothing more: the end of the image data, and
  // whatever it holds beyond the rows, is never read.
  png_read_image(png, rows);
  return true;
}

// What Qt's decoder makes of the header and the chunks before the image
// data, learnt from a one-pixel PNG of the same kind: the format, colour
// space, resolution, offset and text the full image is given.
std::optional<QImage> metadataOf(const QByteArray& png, const std::vector<Chunk>& chunks,
                                 std::size_t firstData) {
  // The caller has already limited the file to 8-bit colour types 2 and 6, so a pixel is 3 or 4
  // whole bytes. Width and height, the first eight bytes, both become 1.
  QByteArray header = png.mid(chunks.front().dataStart(), 13);
  const char one[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  header.replace(0, 8, QByteArray(one, 8));
  header[12] = 0;  // not interlaced
  const int channels = header[9] == 6 ? 4 : 3;
  // One filter byte of 0, meaning no filter, and one pixel of zeros: 4 bytes for RGB, 5 with
  // alpha.
  const QByteArray row(1 + channels, '\0');
  QByteArray compressed(qsizetype(compressBound(uLong(row.size()))), Qt::Uninitialized);
  uLongf compressedSize = uLongf(compressed.size());
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                reinterpret_cast<const Bytef*>(row.constData()), uLong(row.size()), 1) != Z_OK)
    return std::nullopt;
  QByteArray probe = png.left(kSignatureSize);
  appendChunk(probe, "IHDR", header.constData(), 13);
  for (std::size_t index = 1; index < firstData; ++index) {
    const Chunk& chunk = chunks[index];
    // An orientation would turn the image, which one pixel cannot show.
    if (chunk.type == "eXIf") return std::nullopt;
    // Copied whole with length and CRC, so these chunks reach Qt exactly as they stand in the
    // file.
    probe.append(png.constData() + chunk.start, chunk.end() - chunk.start);
  }
  appendChunk(probe, "IDAT", compressed.constData(), std::uint32_t(compressedSize));
  appendChunk(probe, "IEND", "", 0);
  QBuffer buffer(&probe);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace

std::optional<QImage> decodeRows(const QByteArray& png) {
  if (png.size() < kSignatureSize || !png.startsWith(QByteArray(kSignature, kSignatureSize)))
    return std::nullopt;
  const std::optional<std::vector<Chunk>> chunks = chunksOf(png);
  if (!chunks || chunks->empty() || chunks->front().type != "IHDR" || chunks->front().length != 13)
    return std::nullopt;
  const qsizetype at = chunks->front().dataStart();
  const int depth = static_cast<unsigned char>(png[at + 8]);
  const int colour = static_cast<unsigned char>(png[at + 9]);
  if (depth != 8 || (colour != 2 && colour != 6)) return std::nullopt;
  std::size_t firstData = 0;
  while (firstData < chunks->size() && (*chunks)[firstData].type != "IDAT") ++firstData;
  if (firstData == chunks->size()) return std::nullopt;
  // Comes before any libpng work, as the format found here decides the transformations and the
  // layout of the image to allocate.
  const std::optional<QImage> metadata = metadataOf(png, *chunks, firstData);
  bool swapped = false, filled = false;
  if (!metadata || !layoutOf(metadata->format(), swapped, filled)) return std::nullopt;

  png_structp reading = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &failed, &quietly);
  if (!reading) return std::nullopt;
  png_infop info = png_create_info_struct(reading);
  Source source{&png, 0};
  std::optional<QImage> result;
  if (info) {
    png_set_read_fn(reading, &source, &readFromSource);
    // Four bytes per pixel is what the chosen formats hold in a scan line; any other row size
    // would make libpng write past a line or leave part of it unset.
    if (readHeader(reading, info, swapped, filled) &&
        png_get_rowbytes(reading, info) == std::size_t(png_get_image_width(reading, info)) * 4) {
      QImage image(int(png_get_image_width(reading, info)),
                   int(png_get_image_height(reading, info)), metadata->format());
      if (!image.isNull()) {
        // The row table and the image live here and not in readImage, so a jump out of libpng
        // skips no destructor. The pointers go straight into the image's own pixels, which must
        // not be reallocated until reading ends.
        std::vector<png_bytep> rows(std::size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) rows[std::size_t(y)] = image.scanLine(y);
        // An error in any row leaves the result empty, so a partly read image is never returned.
        if (readImage(reading, rows.data())) result = std::move(image);
      }
    }
  }
  // Reached on success and failure alike once the read struct exists; it frees the info struct too
  // when there is one.
  png_destroy_read_struct(&reading, info ? &info : nullptr, nullptr);
  if (!result) return std::nullopt;
  result->setColorSpace(metadata->colorSpace());
  result->setDotsPerMeterX(metadata->dotsPerMeterX());
  result->setDotsPerMeterY(metadata->dotsPerMeterY());
  result->setOffset(metadata->offset());
  for (const QString& key : metadata->textKeys()) result->setText(key, metadata->text(key));
  return result;
}

// Gives a new file only when there was a surplus; nothing stands both for data that fits its
// header and for a file that could not be processed.
std::optional<QByteArray> withoutSurplusData(const QByteArray& png) {
  if (png.size() < kSignatureSize || !png.startsWith(QByteArray(kSignature, kSignatureSize)))
    return std::nullopt;
  const std::optional<std::vector<Chunk>> chunks = chunksOf(png);
  if (!chunks || chunks->empty()) return std::nullopt;
  const std::optional<std::uint64_t> wanted = rowBytes(png, chunks->front());
  if (!wanted) return std::nullopt;

  std::size_t first = 0, last = 0;
  bool found = false;
  for (std::size_t index = 0; index < chunks->size(); ++index) {
    if ((*chunks)[index].type != "IDAT") continue;
    // Image data split by other chunks is the decoder's to refuse.
    if (found && last + 1 != index) return std::nullopt;
    if (!found) first = index;
    found = true;
    last = index;
  }
  if (!found) return std::nullopt;

  // One byte beyond the rows tells a surplus; inflating stops there.
  QByteArray rows(qsizetype(*wanted + 1), Qt::Uninitialized);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_out = reinterpret_cast<Bytef*>(rows.data());
  stream.avail_out = uInt(rows.size());
  bool surplus = false;
  // Consecutive IDAT chunks carry one zlib stream cut at arbitrary points, so the inflate state
  // runs on from chunk to chunk and only the input pointer moves.
  for (std::size_t index = first; index <= last && !surplus; ++index) {
    const Chunk& chunk = (*chunks)[index];
    stream.next_in =
        reinterpret_cast<Bytef*>(const_cast<char*>(png.constData()) + chunk.dataStart());
    stream.avail_in = chunk.length;
    while (stream.avail_in > 0) {
      const int result = inflate(&stream, Z_NO_FLUSH);
      // The buffer is full only once the extra byte is written: rows of 4 bytes get a buffer of 5,
      // and data that fits leaves one free. This is tested before the status because the stream
      // may end on that very byte.
      if (stream.avail_out == 0) {
        surplus = true;
        break;
      }
      if (result != Z_OK) break;
    }
  }
  inflateEnd(&stream);
  if (!surplus) return std::nullopt;
  rows.truncate(qsizetype(*wanted));

  QByteArray compressed(qsizetype(compressBound(uLong(rows.size()))), Qt::Uninitialized);
  uLongf compressedSize = uLongf(compressed.size());
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()),
                Z_BEST_SPEED) != Z_OK)
    return std::nullopt;

  // All before the first IDAT and after the last is copied unchanged. The header still holds true,
  // because the new data inflates to exactly the rows it declares, with the same filters and
  // passes.
  QByteArray out = png.left((*chunks)[first].start);
  for (uLongf at = 0; at < compressedSize; at += kLargestChunk) {
    const auto length = std::uint32_t(std::min<uLongf>(kLargestChunk, compressedSize - at));
    appendChunk(out, "IDAT", compressed.constData() + at, length);
  }
  out.append(png.mid((*chunks)[last].end()));
  return out;
}

}  // namespace quillmark::PNGImageRows
