#pragma once

// For tests of code that waits: work that does not return in time fails the
// test with a summary of every thread's stack, rather than holding the run
// up until it is killed without one.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quillmark::test {

// Runs `work` on a thread of its own and waits for it, `limit` at most
// (QUILLMARK_WATCHDOG_SECONDS in the environment replaces it, for slow
// builds). Past it, writes `what` and each thread's stack to the standard
// error and ends the process as a failed test run. A failure `work` throws
// is thrown here.
void finishWithin(std::chrono::seconds limit, const std::string& what,
                  const std::function<void()>& work);

// Called, if set, just before a watchdog ends the process: what the process
// started that would outlive it (a private display) is ended here. It must do
// no more than a signal handler may.
void setLastWords(void (*lastWords)());

// Watches the thread that made it: unless disarmed (or destroyed) within
// `limit` (QUILLMARK_WATCHDOG_SECONDS replaces it), writes `what` and each
// thread's stack to the standard error and ends the process as a failed test
// run. For code that must run on its own thread, such as a GUI test's event
// loop, where `finishWithin` cannot move the work.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::string what);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

}  // namespace quillmark::test
