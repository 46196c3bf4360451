#include "app/render/PNGCompression.h"

#include "app/render/PngEncoder.h"

#include <QImage>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quillmark::PNGCompression {
namespace {

constexpr std::array<uchar, 8> pngSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::uint64_t chunkOverhead = 12;  // length, type and CRC
constexpr std::size_t workingBufferSize = 65536;
constexpr int deflateLevel = 5;
// The largest chunk length the PNG format allows.
constexpr std::uint64_t maximumChunkLength = 0x7fffffff;

std::uint32_t readUInt32(const uchar* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void appendUInt32(QByteArray& data, std::uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  data.append(bytes, 4);
}

bool hasType(const uchar* chunk, const char* type) {
  return std::memcmp(chunk + 4, type, 4) == 0;
}

std::uint32_t chunkCrc(const uchar* type, const uchar* data, std::uint64_t length) {
  uLong crc = crc32_z(0, type, 4);
  return std::uint32_t(crc32_z(crc, data, z_size_t(length)));
}

bool addChecked(std::uint64_t& total, std::uint64_t value) {
  return !__builtin_add_overflow(total, value, &total);
}

// The exact size of the inflated image data that IHDR describes (filter bytes
// included), or none for a header that is not valid or whose size does not
// fit 64 bits. Inflating stops at this size, so a small file cannot make the
// re-deflate churn through gigabytes.
std::optional<std::uint64_t> inflatedImageDataSize(const uchar* header) {
  const std::uint64_t width = readUInt32(header);
  const std::uint64_t height = readUInt32(header + 4);
  const int bitDepth = header[8];
  const int colorType = header[9];
  const int interlace = header[12];
  if (width == 0 || height == 0 || width > maximumChunkLength || height > maximumChunkLength) {
    return std::nullopt;
  }
  int channels = 0;
  bool depthValid = false;
  switch (colorType) {
    case 0:
      channels = 1;
      depthValid =
          bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
      break;
    case 2:
      channels = 3;
      depthValid = bitDepth == 8 || bitDepth == 16;
      break;
    case 3:
      channels = 1;
      depthValid = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
      break;
    case 4:
      channels = 2;
      depthValid = bitDepth == 8 || bitDepth == 16;
      break;
    case 6:
      channels = 4;
      depthValid = bitDepth == 8 || bitDepth == 16;
      break;
    default:
      break;
  }
  if (!depthValid || interlace > 1) return std::nullopt;
  const std::uint64_t bitsPerPixel = std::uint64_t(channels) * std::uint64_t(bitDepth);

  struct Pass {
    std::uint64_t x, y, dx, dy;
  };
  static constexpr Pass wholeImage[] = {{0, 0, 1, 1}};
  static constexpr Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const Pass* passes = interlace == 0 ? wholeImage : adam7;
  const int passCount = interlace == 0 ? 1 : 7;
  std::uint64_t total = 0;
  for (int index = 0; index < passCount; ++index) {
    const Pass& pass = passes[index];
    if (width <= pass.x || height <= pass.y) continue;
    const std::uint64_t passWidth = (width - pass.x + pass.dx - 1) / pass.dx;
    const std::uint64_t passHeight = (height - pass.y + pass.dy - 1) / pass.dy;
    // At most 2^31 pixels of 64 bits: no overflow before the multiplication by rows.
    const std::uint64_t rowBytes = 1 + (passWidth * bitsPerPixel + 7) / 8;
    std::uint64_t passBytes = 0;
    if (__builtin_mul_overflow(rowBytes, passHeight, &passBytes) || !addChecked(total, passBytes)) {
      return std::nullopt;
    }
  }
  return total;
}

struct DataRange {
  std::uint64_t offset;
  std::uint64_t length;
};

// Where the image data lies in a PNG whose structure allows a rebuild.
struct ImageData {
  std::vector<DataRange> ranges;
  std::uint64_t firstChunkStart = 0;
  std::uint64_t lastChunkEnd = 0;
  std::uint64_t inflatedSize = 0;
};

std::optional<ImageData> locateImageData(const uchar* bytes, std::uint64_t size) {
  if (size < pngSignature.size() ||
      std::memcmp(bytes, pngSignature.data(), pngSignature.size()) != 0) {
    return std::nullopt;
  }
  ImageData image;
  std::optional<std::uint64_t> inflatedSize;
  std::uint64_t offset = pngSignature.size();
  while (true) {
    if (size - offset < chunkOverhead) return std::nullopt;
    const uchar* chunk = bytes + offset;
    const std::uint64_t length = readUInt32(chunk);
    if (length > size - offset - chunkOverhead) return std::nullopt;
    const std::uint64_t chunkEnd = offset + chunkOverhead + length;
    if (offset == pngSignature.size()) {
      // The header comes first and sizes the image data.
      if (!hasType(chunk, "IHDR") || length != 13) return std::nullopt;
      inflatedSize = inflatedImageDataSize(chunk + 8);
      if (!inflatedSize) return std::nullopt;
    }
    if (hasType(chunk, "IDAT")) {
      if (image.ranges.empty()) {
        image.firstChunkStart = offset;
      } else if (offset != image.lastChunkEnd) {
        return std::nullopt;
      }
      // A damaged chunk is left as it is rather than rewritten with a valid CRC.
      if (chunkCrc(chunk + 4, chunk + 8, length) != readUInt32(chunk + 8 + length)) {
        return std::nullopt;
      }
      image.ranges.push_back({offset + 8, length});
      image.lastChunkEnd = chunkEnd;
    } else if (hasType(chunk, "IEND")) {
      if (length != 0 || chunkEnd != size || image.ranges.empty()) return std::nullopt;
      image.inflatedSize = *inflatedSize;
      return image;
    }
    offset = chunkEnd;
  }
}

class ZlibStreams {
 public:
  ZlibStreams() {
    m_inflateReady = inflateInit(&inflater) == Z_OK;
    m_deflateReady = m_inflateReady && deflateInit(&deflater, deflateLevel) == Z_OK;
  }
  ~ZlibStreams() {
    if (m_inflateReady) inflateEnd(&inflater);
    if (m_deflateReady) deflateEnd(&deflater);
  }
  ZlibStreams(const ZlibStreams&) = delete;
  ZlibStreams& operator=(const ZlibStreams&) = delete;

  bool ready() const { return m_inflateReady && m_deflateReady; }

  z_stream inflater{};
  z_stream deflater{};

 private:
  bool m_inflateReady = false;
  bool m_deflateReady = false;
};

// Inflates the image data of all ranges as one zlib stream and deflates it
// again at level 5. No result when the stream is damaged, its inflated size is
// not `inflatedSize`, or the new stream would reach `budget` bytes.
std::optional<QByteArray> redeflate(const uchar* bytes, const std::vector<DataRange>& ranges,
                                    std::uint64_t budget, std::uint64_t inflatedSize,
                                    const CancellationToken& cancellation) {
  ZlibStreams streams;
  if (!streams.ready()) return std::nullopt;
  z_stream& inflater = streams.inflater;
  z_stream& deflater = streams.deflater;
  std::vector<Bytef> inflated(workingBufferSize);
  std::vector<Bytef> deflated(workingBufferSize);
  QByteArray result;

  const auto takeOutput = [&]() {
    const std::uint64_t produced = workingBufferSize - deflater.avail_out;
    if (std::uint64_t(result.size()) + produced >= budget) return false;
    result.append(reinterpret_cast<const char*>(deflated.data()), qsizetype(produced));
    return true;
  };
  const auto deflateInflated = [&](std::size_t length) {
    deflater.next_in = inflated.data();
    deflater.avail_in = uInt(length);
    do {
      deflater.next_out = deflated.data();
      deflater.avail_out = uInt(workingBufferSize);
      const int status = deflate(&deflater, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_BUF_ERROR) return false;
      if (!takeOutput()) return false;
      if (status == Z_BUF_ERROR) break;  // nothing left to do
    } while (deflater.avail_in > 0 || deflater.avail_out == 0);
    return true;
  };

  std::uint64_t inflatedTotal = 0;
  bool streamEnded = false;
  for (const DataRange& range : ranges) {
    if (range.length > 0xffffffffu || streamEnded) return std::nullopt;
    inflater.next_in = const_cast<Bytef*>(bytes + range.offset);
    inflater.avail_in = uInt(range.length);
    do {
      cancellation.throwIfCancelled();
      const uInt inputBefore = inflater.avail_in;
      inflater.next_out = inflated.data();
      inflater.avail_out = uInt(workingBufferSize);
      const int status = inflate(&inflater, Z_NO_FLUSH);
      const std::size_t produced = workingBufferSize - inflater.avail_out;
      if (status == Z_OK || status == Z_STREAM_END) {
        inflatedTotal += produced;
        if (inflatedTotal > inflatedSize) return std::nullopt;
        if (produced > 0 && !deflateInflated(produced)) return std::nullopt;
        if (status == Z_STREAM_END) {
          streamEnded = true;
          if (inflater.avail_in > 0) return std::nullopt;
          break;
        }
      } else if (status == Z_BUF_ERROR && inflater.avail_in == inputBefore && produced == 0) {
        break;  // this range is used up; the stream goes on in the next one
      } else {
        return std::nullopt;
      }
    } while (inflater.avail_in > 0 || inflater.avail_out == 0);
  }
  if (!streamEnded || inflatedTotal != inflatedSize) return std::nullopt;

  deflater.next_in = nullptr;
  deflater.avail_in = 0;
  int status = Z_OK;
  do {
    deflater.next_out = deflated.data();
    deflater.avail_out = uInt(workingBufferSize);
    status = deflate(&deflater, Z_FINISH);
    if (status != Z_OK && status != Z_STREAM_END) return std::nullopt;
    if (!takeOutput()) return std::nullopt;
  } while (status != Z_STREAM_END);
  return result;
}

}  // namespace

Expected<QByteArray, RenderError> pngData(const QImage& image) {
  return PngEncoder::encode(image);
}

Expected<QByteArray, RenderError> compressedPNGData(const QImage& image,
                                                    const CancellationToken& cancellation) {
  Expected<QByteArray, RenderError> data = pngData(image);
  if (!data || data->size() > maximumRecompressedSize) return data;
  return recompressPNG(*data, cancellation);
}

QByteArray recompressPNG(const QByteArray& data, const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
  const auto size = std::uint64_t(data.size());
  const std::optional<ImageData> image = locateImageData(bytes, size);
  if (!image) return data;

  std::uint64_t budget = 0;
  for (const DataRange& range : image->ranges) budget += range.length;
  const std::optional<QByteArray> stream =
      redeflate(bytes, image->ranges, budget, image->inflatedSize, cancellation);
  if (!stream || std::uint64_t(stream->size()) > maximumChunkLength) return data;

  const qsizetype prefixLength = qsizetype(image->firstChunkStart);
  const qsizetype suffixStart = qsizetype(image->lastChunkEnd);
  QByteArray rebuilt;
  rebuilt.reserve(prefixLength + qsizetype(chunkOverhead) + stream->size() +
                  (data.size() - suffixStart));
  rebuilt.append(data.constData(), prefixLength);
  appendUInt32(rebuilt, std::uint32_t(stream->size()));
  static constexpr uchar idatType[4] = {'I', 'D', 'A', 'T'};
  rebuilt.append(reinterpret_cast<const char*>(idatType), 4);
  rebuilt.append(*stream);
  appendUInt32(rebuilt, chunkCrc(idatType, reinterpret_cast<const uchar*>(stream->constData()),
                                 std::uint64_t(stream->size())));
  rebuilt.append(data.constData() + suffixStart, data.size() - suffixStart);
  return rebuilt.size() < data.size() ? rebuilt : data;
}

}  // namespace quillmark::PNGCompression
