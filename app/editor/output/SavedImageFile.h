#pragma once
// The file Save As writes: the rendered PNG re-encoded with the form's
// choices, written atomically in place of what the chosen name held (the
// user agreed to replace it), with the screen-capture marker set or cleared.
#include "app/render/RasterExport.h"
#include "platform/base/Expected.h"
#include "platform/tasks/CancellationToken.h"

#include <QByteArray>
#include <QString>

#include <filesystem>

namespace quillmark {

struct SavedImageChoices {
  RasterExportFormat format = RasterExportFormat::png;
  double quality = 0.9;
  RasterExportSizing sizing;
  RasterMetadata metadata = RasterMetadata::remove;
};

// Any thread. The error's text is for the user. Throws CancellationError when
// cancelled between encoding and writing.
Expected<void, QString> writeSavedImage(const QByteArray& png, const std::filesystem::path& file,
                                        const SavedImageChoices& choices, bool isScreenCapture,
                                        const CancellationToken& cancellation = {});

}  // namespace quillmark
