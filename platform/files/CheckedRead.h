#pragma once

// Reads that check what they open before reading a byte. Both return the file
// as it was when opened: a file that shrinks meanwhile fails with
// changedWhileReading, bytes appended later are not read. A file of exactly
// `limit` bytes is accepted; a larger one is refused before any read.

#include "platform/base/Expected.h"
#include "platform/files/FileError.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>

namespace quillmark {

// A state file of our own: neither the file nor its folder may be a symbolic
// link, and it must be a regular file owned by the real user id.
Expected<QByteArray, FileError> readPrivateFile(const std::filesystem::path& file,
                                                std::int64_t limit);

// A document the user chose (an image to open): links are followed, as the
// user expects of a path they picked, and any owner is accepted; it must still
// be a regular file within the limit, so a pipe or device cannot stall or flood
// the reader.
Expected<QByteArray, FileError> readDocumentFile(const std::filesystem::path& file,
                                                 std::int64_t limit);

}  // namespace quillmark
