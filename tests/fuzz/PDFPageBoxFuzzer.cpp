// PDF bytes from anywhere (opened, dropped, pasted): reading a page's own box
// never crashes or hangs, and a size it gives is finite and not negative.

#include "app/editor/import/PDFPageBox.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const int page : {0, 1}) {
    if (const auto box = PDFPageBox::declaredSize(bytes, page)) {
      fuzz::check(std::isfinite(box->width()) && std::isfinite(box->height()) &&
                      box->width() >= 0 && box->height() >= 0,
                  "a page box with a negative or non-finite side");
    }
  }
  return 0;
}
