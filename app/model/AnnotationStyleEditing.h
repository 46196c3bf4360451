#pragma once

// Style edits and new annotations sized in screen terms: strokes that look the
// same on screen whatever the image's size and the view's zoom, dashed borders
// wide enough for their dashes. Pure: annotations in, annotations out.

#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

#include <optional>
#include <span>

namespace quillmark {

struct Annotation;
struct CaptureSnapshot;
class ToolStyleChange;

namespace AnnotationStyleEditing {

// The view an edit is made in.
struct Context {
  // Image points per screen-sized stroke unit.
  double strokeScale = 1;
  // View points per image point.
  double viewScale = 1;
  // Device pixels per view point.
  double backingScale = 2;
  std::optional<Rect> canvasBounds;
  // The visible part of the canvas.
  std::optional<Size> viewportSize;
  // Around the picture, in view points.
  double margin = 22;
  double magnification = 1;

  bool operator==(const Context&) const = default;

  // For callers without a view (the assistant workspace).
  static Context defaultContext() { return {}; }
};

enum class TextBoxFit : int {
  keep = 0,
  // Refit a text's box to its text after the changes.
  refit = 1,
};

// The context with its stroke and view scales worked out for the snapshot;
// unchanged without canvas bounds or a viewport, the default context when the
// view scale comes out not positive.
Context metrics(const Context& context, const CaptureSnapshot& snapshot);

// A new annotation prepared for the snapshot and the view.
Annotation configuredForCanvas(const Annotation& annotation, const CaptureSnapshot& snapshot,
                               const Context& context);

// The annotation with the changes applied in order and its view-dependent
// sizes kept; stored is the document's copy of the same annotation, when it
// has one.
Annotation applying(std::span<const ToolStyleChange> changes, const Annotation& annotation,
                    const Annotation* stored, const CaptureSnapshot& snapshot,
                    const Context& context, TextBoxFit fit);

// A copy moved so that a text's box stays on the composed canvas; other
// tools, and texts without a box, are returned as they are.
Annotation constrainedToCanvas(const Annotation& annotation, const CaptureSnapshot& snapshot);

}  // namespace AnnotationStyleEditing
}  // namespace quillmark
