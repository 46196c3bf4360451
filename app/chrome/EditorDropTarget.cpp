/*
 * Builds the list of MIME types that drags are matched against, fixed types first.
 */
#include "app/chrome/EditorDropTarget.h"

#include <QImageReader>

namespace quillmark::ImageImportSource {

QStringList readablePasteboardTypes() {
  QStringList types = {QStringLiteral("text/uri-list"), QStringLiteral("application/pdf"),
                       QStringLiteral("image/png"), QStringLiteral("image/tiff")};
  for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
    const QString name = QString::fromLatin1(type);
    // The reader reports PNG as well, which is already listed above, so repeats are skipped.
    if (!types.contains(name)) types.push_back(name);
  }
  return types;
}

}  // namespace quillmark::ImageImportSource
