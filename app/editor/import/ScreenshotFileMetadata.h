#pragma once

#include <filesystem>

namespace quillmark::ScreenshotFileMetadata {

// Whether the file carries the screen-capture marker: a property list of at
// most 256 bytes holding true, a non-zero number, or the text "true" or "1".
// A missing, empty, oversized or unreadable marker is false.
bool isScreenCapture(const std::filesystem::path& file);

// Writes the marker (a property list holding true) when `isScreenCapture`,
// else removes it. Never fails: a file system that refuses user attributes
// only leaves the file unmarked, which is logged.
void setScreenCapture(const std::filesystem::path& file, bool isScreenCapture);

}  // namespace quillmark::ScreenshotFileMetadata
