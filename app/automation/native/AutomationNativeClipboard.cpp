#include "app/automation/native/AutomationNative.h"

#include "app/automation/native/NativeErrors.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/output/Pasteboard.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationSource.h"
#include "shared/automation/AutomationFailure.h"

namespace quillmark {

Task<ImportedImage> AutomationNative::importClipboard(CancellationToken cancellation) {
  // The pasteboard is read here, on the main thread, before the load starts.
  const QMimeData* contents = importPasteboard ? importPasteboard->contents() : nullptr;
  std::optional<ImageImportSourceValue> source =
      contents ? ImageImportSource::fromPasteboard(*contents) : std::nullopt;
  if (!source) {
    throw AutomationFailure("INPUT_UNAVAILABLE",
                            "The clipboard does not contain a supported image or PDF.",
                            Committed::no, Retryable::no);
  }
  // The load's own token follows the request's, so cancelling the request
  // stops the decoding where it checks.
  CancellationSource loading(cancellation);
  auto load = [](ImageImportSourceValue value, CancellationToken token) {
    return ImageImportSource::loadImage(value, token);
  };
  Expected<ImportedImage, ImageImportFailure> loaded =
      co_await runInBackground(load, *source, loading.token());
  cancellation.throwIfCancelled();
  if (!loaded) throw ImageImportLoadError(std::move(loaded).error());
  co_return std::move(*loaded);
}

void AutomationNative::copyToClipboard(const QByteArray& bytes, const std::string& mimeType) {
  const QString type = mimeType == "image/jpeg" ? jpegPasteboardType : pngPasteboardType;
  // One call replaces the contents: a refused write leaves the user's
  // clipboard as it was.
  if (!pasteboard || !pasteboard->replaceContents(bytes, type)) {
    // Nothing was changed, so nothing is committed.
    throw AutomationFailure("CLIPBOARD_FAILED",
                            "The system clipboard could not accept the exported image. Its "
                            "earlier contents are unchanged.",
                            Committed::no, Retryable::no);
  }
}

}  // namespace quillmark
