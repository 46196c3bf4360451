#pragma once

// Atomic replacement of one file: the bytes go to a fresh temporary file in the
// target's folder (".write-" and a UUID, created exclusively with mode 0600
// before any byte is written), which is flushed and renamed over the target;
// then the folder is flushed. A failure before the rename unlinks the temporary
// and leaves the target as it was. The temporary is locked (flock) from its
// creation until it is renamed, and a SIGTERM that would end the process
// removes it first; one left by a process killed otherwise is removed by
// removeAbandonedTemporaries.
//
// The target and its folder must not be symbolic links: both are refused. The
// folder's own ancestors are not checked (a home reached through a link is
// common). Every step after opening the folder works relative to that open
// folder, so a folder swapped for a link meanwhile is not followed.

#include "platform/base/Expected.h"
#include "platform/files/FileError.h"

#include <QByteArray>

#include <cstddef>
#include <filesystem>
#include <functional>

namespace quillmark {

enum class ExistingFile : int {
  replace = 0,
  keep = 1,  // fail with alreadyExists instead of replacing; the check and the rename are one step
};

enum class FilePermissions : int {
  ownerOnly = 0,  // 0600
  standard = 1,   // 0666 less the process's umask, for files the user keeps (Save As)
};

enum class WriteStage : int { beforeRename = 0, afterRename = 1 };

enum class WriteFolder : int {
  application = 0,  // the program's own state folders, which it cleans itself
  // A folder the user keeps (Pictures, a Save As target): a kill must leave
  // no name behind. The bytes go to an unnamed file (O_TMPFILE) that is
  // linked in once whole, where the file system has it; and the named
  // temporaries that killed writes left there are removed first.
  user = 1,
};

struct AtomicWriteOptions {
  ExistingFile existing = ExistingFile::replace;
  FilePermissions permissions = FilePermissions::ownerOnly;
  WriteFolder folder = WriteFolder::application;
  // Called at each stage, for callers that must prove their recovery. A failure
  // before the rename is returned unchanged after cleaning up; one after the
  // rename becomes notDurable, since the target was already replaced.
  std::function<Expected<void, FileError>(WriteStage)> faultHook;
};

// Removes, one by one, the temporaries of writeFileAtomically in `folder` that
// no writer holds: regular files of this user named ".write-" and an
// upper-case UUID, whose lock can be taken. Links, other files and other
// users' files stay. Answers how many were removed; a missing folder has none.
Expected<std::size_t, FileError> removeAbandonedTemporaries(const std::filesystem::path& folder);

Expected<void, FileError> writeFileAtomically(const std::filesystem::path& target,
                                              const QByteArray& contents,
                                              const AtomicWriteOptions& options = {});

}  // namespace quillmark
