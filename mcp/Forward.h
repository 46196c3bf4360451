#pragma once

namespace quillmark {

class AutomationAppLauncher;
class AutomationHostClient;
class BoundedStdioTransport;
class BridgeRuntime;
class InstallationAppLauncher;
class MCPBatchElements;
class MCPMessageStream;
class MCPServer;
class MCPTransport;
class StdioPump;
class ToolCallHandler;
class XPCHostClient;
struct LegacyInitializationAdapter;
struct MCPError;
struct MCPInitializeParams;
struct MCPMessage;
struct MCPMessageBuffer;
struct MCPServerIdentity;
struct ResultSchemas;
struct ToolDefinitions;
struct ToolSchemas;

}  // namespace quillmark
