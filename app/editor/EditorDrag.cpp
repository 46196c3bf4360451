// Drag-out: the handle's drags, prepared ahead of time for the document's
// current state and kept by its render key, so that a drag starts at once
// and soon carries a real file.
#include "app/chrome/ImageDragHandle.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/output/ImageDrag.h"
#include "app/model/CaptureDocument.h"
#include "app/render/ExportPipeline.h"
#include "platform/desktop/DragMimeData.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Sleep.h"

#include <QPointer>

namespace quillmark {

namespace {

// Each call of invalidateDragCache() restarts this wait. Changes at 0, 100 and 200 ms therefore
// lead to one preview render, at about 500 ms.
constexpr std::chrono::milliseconds warmupDelay{300};

// Rethrowing is the only way to reach the message inside an exception_ptr. Anything not derived
// from std::exception falls through to the generic text.
QString describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return QString::fromUtf8(failure.what());
  } catch (...) {
  }
  return QStringLiteral("The image could not be encoded.");
}

}  // namespace

void EditorWindowController::installDragHandle(ImageDragHandle& handle) {
  m_dragHandle = &handle;
  QPointer<EditorWindowController> weak(this);
  handle.onDragIntent = [weak] {
    if (weak) weak->warmDragCache();
  };
  handle.prepare = [weak]() -> ImageDragHandle::Drag {
    // This function has to return a drag or throw, so a vanished controller is reported as a
    // cancellation, just as prepareDrag() does when closed or exporting.
    if (!weak) throw CancellationError();
    const std::shared_ptr<ImageDragPayload> payload = weak->prepareDrag();
    ImageDragHandle::Drag drag;
    drag.thumbnail = payload->thumbnail();
    drag.mimeData = payload->pasteboardWriter();
    drag.preview = payload->preview();
    drag.payload = payload;
    drag.setImage = [payload](const QImage& image, QPoint grab) {
      payload->setDraggingImage(image, grab);
    };
    return drag;
  };
  handle.onError = [weak](std::exception_ptr error) {
    if (weak && weak->m_window && weak->m_window->isVisible()) {
      showAlert(describe(error), weak->m_window.get());
    }
  };
}

// Returns the full render for the snapshot, starting it only if the cache entry has another key.
// Two tasks are chained, the preview first and then the full image built on it, and two watchers
// store their results for later drags.
TaskHandle<PreparedDrag> EditorWindowController::startDragPreparation(
    const CaptureSnapshot& snapshot) {
  const std::string key = snapshot.cacheKey();
  if (m_dragCache && m_dragCache->key == key) return m_dragCache->task;
  // Copied out before the reset below, so a preview already rendered by the warm-up is reused
  // instead of rendered again.
  std::optional<QImage> cachedPreview;
  if (m_dragPreviewReady && m_dragPreviewReady->key == key)
    cachedPreview = m_dragPreviewReady->image;
  // An entry handed to a drag is replaced but not cancelled, because that drag's payload still
  // waits on its tasks.
  if (m_dragCache && !m_dragCache->usedByDrag) {
    m_dragCache->preview.cancel();
    m_dragCache->task.cancel();
  }
  m_dragPreviewReady.reset();
  m_dragReady.reset();

  const TaskHandle<QImage> preview =
      startTask([snapshot, cachedPreview](CancellationToken token) -> Task<QImage> {
        if (cachedPreview) co_return *cachedPreview;
        co_return co_await ImageDragRenderer::renderPreview(snapshot, token);
      });
  ExportPipeline* pipeline = m_pipeline.get();
  QPointer<EditorWindowController> weak(this);
  const TaskHandle<PreparedDrag> task =
      startTask([snapshot, preview, pipeline, weak](CancellationToken token) -> Task<PreparedDrag> {
        QImage thumbnail = co_await preview.value();
        token.throwIfCancelled();
        // The pipeline is a raw pointer owned by the controller, so the controller must be checked
        // again after the wait and before the pointer is used.
        if (!weak) throw CancellationError();
        co_return co_await ImageDragRenderer::prepare(snapshot, std::move(thumbnail), *pipeline,
                                                      token);
      });
  m_dragCache = DragCacheEntry{key, preview, task, false};

  startTask([weak, key, preview]() -> Task<> {
    QImage image;
    try {
      image = co_await preview.value();
    } catch (...) {
      // Nothing to clean up here: the full render awaits the same preview, so it fails as well and
      // the second watcher drops the entry.
      co_return;
    }
    // The entry may have been replaced or dropped during the wait. If state A finishes after B
    // became current, the keys differ and A's result is discarded.
    if (!weak || weak->m_closed || !weak->m_dragCache || weak->m_dragCache->key != key) co_return;
    weak->m_dragPreviewReady = DragPreviewReady{key, std::move(image)};
  });
  startTask([weak, key, task]() -> Task<> {
    PreparedDrag prepared;
    try {
      prepared = co_await task.value();
    } catch (...) {
      // The next intent or drag starts over.
      if (weak && weak->m_dragCache && weak->m_dragCache->key == key) weak->m_dragCache.reset();
      co_return;
    }
    if (!weak || weak->m_closed || !weak->m_dragCache || weak->m_dragCache->key != key) co_return;
    weak->m_dragReady = DragReady{key, prepared};
    // Copy, share and save of this state find the PNG without rendering.
    weak->m_pipeline->store(prepared->artifact, key);
  });
  return task;
}

void EditorWindowController::warmDragCache() {
  if (m_closed || m_exporting) return;
  (void)startDragPreparation(m_document->snapshot());
}

std::shared_ptr<ImageDragPayload> EditorWindowController::prepareDrag() {
  if (m_closed || m_exporting) throw CancellationError();
  // Open interactions end before the snapshot is taken, so the key and the image include their
  // result. The warm-up is cancelled afterwards, which also stops one started by a change made
  // here.
  finishInteractions();
  m_dragWarmup.cancel();
  const CaptureSnapshot snapshot = m_document->snapshot();
  const std::string key = snapshot.cacheKey();
  PreparedDrag ready;
  // Read before startDragPreparation(), which clears m_dragReady when it has to start a new
  // render.
  if (m_dragReady && m_dragReady->key == key) ready = m_dragReady->image;
  const TaskHandle<PreparedDrag> preparation = startDragPreparation(snapshot);
  // From here on, replacing or dropping the entry no longer cancels its tasks.
  if (m_dragCache) m_dragCache->usedByDrag = true;
  std::optional<QImage> finishedPreview;
  if (m_dragPreviewReady && m_dragPreviewReady->key == key) {
    finishedPreview = m_dragPreviewReady->image;
  }
  QImage thumbnail;
  std::optional<TaskHandle<QImage>> preview;
  // The best image at hand is used: the finished render's thumbnail, then the finished preview,
  // then a placeholder. Only the placeholder case passes the preview task along, since the other
  // two already have a real picture.
  if (ready) {
    thumbnail = ready->artifact.thumbnail;
  } else if (finishedPreview) {
    thumbnail = *finishedPreview;
  } else {
    thumbnail = ImageDragRenderer::placeholderIcon();
    if (m_dragCache) preview = m_dragCache->preview;
  }
  return std::make_shared<ImageDragPayload>(
      thumbnail, preview, preparation, ready,
      ScreenshotFiles::fileName(std::chrono::system_clock::now()));
}

void EditorWindowController::dropDragCache() {
  m_dragWarmup.cancel();
  if (m_dragCache && !m_dragCache->usedByDrag) {
    m_dragCache->preview.cancel();
    m_dragCache->task.cancel();
  }
  // Watchers still running find no entry with their key and store nothing, so a late result cannot
  // bring back an outdated state.
  m_dragCache.reset();
  m_dragReady.reset();
  m_dragPreviewReady.reset();
}

void EditorWindowController::invalidateDragCache() {
  dropDragCache();
  // A closed editor still drops its cache but starts no new warm-up.
  if (m_closed) return;
  QPointer<EditorWindowController> weak(this);
  m_dragWarmup = startTask([weak](CancellationToken token) -> Task<> {
    if (weak) co_await weak->runDragWarmup(token);
  });
}

// Renders only the preview, not the full file. startDragPreparation() later picks it up if the
// render key still matches.
Task<> EditorWindowController::runDragWarmup(CancellationToken cancellation) {
  QPointer<EditorWindowController> weak(this);
  try {
    co_await sleepFor(warmupDelay, cancellation);
    if (!weak || m_closed) co_return;
    const CaptureSnapshot snapshot = m_document->snapshot();
    // A child of the warm-up: cancelling the warm-up cancels the render.
    const TaskHandle<QImage> preview =
        startTask(cancellation, [snapshot](CancellationToken token) -> Task<QImage> {
          co_return co_await ImageDragRenderer::renderPreview(snapshot, token);
        });
    QImage image = co_await preview.value();
    if (!weak || cancellation.isCancelled() || m_closed) co_return;
    // The document may have changed during the render: a preview taken at revision 7 is thrown
    // away if the document is now at 8.
    if (m_document->revision() != snapshot.revision) co_return;
    m_dragPreviewReady = DragPreviewReady{snapshot.cacheKey(), std::move(image)};
  } catch (...) {
    // A warm-up that fails or is cancelled leaves nothing behind.
  }
}

}  // namespace quillmark
