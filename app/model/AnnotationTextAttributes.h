#pragma once

// The layout attributes of a text annotation's string.

namespace quillmark {

struct Annotation;
struct Ink;
struct TextAttributes;
struct TextColor;

namespace CompositionRenderer {

// The annotation's text face at its fontSize, its alignment, the line spacing
// of its paragraph style, and the given foreground colour and underlining.
TextAttributes textAttributes(const Annotation& annotation, const Ink& foreground, bool underline);

TextColor textColor(const Ink& ink);

}  // namespace CompositionRenderer
}  // namespace quillmark
