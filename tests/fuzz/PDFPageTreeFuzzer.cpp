// PDF bytes from anywhere (opened, dropped, pasted) as the worker reads
// their page tree: it never crashes or hangs, and every page size it gives
// is finite and not negative.

#include "platform/pdf/PDFPageTree.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const auto pages = PDFPageTree::read(reinterpret_cast<const char*>(data), size);
  if (!pages) return 0;
  fuzz::check(pages->size() <= std::size_t(PDFPageTree::maximumPages), "more pages than the bound");
  for (const auto& box : *pages) {
    if (!box) continue;
    fuzz::check(std::isfinite(box->width()) && std::isfinite(box->height()) &&
                    box->width() >= 0 && box->height() >= 0,
                "a page box with a negative or non-finite side");
  }
  return 0;
}
