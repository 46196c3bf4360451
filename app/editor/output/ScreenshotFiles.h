#pragma once
// The dated names of saved screenshots and the one way they are written: a
// fresh file in a folder, never replacing one, marked as a screen capture when
// it is one. Copy + Close, the temporary export store and drags write here.
#include "platform/base/Expected.h"
#include "platform/files/FileError.h"
#include "platform/tasks/CancellationToken.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>

namespace quillmark::ScreenshotFiles {

using Date = std::chrono::system_clock::time_point;

// "yyyy-MM-dd HH-mm-ss Quillmark.png" in local time, digits as the POSIX
// locale writes them.
QString fileName(Date date);

// Writes `data` as a new file; fails with alreadyExists when the name is
// taken (the check and the write are one step). The default writes
// atomically with the user's standard permissions.
using FileWriter =
    std::function<Expected<void, FileError>(const std::filesystem::path&, const QByteArray&)>;
Expected<void, FileError> writeNewFile(const std::filesystem::path& file, const QByteArray& data);

// Creates the folder as needed and writes into it, with symbolic links in its
// path resolved, under the first free name of fileName(date) and " (2)" to
// " (1000)"; then sets or clears the screen-capture marker. Answers the
// written file. Throws CancellationError when `cancellation` is cancelled
// before the write or between names.
Expected<std::filesystem::path, FileError> writePNG(const QByteArray& data,
                                                    const std::filesystem::path& folder, Date date,
                                                    bool isScreenCapture,
                                                    const CancellationToken& cancellation = {},
                                                    const FileWriter& writer = writeNewFile);

// Whether a failed write was refused for lack of permission (EACCES, EPERM).
bool isPermissionFailure(const FileError& error);

}  // namespace quillmark::ScreenshotFiles
