#include "mcp/MCPHelperProgram.h"

#include "mcp/BoundedStdioTransport.h"
#include "mcp/BridgeRuntime.h"
#include "mcp/InstallationAppLauncher.h"
#include "mcp/MCPServer.h"
#include "mcp/ToolCallHandler.h"
#include "mcp/ToolDefinitions.h"
#include "mcp/XPCHostClient.h"
#include "platform/coding/Uuid.h"
#include "platform/log/Logging.h"
#include "shared/automation/AutomationBundle.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace quillmark {
namespace {

bool hasSwitch(int argc, char** argv, std::string_view name) {
  for (int index = 1; index < argc; ++index) {
    if (argv[index] && name == argv[index]) return true;
  }
  return false;
}

// The whole text, however often the descriptor takes only part of it.
int writeAll(int descriptor, const std::string& text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + offset, text.size() - offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 1;
    offset += static_cast<std::size_t>(written);
  }
  return 0;
}

int startFailed(const std::string& message) {
  writeAll(2, "QuillmarkMCP: " + message + "\n");
  return 1;
}

}  // namespace

int runMCPHelper(int argc, char** argv) {
  if (hasSwitch(argc, argv, "--self-check")) return writeAll(1, ToolDefinitions::selfCheckJson());
  if (hasSwitch(argc, argv, "--describe-tools"))
    return writeAll(1, ToolDefinitions::describeToolsJson());

  LogSettings logSettings = Logging::settings();
  logSettings.destination = LogDestination::standardError;
  Logging::configure(logSettings);

  auto installation = AutomationInstallation::enclosingApp();
  if (!installation) return startFailed(installation.error().message);
  const auto bundle = AutomationBundle::main();
  if (!bundle || resolvingSymlinks(bundle->url) != resolvingSymlinks(installation->helperURL()))
    return startFailed("Run the MCP helper from its associated Quillmark installation.");

  QCoreApplication application(argc, argv);
  InstallationAppLauncher launcher(*installation);
  // The bridge locates the installation before each request; the client
  // sends it there.
  XPCHostClient client([&launcher] { return launcher.installation(); });
  BridgeRuntime bridge(client, launcher, Uuid::random());
  // Before the server, which it must outlive.
  BoundedStdioTransport transport;
  MCPServer server(ToolCallHandler::serverIdentity(), transport.logger());
  ToolCallHandler handler(bridge);
  handler.install(server);

  try {
    server.start(transport);
  } catch (const AutomationFailure& failure) {
    return startFailed(failure.message);
  } catch (const std::exception& error) {
    return startFailed(error.what());
  }
  auto finish = [&server]() -> Task<> {
    co_await server.waitUntilCompleted();
    QCoreApplication::quit();
  };
  startTask(finish);
  application.exec();
  return 0;
}

}  // namespace quillmark
