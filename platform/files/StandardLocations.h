#pragma once

// The folders Quillmark keeps its files in, after the XDG base directories.
// The variables are read on every call, so tests can redirect them; a variable
// that is unset, empty or not an absolute path is ignored, as XDG says.

#include "platform/base/Expected.h"
#include "platform/files/FileError.h"

#include <filesystem>

namespace quillmark {

// $HOME, else the home folder of the user database; locationUnavailable without either.
Expected<std::filesystem::path, FileError> homeFolder();

// $XDG_DATA_HOME/Quillmark, by default ~/.local/share/Quillmark. Not created here.
Expected<std::filesystem::path, FileError> applicationSupportFolder();

// $XDG_CONFIG_HOME/Quillmark, by default ~/.config/Quillmark. Not created here.
Expected<std::filesystem::path, FileError> userDefaultsFolder();

// $TMPDIR, by default /tmp.
std::filesystem::path temporaryFolder();

// $XDG_RUNTIME_DIR/QuillmarkExports; without a runtime folder,
// QuillmarkExports-<uid> in the temporary folder (the uid keeps users of a
// shared /tmp apart). Created and checked as a private folder.
Expected<std::filesystem::path, FileError> temporaryExportsFolder();

// $XDG_RUNTIME_DIR/quillmark, for the sockets between the programs; without a
// runtime folder, quillmark-<uid> in the temporary folder. Created and checked
// as a private folder.
Expected<std::filesystem::path, FileError> runtimeFolder();

}  // namespace quillmark
