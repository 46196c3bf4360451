#include "platform/ipc/IpcFrame.h"

namespace quillmark {

namespace {

void putUint(unsigned char* out, std::uint64_t value, int bytes) {
  for (int index = bytes - 1; index >= 0; --index) {
    out[index] = static_cast<unsigned char>(value & 0xff);
    value >>= 8;
  }
}

std::uint64_t getUint(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int index = 0; index < bytes; ++index) value = (value << 8) | in[index];
  return value;
}

}  // namespace

std::array<unsigned char, ipcFrameHeaderBytes> IpcFrameHeader::encode() const {
  std::array<unsigned char, ipcFrameHeaderBytes> bytes{};
  putUint(bytes.data(), payloadLength, 4);
  bytes[4] = static_cast<unsigned char>(kind);
  bytes[5] = methodLength;
  putUint(bytes.data() + 6, requestId, 8);
  return bytes;
}

IpcFrameHeader IpcFrameHeader::decode(const unsigned char* bytes) {
  IpcFrameHeader header;
  header.payloadLength = static_cast<std::uint32_t>(getUint(bytes, 4));
  header.kind = static_cast<IpcMessageKind>(bytes[4]);
  header.methodLength = bytes[5];
  header.requestId = getUint(bytes + 6, 8);
  return header;
}

IpcFrameProblem IpcFrameHeader::check() const {
  if (payloadLength > ipcMaximumPayloadBytes) return IpcFrameProblem::tooLarge;
  switch (kind) {
    case IpcMessageKind::hello:
      return methodLength > 0 && requestId == 0 && payloadLength == 8 ? IpcFrameProblem::none
                                                                      : IpcFrameProblem::malformed;
    case IpcMessageKind::request:
      return methodLength > 0 && requestId != 0 ? IpcFrameProblem::none
                                                : IpcFrameProblem::malformed;
    case IpcMessageKind::reply:
      return methodLength == 0 && requestId != 0 ? IpcFrameProblem::none
                                                 : IpcFrameProblem::malformed;
    case IpcMessageKind::oneWay:
      return methodLength > 0 && requestId == 0 ? IpcFrameProblem::none
                                                : IpcFrameProblem::malformed;
  }
  return IpcFrameProblem::unknownKind;
}

std::optional<IpcFrameHeader> ipcFrameHeaderFor(IpcMessageKind kind, std::string_view method,
                                                std::uint64_t requestId,
                                                std::size_t payloadLength) {
  if (method.size() > ipcMaximumMethodBytes || payloadLength > ipcMaximumPayloadBytes) {
    return std::nullopt;
  }
  IpcFrameHeader header{kind, static_cast<std::uint8_t>(method.size()), requestId,
                        static_cast<std::uint32_t>(payloadLength)};
  if (header.check() != IpcFrameProblem::none) return std::nullopt;
  return header;
}

std::optional<std::string> encodeIpcFrame(const IpcMessage& message) {
  auto header =
      ipcFrameHeaderFor(message.kind, message.method, message.requestId, message.payload.size());
  if (!header) return std::nullopt;
  const auto bytes = header->encode();
  std::string frame(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  frame += message.method;
  frame += message.payload;
  return frame;
}

std::string encodeIpcHelloVersion(std::int64_t version) {
  unsigned char bytes[8];
  putUint(bytes, static_cast<std::uint64_t>(version), 8);
  return std::string(reinterpret_cast<const char*>(bytes), 8);
}

std::optional<std::int64_t> decodeIpcHelloVersion(std::string_view payload) {
  if (payload.size() != 8) return std::nullopt;
  return static_cast<std::int64_t>(
      getUint(reinterpret_cast<const unsigned char*>(payload.data()), 8));
}

}  // namespace quillmark
