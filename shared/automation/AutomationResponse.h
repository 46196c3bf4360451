#pragma once

// The application's answer to one AutomationRequest.

#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationImage.h"
#include "shared/automation/AutomationValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

class KeyedValue;

struct AutomationResponse {
  // Version 1; the other values are stored unchanged. A response may carry a
  // result, an error, both or neither: the responder decides.
  explicit AutomationResponse(std::string id, std::optional<AutomationValue> result = std::nullopt,
                              std::vector<AutomationImage> images = {},
                              std::optional<AutomationFailure> error = std::nullopt);

  std::int64_t version;
  // The answered request's id; empty when the request itself was unreadable.
  std::string id;
  std::optional<AutomationValue> result;
  std::vector<AutomationImage> images;
  std::optional<AutomationFailure> error;

  // version, id and images always; result and error only when present. Throws
  // AutomationFailure when `result` holds a non-finite number.
  KeyedValue toKeyedValue() const;
  std::string json() const;
  std::string canonicalData() const;
  // version, id and images are required; a null or missing result or error
  // reads as absent. Throws DecodingError.
  static AutomationResponse fromKeyedValue(const KeyedValue& value);
  static AutomationResponse fromJson(std::string_view json);

  bool operator==(const AutomationResponse&) const = default;
};

}  // namespace quillmark
