#pragma once

// The PDF page tree as the file itself states it. The PDF library gives a
// page whose box is empty a default letter size, so the import reads the box
// from the page's own objects to refuse such pages rather than show a blank
// page of a size the file never stated; and it checks the tree's shape here
// before the library is given a file whose tree it would follow forever.

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace quillmark::PDFPageBox {

// The width and height of the page's crop box, else its media box (either
// inherited through the page tree as PDF allows), for the page at a
// zero-based index; nothing when the file's structure cannot be followed
// that far or the page states no box of four numbers.
std::optional<QSizeF> declaredSize(const QByteArray& pdf, int pageIndex);

// The number of pages in the file's page tree, when that tree is sound: the
// catalogue is found, no node is reached twice (a node listing itself or an
// ancestor, or one shared by two parents), it nests no deeper than the
// reader follows, and every node's /Count is the number of pages beneath
// it; and so whichever definition of an object the library reads, where a
// file defines one more than once. Nothing otherwise, and nothing for a file
// with an object stream this reader cannot open: the PDF library can loop
// forever on such a tree, so the import refuses it before the library
// reads the file.
std::optional<int> pageCount(const QByteArray& pdf);

}  // namespace quillmark::PDFPageBox
