#pragma once

// Internal to platform/files: an owned descriptor and the folder-relative
// opening that every operation here starts with.

#include "platform/base/Expected.h"
#include "platform/files/FileError.h"

#include <filesystem>
#include <string>

namespace quillmark::files_detail {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return m_descriptor; }
  bool isOpen() const { return m_descriptor >= 0; }
  int release();

 private:
  int m_descriptor = -1;
};

// A folder opened without following a final symbolic link.
Expected<FileDescriptor, FileError> openFolder(const std::filesystem::path& folder);

struct FolderEntry {
  FileDescriptor folder;
  std::string name;
};

// The open folder of `path` and the entry's name in it; a path without a
// usable last component ("", "/", "a/..") is invalidPath.
Expected<FolderEntry, FileError> openContainingFolder(const std::filesystem::path& path);

}  // namespace quillmark::files_detail
