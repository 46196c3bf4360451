#pragma once

// The box a PDF page declares in the file itself. The PDF library gives a
// page whose box is empty a default letter size, so the import reads the box
// from the page's own objects to refuse such pages rather than show a blank
// page of a size the file never stated.

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace quillmark::PDFPageBox {

// The width and height of the page's crop box, else its media box (either
// inherited through the page tree as PDF allows), for the page at a
// zero-based index; nothing when the file's structure cannot be followed
// that far or the page states no box of four numbers.
std::optional<QSizeF> declaredSize(const QByteArray& pdf, int pageIndex);

}  // namespace quillmark::PDFPageBox
