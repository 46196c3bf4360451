#pragma once

namespace quillmark {

enum class IpcErrorCode : int;
struct IpcError;
struct IpcProtocol;
enum class IpcMessageKind : unsigned char;
struct IpcMessage;
struct IpcFrameHeader;
enum class IpcInvalidationReason : int;
struct IpcRequestFailure;
class IpcConnection;
class IpcServer;
struct PeerCredentials;

}  // namespace quillmark
