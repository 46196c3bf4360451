#pragma once

#include <QByteArray>

#include <utility>

namespace quillmark {

// The PDF behind a document that shows a PDF page. Documents compare PDFs by
// object identity (two objects with equal data are different PDFs), so it is
// held by std::shared_ptr<const ImportedPDF> and never copied; it never
// changes after creation and may be shared between threads.
class ImportedPDF {
 public:
  ImportedPDF(QByteArray data, int pageCount) : m_data(std::move(data)), m_pageCount(pageCount) {}
  ImportedPDF(const ImportedPDF&) = delete;
  ImportedPDF& operator=(const ImportedPDF&) = delete;

  // The bytes of the whole PDF file.
  const QByteArray& data() const { return m_data; }
  int pageCount() const { return m_pageCount; }

 private:
  const QByteArray m_data;
  const int m_pageCount;
};

}  // namespace quillmark
