#pragma once

// A machine as busy as a user's often is: busy loops of the test's own, each
// spinning until the object goes or its time runs out, whichever is first.
// QUILLMARK_BUSY_LOOPS sets their count for a run by hand; otherwise three
// for each core, at most 48.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quillmark::test {

class BusyLoops {
 public:
  explicit BusyLoops(std::chrono::seconds most = std::chrono::seconds(240))
      : BusyLoops(defaultCount(), most) {}
  BusyLoops(int count, std::chrono::seconds most) {
    const auto end = std::chrono::steady_clock::now() + most;
    for (int index = 0; index < count; ++index) {
      m_threads.emplace_back([this, end] {
        volatile std::uint64_t work = 0;
        while (!m_stop.load(std::memory_order_relaxed)) {
          for (int step = 0; step < 100000; ++step) work = work + step;
          if (std::chrono::steady_clock::now() >= end) return;
        }
      });
    }
  }
  ~BusyLoops() {
    m_stop = true;
    for (std::thread& thread : m_threads) thread.join();
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

  int count() const { return int(m_threads.size()); }

  static int defaultCount() {
    if (const char* text = std::getenv("QUILLMARK_BUSY_LOOPS")) return std::atoi(text);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(3 * cores, 48);
  }

  // The one-minute load average, for a test's record.
  static std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string first;
    file >> first;
    return first;
  }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

}  // namespace quillmark::test
