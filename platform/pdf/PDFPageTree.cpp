/*
 * Reads a PDF's page tree with qpdf in two ways, and can also write the file anew. One way walks
 * the whole tree and checks it as it goes; the other trusts the stated counts and goes down a
 * single branch to one page. Both carry the nearest boxes down from parent to child and size a
 * page through the same helper, so a page reached either way gets the same size. Every entry point
 * turns a standard exception from qpdf into an empty result; only the lookup keeps its parsed file
 * between calls.
 */
#include "platform/pdf/PDFPageTree.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QRectF>

#include <algorithm>
#include <exception>
#include <set>

namespace quillmark::PDFPageTree {

namespace {

std::optional<QRectF> box(QPDFObjectHandle value) {
  if (!value.isArray() || value.getArrayNItems() != 4) return std::nullopt;
  double corners[4];
  for (int index = 0; index < 4; ++index) {
    QPDFObjectHandle corner = value.getArrayItem(index);
    if (!corner.isNumber()) return std::nullopt;
    corners[index] = corner.getNumericValue();
  }
  // Corners may come in either order.
  return QRectF(QPointF(std::min(corners[0], corners[2]), std::min(corners[1], corners[3])),
                QPointF(std::max(corners[0], corners[2]), std::max(corners[1], corners[3])));
}

// The crop box as it shows: within the media box.
std::optional<QSizeF> visibleSize(QPDFObjectHandle mediaBox, QPDFObjectHandle cropBox) {
  const std::optional<QRectF> media = box(mediaBox);
  const std::optional<QRectF> crop = box(cropBox);
  if (!crop) return media ? std::optional<QSizeF>(media->size()) : std::nullopt;
  if (!media) return crop->size();
  // A media box of 0 0 612 792 with a crop box of 100 100 700 500 gives a width of 612 - 100 = 512
  // and a height of 500 - 100 = 400.
  const double width =
      std::min(crop->right(), media->right()) - std::max(crop->left(), media->left());
  const double height =
      std::min(crop->bottom(), media->bottom()) - std::max(crop->top(), media->top());
  // Boxes that do not overlap give a negative difference, held at zero: the page then has an empty
  // size, which is not the same as having no box.
  return QSizeF(std::max(width, 0.0), std::max(height, 0.0));
}

// Depth-first through the tree, carrying the inherited boxes. Each node is
// visited once, so the work is bounded by the file's objects.
struct Walk {
  std::set<QPDFObjGen> visited;
  std::vector<std::optional<QSizeF>> pages;

  bool visit(QPDFObjectHandle node, QPDFObjectHandle mediaBox, QPDFObjectHandle cropBox,
             int depth) {
    if (depth > maximumDepth || !node.isDictionary()) return false;
    // A node met again is a cycle or a node shared by two parents.
    if (node.isIndirect() && !visited.insert(node.getObjGen()).second) return false;
    // The handles are this call's own copies, so a box set here reaches the node's descendants but
    // not its siblings. A malformed box replaces the inherited one too.
    if (node.hasKey("/MediaBox")) mediaBox = node.getKey("/MediaBox");
    if (node.hasKey("/CropBox")) cropBox = node.getKey("/CropBox");
    const bool isPage = node.getKey("/Type").isNameAndEquals("/Page");
    // A page with kids of its own may be walked as a page here and as a tree
    // by the library.
    if (isPage && node.hasKey("/Kids")) return false;
    QPDFObjectHandle kids = node.getKey("/Kids");
    // A node without an array of kids counts as a page, whatever its type says.
    if (isPage || !kids.isArray()) {
      pages.push_back(visibleSize(mediaBox, cropBox));
      return pages.size() <= std::size_t(maximumPages);
    }
    // Pages are gathered in one list for the whole walk, so a node's share is the growth: 5 before
    // and 8 after must match a count of 3.
    const std::size_t before = pages.size();
    const int count = kids.getArrayNItems();
    for (int index = 0; index < count; ++index) {
      if (!visit(kids.getArrayItem(index), mediaBox, cropBox, depth + 1)) return false;
    }
    QPDFObjectHandle stated = node.getKey("/Count");
    if (stated.isNull()) return true;
    return stated.isInteger() &&
           stated.getIntValue() == static_cast<long long>(pages.size() - before);
  }
};

}  // namespace

std::optional<std::vector<std::optional<QSizeF>>> read(const char* data, std::size_t size) {
  try {
    QPDF file;
    file.setSuppressWarnings(true);
    file.processMemoryFile("document", data, size, "");
    QPDFObjectHandle root = file.getRoot();
    Walk walk;
    if (!walk.visit(root.getKey("/Pages"), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull(),
                    0))
      return std::nullopt;
    // A member is not moved implicitly on return; without the move the whole list would be copied.
    return std::move(walk.pages);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct PageLookup::File {
  // Nothing when qpdf cannot read the file.
  std::optional<QPDF> reader;
};

PageLookup::PageLookup(const char* data, std::size_t size) : m_file(std::make_unique<File>()) {
  try {
    m_file->reader.emplace();
    m_file->reader->setSuppressWarnings(true);
    m_file->reader->processMemoryFile("document", data, size, "");
  } catch (const std::exception&) {
    m_file->reader.reset();
  }
}

// Defined here because the unique_ptr can delete File only where that type is complete.
PageLookup::~PageLookup() = default;

std::optional<std::optional<QSizeF>> PageLookup::pageAt(std::size_t index) {
  if (!m_file->reader) return std::nullopt;
  try {
    QPDFObjectHandle node = m_file->reader->getRoot().getKey("/Pages");
    QPDFObjectHandle mediaBox = QPDFObjectHandle::newNull();
    QPDFObjectHandle cropBox = QPDFObjectHandle::newNull();
    std::set<QPDFObjGen> path;
    const auto isLeaf = [](QPDFObjectHandle candidate) {
      return candidate.getKey("/Type").isNameAndEquals("/Page") ||
             !candidate.getKey("/Kids").isArray();
    };
    for (int depth = 0;; ++depth) {
      if (depth > maximumDepth || !node.isDictionary()) return std::nullopt;
      if (node.isIndirect() && !path.insert(node.getObjGen()).second) return std::nullopt;
      if (node.hasKey("/MediaBox")) mediaBox = node.getKey("/MediaBox");
      if (node.hasKey("/CropBox")) cropBox = node.getKey("/CropBox");
      if (isLeaf(node)) {
        // The index has been reduced on the way down, so at a leaf it must be zero; a root that is
        // itself a page answers for index 0 alone.
        if (node.hasKey("/Kids") || index != 0) return std::nullopt;
        return std::optional<std::optional<QSizeF>>(visibleSize(mediaBox, cropBox));
      }
      QPDFObjectHandle kids = node.getKey("/Kids");
      const int count = kids.getArrayNItems();
      bool found = false;
      for (int at = 0; at < count && !found; ++at) {
        QPDFObjectHandle kid = kids.getArrayItem(at);
        if (!kid.isDictionary()) return std::nullopt;
        long long pages = 1;
        if (!isLeaf(kid)) {
          QPDFObjectHandle stated = kid.getKey("/Count");
          // A negative count would raise the remaining index instead of lowering it.
          if (!stated.isInteger() || stated.getIntValue() < 0) return std::nullopt;
          pages = stated.getIntValue();
        }
        // Index 7 over kids of 3, 0 and 6 pages becomes 4, stays 4, then goes into the third kid
        // as its page 4.
        if (static_cast<long long>(index) < pages) {
          node = kid;
          found = true;
        } else {
          index -= std::size_t(pages);
        }
      }
      if (!found) return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> rewritten(const char* data, std::size_t size) {
  try {
    QPDF file;
    file.setSuppressWarnings(true);
    file.processMemoryFile("document", data, size, "");
    QPDFWriter writer(file);
    writer.setOutputMemory();
    // The writer keeps the source's encryption by default.
    writer.setPreserveEncryption(false);
    writer.write();
    const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillmark::PDFPageTree
