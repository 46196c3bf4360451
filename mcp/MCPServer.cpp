#include "mcp/MCPServer.h"

#include "mcp/MCPError.h"
#include "mcp/MCPInitializeParams.h"
#include "mcp/MCPMessageStream.h"
#include "mcp/MCPTransport.h"
#include "platform/base/HeapRelease.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/Completion.h"
#include "shared/automation/AutomationContract.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

const char* const jsonRpcVersion = "2.0";

bool isRequestId(const KeyedValue& id) {
  return id.isString() || id.isNumber();
}

// An id as JSON text to echo: a number read as a real goes back in the digits
// the client wrote (2^63 and above would come back rounded otherwise).
std::string idText(const KeyedValue& id, std::string_view message,
                   const std::vector<std::string_view>& path) {
  if (id.isReal()) {
    if (auto text = jsonNumberText(message, path)) return std::move(*text);
  }
  return writeJson(id);
}

// The server takes no further message while this many answers wait to be
// written: a client that sends faster than it reads is held back instead of
// growing the queue.
constexpr std::size_t outgoingLimit = 8;

// Nor while the tool calls that run hold this many bytes of their messages:
// the server takes its input by the bytes it holds, not by messages. Two
// messages of the largest size, so that one never waits on itself.
constexpr std::size_t runningCallBytesLimit = 2 * AutomationContract::maximumMessageBytes;

// A message this large leaves a tree of many small blocks behind once it is
// dropped, which the allocator keeps unless asked to give the pages back.
constexpr std::size_t largeMessageBytes = std::size_t(1) << 20;

// The id of a message refused before its tree was built, as JSON text.
std::string idWithoutTree(std::string_view text) {
  if (auto number = jsonNumberText(text, {"id"})) return std::move(*number);
  if (auto string = jsonStringAt(text, {"id"})) return writeJson(KeyedValue(std::move(*string)));
  return "null";
}

// Each message is read within these: more than any tool takes is refused.
constexpr JsonLimits messageLimits{.maximumValues = AutomationContract::maximumMessageValues};

// Whether `text` is well-formed JSON whose arrays and objects nest deeper
// than the message limits allow; read without building a tree.
bool nestsTooDeep(std::string_view text) {
  if (text.find('\0') != text.npos || !nlohmann::json::accept(text.begin(), text.end()))
    return false;
  // Well-formed, so brackets in strings are the only ones not counted.
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t cursor = 0; cursor < text.size(); ++cursor) {
    const char byte = text[cursor];
    if (inString) {
      if (byte == '\\') {
        ++cursor;
      } else if (byte == '"') {
        inString = false;
      }
    } else if (byte == '"') {
      inString = true;
    } else if (byte == '[' || byte == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (byte == ']' || byte == '}') {
      --depth;
    }
  }
  return deepest > messageLimits.maximumDepth;
}

// The one protocol version whose transport takes JSON-RPC batches.
const char* const batchProtocolVersion = "2025-03-26";

const char* const nullId = "null";

// The member is written once, straight after the id: nothing of the answer is
// copied into a tree of its own first.
std::string answerText(const std::string& id, std::string_view member, const KeyedValue& value) {
  std::string body = writeJson(value);
  std::string text;
  text.reserve(body.size() + id.size() + member.size() + 32);
  text += R"({"jsonrpc":")";
  text += jsonRpcVersion;
  text += R"(","id":)";
  text += id;
  text += ",\"";
  text += member;
  text += "\":";
  text += body;
  text += '}';
  return text;
}

}  // namespace

// The answers of one accepted batch, sent as one array once its last element
// has been taken and its last tool call has ended.
struct MCPServer::Batch {
  std::vector<std::string> responses;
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
  // The bytes of the messages whose tool calls are running.
  std::size_t runningCallBytes = 0;
  bool writing = false;
  std::optional<Completion<>> room;
  Completion<> completed;
  bool finished = false;

  Task<> serve();
  Task<> waitForRoom();
  void take(MCPMessage message, std::optional<BatchPointer>& batch);
  // Frees the text once it is read: a tool call's arguments are then held
  // only once while it runs.
  void handleMessage(std::string& text, const BatchPointer& batch);
  void handleRequest(const std::string& id, const std::string& method, KeyedValue* params,
                     const BatchPointer& batch, std::size_t messageBytes);
  void handleNotification(const std::string& method, const KeyedValue* params,
                          std::string_view text);
  KeyedValue initializeResult(const KeyedValue* params);
  void startToolCall(const std::string& id, KeyedValue* params, const BatchPointer& batch,
                     std::size_t messageBytes);
  void wakeReader();
  void answer(const BatchPointer& batch, std::string message);
  void answerBatchWhenDone(const BatchPointer& batch);
  void send(std::string message);
  Task<> writeOutgoing();
  // `id` is the id's JSON text.
  void sendResult(const std::string& id, const KeyedValue& result, const BatchPointer& batch);
  void sendError(const std::string& id, int code, const std::string& message,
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
  while ((outgoing.size() >= outgoingLimit || runningCallBytes >= runningCallBytesLimit) &&
         transport) {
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
      sendError(nullId, MCPError::invalidRequest, "Invalid Request", nullptr);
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

void MCPServer::State::handleMessage(std::string& text, const BatchPointer& batch) {
  const std::size_t messageBytes = text.size();
  KeyedValue message;
  try {
    message = parseJson(text, messageLimits);
  } catch (const JsonValueLimitError&) {
    // More than any tool takes: refused before a tree was built, with the id
    // the text names.
    sendError(idWithoutTree(text), MCPError::invalidRequest, "MCP input exceeds the message limit.",
              batch);
    return;
  } catch (const DecodingError&) {
    // So is JSON nested deeper than any tool's arguments: its id is
    // readable, and a client waits on an answer to it.
    if (nestsTooDeep(text)) {
      sendError(idWithoutTree(text), MCPError::invalidRequest,
                "MCP input exceeds the message limit.", batch);
    } else {
      sendError(nullId, MCPError::parseError, "Parse error", batch);
    }
    if (messageBytes >= largeMessageBytes) HeapRelease::returnFreePages();
    return;
  }
  if (!message.isDictionary()) {
    sendError(nullId, MCPError::invalidRequest, "Invalid Request", batch);
    return;
  }
  const KeyedValue* version = message.find("jsonrpc");
  const KeyedValue* method = message.find("method");
  const KeyedValue* id = message.find("id");
  auto* params = const_cast<KeyedValue*>(message.find("params"));
  const bool validId = id && isRequestId(*id);
  const std::string echoedId = validId ? idText(*id, text, {"id"}) : nullId;
  // A response to a request of ours (this server sends none) is never
  // answered, also when it is malformed: two peers must not trade errors.
  if (!method && id && (message.find("result") || message.find("error"))) return;
  if (!version || !version->isString() || version->asString() != jsonRpcVersion || !method ||
      !method->isString() || (id && !validId)) {
    sendError(echoedId, MCPError::invalidRequest, "Invalid Request", batch);
    return;
  }
  if (params && !params->isDictionary()) {
    if (id) sendError(echoedId, MCPError::invalidParams, "Invalid params", batch);
    return;
  }
  if (!id) {
    handleNotification(method->asString(), params, text);
    return;
  }
  std::string().swap(text);
  handleRequest(echoedId, method->asString(), params, batch, messageBytes);
  // A request answered at once has dropped its tree by now.
  if (messageBytes >= largeMessageBytes) HeapRelease::returnFreePages();
}

void MCPServer::State::handleRequest(const std::string& id, const std::string& method,
                                     KeyedValue* params, const BatchPointer& batch,
                                     std::size_t messageBytes) {
  try {
    if (method == "initialize") {
      sendResult(id, initializeResult(params), batch);
    } else if (method == "ping") {
      sendResult(id, KeyedValue::dictionary(), batch);
    } else if (method == "tools/list" && toolsList) {
      sendResult(id, toolsList(), batch);
    } else if (method == "tools/call" && toolsCall) {
      startToolCall(id, params, batch, messageBytes);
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

void MCPServer::State::handleNotification(const std::string& method, const KeyedValue* params,
                                          std::string_view text) {
  if (method == "notifications/initialized") {
    logger.info("The MCP client is initialized.");
    return;
  }
  if (method != "notifications/cancelled" || !params) return;
  const KeyedValue* requestId = params->find("requestId");
  if (!requestId || !isRequestId(*requestId)) return;
  auto found = inFlight.find(idText(*requestId, text, {"params", "requestId"}));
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

void MCPServer::State::startToolCall(const std::string& id, KeyedValue* params,
                                     const BatchPointer& batch, std::size_t messageBytes) {
  const KeyedValue* name = params ? params->find("name") : nullptr;
  auto* arguments = const_cast<KeyedValue*>(params ? params->find("arguments") : nullptr);
  if (!name || !name->isString() ||
      (arguments && !arguments->isDictionary() && !arguments->isNull()))
    throw MCPError::invalidParameters("Invalid params");

  const std::string& key = id;
  CancellationSource source(lifetime.token());
  inFlight.insert_or_assign(key, source);
  if (batch) batch->running += 1;
  runningCallBytes += messageBytes;
  auto body = [self = shared_from_this(), source, key, id, batch, messageBytes,
               name = name->asString(),
               arguments = arguments && arguments->isDictionary()
                               ? std::move(*arguments)
                               : KeyedValue::dictionary()]() mutable -> Task<> {
    std::optional<KeyedValue> result;
    std::optional<MCPError> failure;
    try {
      result =
          co_await self->toolsCall(name, std::exchange(arguments, KeyedValue()), source.token());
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
        self->sendResult(id, *result, batch);
      }
    }
    if (batch) {
      batch->running -= 1;
      self->answerBatchWhenDone(batch);
    }
    self->runningCallBytes -= messageBytes;
    self->wakeReader();
    if (messageBytes >= largeMessageBytes) {
      result.reset();
      HeapRelease::returnFreePages();
    }
  };
  startTask(std::move(body));
}

void MCPServer::State::wakeReader() {
  if (room) std::exchange(room, std::nullopt)->succeed();
}

void MCPServer::State::answer(const BatchPointer& batch, std::string message) {
  if (batch) {
    batch->responses.push_back(std::move(message));
  } else {
    send(std::move(message));
  }
}

void MCPServer::State::answerBatchWhenDone(const BatchPointer& batch) {
  if (!batch->received || batch->running > 0 || batch->answered) return;
  batch->answered = true;
  // A batch of notifications alone gets no answer at all.
  if (batch->responses.empty()) return;
  std::string text = "[";
  for (std::string& response : batch->responses) {
    if (text.size() > 1) text += ',';
    text += response;
    std::string().swap(response);
  }
  text += ']';
  send(std::move(text));
}

void MCPServer::State::send(std::string message) {
  if (finished || !transport) return;
  outgoing.push_back(std::move(message));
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

void MCPServer::State::sendResult(const std::string& id, const KeyedValue& result,
                                  const BatchPointer& batch) {
  std::string message;
  try {
    message = answerText(id, "result", result);
  } catch (const std::exception& error) {
    logger.error("An MCP message could not be written: {}", error.what());
    return;
  }
  answer(batch, std::move(message));
}

void MCPServer::State::sendError(const std::string& id, int code, const std::string& text,
                                 const BatchPointer& batch) {
  KeyedValue error = KeyedValue::dictionary();
  error.set("code", code);
  error.set("message", text);
  answer(batch, answerText(id, "error", error));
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
