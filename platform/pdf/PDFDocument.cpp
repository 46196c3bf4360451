#include "platform/pdf/PDFDocument.h"

#include "platform/modules/LoadableModule.h"
#include "platform/pdf/PDFEngine.h"

namespace quillmark {

namespace {

// Loaded with the first document and kept: documents of any thread may be
// open.
const PDFEngineFunctions* engine() {
  static const PDFEngineFunctions* const functions =
      LoadableModule::functionTable<PDFEngineFunctions>(
          pdfEngineModuleName, QUILLMARK_PDF_ENGINE_BUILD_PATH, pdfEngineSymbol);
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
