#pragma once

// Who is at the other end of a socket, and whether it runs the program we
// expect. This stands in for code signatures: a peer is trusted when it runs as
// our own user and its process runs the expected executable file, or ran the
// file that stood at that path before an upgrade in place replaced it, and the
// file at that path cannot be changed by anyone but us or root.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace quillmark {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;  // effective user id of the peer when it connected
  gid_t gid = 0;

  bool operator==(const PeerCredentials&) const = default;
};

// SO_PEERCRED of a connected Unix socket: the connecting process for an
// accepted socket, the listening process for a connected one, the creator for
// a socket pair.
std::optional<PeerCredentials> peerCredentials(int socketDescriptor);

// The file a process was started from, as /proc/<pid>/exe tells it.
struct ProcessImage {
  // Its path with symbolic links resolved. For a file since replaced or
  // removed, the path it had: the kernel's " (deleted)" mark is taken off.
  std::filesystem::path path;
  // The path no longer names the file the process runs (a package upgrade
  // renamed a new file over it, or it was removed).
  bool replaced = false;

  bool operator==(const ProcessImage&) const = default;
};

// nullopt when the process is gone or not ours to inspect. A path that really
// ends in " (deleted)" is told from the kernel's mark by the file itself: the
// mark is taken off only when no file at the link's text is the one running.
std::optional<ProcessImage> processImage(pid_t pid);

// The path of processImage: the executable a process runs, or ran before it
// was replaced.
std::optional<std::filesystem::path> processExecutable(pid_t pid);

// A regular file (after following links) owned by us or by root and writable
// by neither group nor others.
bool isProtectedExecutable(const std::filesystem::path& file);

// The one rule for "this executable": `pid` runs `executable` (compared after
// resolving its links), or ran the file at that path before it was replaced
// or deleted, as a process of ours from before an upgrade in place does.
// Nothing here says the file is protected; this tells a process of ours from
// one of somebody else's, not whether to trust it.
bool processRanExecutable(pid_t pid, const std::filesystem::path& executable);

// processRanExecutable, and the file now at that path is protected.
bool processRunsExecutable(pid_t pid, const std::filesystem::path& expectedExecutable);

// On an accepting end: the hello came from the process that connected (the
// pid and user SO_PEERCRED named), not from another process that shares the
// socket with it, such as the parent of a child that connected and then ran
// one of our programs.
bool helloCameFromPeer(const std::optional<PeerCredentials>& helloSender,
                       const std::optional<PeerCredentials>& peer);

// A peer of our real user id that runs `expectedExecutable` (processRunsExecutable).
bool isTrustedPeer(const PeerCredentials& peer, const std::filesystem::path& expectedExecutable);

}  // namespace quillmark
