#pragma once

// Text annotations laid out through the process's one text layout: where the
// text is laid out, the size it needs, where its glyphs, underlines and
// baselines lie. Callers pass annotations as drawn (normalised by the
// snapshot); fontSize is used as it stands. Canvas coordinates are the
// annotation's own, y downwards. Pure and safe on any thread.

#include <memory>
#include <vector>

class QString;

namespace quillmark {

struct Annotation;
struct Rect;
struct Size;
struct TextAttributes;
class TextFrame;

namespace CompositionRenderer {

// The rect the text is laid out in: the box spanned by start and end, at
// least 1 wide and high; a banner without title, or plain text on a backdrop,
// without a fixed box height, narrows to its text (never wider than the box).
Rect textContainerRect(const Annotation& annotation);

// The size the text needs at the container's width; for title banners the
// size of title and description together.
Size measuredTextSize(const Annotation& annotation);

// The rect the glyphs occupy, in canvas coordinates; the container rect when
// there are no glyphs.
Rect textFrame(const Annotation& annotation);

// The unrotated rect of the laid-out text as the box and the canvas see it;
// the null rect when nothing is laid out.
Rect textLayoutRect(const Annotation& annotation);

// The y of the first and the last baseline in canvas coordinates (one value
// when they coincide, none when nothing is laid out); for title banners the
// title's, then the description's.
std::vector<double> textBaselines(const Annotation& annotation);

// The y of every laid-out line's baseline in canvas coordinates, in line
// order; for title banners the title's lines, then the description's.
std::vector<double> textLineRects(const Annotation& annotation);

// The frame construction shared by every layout of text annotations.
std::shared_ptr<const TextFrame> cachedTextFrame(const QString& text,
                                                 const TextAttributes& attributes,
                                                 const Size& container);

}  // namespace CompositionRenderer
}  // namespace quillmark
