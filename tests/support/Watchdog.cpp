/*
 * Ends a test process that overruns its time limit, after printing the stacks of its other
 * threads. A Watchdog starts a watcher thread beside the code it guards, while finishWithin runs
 * the work on a second thread and waits for it itself. Both wait on a condition variable and, on
 * timeout, go through failForTime, which writes the stacks, calls the last words and exits with 1.
 * Stacks are collected by signalling one thread at a time, since they all record into the same
 * global buffer.
 */
#include "tests/support/Watchdog.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmark::test {
namespace {

// Deeper stacks lose their outermost frames; with the handler's two left out, at most 46 are
// printed.
constexpr int mostFrames = 48;
// The signal a thread is asked for its stack with.
const int stackSignal = SIGRTMIN + 3;

// Filled by the thread asked, in its signal handler, where nothing but
// backtrace may be called.
void* frames[mostFrames];
// -1 means the thread asked has not answered yet; any other value is the number of frames
// recorded.
std::atomic<int> frameCount{-1};

// The release store pairs with the acquire load in writeStacks, so whoever sees the count also
// sees the frames written before it.
void recordStack(int) {
  frameCount.store(backtrace(frames, mostFrames), std::memory_order_release);
}

// What addr2line makes of `offset` in `file`, or empty.
std::string lineInfo(const char* file, std::uintptr_t offset) {
  char command[1200];
  std::snprintf(command, sizeof command, "addr2line -f -C -i -e '%s' 0x%llx 2>/dev/null", file,
                (unsigned long long)offset);
  std::string text;
  if (FILE* pipe = popen(command, "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) text += line;
    pclose(pipe);
  }
  if (text.empty() || text[0] == '?') return {};
  // Function and place on one line, innermost first.
  for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();
       at = text.find('\n', at + 1)) {
    // "f\na.cpp:3\ng\nb.cpp:9\n" becomes "f a.cpp:3", then "g b.cpp:9" indented on the next line:
    // newlines are turned by turns into a space and into a line break with indent.
    text[at] = ' ';
    at = text.find('\n', at + 1);
    if (at == std::string::npos || at + 1 >= text.size()) break;
    text.replace(at, 1, "\n      ");
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string functionAt(void* address) {
  Dl_info info{};
  // Zero means that the address lies in no loaded object, so only the bare pointer can be shown.
  if (dladdr(address, &info) == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
  }
  if (!info.dli_sname) {
    // Functions of the test program itself are seldom in its dynamic
    // symbols; a frame's return address lies just after its call.
    const auto offset = std::uintptr_t(address) - std::uintptr_t(info.dli_fbase) - 1;
    std::string found = lineInfo(info.dli_fname, offset);
    if (!found.empty()) return found;
    char text[1100];
    std::snprintf(text, sizeof text, "%s+0x%llx", info.dli_fname, (unsigned long long)offset);
    return text;
  }
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
  // Names that do not demangle, such as those of C functions, are shown as they stand.
  std::string name = status == 0 && demangled ? demangled.get() : info.dli_sname;
  // Template arguments say little in a summary and can run to pages.
  if (name.size() > 160) name = name.substr(0, 157) + "...";
  return name;
}

std::string threadName(const std::string& tid) {
  std::ifstream comm("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

void writeStacks(const std::string& what) {
  std::fprintf(stderr, "\n*** Did not finish in time: %s\n*** Every thread's stack:\n",
               what.c_str());
  struct sigaction action {};
  action.sa_handler = &recordStack;
  sigemptyset(&action.sa_mask);
  sigaction(stackSignal, &action, nullptr);
  // The kernel's thread number, the same kind that names the entries of /proc/self/task, so the
  // two can be compared below.
  const pid_t self = pid_t(syscall(SYS_gettid));
  std::vector<std::string> tids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') tids.emplace_back(entry->d_name);
    }
    closedir(tasks);
  }
  for (const std::string& tid : tids) {
    // The reporting thread would only show this function at work.
    if (std::atoi(tid.c_str()) == self) continue;
    // Reset before the signal goes out, or the previous thread's count would pass for this one's
    // answer.
    frameCount.store(-1);
    // Fails when the thread has ended since the listing.
    if (syscall(SYS_tgkill, getpid(), std::atoi(tid.c_str()), stackSignal) != 0) continue;
    // A thread that blocks the signal never answers. After two seconds its count is still -1, so
    // its heading is printed without frames and the next thread gets its turn.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (frameCount.load(std::memory_order_acquire) < 0 &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int count = frameCount.load(std::memory_order_acquire);
    std::fprintf(stderr, "--- thread %s (%s)\n", tid.c_str(), threadName(tid).c_str());
    // The first two frames are the handler and the signal trampoline.
    for (int i = 2; i < count; ++i) std::fprintf(stderr, "    %s\n", functionAt(frames[i]).c_str());
  }
  std::fflush(stderr);
}

std::chrono::seconds limitFromEnvironment(std::chrono::seconds limit) {
  // A positive number replaces the caller's limit, up or down: "600" turns 240 s into 600 s. Zero,
  // negative or non-numeric text leaves the limit alone.
  if (const char* seconds = std::getenv("QUILLMARK_WATCHDOG_SECONDS")) {
    if (std::atoi(seconds) > 0) limit = std::chrono::seconds(std::atoi(seconds));
  }
  return limit;
}

std::atomic<void (*)()> lastWordsFunction{nullptr};

[[noreturn]] void failForTime(const std::string& what, std::chrono::seconds limit) {
  writeStacks(what);
  std::fprintf(stderr, "*** Failed: %s did not finish within %lld s\n", what.c_str(),
               (long long)limit.count());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers, so this is the last chance to clean up, such as
  // ending the child processes of a display. It comes after the stacks, which are thus taken
  // before anything is torn down.
  if (void (*lastWords)() = lastWordsFunction.load()) lastWords();
  // The stuck thread cannot be taken back: the run ends here, failed.
  std::_Exit(1);
}

}  // namespace

// Only one function is held: a later call replaces the earlier one, and null clears it.
void setLastWords(void (*lastWords)()) {
  lastWordsFunction.store(lastWords);
}

struct Watchdog::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex; set once, by the destructor.
  bool disarmed = false;
  std::thread watcher;
};

Watchdog::Watchdog(std::chrono::seconds limit, std::string what)
    : m_shared(std::make_shared<Shared>()) {
  limit = limitFromEnvironment(limit);
  void* warmUp[1];
  backtrace(warmUp, 1);
  // The thread keeps its own reference to the shared state and its own copy of the text, so it
  // relies on nothing of the caller's.
  m_shared->watcher = std::thread([shared = m_shared, limit, what = std::move(what)] {
    std::unique_lock lock(shared->mutex);
    // The predicate catches a disarming that came before the wait began, and ignores spurious
    // wake-ups. On timeout the mutex stays held, so a destructor arriving late blocks until the
    // process exits.
    if (!shared->changed.wait_for(lock, limit, [&] { return shared->disarmed; })) {
      failForTime(what, limit);
    }
  });
}

Watchdog::~Watchdog() {
  {
    // Released before the join: the watcher needs the mutex to wake, and joining while holding it
    // would deadlock.
    std::lock_guard lock(m_shared->mutex);
    m_shared->disarmed = true;
  }
  m_shared->changed.notify_all();
  m_shared->watcher.join();
}

void finishWithin(std::chrono::seconds limit, const std::string& what,
                  const std::function<void()>& work) {
  limit = limitFromEnvironment(limit);
  // backtrace loads what it needs on its first call, which a signal handler
  // must not do.
  void* warmUp[1];
  backtrace(warmUp, 1);
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::exception_ptr failure;
  };
  auto shared = std::make_shared<Shared>();
  // The work runs on this new thread, not the caller's. Capturing it by reference holds because
  // the caller either joins before returning or ends the process.
  std::thread runner([shared, &work] {
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      // An exception leaving a thread's function would terminate the process, so it is carried
      // over and rethrown in the caller after the join.
      failure = std::current_exception();
    }
    std::lock_guard lock(shared->mutex);
    shared->failure = failure;
    shared->done = true;
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  if (!shared->changed.wait_for(lock, limit, [&] { return shared->done; })) {
    failForTime(what, limit);
  }
  lock.unlock();
  runner.join();
  if (shared->failure) std::rethrow_exception(shared->failure);
}

}  // namespace quillmark::test
