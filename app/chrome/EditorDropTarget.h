#pragma once

// What the kit's header surface needs of the editor window it sits in: the
// window decides whether a drag holds something it can import and shows its
// drop overlay. The editor window implements this; a header in any other
// window refuses drags.

#include <QStringList>

class QMimeData;

namespace quillmark {

class EditorDropTarget {
 public:
  virtual ~EditorDropTarget() = default;

  // Whether a drop of this data would be accepted; shows or hides the drop
  // overlay when that answer changes.
  virtual bool updateDropTarget(const QMimeData& data) = 0;
  // Hides the overlay, then imports; whether it imported.
  virtual bool acceptDrop(const QMimeData& data) = 0;
  virtual bool isDropTargetActive() const = 0;
  // False hides the drop overlay.
  virtual void setDropTargetActive(bool active) = 0;
};

// The kinds of data the editor imports from, the dragged types of the
// header: file URLs, PDF, PNG, TIFF, then every image type the image reader
// knows.
namespace ImageImportSource {
QStringList readablePasteboardTypes();
}

}  // namespace quillmark
