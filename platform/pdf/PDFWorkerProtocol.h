#pragma once

// What the program and its PDF worker say over their socket, one fixed-size
// message each way per request. The worker is started with the socket on a
// known descriptor; each document's bytes come as a memory file passed with
// its open request, and a drawn page comes back as a memory file of its own,
// passed with the answer. A worker whose document was closed soundly may be
// given the next one, its libraries loaded and warm.

#include <cstdint>

namespace quillmark::PDFWorkerProtocol {

inline constexpr const char* programName = "QuillmarkPDFWorker";
inline constexpr int socketDescriptor = 3;
// A worker with no request for this long ends itself; the program reuses a
// worker only within half of it.
inline constexpr int idleSeconds = 60;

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

}  // namespace quillmark::PDFWorkerProtocol
