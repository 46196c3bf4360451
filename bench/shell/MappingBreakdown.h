#pragma once

// What a process's resident memory is made of, read from /proc/PID/smaps:
// each mapping's Rss and Private_Dirty summed by the file mapped (libraries,
// the executable, data files) and, for the rest, by kind: the malloc arenas
// of threads, other anonymous memory, the main heap, memory shared with the
// display server (memfd, /dev/shm, SysV), fonts and stacks.

#include <sys/types.h>

#include <map>
#include <string>

namespace quillmark::bench {

struct MappingUse {
  double rssKiB = 0;
  double privateDirtyKiB = 0;

  void add(const MappingUse& other) {
    rssKiB += other.rssKiB;
    privateDirtyKiB += other.privateDirtyKiB;
  }
};

struct MappingBreakdown {
  // Code and data of each mapped file but fonts, by file name.
  std::map<std::string, MappingUse> files;
  // Anonymous by kind, then the rest: "arenas", "anonymous", "heap",
  // "shared", "fonts", "stacks", "other".
  std::map<std::string, MappingUse> kinds;
  MappingUse total;

  MappingUse filesTotal() const;
};

// Empty when the process is gone or its smaps cannot be read.
MappingBreakdown readMappingBreakdown(pid_t pid);

// Side by side, in MiB: every kind, and the files either process holds at
// least `fileThresholdKiB` of, the larger first.
std::string formatBreakdowns(const std::string& title, const std::string& leftName,
                             const MappingBreakdown& left, const std::string& rightName,
                             const MappingBreakdown& right, double fileThresholdKiB = 256);

}  // namespace quillmark::bench
