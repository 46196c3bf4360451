#pragma once

#include <cstdint>
#include <string>

namespace quillmark {

// Raw values are the frame's kind byte.
enum class IpcMessageKind : unsigned char {
  hello = 0,    // first frame of each end: protocol name and version
  request = 1,  // expects exactly one reply with the same request id
  reply = 2,    // answers the request with its request id
  oneWay = 3,   // expects no reply
};

// The envelope of one frame.
struct IpcMessage {
  IpcMessageKind kind = IpcMessageKind::oneWay;
  // The method of a request or one-way message (1 to 255 bytes); empty in a reply.
  std::string method;
  // Chosen by the requesting end, unique on its connection; 0 in one-way messages.
  std::uint64_t requestId = 0;
  // At most ipcMaximumPayloadBytes.
  std::string payload;

  bool operator==(const IpcMessage&) const = default;
};

}  // namespace quillmark
