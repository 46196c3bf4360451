// PDF bytes from anywhere (opened, dropped, pasted, restored) through the
// import: the worker's reading of the page tree, the PDF library's load and
// the first page's rendering, then a turn to the second page. Nothing may
// crash or hang past the worker's bound; an import that opens shows a page.
// The libraries run in the worker, out of the fuzzer's sight (their own
// target is pdf_worker_reading): a worker that ended before answering, as
// one that crashed or whose sanitizer stopped it does, is a finding.

#include "app/editor/import/ImportedImage.h"
#include "app/model/ImportedPDF.h"
#include "tests/fuzz/FuzzGuiApplication.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace {

bool endedTheWorker(
    const quillmark::Expected<quillmark::ImportedImage, quillmark::ImageImportFailure>& result) {
  using quillmark::ImageImportError;
  if (result) return false;
  const auto* own = std::get_if<ImageImportError>(&result.error());
  return own &&
         (*own == ImageImportError::pdfReaderEnded || *own == ImageImportError::pdfReaderAnswer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto imported = ImportedImage::decode(bytes);
  fuzz::check(!endedTheWorker(imported), "the PDF worker crashed on the first page");
  if (!imported || !imported->pdfPage) return 0;
  const std::shared_ptr<const ImportedPDF>& pdf = imported->pdfPage->source;
  fuzz::check(!imported->image.isNull(), "an opened PDF shows no page");
  fuzz::check(pdf && pdf->pageCount() >= 1, "an opened PDF has no pages");
  if (pdf->pageCount() > 1) {
    const auto second = ImportedImage::fromPDF(pdf, 2);
    fuzz::check(!endedTheWorker(second), "the PDF worker crashed on a page turn");
    fuzz::check(!second || (second->pdfPage && second->pdfPage->number == 2),
                "a page turn shows another page");
  }
  return 0;
}
