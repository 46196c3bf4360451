#pragma once
// What a drag out of the editor carries, and the work that makes it: the
// 180-pixel preview shown under the pointer, and the preparation that writes
// the full-resolution PNG into the temporary export store with its TIFF
// beside it. A prepared drag offers the file's URI at once and the PNG and
// TIFF bytes on request. X11 has no file promises: an unprepared drag offers
// the URI on request, after waiting a bounded time for the preparation, and
// nothing when it does not finish.
#include "app/editor/output/ScreenshotFiles.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/ExportArtifact.h"
#include "platform/tasks/Task.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace quillmark {

class DragMimeData;
class ExportPipeline;

inline const QString uriListType = QStringLiteral("text/uri-list");
inline const QString tiffType = QStringLiteral("image/tiff");

// One finished preparation; its file stays retained in the store until the
// last reference goes.
struct PreparedImageDrag {
  PreparedImageDrag(ExportArtifact artifact, QByteArray tiff, std::filesystem::path url,
                    bool isScreenCapture);
  ~PreparedImageDrag();
  PreparedImageDrag(const PreparedImageDrag&) = delete;
  PreparedImageDrag& operator=(const PreparedImageDrag&) = delete;

  const ExportArtifact artifact;  // the full PNG, and the drag's preview as thumbnail
  const QByteArray tiff;
  const std::filesystem::path url;
  const bool isScreenCapture;
};
using PreparedDrag = std::shared_ptr<const PreparedImageDrag>;

// The bytes a prepared drag writes for each format; URI list, PNG, TIFF.
DragMimeData* makePreparedDragData(const PreparedDrag& prepared);

class ImageDragPayload {
 public:
  static constexpr std::chrono::seconds preparationWait{10};

  ImageDragPayload(QImage thumbnail, std::optional<TaskHandle<QImage>> preview,
                   TaskHandle<PreparedDrag> preparation, PreparedDrag ready, QString fileName);

  const QImage& thumbnail() const { return m_thumbnail; }
  const std::optional<TaskHandle<QImage>>& preview() const { return m_preview; }
  const TaskHandle<PreparedDrag>& preparation() const { return m_preparation; }
  const PreparedDrag& ready() const { return m_ready; }
  const QString& fileName() const { return m_fileName; }

  // The image the drag shows now and where the pointer holds it; a drag
  // cannot change its image once started, so the payload keeps the latest.
  const QImage& dragImage() const { return m_dragImage; }
  QPoint grabPoint() const { return m_grabPoint; }
  void setDraggingImage(const QImage& image, QPoint grabPoint);

  // What the drag hands over (the drag owns it). `wait` bounds how long an
  // unprepared drag's URI request waits for the preparation.
  DragMimeData* pasteboardWriter(std::chrono::milliseconds wait = preparationWait) const;
  // The preparation's outcome once it has one.
  std::optional<PreparedDrag> preparedResult() const;

 private:
  struct Outcome;
  QImage m_thumbnail;
  std::optional<TaskHandle<QImage>> m_preview;
  TaskHandle<PreparedDrag> m_preparation;
  PreparedDrag m_ready;
  QString m_fileName;
  QImage m_dragImage;
  QPoint m_grabPoint;
  std::shared_ptr<Outcome> m_outcome;
};

namespace ImageDragRenderer {

constexpr double previewLimit = 180;

// The 64-pixel icon of a PNG file, shown before any preview exists.
const QImage& placeholderIcon();
// The snapshot at most 180 pixels on its longer side. Throws RenderFailure.
Task<QImage> renderPreview(CaptureSnapshot snapshot, CancellationToken cancellation);
// The full-resolution PNG from the pipeline, its TIFF, and the PNG written
// to the temporary export store. Throws RenderFailure, CancellationError and
// the store's failure as std::runtime_error.
Task<PreparedDrag> prepare(CaptureSnapshot snapshot, QImage thumbnail, ExportPipeline& pipeline,
                           CancellationToken cancellation);

}  // namespace ImageDragRenderer

}  // namespace quillmark
