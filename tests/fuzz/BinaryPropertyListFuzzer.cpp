// Binary property lists: reading never fails other than with DecodingError,
// and what it reads round-trips exactly through the writer.

#include "platform/coding/KeyedReader.h"
#include "platform/coding/PropertyList.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  KeyedValue value;
  try {
    value = readBinaryPropertyList(bytes);
  } catch (const DecodingError&) {
    return 0;
  }
  fuzz::check(readBinaryPropertyList(writeBinaryPropertyList(value)) == value,
              "a binary property list does not round-trip");
  return 0;
}
