#include "tests/mcp/FakeAutomationHost.h"

#include "platform/tasks/CancellationError.h"

namespace quillmark::test {

Task<AutomationResponse> FakeHostClient::perform(AutomationRequest request, double timeoutSeconds,
                                                 CancellationToken token) {
  auto attempt = std::make_shared<Attempt>(
      Attempt{std::move(request), timeoutSeconds, token, Clock::current().now(), {}});
  attempts.push_back(attempt);
  Completion<AutomationResponse> answer = attempt->answer;
  if (script) script(*attempt);
  const CancellationRegistration cancelled =
      token.onCancel([answer] { answer.fail(CancellationError()); });
  co_return co_await answer.wait();
}

Task<> FakeLauncher::openApp() {
  launches.push_back(Clock::current().now());
  if (openFailure) throw *openFailure;
  co_return;
}

AutomationFailure failureWithCode(const char* code) {
  return AutomationFailure(code, std::string(code) + " message", Committed::no, Retryable::yes);
}

}  // namespace quillmark::test
