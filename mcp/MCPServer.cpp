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

#include <deque>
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

// The server takes no further message while this many answers wait to be
// written: a client that sends faster than it reads is held back instead of
// growing the queue.
constexpr std::size_t outgoingLimit = 8;

// The one protocol version whose transport takes JSON-RPC batches.
const char* const batchProtocolVersion = "2025-03-26";

KeyedValue envelope(const KeyedValue& id) {
  KeyedValue message = KeyedValue::dictionary();
  message.set("jsonrpc", jsonRpcVersion);
  message.set("id", id);
  return message;
}

}  // namespace

// The answers of one accepted batch, sent as one array once its last element
// has been taken and its last tool call has ended.
struct MCPServer::Batch {
  KeyedValue responses = KeyedValue::array();
  int running = 0;
  bool received = false;
  bool answered = false;
};

struct MCPServer::State : std::enable_shared_from_this<MCPServer::State> {
  State(MCPServerIdentity identity, Logger logger)
      : identity(std::move(identity)), logger(std::move(logger)) {}

  using BatchPointer = std::shared_ptr<Batch>;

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
  // Written one at a time, in order, so the transport's own bounds on sends
  // in progress are never reached.
  std::deque<std::string> outgoing;
  bool writing = false;
  std::optional<Completion<>> room;
  Completion<> completed;
  bool finished = false;

  Task<> serve();
  Task<> waitForRoom();
  void take(MCPMessage message, std::optional<BatchPointer>& batch);
  void handleMessage(const std::string& text, const BatchPointer& batch);
  void handleRequest(const KeyedValue& id, const std::string& method, const KeyedValue* params,
                     const BatchPointer& batch);
  void handleNotification(const std::string& method, const KeyedValue* params);
  KeyedValue initializeResult(const KeyedValue* params);
  void startToolCall(const KeyedValue& id, const KeyedValue* params, const BatchPointer& batch);
  void answer(const BatchPointer& batch, KeyedValue message);
  void answerBatchWhenDone(const BatchPointer& batch);
  void send(KeyedValue message);
  Task<> writeOutgoing();
  void sendResult(const KeyedValue& id, KeyedValue result, const BatchPointer& batch);
  void sendError(const KeyedValue& id, int code, const std::string& message,
                 const BatchPointer& batch);
};

Task<> MCPServer::State::serve() {
  std::shared_ptr<State> self = shared_from_this();
  MCPMessageStream& stream = transport->receive();
  // The batch whose elements are arriving: null while a refused one's are.
  std::optional<BatchPointer> batch;
  while (true) {
    co_await waitForRoom();
    std::optional<MCPMessage> message;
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
    take(std::move(*message), batch);
  }
  finished = true;
  transport = nullptr;
  outgoing.clear();
  lifetime.cancel();
  inFlight.clear();
  completed.succeed();
}

Task<> MCPServer::State::waitForRoom() {
  while (outgoing.size() >= outgoingLimit && transport) {
    room = Completion<>();
    const Completion<> woken = *room;
    co_await woken.wait();
  }
}

void MCPServer::State::take(MCPMessage message, std::optional<BatchPointer>& batch) {
  if (!message.batch) {
    handleMessage(message.text, nullptr);
    return;
  }
  if (message.batch->first || !batch) {
    if (protocolVersion == batchProtocolVersion) {
      batch = std::make_shared<Batch>();
    } else {
      // Later versions, and a session not yet initialised, take no batches:
      // the array is refused as a whole and its elements go unread.
      batch = nullptr;
      sendError(KeyedValue(), MCPError::invalidRequest, "Invalid Request", nullptr);
    }
  }
  if (*batch) handleMessage(message.text, *batch);
  if (message.batch->last) {
    if (*batch) {
      (*batch)->received = true;
      answerBatchWhenDone(*batch);
    }
    batch.reset();
  }
}

void MCPServer::State::handleMessage(const std::string& text, const BatchPointer& batch) {
  KeyedValue message;
  try {
    message = parseJson(text);
  } catch (const DecodingError&) {
    sendError(KeyedValue(), MCPError::parseError, "Parse error", batch);
    return;
  }
  if (!message.isDictionary()) {
    sendError(KeyedValue(), MCPError::invalidRequest, "Invalid Request", batch);
    return;
  }
  const KeyedValue* version = message.find("jsonrpc");
  const KeyedValue* method = message.find("method");
  const KeyedValue* id = message.find("id");
  const KeyedValue* params = message.find("params");
  const bool validId = id && isRequestId(*id);
  // A response to a request of ours (this server sends none) is never
  // answered, also when it is malformed: two peers must not trade errors.
  if (!method && id && (message.find("result") || message.find("error"))) return;
  if (!version || !version->isString() || version->asString() != jsonRpcVersion || !method ||
      !method->isString() || (id && !validId)) {
    sendError(validId ? *id : KeyedValue(), MCPError::invalidRequest, "Invalid Request", batch);
    return;
  }
  if (params && !params->isDictionary()) {
    if (id) sendError(*id, MCPError::invalidParams, "Invalid params", batch);
    return;
  }
  if (!id) {
    handleNotification(method->asString(), params);
    return;
  }
  handleRequest(*id, method->asString(), params, batch);
}

void MCPServer::State::handleRequest(const KeyedValue& id, const std::string& method,
                                     const KeyedValue* params, const BatchPointer& batch) {
  try {
    if (method == "initialize") {
      sendResult(id, initializeResult(params), batch);
    } else if (method == "ping") {
      sendResult(id, KeyedValue::dictionary(), batch);
    } else if (method == "tools/list" && toolsList) {
      sendResult(id, toolsList(), batch);
    } else if (method == "tools/call" && toolsCall) {
      startToolCall(id, params, batch);
    } else {
      sendError(id, MCPError::methodNotFound, "Method not found", batch);
    }
  } catch (const MCPError& error) {
    sendError(id, error.code, error.message, batch);
  } catch (const std::exception& error) {
    logger.error("The MCP request {} failed: {}", method, error.what());
    sendError(id, MCPError::internalError, "Internal error", batch);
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

void MCPServer::State::startToolCall(const KeyedValue& id, const KeyedValue* params,
                                     const BatchPointer& batch) {
  const KeyedValue* name = params ? params->find("name") : nullptr;
  const KeyedValue* arguments = params ? params->find("arguments") : nullptr;
  if (!name || !name->isString() ||
      (arguments && !arguments->isDictionary() && !arguments->isNull()))
    throw MCPError::invalidParameters("Invalid params");

  const std::string key = idKey(id);
  CancellationSource source(lifetime.token());
  inFlight.insert_or_assign(key, source);
  if (batch) batch->running += 1;
  auto body = [self = shared_from_this(), source, key, id, batch, name = name->asString(),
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
    if (!source.isCancelled()) {
      if (failure) {
        self->sendError(id, failure->code, failure->message, batch);
      } else if (result) {
        self->sendResult(id, std::move(*result), batch);
      }
    }
    if (batch) {
      batch->running -= 1;
      self->answerBatchWhenDone(batch);
    }
  };
  startTask(std::move(body));
}

void MCPServer::State::answer(const BatchPointer& batch, KeyedValue message) {
  if (batch) {
    batch->responses.append(std::move(message));
  } else {
    send(std::move(message));
  }
}

void MCPServer::State::answerBatchWhenDone(const BatchPointer& batch) {
  if (!batch->received || batch->running > 0 || batch->answered) return;
  batch->answered = true;
  // A batch of notifications alone gets no answer at all.
  if (!batch->responses.asArray().empty()) send(std::move(batch->responses));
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
  outgoing.push_back(std::move(text));
  if (writing) return;
  writing = true;
  auto body = [self = shared_from_this()]() -> Task<> { co_await self->writeOutgoing(); };
  startTask(std::move(body));
}

Task<> MCPServer::State::writeOutgoing() {
  std::shared_ptr<State> self = shared_from_this();
  while (!outgoing.empty() && transport) {
    std::string text = std::move(outgoing.front());
    outgoing.pop_front();
    if (room) std::exchange(room, std::nullopt)->succeed();
    try {
      co_await transport->send(std::move(text), CancellationToken());
    } catch (const std::exception& error) {
      logger.notice("An MCP message could not be sent: {}", error.what());
    }
  }
  writing = false;
  if (room) std::exchange(room, std::nullopt)->succeed();
}

void MCPServer::State::sendResult(const KeyedValue& id, KeyedValue result,
                                  const BatchPointer& batch) {
  KeyedValue message = envelope(id);
  message.set("result", std::move(result));
  answer(batch, std::move(message));
}

void MCPServer::State::sendError(const KeyedValue& id, int code, const std::string& text,
                                 const BatchPointer& batch) {
  KeyedValue error = KeyedValue::dictionary();
  error.set("code", code);
  error.set("message", text);
  KeyedValue message = envelope(id);
  message.set("error", std::move(error));
  answer(batch, std::move(message));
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
