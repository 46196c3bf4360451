#include "mcp/MCPServer.h"

#include "mcp/MCPError.h"
#include "mcp/MCPInitializeParams.h"
#include "mcp/MCPMessageStream.h"
#include "mcp/MCPTransport.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/Completion.h"

#include <exception>
#include <map>
#include <utility>

namespace quillmark {
namespace {

const char* const jsonRpcVersion = "2.0";

bool isRequestId(const KeyedValue& id) {
  return id.isString() || id.isNumber();
}

std::string idKey(const KeyedValue& id) {
  return writeJson(id, JsonForm::canonical);
}

KeyedValue envelope(const KeyedValue& id) {
  KeyedValue message = KeyedValue::dictionary();
  message.set("jsonrpc", jsonRpcVersion);
  message.set("id", id);
  return message;
}

}  // namespace

struct MCPServer::State : std::enable_shared_from_this<MCPServer::State> {
  State(MCPServerIdentity identity, Logger logger)
      : identity(std::move(identity)), logger(std::move(logger)) {}

  MCPServerIdentity identity;
  Logger logger;
  ToolsListHandler toolsList;
  ToolsCallHandler toolsCall;
  MCPTransport* transport = nullptr;
  std::optional<std::string> protocolVersion;
  // Cancelled when the connection ends; the requests' sources are its children.
  CancellationSource lifetime;
  // Requests running as tasks, by the canonical JSON of their id.
  std::map<std::string, CancellationSource> inFlight;
  Completion<> completed;
  bool finished = false;

  Task<> serve();
  void handleMessage(const std::string& text);
  void handleRequest(const KeyedValue& id, const std::string& method, const KeyedValue* params);
  void handleNotification(const std::string& method, const KeyedValue* params);
  KeyedValue initializeResult(const KeyedValue* params);
  void startToolCall(const KeyedValue& id, const KeyedValue* params);
  void send(KeyedValue message);
  void sendResult(const KeyedValue& id, KeyedValue result);
  void sendError(const KeyedValue& id, int code, const std::string& message);
};

Task<> MCPServer::State::serve() {
  std::shared_ptr<State> self = shared_from_this();
  MCPMessageStream& stream = transport->receive();
  while (true) {
    std::optional<std::string> message;
    try {
      message = co_await stream.next();
    } catch (const std::exception& error) {
      logger.notice("The MCP connection ended: {}", error.what());
      break;
    }
    if (!message) {
      logger.info("The MCP connection ended.");
      break;
    }
    handleMessage(*message);
  }
  finished = true;
  transport = nullptr;
  lifetime.cancel();
  inFlight.clear();
  completed.succeed();
}

void MCPServer::State::handleMessage(const std::string& text) {
  KeyedValue message;
  try {
    message = parseJson(text);
  } catch (const DecodingError&) {
    sendError(KeyedValue(), MCPError::parseError, "Parse error");
    return;
  }
  if (!message.isDictionary()) {
    sendError(KeyedValue(), MCPError::invalidRequest, "Invalid Request");
    return;
  }
  const KeyedValue* version = message.find("jsonrpc");
  const KeyedValue* method = message.find("method");
  const KeyedValue* id = message.find("id");
  const KeyedValue* params = message.find("params");
  const bool validId = id && isRequestId(*id);
  if (!version || !version->isString() || version->asString() != jsonRpcVersion) {
    if (id || method)
      sendError(validId ? *id : KeyedValue(), MCPError::invalidRequest, "Invalid Request");
    return;
  }
  if (!method) {
    // A response to a request of ours; this server sends none.
    if (validId && (message.find("result") || message.find("error"))) return;
    sendError(validId ? *id : KeyedValue(), MCPError::invalidRequest, "Invalid Request");
    return;
  }
  if (!method->isString() || (id && !validId)) {
    sendError(validId ? *id : KeyedValue(), MCPError::invalidRequest, "Invalid Request");
    return;
  }
  if (params && !params->isDictionary()) {
    if (id) sendError(*id, MCPError::invalidParams, "Invalid params");
    return;
  }
  if (!id) {
    handleNotification(method->asString(), params);
    return;
  }
  handleRequest(*id, method->asString(), params);
}

void MCPServer::State::handleRequest(const KeyedValue& id, const std::string& method,
                                     const KeyedValue* params) {
  try {
    if (method == "initialize") {
      sendResult(id, initializeResult(params));
    } else if (method == "ping") {
      sendResult(id, KeyedValue::dictionary());
    } else if (method == "tools/list" && toolsList) {
      sendResult(id, toolsList());
    } else if (method == "tools/call" && toolsCall) {
      startToolCall(id, params);
    } else {
      sendError(id, MCPError::methodNotFound, "Method not found");
    }
  } catch (const MCPError& error) {
    sendError(id, error.code, error.message);
  } catch (const std::exception& error) {
    logger.error("The MCP request {} failed: {}", method, error.what());
    sendError(id, MCPError::internalError, "Internal error");
  }
}

void MCPServer::State::handleNotification(const std::string& method, const KeyedValue* params) {
  if (method == "notifications/initialized") {
    logger.info("The MCP client is initialized.");
    return;
  }
  if (method != "notifications/cancelled" || !params) return;
  const KeyedValue* requestId = params->find("requestId");
  if (!requestId || !isRequestId(*requestId)) return;
  auto found = inFlight.find(idKey(*requestId));
  if (found == inFlight.end()) return;
  logger.info("The MCP client cancelled a request.");
  // The source stays in the table until its task has ended.
  found->second.cancel();
}

KeyedValue MCPServer::State::initializeResult(const KeyedValue* params) {
  const std::optional<MCPInitializeParams> decoded =
      params ? MCPInitializeParams::decode(*params) : std::nullopt;
  if (!decoded) throw MCPError::invalidParameters("Invalid params");
  protocolVersion = negotiatedVersion(decoded->protocolVersion);

  KeyedValue tools = KeyedValue::dictionary();
  tools.set("listChanged", false);
  KeyedValue capabilities = KeyedValue::dictionary();
  capabilities.set("tools", std::move(tools));
  KeyedValue serverInfo = KeyedValue::dictionary();
  serverInfo.set("name", identity.name);
  serverInfo.set("version", identity.version);

  KeyedValue result = KeyedValue::dictionary();
  result.set("protocolVersion", *protocolVersion);
  result.set("capabilities", std::move(capabilities));
  result.set("serverInfo", std::move(serverInfo));
  if (identity.instructions) result.set("instructions", *identity.instructions);
  return result;
}

void MCPServer::State::startToolCall(const KeyedValue& id, const KeyedValue* params) {
  const KeyedValue* name = params ? params->find("name") : nullptr;
  const KeyedValue* arguments = params ? params->find("arguments") : nullptr;
  if (!name || !name->isString() ||
      (arguments && !arguments->isDictionary() && !arguments->isNull()))
    throw MCPError::invalidParameters("Invalid params");

  const std::string key = idKey(id);
  CancellationSource source(lifetime.token());
  inFlight.insert_or_assign(key, source);
  auto body = [self = shared_from_this(), source, key, id, name = name->asString(),
               arguments = arguments && arguments->isDictionary()
                               ? *arguments
                               : KeyedValue::dictionary()]() -> Task<> {
    std::optional<KeyedValue> result;
    std::optional<MCPError> failure;
    try {
      result = co_await self->toolsCall(name, arguments, source.token());
    } catch (const MCPError& error) {
      failure = error;
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
      self->logger.error("The MCP tool call {} failed: {}", name, error.what());
      failure = MCPError(MCPError::internalError, "Internal error");
    }
    auto found = self->inFlight.find(key);
    if (found != self->inFlight.end() && found->second.token() == source.token())
      self->inFlight.erase(found);
    // A cancelled request gets no answer, whatever its handler came to.
    if (source.isCancelled()) co_return;
    if (failure) {
      self->sendError(id, failure->code, failure->message);
    } else if (result) {
      self->sendResult(id, std::move(*result));
    }
  };
  startTask(std::move(body));
}

void MCPServer::State::send(KeyedValue message) {
  if (finished || !transport) return;
  std::string text;
  try {
    text = writeJson(message);
  } catch (const std::exception& error) {
    logger.error("An MCP message could not be written: {}", error.what());
    return;
  }
  auto body = [self = shared_from_this(), text = std::move(text)]() mutable -> Task<> {
    if (!self->transport) co_return;
    try {
      co_await self->transport->send(std::move(text), CancellationToken());
    } catch (const std::exception& error) {
      self->logger.notice("An MCP message could not be sent: {}", error.what());
    }
  };
  startTask(std::move(body));
}

void MCPServer::State::sendResult(const KeyedValue& id, KeyedValue result) {
  KeyedValue message = envelope(id);
  message.set("result", std::move(result));
  send(std::move(message));
}

void MCPServer::State::sendError(const KeyedValue& id, int code, const std::string& text) {
  KeyedValue error = KeyedValue::dictionary();
  error.set("code", code);
  error.set("message", text);
  KeyedValue message = envelope(id);
  message.set("error", std::move(error));
  send(std::move(message));
}

MCPServer::MCPServer(MCPServerIdentity identity, Logger logger)
    : m_state(std::make_shared<State>(std::move(identity), std::move(logger))) {}

MCPServer::~MCPServer() = default;

const std::vector<std::string>& MCPServer::supportedProtocolVersions() {
  static const std::vector<std::string> versions{"2024-11-05", "2025-03-26", "2025-06-18",
                                                 "2025-11-25"};
  return versions;
}

std::string MCPServer::negotiatedVersion(const std::string& requested) {
  for (const std::string& version : supportedProtocolVersions()) {
    if (version == requested) return version;
  }
  return supportedProtocolVersions().back();
}

void MCPServer::setToolsListHandler(ToolsListHandler handler) {
  m_state->toolsList = std::move(handler);
}

void MCPServer::setToolsCallHandler(ToolsCallHandler handler) {
  m_state->toolsCall = std::move(handler);
}

void MCPServer::start(MCPTransport& transport) {
  m_state->transport = &transport;
  transport.connect();
  auto body = [state = m_state]() -> Task<> { co_await state->serve(); };
  startTask(std::move(body));
}

Task<> MCPServer::waitUntilCompleted() {
  std::shared_ptr<State> state = m_state;
  co_await state->completed.wait();
}

std::optional<std::string> MCPServer::protocolVersion() const {
  return m_state->protocolVersion;
}

}  // namespace quillmark
