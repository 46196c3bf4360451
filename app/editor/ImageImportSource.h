#pragma once

// What a pasteboard or a drag offers for import, and where an import comes
// from: pasteboard bytes or a file. The editor's drops and Paste button and
// the shell's imports share these answers.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

class QMimeData;

namespace quillmark {

enum class ClipboardContent : int { none = 0, image = 1, pdf = 2 };

struct PasteboardBytes {
  QByteArray data;
  QString type;  // the MIME type the bytes were read as

  bool operator==(const PasteboardBytes&) const = default;
};

struct ImageImportSourceValue {
  std::variant<PasteboardBytes, QUrl> origin;

  bool operator==(const ImageImportSourceValue&) const = default;
};

namespace ImageImportSource {

// Image or PDF when the data holds one (a local file of a readable kind
// counts), none otherwise.
ClipboardContent clipboardContent(const QMimeData& data);
bool canImportPasteboard(const QMimeData& data);
// The first importable thing the data holds: a local file before bytes, PDF
// bytes before image bytes. None when nothing is importable.
std::optional<ImageImportSourceValue> fromPasteboard(const QMimeData& data);

}  // namespace ImageImportSource

}  // namespace quillmark
