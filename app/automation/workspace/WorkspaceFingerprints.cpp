/*
 * Computes request fingerprints as background work, so that hashing large arguments does not hold
 * up the caller. Both functions pack their input into a closure, hand it to awaitBackgroundWork
 * and return the text that requestFingerprint gives.
 */
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/automation/workspace/PrivateRecord.h"

namespace quillmark {

Task<std::string> backgroundFingerprint(std::string tool, AutomationValue arguments,
                                        CancellationToken token) {
  // The closure owns the tool name and arguments, so the work does not depend on the caller's
  // objects.
  auto work = [tool = std::move(tool),
               arguments = std::move(arguments)](const CancellationToken& cancellation) {
    cancellation.throwIfCancelled();
    std::string fingerprint = requestFingerprint(tool, arguments);
    // The hash itself does not look at the token; this second check makes a cancellation that came
    // during it win over the result.
    cancellation.throwIfCancelled();
    return fingerprint;
  };
  std::function<std::string(const CancellationToken&)> hashing = std::move(work);
  co_return co_await awaitBackgroundWork<std::string>(std::move(hashing), token);
}

Task<std::string> historyActionFingerprint(CaptureHistory::Action action, CancellationToken token) {
  auto work = [action = std::move(action)](const CancellationToken& cancellation) {
    cancellation.throwIfCancelled();
    // The fixed name "history" stands in the tool's place, so history actions share the hashing of
    // tool requests.
    std::string fingerprint =
        requestFingerprint("history", AutomationValue::encode(action.encode()));
    cancellation.throwIfCancelled();
    return fingerprint;
  };
  std::function<std::string(const CancellationToken&)> hashing = std::move(work);
  co_return co_await awaitBackgroundWork<std::string>(std::move(hashing), token);
}

}  // namespace quillmark
