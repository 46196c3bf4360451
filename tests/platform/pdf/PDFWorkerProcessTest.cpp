#include "platform/pdf/PDFWorkerProcess.h"

#include "platform/pdf/PDFDocument.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace quillmark {
namespace {

using Waiting = PDFWorkerProcess::Waiting;

// A child that aborts, as a worker whose allocation failed at its memory
// bound does.
std::unique_ptr<PDFWorkerProcess> abortingChild(PDFWorkerProcess::Collecting collecting) {
  char shell[] = "/bin/sh", option[] = "-c", command[] = "kill -ABRT $$";
  char* arguments[] = {shell, option, command, nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, shell, nullptr, nullptr, arguments, environ) != 0) return nullptr;
  const int descriptor = int(::syscall(SYS_pidfd_open, pid, 0));
  if (descriptor < 0) return nullptr;
  return std::make_unique<PDFWorkerProcess>(pid, descriptor, std::move(collecting));
}

// The reaper thread and a request that saw its worker hang up both reap the
// worker at once. Whichever waits first, the other is told the same end:
// the first wait is held between taking the end from the system and handing
// it over, while the second asks.
TEST(PDFWorkerProcess, AThreadThatReapsWhileAnotherDoesIsToldThatOnesEnd) {
  const struct {
    const char* name;
    Waiting first;
    Waiting second;
  } rows[] = {
      {"the reaper first", Waiting::ifEnded, Waiting::untilEnded},
      {"the request first", Waiting::untilEnded, Waiting::ifEnded},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::mutex mutex;
    std::condition_variable changed;
    int waits = 0;
    bool released = false;
    bool awaiting = false;
    bool secondDone = false;
    PDFWorkerProcess::Collecting collecting;
    collecting.wait = [&](int descriptor, siginfo_t* info, int options, rusage* usage) {
      const long result = ::syscall(SYS_waitid, P_PIDFD, descriptor, info, options, usage);
      const int error = errno;
      // What the system reports of a worker that reached its bound.
      if (result == 0) usage->ru_maxrss = long(PDFDocument::memoryLimit() / 1024);
      std::unique_lock lock(mutex);
      if (++waits == 1) {
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
      }
      errno = error;
      return result;
    };
    collecting.awaitingAnother = [&] {
      std::lock_guard lock(mutex);
      awaiting = true;
      changed.notify_all();
    };
    const std::unique_ptr<PDFWorkerProcess> process = abortingChild(std::move(collecting));
    ASSERT_TRUE(process);
    std::optional<PDFWorkerProcess::Ending> told;
    bool toldOutOfMemory = false;
    test::finishWithin(std::chrono::seconds(60), "two threads reaping one worker", [&] {
      // Ended first, so that a wait that does not wait for the end takes it.
      pollfd ended{process->descriptor(), POLLIN, 0};
      while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
      }
      std::thread first([&] { process->reap(row.first); });
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waits == 1; });
      }
      std::thread second([&] {
        process->reap(row.second);
        told = process->ending();
        toldOutOfMemory = process->ranOutOfMemory();
        std::lock_guard lock(mutex);
        secondDone = true;
        changed.notify_all();
      });
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return awaiting || secondDone; });
        released = true;
        changed.notify_all();
      }
      first.join();
      second.join();
    });
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(process->isReaped());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->info.si_pid, process->pid());
    EXPECT_TRUE(told->info.si_code == CLD_KILLED || told->info.si_code == CLD_DUMPED);
    EXPECT_EQ(told->info.si_status, SIGABRT);
    EXPECT_TRUE(toldOutOfMemory);
    EXPECT_FALSE(process->killedFromOutside());
  }
}

}  // namespace
}  // namespace quillmark
