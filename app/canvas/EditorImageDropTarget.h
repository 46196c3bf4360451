#pragma once

// What the in-place text view asks of the editor window when something is
// dragged onto it: the window's drop-target handling of the control kit,
// extended by the question whether the data can be imported and the prepare
// and perform steps of a drop. The editor window implements it; without such
// a window an image dropped on the text view is refused.

#include "app/chrome/EditorDropTarget.h"

class QMimeData;

namespace quillmark {

class EditorImageDropTarget : public EditorDropTarget {
 public:
  // Whether the data holds an image, an image file or a PDF the editor imports.
  virtual bool canImportPasteboard(const QMimeData& data) const = 0;
  // The same evaluation as updateDropTarget, as the answer to a drop about to happen.
  virtual bool prepareForDragOperation(const QMimeData& data) = 0;
  // Hides the drop overlay, evaluates again and imports through the window's
  // import hook; false without a hook or when the data cannot be imported.
  virtual bool performDragOperation(const QMimeData& data) = 0;
};

}  // namespace quillmark
