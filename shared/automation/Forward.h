#pragma once

namespace quillmark {

class AutomationValue;
struct AutomationFailure;
struct AutomationContract;
struct AutomationRequest;
struct AutomationResponse;
struct AutomationImage;
struct AutomationInputSchema;
struct AutomationArgumentRange;

}  // namespace quillmark
