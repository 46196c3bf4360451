#pragma once

// Where an import comes from, what a pasteboard offers that can be imported,
// and loading a source into an ImportedImage. Pasteboards are read as the
// QMimeData they hold; the pasteboard functions belong on the main thread,
// loading on a worker.

#include "app/editor/import/ImportedImage.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

class QMimeData;

namespace quillmark {

struct ImageImportSource {
  // Image or PDF bytes from a pasteboard; what they are is decided by content.
  struct Data {
    QByteArray bytes;
    bool operator==(const Data&) const = default;
  };
  // A file chosen, dropped, pasted as a file URL or opened by the system.
  struct File {
    std::filesystem::path path;
    bool operator==(const File&) const = default;
  };

  // The kind of importable content a pasteboard offers.
  enum class ClipboardContent : int {
    image = 0,
    pdf = 1,
  };

  std::variant<Data, File> value;

  bool operator==(const ImageImportSource&) const = default;

  static ImageImportSource data(QByteArray bytes) { return {Data{std::move(bytes)}}; }
  static ImageImportSource file(std::filesystem::path path) { return {File{std::move(path)}}; }

  // Every type the image readers decode, in their order (built once).
  static const QStringList& imageSourcePasteboardTypes();
  // File URLs, PDF, PNG, TIFF, then every image reader type: what windows
  // that take dropped images accept.
  static const QStringList& readablePasteboardTypes();

  // A local file whose extension names an image or PDF type.
  static bool canImport(const QUrl& url);
  // The pasteboard's URLs when all of them are local files; else none.
  static std::vector<QUrl> fileURLs(const QMimeData& pasteboard);
  // PDF bytes first, then the first importable file, then image bytes.
  static std::optional<ClipboardContent> clipboardContent(const QMimeData& pasteboard);
  static bool canImportPasteboard(const QMimeData& pasteboard);
  // The source a paste takes, in the same order of preference.
  static std::optional<ImageImportSource> fromPasteboard(const QMimeData& pasteboard);

  // Reads and decodes the source. A file over RasterBudget::maximumEncodedBytes
  // is refused with tooLarge before it is read, one that is not a regular file
  // (a pipe, a device, a folder) with unreadable. Throws CancellationError
  // when `cancellation` is cancelled at the start or while a page is drawn.
  static Expected<ImportedImage, ImageImportFailure> loadImage(
      const ImageImportSource& source, const CancellationToken& cancellation = {});
};

}  // namespace quillmark
