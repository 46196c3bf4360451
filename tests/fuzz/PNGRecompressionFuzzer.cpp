// Re-deflating PNG bytes from anywhere (pasted, imported, cached): never a
// crash; the result is the input itself, or a smaller PNG of the same pixels.

#include "app/render/PNGCompression.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QImage>

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace {

// Mutations would almost never keep a chunk's CRC right, and the recompressor
// passes a damaged PNG through untouched: so the CRC of every chunk the input
// lays out is set right first, letting the fuzzer reach the re-deflating.
QByteArray withCorrectCRCs(QByteArray bytes) {
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<std::size_t>(bytes.size());
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::size_t length = std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 |
                               std::size_t{data[at + 2]} << 8 | data[at + 3];
    if (length > size - at - 12) break;
    const std::uint32_t crc = crc32_z(crc32_z(0, data + at + 4, 4), data + at + 8, length);
    for (int i = 0; i < 4; ++i)
      data[at + 8 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const QByteArray input = withCorrectCRCs(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const QByteArray output = PNGCompression::recompressPNG(input);
  if (output == input) return 0;
  fuzz::check(output.size() < input.size(), "a recompressed PNG is not smaller");
  const QImage before = QImage::fromData(input, "PNG");
  const QImage after = QImage::fromData(output, "PNG");
  fuzz::check(after.isNull() == before.isNull(), "recompression changed what decodes");
  fuzz::check(before.isNull() || before == after, "recompression changed the pixels");
  return 0;
}
