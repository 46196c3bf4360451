// PDF bytes from anywhere as the PDF worker reads them, in this process so
// that the fuzzer sees qpdf's and the PDF library's code: qpdf's page tree,
// the library's load (of the file, else of qpdf's rewrite of it), each
// page's size and a small drawing of the first pages. The worker is ended
// at its time bound; what crashes or corrupts memory here would take it over.

#include "platform/pdf/PDFPageTree.h"
#include "tests/fuzz/FuzzGuiApplication.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Small enough to draw many inputs a second, large enough to run the
// library's painting of every operator.
constexpr double kLargestSide = 96;
constexpr int kPagesDrawn = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const char* bytes = reinterpret_cast<const char*>(data);
  const auto tree = PDFPageTree::read(bytes, size);
  if (!tree || tree->empty()) return 0;
  QBuffer buffer;
  QPdfDocument document;
  const auto load = [&](QByteArray contents) {
    document.close();
    buffer.close();
    buffer.setData(std::move(contents));
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready &&
           document.error() == QPdfDocument::Error::None &&
           document.pageCount() == int(tree->size());
  };
  bool loaded = load(QByteArray::fromRawData(bytes, qsizetype(size)));
  if (!loaded) {
    if (std::optional<std::string> plain = PDFPageTree::rewritten(bytes, size))
      loaded = load(QByteArray(plain->data(), qsizetype(plain->size())));
  }
  if (!loaded) return 0;
  const int drawn = std::min(document.pageCount(), kPagesDrawn);
  for (int index = 0; index < document.pageCount(); ++index) {
    const QSizeF points = document.pagePointSize(index);
    if (index >= drawn) continue;
    if (!std::isfinite(points.width()) || !std::isfinite(points.height()) || points.width() <= 0 ||
        points.height() <= 0)
      continue;
    const double scale = kLargestSide / std::max(points.width(), points.height());
    const QSize pixels(std::max(1, int(std::ceil(points.width() * scale))),
                       std::max(1, int(std::ceil(points.height() * scale))));
    const QImage image = document.render(index, pixels);
    fuzz::check(image.isNull() || image.size() == pixels, "a page drawn at another size");
  }
  document.close();
  return 0;
}
