#pragma once

// The three protocols the programs speak, one per socket, and the payloads of
// their methods. Every program compiles this same declaration.
//
// - QuillmarkAutomationAppRequests, on the application's own socket:
//   perform:reply: (a request frame carrying the JSON of an AutomationRequest,
//   answered with the JSON of an AutomationResponse) and cancel: (a one-way
//   frame carrying a request identifier).
// - QuillmarkAutomationHostLookup, on the broker's helperService socket:
//   lookupHostWithReply: (a request with an empty payload, answered with an
//   AutomationLookupReply).
// - QuillmarkAutomationHostRegistration, on the broker's hostService socket:
//   registerHost:version:reply: (an AutomationHostRegistration, answered with
//   an AutomationRegistrationReply).
// An endpoint is the path of the application's listening socket.
//
// The hello's version is the version of this framing, not the contract's: a
// helper of another contract version still reaches the application, which
// answers INCOMPATIBLE_VERSION in a response.

#include "platform/ipc/IpcProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

struct AutomationProtocols {
  AutomationProtocols() = delete;

  static const IpcProtocol& appRequests();
  static const IpcProtocol& hostLookup();
  static const IpcProtocol& hostRegistration();

  static constexpr std::string_view performMethod = "perform:reply:";
  static constexpr std::string_view cancelMethod = "cancel:";
  static constexpr std::string_view lookupHostMethod = "lookupHostWithReply:";
  static constexpr std::string_view registerHostMethod = "registerHost:version:reply:";
};

// The arguments of registerHost:version:reply:.
struct AutomationHostRegistration {
  std::string endpoint;
  std::int64_t version = 0;

  // {"endpoint": text, "version": integer}
  std::string json() const;
  // Throws DecodingError.
  static AutomationHostRegistration fromJson(std::string_view json);

  bool operator==(const AutomationHostRegistration&) const = default;
};

// The reply of registerHost:version:reply:: no error means registered.
struct AutomationRegistrationReply {
  std::optional<std::string> error;

  // {"error": text or null}
  std::string json() const;
  static AutomationRegistrationReply fromJson(std::string_view json);

  bool operator==(const AutomationRegistrationReply&) const = default;
};

// The reply of lookupHostWithReply:.
struct AutomationLookupReply {
  std::optional<std::string> endpoint;
  std::optional<std::string> error;

  // {"endpoint": text or null, "error": text or null}
  std::string json() const;
  static AutomationLookupReply fromJson(std::string_view json);

  bool operator==(const AutomationLookupReply&) const = default;
};

}  // namespace quillmark
