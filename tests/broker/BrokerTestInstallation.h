#pragma once

// An installed application built in a temporary folder the way the build lays
// out the real one, with real copies (no links) of the built broker and of the
// test peer as the application's and the MCP helper's executables, and each
// bundle's Info.plist from resources/bundles, so that every peer check runs
// against real files.

#include "tests/broker/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quillmark::test {

struct BrokerTestInstallation {
  std::filesystem::path app;
  std::filesystem::path appExecutable;
  std::filesystem::path helperExecutable;
  std::filesystem::path brokerExecutable;
  // The broker's two sockets in this test's runtime folder.
  std::filesystem::path hostSocket;
  std::filesystem::path helperSocket;

  static BrokerTestInstallation create(const std::filesystem::path& folder);

  // Copies `program` (the built broker or the test peer) to `destination`.
  static void installCopy(const std::filesystem::path& program,
                          const std::filesystem::path& destination);
  static void writeInfo(const std::filesystem::path& bundle, const std::string& bundleName);
  static const std::filesystem::path& brokerProgram();
  static const std::filesystem::path& peerProgram();

  // Starts the broker and waits until both services listen.
  std::unique_ptr<ChildProcess> startBroker() const;
  // Start the test peer as the application or the MCP helper, once it is ready.
  std::unique_ptr<ChildProcess> startApp() const;
  std::unique_ptr<ChildProcess> startHelper() const;
  // Waits until both sockets are there (true) or gone (false).
  bool waitForSockets(bool present) const;
};

// The peer program at `executable` in `role`, serving `appBundle` when given;
// nullptr unless it reported "ready".
std::unique_ptr<ChildProcess> startPeer(const std::filesystem::path& executable,
                                        const std::string& role,
                                        const std::filesystem::path& appBundle = {});

}  // namespace quillmark::test
