#pragma once

// One frame on the wire, all integers big-endian:
//   4 bytes  payload length (at most ipcMaximumPayloadBytes)
//   1 byte   kind (IpcMessageKind)
//   1 byte   method length
//   8 bytes  request id
//   method bytes, then payload bytes.
// The header is read first and checked whole, so a frame that announces too
// much is refused before anything is allocated for it. A hello frame names the
// protocol as its method, has request id 0 and an 8-byte payload: the version.

#include "platform/ipc/IpcMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// The largest payload of one frame: the contract's largest message.
inline constexpr std::uint32_t ipcMaximumPayloadBytes = 33'554'432;
inline constexpr std::size_t ipcMaximumMethodBytes = 255;
inline constexpr std::size_t ipcFrameHeaderBytes = 14;

enum class IpcFrameProblem : int {
  none = 0,
  unknownKind = 1,
  tooLarge = 2,   // payload length over ipcMaximumPayloadBytes
  malformed = 3,  // method, request id or payload length wrong for the kind
};

struct IpcFrameHeader {
  IpcMessageKind kind = IpcMessageKind::oneWay;
  std::uint8_t methodLength = 0;
  std::uint64_t requestId = 0;
  std::uint32_t payloadLength = 0;

  bool operator==(const IpcFrameHeader&) const = default;

  std::array<unsigned char, ipcFrameHeaderBytes> encode() const;
  // Decodes any 14 bytes; check() says whether the frame is acceptable.
  static IpcFrameHeader decode(const unsigned char* bytes);
  IpcFrameProblem check() const;
};

// The whole frame of a message, for tests and small writes; nullopt when the
// message breaks the rules of its kind or a limit.
std::optional<std::string> encodeIpcFrame(const IpcMessage& message);

// The header of `message`, or nullopt as for encodeIpcFrame.
std::optional<IpcFrameHeader> ipcFrameHeaderFor(IpcMessageKind kind, std::string_view method,
                                                std::uint64_t requestId, std::size_t payloadLength);

// The payload of a hello frame.
std::string encodeIpcHelloVersion(std::int64_t version);
std::optional<std::int64_t> decodeIpcHelloVersion(std::string_view payload);

}  // namespace quillmark
