#pragma once

// The one entry point of the PDF renderer's module. The PDF library and what
// only it stands on are loaded with the module, when a PDF is first opened,
// rather than by every start of the program. Nothing crosses the module's
// edge but plain values: no exception, no object of ours; a document is the
// module's own, known here only by its address.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

namespace quillmark {

struct PDFEngineFunctions {
  // Nothing unless the library read the bytes as a whole document.
  void* (*open)(const QByteArray& bytes);
  void (*close)(void* document);
  int (*pageCount)(const void* document);
  // Page `index` (from 0) in points, its rotation honoured.
  QSizeF (*pagePointSize)(const void* document, int index);
  // The page drawn at `size` pixels, transparent where it has no paint; null
  // when the bitmap could not be made.
  QImage (*render)(const void* document, int index, QSize size);
};

inline constexpr const char* pdfEngineSymbol = "quillmarkPDFEngine";
inline constexpr const char* pdfEngineModuleName = "libquillmark_pdf_engine.so";

}  // namespace quillmark
