#pragma once

// Extended attributes of one file, never of a symbolic link's target.

#include "platform/base/Expected.h"
#include "platform/files/FileError.h"
#include "platform/files/FileRemoval.h"

#include <QByteArray>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quillmark {

// Marks a file as a screen capture (its value is a property list holding true).
inline constexpr std::string_view kScreenCaptureAttributeName =
    "user.com.apple.metadata:kMDItemIsScreenCapture";

// The value, or nothing when the file has no such attribute. A value longer
// than `maximumSize` fails with tooLarge.
Expected<std::optional<QByteArray>, FileError> readExtendedAttribute(
    const std::filesystem::path& file, std::string_view name, std::size_t maximumSize);

Expected<void, FileError> writeExtendedAttribute(const std::filesystem::path& file,
                                                 std::string_view name, const QByteArray& value);

Expected<RemovalOutcome, FileError> removeExtendedAttribute(const std::filesystem::path& file,
                                                            std::string_view name);

}  // namespace quillmark
