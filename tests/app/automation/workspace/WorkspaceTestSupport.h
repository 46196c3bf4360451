#pragma once

// A workspace on the test loop with a wall clock of its own, fake tools that
// hold each call until the test lets it go, and requests sent through intake.

#include "JournalTestSupport.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/CaptureDocument.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Completion.h"
#include "platform/tasks/TestLoop.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace quillmark::test {

inline AutomationAccess fullAccess() {
  return AutomationAccess{true, true, true, true, true, true, true, true};
}

inline std::shared_ptr<CaptureDocument> makeDocument(QColor color = Qt::red) {
  return CaptureDocument::make(
      CaptureDocument::Setup{.image = ImageRef::make(solidImage(8, 6, color))});
}

inline std::string failureCode(const AutomationResponse& response) {
  return response.error ? response.error->code : std::string("(none)");
}

// A tool whose every call waits until the test finishes it; each call sees
// its own cancellation token.
class HeldTool {
 public:
  struct Call {
    AutomationValue::Object arguments;
    Uuid grant;
    CancellationToken token;
    Completion<AutomationToolResult> finish;
  };

  AutomationWorkspace::ToolHandler handler() {
    return [calls = m_calls](AutomationWorkspace& workspace, AutomationValue::Object arguments,
                             Uuid grant, CancellationToken token) -> Task<AutomationToolResult> {
      auto call = std::make_shared<Call>(Call{std::move(arguments), grant, token, {}});
      calls->push_back(call);
      // Cancellation wakes the call, which then re-checks as tools do.
      const CancellationRegistration registration =
          token.onCancel([call] { call->finish.succeed(AutomationToolResult{}); });
      AutomationToolResult result = co_await call->finish.wait();
      workspace.requireAccess(grant, Committed::no);
      token.throwIfCancelled();
      co_return result;
    };
  }

  std::size_t count() const { return m_calls->size(); }
  Call& call(std::size_t index) { return *(*m_calls)[index]; }
  void answer(std::size_t index, AutomationValue result) {
    call(index).finish.succeed(AutomationToolResult{std::move(result), {}});
  }
  template <typename E>
  void fail(std::size_t index, E error) {
    call(index).finish.fail(std::move(error));
  }

 private:
  std::shared_ptr<std::deque<std::shared_ptr<Call>>> m_calls =
      std::make_shared<std::deque<std::shared_ptr<Call>>>();
};

// A tool that answers its arguments back at once.
inline AutomationWorkspace::ToolHandler echoTool() {
  return [](AutomationWorkspace&, AutomationValue::Object arguments, Uuid,
            CancellationToken) -> Task<AutomationToolResult> {
    co_return AutomationToolResult{AutomationValue(std::move(arguments)), {}};
  };
}

class WorkspaceHarness {
 public:
  using Pending = std::shared_ptr<std::optional<AutomationResponse>>;

  explicit WorkspaceHarness(std::shared_ptr<AutomationJournal> journal = nullptr)
      : workspace(std::move(journal)) {
    workspace.currentDate = [this] { return now; };
    workspace.configure(fullAccess(), grant);
  }

  // Sends the request through intake in a task of its own; the answer lands
  // in the result once the loop has run far enough.
  Pending start(AutomationRequest request, CancellationToken token = {}) {
    Pending answer = std::make_shared<std::optional<AutomationResponse>>();
    auto body = [this, answer, request = std::move(request), token]() -> Task<> {
      *answer = co_await workspace.handle(request, token);
    };
    startTask(std::move(body));
    return answer;
  }
  Pending start(std::string tool, AutomationValue arguments = AutomationValue::Object{},
                CancellationToken token = {}) {
    return start(AutomationRequest(Uuid(), std::move(tool), std::move(arguments)), token);
  }

  AutomationResponse call(std::string tool, AutomationValue arguments = AutomationValue::Object{}) {
    Pending answer = start(std::move(tool), std::move(arguments));
    loop.runUntilIdle();
    EXPECT_TRUE(answer->has_value()) << "no answer";
    return answer->value_or(AutomationResponse("unanswered"));
  }

  // The table entry made for `model` (owned unless said otherwise).
  AutomationWorkspace::Document& hold(std::shared_ptr<CaptureDocument> model, bool owned = true) {
    const Uuid id = model->id();
    workspace.documents.insert_or_assign(
        id, AutomationWorkspace::Document(std::move(model), Uuid::random(), std::string(64, 'a'),
                                          owned));
    return workspace.documents.at(id);
  }

  AutomationWorkspace::Stage& stage(const AutomationWorkspace::Document& document,
                                    std::string preparationKey, Date created) {
    const Uuid id = Uuid::random();
    AutomationWorkspace::Stage stage{
        id,
        document.model->id(),
        document.version(),
        AutomationWorkspace::Document(makeDocument(), Uuid::random(), document.sourceHash, true),
        {},
        created,
        std::move(preparationKey)};
    workspace.stages.insert_or_assign(id, std::move(stage));
    return workspace.stages.at(id);
  }

  void receipt(const std::string& key, AutomationValue result, Date created) {
    workspace.receipts.insert_or_assign(
        key, AutomationReceipt{key, std::string(64, 'f'), "edit_document", created,
                               std::move(result), grant});
  }

  TestLoop loop;
  Date now{800'000'000};
  Uuid grant = Uuid::random();
  AutomationWorkspace workspace;
};

}  // namespace quillmark::test
