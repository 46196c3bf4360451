// XML property lists through libplist: reading never aborts, overflows or
// fails other than with DecodingError.

#include "platform/coding/KeyedReader.h"
#include "platform/coding/PropertyList.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // The binary form has a fuzzer of its own.
  if (bytes.startsWith("bplist")) return 0;
  try {
    const KeyedValue value = readPropertyList(bytes);
    QByteArray written;
    try {
      written = writeXmlPropertyList(value);
    } catch (const EncodingError&) {
      return 0;  // text XML cannot hold, dates beyond its range
    }
    (void)readPropertyList(written);
  } catch (const DecodingError&) {
  }
  return 0;
}
