#pragma once

#include <filesystem>

namespace quillmark {

// The application's request endpoint as the broker handed it over: the path
// of the application's listening socket.
struct AutomationEndpointHandle {
  std::filesystem::path value;

  bool operator==(const AutomationEndpointHandle&) const = default;
};

}  // namespace quillmark
