#pragma once

namespace quillmark {

// Why a connection ended. The first cause found wins.
enum class IpcInvalidationReason : int {
  invalidated = 1,           // this end called invalidate()
  closedByPeer = 2,          // the peer closed after its hello
  refusedByPeer = 3,         // the peer closed before its hello arrived: it did not admit us
  connectionReset = 4,       // a read or write failed after the hello
  protocolError = 5,         // a malformed frame, or a frame before the hello
  frameTooLarge = 6,         // a frame announced more than ipcMaximumPayloadBytes
  incompatibleProtocol = 7,  // the peer's hello named another protocol or version
  peerRejected = 8,          // our admitPeer check refused the process behind the peer's hello
};

const char* ipcInvalidationReasonName(IpcInvalidationReason reason);

}  // namespace quillmark
