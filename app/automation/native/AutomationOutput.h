#pragma once

// Putting a file into the assistants' export folder: the name check against
// the content type, and a writer that never replaces a file and has made the
// bytes durable before it reports success. The file is written under a hidden
// temporary name and published by a hard link, so the final name holds the
// whole file or nothing, and of several writers of one name exactly one
// creates it.

#include <QByteArray>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quillmark::AutomationOutput {

inline constexpr std::string_view temporaryPrefix = ".Quillmark-export-";

// The system calls the writer makes, each replaceable so that tests can fail
// any one step. Each has the signature and errno convention of its call.
struct WriterCalls {
  std::function<int(const char* path, int flags)> open;
  std::function<int(int folder, const char* name, int flags, mode_t mode)> openAt;
  std::function<ssize_t(int file, const void* bytes, size_t count)> write;
  std::function<int(int file)> fsync;
  std::function<int(int folder, const char* from, const char* to)> linkAt;
  std::function<int(int folder, const char* from, const char* to)> renameNoReplace;

  static const WriterCalls& system();
};

// Returns `name` unchanged. Throws AutomationFailure INVALID_ARGUMENT for an
// unknown content type (compared exactly) or a name that is not a plain file
// name with the type's extension.
std::string validateFilename(const std::string& name, const std::string& contentType);

// Writes `bytes` as `folder`/`name` and returns that path. Throws
// AutomationFailure DESTINATION_CONFLICT, EXPORT_FAILED or EXPORT_UNCERTAIN
// (the only committed one: the file exists under its name). The name must
// have passed validateFilename. Blocking; any thread.
std::filesystem::path write(const QByteArray& bytes, const std::filesystem::path& folder,
                            const std::string& name,
                            const WriterCalls& calls = WriterCalls::system());

// True when `file` is a regular file, not a symbolic link, holding exactly
// `bytes` (`digest` is their SHA-256). Never throws.
bool verifyWritten(const std::filesystem::path& file, const QByteArray& bytes,
                   const QByteArray& digest);

}  // namespace quillmark::AutomationOutput
