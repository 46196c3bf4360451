// Linked into every test program that opens PDFs: the program finds only the
// worker beside it, and a test program lies outside the bundle.

#include "tests/platform/pdf/BuiltPDFWorker.h"

#include "platform/pdf/PDFDocument.h"

namespace {

[[maybe_unused]] const bool named = [] {
  quillmark::PDFDocument::setWorkerProgram(quillmark::test::builtPDFWorker);
  return true;
}();

}  // namespace
