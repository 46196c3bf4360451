#pragma once

#include "app/model/TextAlignment.h"

namespace quillmark {

// How the canvas and the renderer lay out the lines of a text. A value of 0
// for the line-height fields means "not set" (the font's natural line height).
struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::left;
  double lineHeightMultiple = 0;
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;

  bool operator==(const ParagraphStyle&) const = default;
};

// The plain paragraph style of an alignment.
ParagraphStyle paragraphStyle(TextAlignment alignment);
// For the family "Kalam" (exactly), whose natural lines are too tall: line-height
// multiple 0.78 and lines exactly one point size high. Every other font gets
// the plain style.
ParagraphStyle paragraphStyle(TextAlignment alignment, std::string_view fontFamily,
                              double pointSize);

}  // namespace quillmark
