#pragma once

// For the test children that run under a limit leaving no room for another
// thread: how much address space the process holds, and whether a thread
// can still start (when one can, the limit proves nothing).

#include <pthread.h>

#include <fstream>
#include <string>

namespace quillmark::test {

inline long long addressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
  }
  return 0;
}

inline bool threadStarts() {
  pthread_t thread;
  if (pthread_create(
          &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
    return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace quillmark::test
