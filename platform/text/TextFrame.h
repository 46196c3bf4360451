#pragma once

// A laid-out text: immutable once built, so one frame may be read by several
// threads at once. Frame coordinates have their origin at the bottom left of
// the container and y growing upwards; a line's own coordinates have their
// origin on its baseline at the start of the line, y upwards too. Callers
// working top-down turn a frame y into a container y with maxY - y.

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"
#include "platform/text/TextAttributes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainterPath;
class QRawFont;

namespace quillmark {

// The font of one glyph run, described by value: Qt's raw fonts belong to the
// thread that made them, so each thread makes its own from this description.
struct TextRunFont {
  // The face the text asked for, when the run uses it (not a fallback font).
  std::optional<FontFace> face;
  QString family;
  QString styleName;
  int weight = 400;
  bool italic = false;
  double pixelSize = 0;  // equal to the point size: layout runs at 72 dots per inch

  bool operator==(const TextRunFont&) const = default;

  // A raw font for the calling thread, kept in a small per-thread cache.
  QRawFont rawFont() const;
};

struct TextGlyphRun {
  TextRunFont font;
  std::vector<std::uint32_t> glyphs;
  // Each glyph's origin relative to the line origin, y upwards.
  std::vector<Point> positions;

  bool operator==(const TextGlyphRun&) const = default;
};

struct TextFrameLine {
  // The UTF-16 range of the text this line shows (its line break included).
  int start = 0;
  int length = 0;
  // The line's baseline origin in frame coordinates.
  Point origin;
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  // The advance of the whole line, trailing whitespace included.
  double typographicWidth = 0;
  double trailingWhitespaceWidth = 0;
  // The union of the glyph outlines in line coordinates; null when no glyph
  // of the line has an outline (spaces, line breaks).
  Rect glyphBounds = Rect::null();
  std::vector<TextGlyphRun> runs;
  // The caret offset (relative to the origin) of the line's start and end and
  // of every index where a run of whitespace begins or ends, by index.
  std::vector<std::pair<int, double>> edgeOffsets;

  bool operator==(const TextFrameLine&) const = default;

  // The caret offset of a string index: exact at the recorded edges (word
  // starts and ends), interpolated between them otherwise, and held to the
  // line's ends outside its range.
  double offsetForStringIndex(int index) const;
};

// Metrics of the face the text asked for, in points, y upwards.
struct TextFontMetrics {
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  // The centre of the underline relative to the baseline (negative: below).
  double underlinePosition = 0;
  double underlineThickness = 0;

  bool operator==(const TextFontMetrics&) const = default;
};

class TextFrame {
 public:
  TextFrame(QString text, TextAttributes attributes, Size container,
            std::vector<TextFrameLine> lines, TextFontMetrics metrics);

  const QString& text() const { return m_text; }
  const TextAttributes& attributes() const { return m_attributes; }
  Size containerSize() const { return m_container; }
  // Top to bottom; only the lines that fit in the container's height.
  const std::vector<TextFrameLine>& lines() const { return m_lines; }
  const TextFontMetrics& fontMetrics() const { return m_metrics; }

  // The union of the lines' glyph bounds in frame coordinates; null when no
  // line has a glyph with an outline.
  Rect glyphBounds() const;

  // One underline per line in frame coordinates: as long as the line without
  // its trailing whitespace, never thinner than 1.
  std::vector<Rect> underlineRects() const;

  // The outlines of every glyph in frame coordinates, or of one line's glyphs
  // in that line's coordinates; filled with the non-zero winding rule.
  QPainterPath glyphPath() const;
  QPainterPath glyphPath(std::size_t line) const;

  // The bytes a cache should charge for this frame.
  std::size_t approximateCost() const;

 private:
  QString m_text;
  TextAttributes m_attributes;
  Size m_container;
  std::vector<TextFrameLine> m_lines;
  TextFontMetrics m_metrics;
  // Each line's outlines once they have been asked for (short lines only):
  // a frame is drawn again and again, from any thread.
  struct Outlines;
  std::shared_ptr<Outlines> m_outlines;
};

}  // namespace quillmark
