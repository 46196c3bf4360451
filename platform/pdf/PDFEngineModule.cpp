// Built as a module of its own: see PDFEngine.h.
#include "platform/pdf/PDFEngine.h"

#include <QBuffer>
#include <QPdfDocument>

namespace quillmark {

namespace {

// The buffer outlives the document that reads from it.
struct Document {
  QBuffer buffer;
  QPdfDocument document;
};

void* openDocument(const QByteArray& bytes) {
  auto* opened = new Document;
  opened->buffer.setData(bytes);
  if (opened->buffer.open(QIODevice::ReadOnly)) {
    opened->document.load(&opened->buffer);
    if (opened->document.status() == QPdfDocument::Status::Ready &&
        opened->document.error() == QPdfDocument::Error::None)
      return opened;
  }
  delete opened;
  return nullptr;
}

void closeDocument(void* document) {
  delete static_cast<Document*>(document);
}

const QPdfDocument& of(const void* document) {
  return static_cast<const Document*>(document)->document;
}

int pageCount(const void* document) {
  return of(document).pageCount();
}

QSizeF pagePointSize(const void* document, int index) {
  return of(document).pagePointSize(index);
}

QImage render(const void* document, int index, QSize size) {
  // Rendering changes nothing a caller sees; the library's call is not const.
  return const_cast<QPdfDocument&>(of(document)).render(index, size);
}

constexpr PDFEngineFunctions functions{&openDocument, &closeDocument, &pageCount, &pagePointSize, &render};

}  // namespace

}  // namespace quillmark

extern "C" __attribute__((visibility("default"))) const quillmark::PDFEngineFunctions*
quillmarkPDFEngine() {
  return &quillmark::functions;
}
