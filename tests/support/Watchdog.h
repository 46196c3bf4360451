#pragma once

// For tests of code that waits: work that does not return in time fails the
// test with a summary of every thread's stack, rather than holding the run
// up until it is killed without one.

#include <chrono>
#include <functional>
#include <string>

namespace quillmark::test {

// Runs `work` on a thread of its own and waits for it, `limit` at most
// (QUILLMARK_WATCHDOG_SECONDS in the environment replaces it, for slow
// builds). Past it, writes `what` and each thread's stack to the standard
// error and ends the process as a failed test run. A failure `work` throws
// is thrown here.
void finishWithin(std::chrono::seconds limit, const std::string& what,
                  const std::function<void()>& work);

}  // namespace quillmark::test
