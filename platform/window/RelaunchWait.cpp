/*
 * Holds a new process back while the one named on its command line still runs, then tells the
 * caller whether to start or quit. Clock, sleep and process check come in through the services
 * struct, so the loop itself makes no system calls. The wait and the stripping of arguments both
 * look for the first switch, so they act on the same pair.
 */
#include "platform/window/RelaunchWait.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace quillmark {

std::optional<int> parseProcessIdentifier(std::string_view value) {
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  // A lone sign ends here too, since its prefix is already gone.
  if (value.empty()) return std::nullopt;
  long long magnitude = 0;
  for (const char character : value) {
    if (character < '0' || character > '9') return std::nullopt;
    magnitude = magnitude * 10 + (character - '0');
    // One past the maximum passes, so that "-2147483648" parses; the same digits without a minus
    // are refused below. Checking at each digit keeps a long input from overflowing the sum.
    if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
      return std::nullopt;
  }
  const long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(signedValue);
}

RelaunchWaitServices RelaunchWaitServices::system() {
  RelaunchWaitServices services;
  services.processAlive = [](pid_t pid) { return ::kill(pid, 0) == 0; };
  services.now = [] { return std::chrono::steady_clock::now(); };
  services.sleep = [](std::chrono::duration<double> duration) {
    std::this_thread::sleep_for(duration);
  };
  services.ownProcess = ::getpid();
  return services;
}

RelaunchDecision waitForRelaunch(const std::vector<std::string>& arguments,
                                 const RelaunchWaitServices& services) {
  const auto found = std::find(arguments.begin(), arguments.end(), relaunchSwitch);
  if (found == arguments.end() || std::next(found) == arguments.end())
    return RelaunchDecision::start;
  const std::optional<int> pid = parseProcessIdentifier(*std::next(found));
  // To kill(), zero and negative numbers mean process groups, and this process would outwait its
  // own deadline.
  if (!pid || *pid < 2 || *pid == services.ownProcess) return RelaunchDecision::quit;

  const auto deadline =
      services.now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(relaunchDeadline);
  while (services.processAlive(*pid)) {
    if (services.now() >= deadline) break;
    services.sleep(relaunchPollInterval);
  }
  // Asked afresh, as the loop also ends at the deadline with the process alive.
  return services.processAlive(*pid) ? RelaunchDecision::quit : RelaunchDecision::start;
}

std::vector<std::string> withoutRelaunchSwitch(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest = arguments;
  const auto found = std::find(rest.begin(), rest.end(), relaunchSwitch);
  // A switch in last place has no identifier behind it, so only one element goes.
  if (found != rest.end())
    rest.erase(found, found + std::min<std::ptrdiff_t>(2, rest.end() - found));
  return rest;
}

}  // namespace quillmark
