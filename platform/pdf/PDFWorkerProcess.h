#pragma once

// A PDF worker process, known by a descriptor of its own (a pidfd) so that
// neither a signal nor a wait can reach another process that took its
// number. Its end is collected by one wait, made by whichever thread asks
// first; a thread that asks while that wait runs is given its record, so
// that every thread reads the same end.

#include <signal.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace quillmark {

class PDFWorkerProcess {
 public:
  enum class Waiting { untilEnded, ifEnded };
  // How the end is waited for: waitid(2) on the descriptor (0 or -1 with
  // errno), and, for tests, a call made as a thread starts waiting for the
  // record of another thread's wait.
  struct Collecting {
    std::function<long(int descriptor, siginfo_t* info, int options, rusage* usage)> wait;
    std::function<void()> awaitingAnother;
  };
  struct Ending {
    siginfo_t info{};
    long peakKilobytes = 0;
  };

  // Takes `descriptor`, the pidfd of the child `pid`.
  PDFWorkerProcess(int pid, int descriptor, Collecting collecting = {});
  ~PDFWorkerProcess();
  PDFWorkerProcess(const PDFWorkerProcess&) = delete;
  PDFWorkerProcess& operator=(const PDFWorkerProcess&) = delete;

  int pid() const { return m_pid; }
  int descriptor() const { return m_descriptor; }
  // Whether it has ended (reaped or not).
  bool ended() const;
  void kill() const;
  // Collects its end, waiting for it when `untilEnded`; a second caller
  // finds it collected.
  void reap(Waiting waiting);
  bool isReaped() const;
  // How it ended; nothing before it is reaped, or when another wait of the
  // program took its end.
  std::optional<Ending> ending() const;
  // Killed outright, not by us (we look no further at a worker we killed):
  // by the out-of-memory killer, or by hand.
  bool killedFromOutside() const;
  // Ended by a signal it did not get from us, near its memory bound: its
  // allocations failed there.
  bool ranOutOfMemory() const;
  // The most memory it has held resident, in bytes; nothing once it has
  // ended (its number may then be another process's).
  std::optional<std::int64_t> peakResidentBytes() const;

 private:
  int m_pid;
  int m_descriptor;
  Collecting m_collecting;
  mutable std::mutex m_mutex;
  std::condition_variable m_collected;
  bool m_waiting = false;
  bool m_reaped = false;
  std::optional<Ending> m_ending;
};

}  // namespace quillmark
