#pragma once

// What the program and its PDF worker say over their socket, one fixed-size
// message each way per request. The worker is started with the socket on a
// known descriptor; each document's bytes come as a memory file passed with
// its open request, and a drawn page comes back as a memory file of its own,
// passed with the answer. A worker whose document was closed soundly may be
// given the next one, its libraries loaded and warm.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillmark::PDFWorkerProtocol {

inline constexpr const char* programName = "QuillmarkPDFWorker";
inline constexpr int socketDescriptor = 3;
// A worker with no document and no request for this long ends itself; the
// program reuses a parked worker only within half of it. A worker serving
// a document waits for as long as the program keeps it.
inline constexpr int idleSeconds = 60;
// The worker's data (heap, stacks and private writable mappings), set in
// the worker before it reads a file: the largest page the import accepts
// (RasterBudget's 128 MiB of pixels) drawn and copied twice over, beside
// the libraries' reading of a document as large as an import may be.
inline constexpr std::int64_t memoryBytes = std::int64_t(1) << 30;

enum class Request : std::int32_t { page = 1, render = 2, open = 3, close = 4 };

struct RequestMessage {
  Request kind;
  std::int32_t index;
  std::int32_t width;
  std::int32_t height;
};

// The answer to an open request: the pages both readers count, or -1.
struct OpenReply {
  std::int32_t pageCount;
};

struct PageReply {
  std::int32_t found;
  // Whether the page's own boxes give a size, and that size.
  std::int32_t declared;
  double declaredWidth;
  double declaredHeight;
  // The library's page size in points, its rotation honoured.
  double pointWidth;
  double pointHeight;
};

// With a drawn page comes the memory file holding its pixels.
struct RenderReply {
  std::int32_t drawn;
  std::int32_t width;
  std::int32_t height;
  std::int32_t bytesPerLine;
  std::int32_t format;  // a QImage::Format
};

// Sends one message whole, with the descriptor `passed` along when it is one.
inline bool sendMessage(int socket, const void* message, std::size_t size, int passed = -1) {
  msghdr header{};
  iovec part{const_cast<void*>(message), size};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (passed >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &passed, sizeof(int));
  }
  return ::sendmsg(socket, &header, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

}  // namespace quillmark::PDFWorkerProtocol
