// Re-deflating PNG bytes from anywhere (pasted, imported, cached): never a
// crash; the result is the input itself, or a smaller PNG of the same pixels.

#include "app/render/PNGCompression.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QByteArray output = PNGCompression::recompressPNG(input);
  if (output == input) return 0;
  fuzz::check(output.size() < input.size(), "a recompressed PNG is not smaller");
  const QImage before = QImage::fromData(input, "PNG");
  const QImage after = QImage::fromData(output, "PNG");
  fuzz::check(after.isNull() == before.isNull(), "recompression changed what decodes");
  fuzz::check(before.isNull() || before == after, "recompression changed the pixels");
  return 0;
}
