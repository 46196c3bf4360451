#pragma once

#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"

#include <functional>

namespace quillmark {

// Serves one assistant request on the main thread and always answers: a
// failure is a response that carries it. The token is cancelled when the
// helper cancels the request or its connection ends; how the work reacts is
// the handler's own business, and its response is still sent.
using AutomationRequestHandler =
    std::function<Task<AutomationResponse>(AutomationRequest request, CancellationToken token)>;

}  // namespace quillmark
