#pragma once

#include <QByteArray>

#include <filesystem>

namespace quillmark::ScreenshotFileMetadata {

// Whether the file carries the screen-capture marker: a property list of at
// most 256 bytes holding true, a non-zero number, or the text "true" or "1".
// A missing, empty, oversized or unreadable marker is false.
bool isScreenCapture(const std::filesystem::path& file);

// Sets (true) or removes (false) the marker, never through a symbolic link.
// Never fails: a file system that refuses the attribute (tmpfs before Linux
// 6.6 takes no user attributes) is logged with its errno, and the file stays
// as it is. Clearing a marker that is not there is silent.
void setScreenCapture(const std::filesystem::path& file, bool isScreenCapture);

// The marker's value: true as a binary property list, made once.
const QByteArray& screenCaptureMarker();

}  // namespace quillmark::ScreenshotFileMetadata
