#pragma once

// Where the launch-stopped flag is kept: a Boolean in a user-defaults suite
// shared by the application and the MCP helper. The application supplies the
// store over its user defaults; tests use their own.

#include <string>

namespace quillmark {

class LaunchStoppedStore {
 public:
  virtual ~LaunchStoppedStore() = default;

  // The Boolean under `key` in `suite`; false when the suite cannot be opened
  // or holds no such value.
  virtual bool readFlag(const std::string& suite, const std::string& key) = 0;
  // Writes the Boolean and synchronizes the suite to its storage; nothing
  // happens when the suite cannot be opened.
  virtual void writeFlag(const std::string& suite, const std::string& key, bool value) = 0;
};

}  // namespace quillmark
