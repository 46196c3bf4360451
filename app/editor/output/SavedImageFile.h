#pragma once
// The file Save As writes: the rendered PNG re-encoded with the form's
// choices, written atomically in place of what the chosen name held (the
// user agreed to replace it), with the screen-capture marker set or cleared.
// A new name is linked in whole, never under a temporary name first; where a
// kill can still leave a temporary (a name replaced, a file system without
// unnamed files), the next start removes it from the remembered folder.
#include "app/render/RasterExport.h"
#include "platform/base/Expected.h"
#include "platform/tasks/CancellationToken.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace quillmark {

class UserDefaults;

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

// The folder of the newest Save As, kept in the defaults before its write.
inline constexpr std::string_view lastSaveAsFolderKey = "lastSaveAsFolder";
// Any thread.
void rememberSaveAsFolder(UserDefaults& defaults, const std::filesystem::path& file);
// Removes the temporaries of ours that killed saves left in the remembered
// folder, and nothing else there; answers how many. Any thread.
std::size_t removeAbandonedSaveAsTemporaries(const UserDefaults& defaults);

}  // namespace quillmark
