#pragma once

// Where an import comes from, what a pasteboard or a drag offers that can be
// imported, and loading a source into an ImportedImage. Pasteboards are read
// as the QMimeData they hold; the pasteboard functions belong on the main
// thread, loading on a worker. The readable drag types are the control kit's
// ImageImportSource::readablePasteboardTypes.

#include "app/editor/import/ImportedImage.h"
#include "platform/tasks/Task.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>
#include <vector>

class QMimeData;

namespace quillmark {

// The kind of importable content a pasteboard offers.
enum class ClipboardContent : int { none = 0, image = 1, pdf = 2 };

// Image or PDF bytes from a pasteboard; what they are is decided by content.
struct PasteboardBytes {
  QByteArray data;
  QString type;  // the MIME type the bytes were read as

  bool operator==(const PasteboardBytes&) const = default;
};

// Bytes, or a local file chosen, dropped, pasted as a file URL or opened by
// the system.
struct ImageImportSourceValue {
  std::variant<PasteboardBytes, QUrl> origin;

  bool operator==(const ImageImportSourceValue&) const = default;

  static ImageImportSourceValue bytes(QByteArray data, QString type = {}) {
    return {PasteboardBytes{std::move(data), std::move(type)}};
  }
  static ImageImportSourceValue file(const QString& path) { return {QUrl::fromLocalFile(path)}; }
};

namespace ImageImportSource {

// Every type the image readers decode, in their order (built once).
const QStringList& imageSourcePasteboardTypes();

// A local file whose extension names an image or PDF type.
bool canImport(const QUrl& url);
// The pasteboard's URLs when all of them are local files; else none.
std::vector<QUrl> fileURLs(const QMimeData& pasteboard);
// PDF bytes first, then the first importable file, then image bytes.
ClipboardContent clipboardContent(const QMimeData& pasteboard);
bool canImportPasteboard(const QMimeData& pasteboard);
// The source a paste takes, in the same order of preference.
std::optional<ImageImportSourceValue> fromPasteboard(const QMimeData& pasteboard);

// Reads and decodes the source. A file over RasterBudget::maximumEncodedBytes
// is refused with tooLarge before it is read, one that is not a regular file
// (a pipe, a device, a folder) with unreadable. Throws CancellationError
// when `cancellation` is cancelled at the start or while a page is drawn.
Expected<ImportedImage, ImageImportFailure> loadImage(const ImageImportSourceValue& source,
                                                      const CancellationToken& cancellation = {});

// loadImage on the shared background pool, resuming on the main thread: what
// the shell's and the editor's imports run unless a test gives them another.
Task<Expected<ImportedImage, ImageImportFailure>> loadInBackground(ImageImportSourceValue source,
                                                                   CancellationToken cancellation);

}  // namespace ImageImportSource

}  // namespace quillmark
