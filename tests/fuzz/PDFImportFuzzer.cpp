// PDF bytes from anywhere (opened, dropped, pasted, restored) through the
// import: the page tree's check, the PDF library's load and the first page's
// rendering, then a turn to the second page. Nothing may crash or hang; an
// import that opens shows a page of a document whose pages its tree counts.

#include "app/editor/import/ImportedImage.h"
#include "app/editor/import/PDFPageBox.h"
#include "app/model/ImportedPDF.h"
#include "tests/fuzz/FuzzGuiApplication.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto imported = ImportedImage::decode(bytes);
  if (!imported || !imported->pdfPage) return 0;
  const std::shared_ptr<const ImportedPDF>& pdf = imported->pdfPage->source;
  fuzz::check(!imported->image.isNull(), "an opened PDF shows no page");
  fuzz::check(pdf && pdf->pageCount() >= 1 && PDFPageBox::pageCount(bytes) == pdf->pageCount(),
              "an opened PDF has pages its tree does not count");
  if (pdf->pageCount() > 1) {
    const auto second = ImportedImage::fromPDF(pdf, 2);
    fuzz::check(!second || (second->pdfPage && second->pdfPage->number == 2),
                "a page turn shows another page");
  }
  return 0;
}
