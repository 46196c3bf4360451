/*
 * Keeps running times per tool and reports them with the sizes of the workspace's tables. handle
 * calls recordTiming as it answers, for refused requests too, and diagnosticSnapshot copies the
 * totals without changing them.
 */
#include "app/automation/workspace/AutomationWorkspace.h"

#include <algorithm>

namespace quillmark {

AutomationValue AutomationWorkspace::diagnosticSnapshot() const {
  AutomationValue::Object timings;
  for (const auto& [key, timing] : diagnosticTimings) {
    timings[key] = AutomationValue::Object{{"count", timing.count},
                                           {"total_seconds", timing.total},
                                           {"maximum_seconds", timing.maximum}};
  }
  return AutomationValue::Object{
      {"active_requests", active},
      {"documents", documents.size()},
      {"stages", stages.size()},
      {"receipts", receipts.size()},
      {"interrupted_operations", interrupted.size()},
      {"recovery_required", recoveryRequired},
      {"request_timings", std::move(timings)},
  };
}

void AutomationWorkspace::recordTiming(const std::string& key, Clock::TimePoint start) {
  // A clock that was set back would give a negative time, which counts as 0.
  const double elapsed = std::max(0.0, secondsFromDuration(Clock::current().now() - start));
  // The first use of a key creates its entry. Times of 0.2 and 0.5 seconds give count 2, total 0.7
  // and maximum 0.5.
  Timing& timing = diagnosticTimings[key];
  timing.count += 1;
  timing.total += elapsed;
  timing.maximum = std::max(timing.maximum, elapsed);
}

}  // namespace quillmark
