#pragma once

// Who is at the other end of a socket, and whether it runs the program we
// expect. This stands in for code signatures: a peer is trusted when it runs as
// our own user and its process runs exactly the expected executable file, and
// that file cannot be changed by anyone but us or root.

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

// The executable a process runs (/proc/<pid>/exe) with symbolic links resolved;
// nullopt when the process is gone or not ours to inspect. The link of a
// process whose file was replaced or deleted names no existing file, so it
// matches nothing.
std::optional<std::filesystem::path> processExecutable(pid_t pid);

// A regular file (after following links) owned by us or by root and writable
// by neither group nor others.
bool isProtectedExecutable(const std::filesystem::path& file);

// `pid` runs `expectedExecutable` (compared after resolving its links), and
// that file is protected.
bool processRunsExecutable(pid_t pid, const std::filesystem::path& expectedExecutable);

// `pid` runs `executable`, or ran the file at that path before it was
// replaced or deleted (the kernel then names it "<path> (deleted)"): a
// process of a build of ours from before an upgrade in place. Nothing here
// says the file is protected; this tells a process of ours from one of
// somebody else's, not whether to trust it.
bool processRanExecutable(pid_t pid, const std::filesystem::path& executable);

// On an accepting end: the hello came from the process that connected (the
// pid and user SO_PEERCRED named), not from another process that shares the
// socket with it, such as the parent of a child that connected and then ran
// one of our programs.
bool helloCameFromPeer(const std::optional<PeerCredentials>& helloSender,
                       const std::optional<PeerCredentials>& peer);

// A peer of our real user id that runs `expectedExecutable`.
bool isTrustedPeer(const PeerCredentials& peer, const std::filesystem::path& expectedExecutable);

}  // namespace quillmark
