// JSON text: parsing never fails other than with DecodingError, and what it
// reads is written and read again to the same tree in the canonical form.

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  KeyedValue value;
  try {
    value = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const DecodingError&) {
    return 0;
  }
  const std::string canonical = writeJson(value, JsonForm::canonical);
  (void)writeJson(value, JsonForm::standard);
  (void)writeJson(value, JsonForm::prettySorted);
  // Reals that are integral come back as integers; the text does not change.
  fuzz::check(writeJson(parseJson(canonical), JsonForm::canonical) == canonical,
              "canonical JSON does not read back to itself");
  return 0;
}
