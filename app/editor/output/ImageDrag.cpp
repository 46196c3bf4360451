/*
 * Prepares an image for dragging and hands it to the drop target as MIME data. The prepare
 * coroutine turns a snapshot into a PNG file in the temporary store plus TIFF bytes, and wraps
 * them in an object whose destruction releases the file. A payload holds either such a finished
 * object or a preparation still running; in the second case a small watcher task records the
 * result in a shared Outcome. The MIME callbacks read from the object or the Outcome when the
 * target asks for data.
 */
#include "app/editor/output/ImageDrag.h"

#include "app/chrome/ControlImage.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/Pasteboard.h"
#include "app/editor/output/TemporaryExportStore.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/ExportPipeline.h"
#include "platform/desktop/DragMimeData.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QImageWriter>
#include <QPainter>
#include <QUrl>

#include <stdexcept>

namespace quillmark {

namespace {

// A text/uri-list entry is an encoded URI ended by CR and LF, so a space in the path is written as
// %20.
QByteArray uriList(const std::filesystem::path& file) {
  return QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded() + "\r\n";
}

}  // namespace

// Takes over the duty to release the file: from here on the destructor does it, so the creator
// must not release the same file as well.
PreparedImageDrag::PreparedImageDrag(ExportArtifact artifact, QByteArray tiff,
                                     std::filesystem::path url, bool isScreenCapture)
    : artifact(std::move(artifact)),
      tiff(std::move(tiff)),
      url(std::move(url)),
      isScreenCapture(isScreenCapture) {}

PreparedImageDrag::~PreparedImageDrag() {
  // Nobody can wait here: the release reaches the store a moment later.
  TemporaryExportStore::shared().releaseLater(url);
}

DragMimeData* makePreparedDragData(const PreparedDrag& prepared) {
  auto* data = new DragMimeData;
  // Each callback holds its own shared reference, so the file stays retained as long as the MIME
  // data exists, even after the payload is gone.
  data->offer(uriListType, [prepared] { return uriList(prepared->url); });
  data->offer(pngPasteboardType, [prepared] { return prepared->artifact.png; });
  data->offer(tiffType, [prepared] { return prepared->tiff; });
  return data;
}

// Shared by the payload, its watcher and the MIME callbacks, so it outlives whichever goes first.
// The fields have no lock, so writer and readers have to run on one thread; drag is set before
// finished, and readers test finished first.
struct ImageDragPayload::Outcome {
  bool finished = false;
  PreparedDrag drag;  // none when the preparation failed
};

// The grab point is the thumbnail's middle, but at most 20 from the left and top: 180 x 30 gives
// (20, 15). It reads m_thumbnail because the parameter has already been moved from, which relies
// on that member being declared first.
ImageDragPayload::ImageDragPayload(QImage thumbnail, std::optional<TaskHandle<QImage>> preview,
                                   TaskHandle<PreparedDrag> preparation, PreparedDrag ready,
                                   QString fileName)
    : m_thumbnail(std::move(thumbnail)),
      m_preview(std::move(preview)),
      m_preparation(std::move(preparation)),
      m_ready(std::move(ready)),
      m_fileName(std::move(fileName)),
      m_dragImage(m_thumbnail),
      m_grabPoint(std::min(m_thumbnail.width() / 2, 20), std::min(m_thumbnail.height() / 2, 20)),
      m_outcome(std::make_shared<Outcome>()) {
  if (m_ready) {
    m_outcome->finished = true;
    m_outcome->drag = m_ready;
    return;
  }
  // Watches the preparation, so a later request for the file finds it.
  const std::shared_ptr<Outcome> outcome = m_outcome;
  const TaskHandle<PreparedDrag> watched = m_preparation;
  // Captures the two shared handles and not the payload, which may be destroyed before the
  // preparation ends.
  startTask([outcome, watched]() -> Task<> {
    // A failure or cancellation is swallowed here and leaves drag empty. finished is still set, so
    // a waiting request ends at once and does not use up its time.
    try {
      outcome->drag = co_await watched.value();
    } catch (...) {
    }
    outcome->finished = true;
  });
}

void ImageDragPayload::setDraggingImage(const QImage& image, QPoint grabPoint) {
  m_dragImage = image;
  m_grabPoint = grabPoint;
}

// Three answers: nullopt while the preparation runs, an engaged optional holding a null pointer
// when it failed, and the prepared drag otherwise.
std::optional<PreparedDrag> ImageDragPayload::preparedResult() const {
  if (!m_outcome->finished) return std::nullopt;
  return m_outcome->drag;
}

// With a ready drag all three formats are offered, otherwise only the URI list. A wait of 0 only
// looks at the outcome and runs no events.
DragMimeData* ImageDragPayload::pasteboardWriter(std::chrono::milliseconds wait) const {
  if (m_ready) return makePreparedDragData(m_ready);
  auto* data = new DragMimeData;
  const std::shared_ptr<Outcome> outcome = m_outcome;
  data->offer(uriListType, [outcome, wait]() -> QByteArray {
    // Asked for during the drop: the preparation may still be writing.
    QElapsedTimer waited;
    waited.start();
    // Events are processed while waiting, so other handlers can run inside this call. The time is
    // checked between passes, so a slow handler can stretch the wait.
    while (!outcome->finished && waited.elapsed() < wait.count()) {
      QEventLoop loop;
      loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    // A timeout and a failed preparation look the same to the target: no bytes.
    if (!outcome->finished || !outcome->drag) return {};
    return uriList(outcome->drag->url);
  });
  return data;
}

namespace ImageDragRenderer {

// Built once, on the first call, and kept for the life of the program, so the reference stays
// valid. The theme's PNG icon is tried first, then its general image icon, then the drawn page,
// which is centred in the 64-pixel square.
const QImage& placeholderIcon() {
  static const QImage icon = [] {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon themed = QIcon::fromTheme(QStringLiteral("image-png"),
                                          QIcon::fromTheme(QStringLiteral("image-x-generic")));
    if (!themed.isNull()) {
      themed.paint(&painter, QRect(0, 0, 64, 64));
    } else {
      // A page with a picture, as a file manager would show a PNG.
      painter.setPen(QPen(QColor(150, 160, 175), 1.5));
      painter.setBrush(QColor(250, 251, 253));
      painter.drawRoundedRect(QRectF(12.5, 6.5, 39, 51), 4, 4);
      ControlImage::symbol(QStringLiteral("photo"), 24)
          .drawTinted(painter, QRectF(20, 20, 24, 24), QColor(66, 133, 244));
    }
    return image;
  }();
  return icon;
}

Task<QImage> renderPreview(CaptureSnapshot snapshot, CancellationToken cancellation) {
  cancellation.throwIfCancelled();
  const auto render = [](const CaptureSnapshot& shot, const CancellationToken& token) {
    token.throwIfCancelled();
    return CompositionRenderer::renderImage(shot, previewLimit, RenderResolution::limited);
  };
  Expected<QImage, RenderError> image = co_await runInBackground(render, snapshot, cancellation);
  // Checked before the error, so a render that failed after being cancelled is reported as
  // cancelled.
  cancellation.throwIfCancelled();
  if (!image) throw RenderFailure(image.error());
  co_return std::move(image.value());
}

// Runs in a fixed order: refuse what cannot be rendered, get the PNG, then write the file and
// encode the TIFF side by side. The thumbnail passed in, not one from the pipeline, goes into the
// result.
Task<PreparedDrag> prepare(CaptureSnapshot snapshot, QImage thumbnail, ExportPipeline& pipeline,
                           CancellationToken cancellation) {
  cancellation.throwIfCancelled();
  if (!CompositionRenderer::canRender(snapshot, 1)) throw RenderFailure(RenderError::allocation);
  ExportPipeline::RenderResult artifact = co_await pipeline.artifact(snapshot, cancellation);
  if (!artifact) throw RenderFailure(artifact.error());
  cancellation.throwIfCancelled();
  // Works from the encoded PNG bytes, so it decodes them first. An empty array stands for failure
  // in decoding as well as in writing.
  const auto toTIFF = [](const QByteArray& png) -> QByteArray {
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull()) return {};
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image)) return {};
    return tiff;
  };
  const QByteArray png = artifact.value().png;
  // The TIFF is encoded while the file is written.
  const TaskHandle<QByteArray> encoding = startTask(
      [toTIFF, png]() -> Task<QByteArray> { co_return co_await runInBackground(toTIFF, png); });
  Expected<std::filesystem::path, FileError> written =
      co_await TemporaryExportStore::shared().write(png, snapshot.isScreenCapture);
  // Both jobs are awaited before anything is thrown, so a file that was written can still be
  // released below.
  QByteArray tiff = co_await encoding.value();
  const bool cancelled = cancellation.isCancelled();
  if ((tiff.isEmpty() || cancelled) && written) {
    TemporaryExportStore::shared().releaseLater(written.value());  // nobody will drag it
  }
  // When several things went wrong, a missing TIFF is reported first, then cancellation, then the
  // store's error.
  if (tiff.isEmpty()) throw RenderFailure(RenderError::encoding);
  cancellation.throwIfCancelled();
  if (!written) throw std::runtime_error(written.error().message);
  co_return std::make_shared<const PreparedImageDrag>(ExportArtifact{png, std::move(thumbnail)},
                                                      std::move(tiff), written.value(),
                                                      snapshot.isScreenCapture);
}

}  // namespace ImageDragRenderer

}  // namespace quillmark
