#pragma once

// Small images and PDFs made in memory, so each case states what it holds.

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

namespace quillmark::test {

struct PDFPageSpec {
  double width = 612;
  double height = 792;
  int rotation = 0;
};

// A PDF whose pages each paint a 10-point black square at the bottom left.
QByteArray makePDF(const std::vector<PDFPageSpec>& pages);

// A PDF whose page tree holds `treeEntries` and whose pages each hold their
// entries as written ("/MediaBox [0 0 0 792]"), without contents. With
// `packed`, the catalogue, the tree and the pages lie in a compressed object
// stream found through a cross-reference stream, as PDF 1.5 writers do.
// Objects after the pages can be added with `extraObjects` (numbered on from
// 3 + the number of pages).
enum class PDFObjects : int { plain = 0, packed = 1 };
QByteArray makePDFWithPages(const std::vector<QByteArray>& pageEntries,
                            const QByteArray& treeEntries = {},
                            PDFObjects layout = PDFObjects::plain,
                            const std::vector<QByteArray>& extraObjects = {});

// A PDF of the given objects, numbered from 1, whose trailer names object
// `root` as the catalogue; laid out as makePDFWithPages does.
QByteArray makePDFFromObjects(const std::vector<QByteArray>& bodies,
                              PDFObjects layout = PDFObjects::plain, int root = 1);

// A PNG holding only its signature, a header chunk of the given size and bit
// depth (colour type RGBA) and a truncated data chunk: enough for the header
// checks, never decodable.
QByteArray makePNGHeaderOnly(int width, int height, int bitDepth);

// An 8-bit RGBA PNG of the given size whose one image data stream goes on
// `surplus` zero bytes beyond the rows its header declares.
QByteArray makePNGWithSurplusData(int width, int height, qsizetype surplus);

// One PNG chunk of `type` holding `payload`, its checksum computed.
QByteArray pngChunk(const QByteArray& type, const QByteArray& payload);
// The PNG with `chunks` placed right after its header chunk.
QByteArray withChunksAfterHeader(const QByteArray& png, const QByteArray& chunks);

// `image` encoded in `format`; `dotsPerInch` stored when given (PNG without it
// carries no resolution chunk at all).
QByteArray encode(const QImage& image, const char* format, std::optional<int> dotsPerInch);

// A JPEG of `image` with an EXIF orientation tag.
QByteArray makeJPEGWithOrientation(const QImage& image, int orientation);

}  // namespace quillmark::test
