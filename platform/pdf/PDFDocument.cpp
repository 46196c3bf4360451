#include "platform/pdf/PDFDocument.h"

#include "platform/modules/LoadableModule.h"
#include "platform/pdf/PDFEngine.h"

#include <mutex>
#include <string>

namespace quillmark {

namespace {

// Loaded once for the process, on first use, and kept: documents of any
// thread may be open.
const PDFEngineFunctions* engine() {
  static std::once_flag once;
  static const PDFEngineFunctions* functions = nullptr;
  std::call_once(once, [] {
#ifdef QUILLMARK_PDF_ENGINE_BUILD_PATH
    const char* buildPath = QUILLMARK_PDF_ENGINE_BUILD_PATH;
#else
    const char* buildPath = nullptr;
#endif
    std::string failure;
    auto entry = reinterpret_cast<PDFEngineEntry>(LoadableModule::loadSymbol(
        LoadableModule::candidates(pdfEngineModuleName, buildPath), pdfEngineSymbol, failure));
    if (entry) functions = entry();
  });
  return functions;
}

}  // namespace

std::unique_ptr<PDFDocument> PDFDocument::open(const QByteArray& bytes) {
  const PDFEngineFunctions* functions = engine();
  if (!functions) return nullptr;
  void* document = functions->open(bytes);
  if (!document) return nullptr;
  return std::unique_ptr<PDFDocument>(new PDFDocument(*functions, document));
}

PDFDocument::~PDFDocument() {
  m_engine.close(m_document);
}

int PDFDocument::pageCount() const {
  return m_engine.pageCount(m_document);
}

QSizeF PDFDocument::pagePointSize(int index) const {
  return m_engine.pagePointSize(m_document, index);
}

QImage PDFDocument::render(int index, QSize size) const {
  return m_engine.render(m_document, index, size);
}

}  // namespace quillmark
