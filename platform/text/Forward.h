#pragma once

namespace quillmark {

struct FontFace;
struct FontTraits;
struct FontAlias;
struct FontRegistration;
class FontRegistry;

enum class TextLayoutAlignment : int;
struct TextLineSpacing;
struct TextColor;
struct TextAttributes;
struct TextRunFont;
struct TextGlyphRun;
struct TextFrameLine;
struct TextFontMetrics;
class TextFrame;
struct TextLayoutStatistics;
class TextLayoutEngine;

}  // namespace quillmark
