#pragma once

// The broker program: it owns the installation's two services and pairs the
// MCP helper with the running application. The application registers its
// request endpoint on the host service; the MCP helper asks the helper
// service for it and then talks to the application directly. The broker
// carries no requests, reads no settings, writes no files and keeps nothing
// across its own restarts.

#include <string_view>

namespace quillmark {

class QuillmarkAutomationBroker {
 public:
  QuillmarkAutomationBroker() = delete;

  static constexpr std::string_view logCategory = "AssistantBroker";
  static constexpr std::string_view initializationFailureText =
      "Quillmark's assistant service could not validate its installation.\n";

  // Serves until the service manager (or the user) stops the process with
  // SIGTERM, SIGINT or SIGHUP, and then answers 0. Answers 1 when the
  // installation of the enclosing application cannot be resolved, or when the
  // services cannot listen (another broker serves them).
  static int main();
};

}  // namespace quillmark
