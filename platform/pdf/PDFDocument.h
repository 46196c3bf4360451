#pragma once

// A PDF document read by the PDF renderer's module, which is loaded the
// first time a document is opened (see PDFEngine.h). Documents are not
// shared between threads; each thread may open its own.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <memory>

namespace quillmark {

struct PDFEngineFunctions;

class PDFDocument {
 public:
  // Nothing when the renderer is not installed or its library cannot read
  // the bytes as a document.
  static std::unique_ptr<PDFDocument> open(const QByteArray& bytes);
  ~PDFDocument();
  PDFDocument(const PDFDocument&) = delete;
  PDFDocument& operator=(const PDFDocument&) = delete;

  int pageCount() const;
  // Page `index` (from 0) in points, its rotation honoured.
  QSizeF pagePointSize(int index) const;
  // The page at `size` pixels, transparent where the page has no paint; null
  // when the bitmap could not be made.
  QImage render(int index, QSize size) const;

 private:
  PDFDocument(const PDFEngineFunctions& engine, void* document)
      : m_engine(engine), m_document(document) {}

  const PDFEngineFunctions& m_engine;
  void* m_document;
};

}  // namespace quillmark
