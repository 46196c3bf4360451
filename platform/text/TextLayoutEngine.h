#pragma once

// The one text layout of the process: the canvas, the model's geometry, the
// renderer and export all measure and lay out through here, so they agree on
// every line. Frames and measured sizes are kept in two process-wide caches,
// safe for concurrent use; texts longer than maximumCachedLength UTF-16 code
// units are laid out afresh each time and never cached. Callable from any
// thread once the QGuiApplication exists.

#include "platform/geometry/Size.h"
#include "platform/text/TextFrame.h"

#include <cstddef>
#include <memory>

class QString;

namespace quillmark {

struct TextAttributes;

struct TextLayoutStatistics {
  std::size_t frameHits = 0;
  std::size_t frameMisses = 0;
  std::size_t sizeHits = 0;
  std::size_t sizeMisses = 0;

  bool operator==(const TextLayoutStatistics&) const = default;
};

class TextLayoutEngine {
 public:
  static constexpr int maximumCachedLength = 8192;
  // Frame cache: 128 frames, 2 MiB; a frame costs max(64 n, 256) for n code units.
  static constexpr std::size_t frameCacheCount = 128;
  static constexpr std::size_t frameCacheCost = 0x200000;
  // Size cache: 256 sizes, 2 MiB; a size costs max(2 n, 128).
  static constexpr std::size_t sizeCacheCount = 256;
  static constexpr std::size_t sizeCacheCost = 0x200000;
  // Widths beyond this are laid out at this width (Qt's fixed-point limit).
  static constexpr double maximumLayoutWidth = 1'000'000;

  // The text laid out from the top of a container of the given size, lines
  // wrapped at its width (at word boundaries, inside a word only when the word
  // alone is too wide) and kept only while they fit in its height. A width or
  // height that is not a number, or not positive, lays out no line.
  static std::shared_ptr<const TextFrame> frame(const QString& text,
                                                const TextAttributes& attributes, Size container);

  // The size the text needs when wrapped at the width: the widest line without
  // its trailing whitespace, counting how far its glyphs overhang their
  // advances where that decides the wrapping, and the sum of the line heights.
  // A frame of this size lays out the same lines, every character included.
  // Zero for empty text or a size that cannot be laid out.
  static Size measure(const QString& text, const TextAttributes& attributes,
                      double widthConstraint);

  // The text as one line, line breaks in it not honoured, origin (0, 0): the
  // first line when the text is wider than maximumLayoutWidth. Not cached.
  static TextFrameLine singleLine(const QString& text, const TextAttributes& attributes);

  static TextLayoutStatistics statistics();
  // Empties both caches (the statistics stay).
  static void clearCaches();
};

}  // namespace quillmark
