#pragma once

// The wait of a copy started to replace a running one: the switch
// "--permission-relaunch-after <pid>" makes the new process wait until the
// old one is gone, so two instances never run side by side.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

enum class RelaunchDecision : int { start = 0, quit = 1 };

// A signed 32-bit decimal: an optional sign, then digits only. None for
// anything else, an empty value or one beyond the 32-bit range.
std::optional<int> parseProcessIdentifier(std::string_view value);

struct RelaunchWaitServices {
  // kill(pid, 0) == 0: the process exists and may be signalled.
  std::function<bool(pid_t)> processAlive;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::duration<double>)> sleep;
  pid_t ownProcess = 0;

  static RelaunchWaitServices system();
};

inline constexpr std::string_view relaunchSwitch = "--permission-relaunch-after";
inline constexpr std::chrono::duration<double> relaunchDeadline{12.0};
inline constexpr std::chrono::duration<double> relaunchPollInterval{0.05};

// Runs before anything else of the program. `arguments` excludes the
// program's own name or includes it; only the first switch counts.
RelaunchDecision waitForRelaunch(
    const std::vector<std::string>& arguments,
    const RelaunchWaitServices& services = RelaunchWaitServices::system());

// The arguments without the first switch and the identifier behind it: they
// belong to the wait, and the identifier is no file for the program to open.
std::vector<std::string> withoutRelaunchSwitch(const std::vector<std::string>& arguments);

}  // namespace quillmark
