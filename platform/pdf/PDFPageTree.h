#pragma once

// The page tree of a PDF as qpdf reads the file: the current revision,
// decrypted with the empty password where the file is encrypted, object
// streams of any filter included. The PDF library puts a letter-size page in
// place of a page whose box is empty, and may follow an unsound tree
// forever, so the worker reads the tree here first.

#include <QSizeF>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::PDFPageTree {

// Pages in order, each with the size of its crop box within its media box
// (either inherited through the tree as PDF allows), or nothing when the
// page states no box of four numbers. Nothing at all when the file cannot
// be read or its tree is unsound: a node reached twice (a cycle, or one
// shared by two parents), a page with kids of its own, a kid that is no
// dictionary, nesting deeper than `maximumDepth`, or a node whose /Count is
// not the number of pages beneath it.
std::optional<std::vector<std::optional<QSizeF>>> read(const char* data, std::size_t size);

// The file read once for looking up single pages: the box of page `index`
// (from 0) alone, as `read` gives it, found by following the tree's counts
// down to it, a path of some dozen objects where `read` takes every page of
// the file. Nothing when that path cannot be followed soundly (a node met
// twice on it, a kid without a count, nesting deeper than `maximumDepth`,
// no such page); `read` then decides. One thread at a time.
class PageLookup {
 public:
  // `data` must outlive the lookup.
  PageLookup(const char* data, std::size_t size);
  ~PageLookup();
  PageLookup(const PageLookup&) = delete;
  PageLookup& operator=(const PageLookup&) = delete;

  std::optional<std::optional<QSizeF>> pageAt(std::size_t index);

 private:
  struct File;
  std::unique_ptr<File> m_file;
};

// The file written anew by qpdf, unencrypted, in the plain form every reader
// takes: for a file that qpdf reads and the PDF library does not. Nothing
// when qpdf cannot write it.
std::optional<std::string> rewritten(const char* data, std::size_t size);

inline constexpr int maximumDepth = 32;
inline constexpr int maximumPages = 1'000'000;

}  // namespace quillmark::PDFPageTree
