// A worker that speaks the PDF worker's protocol but answers as a worker a
// hostile file took over might, told how by QUILLMARK_STAND_IN_WORKER:
//   sound      a one-page document whose page comes sealed and whole
//   pages      2^31 − 1 pages
//   truncates  pixels in an unsealed file, shrunk to nothing at the next request
//   rewrites   pixels sealed against resizing only, blackened at the next request
//   half       pixels sealed, in a file of half the page's size
//   line       pixels sealed, in rows longer than the page's width
//   pipe       a pipe in place of a memory file
// Its page is 50 × 40 points, drawn white.

#include "platform/pdf/PDFWorkerProtocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace quillmark::PDFWorkerProtocol;

constexpr int kFormatRGB32 = 4;  // QImage::Format_RGB32

bool nextRequest(RequestMessage& request) {
  msghdr message{};
  iovec part{&request, sizeof request};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  const ssize_t got = ::recvmsg(socketDescriptor, &message, 0);
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
    ::close(descriptor);
  }
  return got == ssize_t(sizeof request);
}

// White pixels in a memory file of `bytes`, sealed with `seals`.
int whiteFile(std::size_t bytes, int seals) {
  const int file = ::memfd_create("page", MFD_ALLOW_SEALING);
  if (file < 0 || ::ftruncate(file, off_t(bytes)) != 0) std::exit(3);
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (mapped == MAP_FAILED) std::exit(3);
  std::memset(mapped, 0xFF, bytes);
  ::munmap(mapped, bytes);
  if (seals && ::fcntl(file, F_ADD_SEALS, seals) != 0) std::exit(3);
  return file;
}

}  // namespace

int main() {
  const char* chosen = std::getenv("QUILLMARK_STAND_IN_WORKER");
  const std::string mode = chosen ? chosen : "sound";
  constexpr int sealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
  int lastPixels = -1;
  std::size_t lastBytes = 0;
  for (;;) {
    RequestMessage request{};
    if (!nextRequest(request)) return 0;
    // What the page file suffers once the program has it.
    if (lastPixels >= 0) {
      if (mode == "truncates") {
        if (::ftruncate(lastPixels, 0) != 0) return 4;
      } else if (mode == "rewrites") {
        void* mapped =
            ::mmap(nullptr, lastBytes, PROT_READ | PROT_WRITE, MAP_SHARED, lastPixels, 0);
        if (mapped == MAP_FAILED) return 4;
        std::memset(mapped, 0, lastBytes);
        ::munmap(mapped, lastBytes);
      }
      ::close(lastPixels);
      lastPixels = -1;
    }
    if (request.kind == Request::open) {
      const OpenReply reply{mode == "pages" ? std::numeric_limits<std::int32_t>::max() : 1};
      if (!sendMessage(socketDescriptor, &reply, sizeof reply)) return 0;
    } else if (request.kind == Request::page) {
      const PageReply reply{1, 1, 50, 40, 50, 40};
      if (!sendMessage(socketDescriptor, &reply, sizeof reply)) return 0;
    } else if (request.kind == Request::render) {
      const std::size_t width = std::size_t(request.width), height = std::size_t(request.height);
      std::size_t line = width * 4;
      std::size_t bytes = line * height;
      int pixels = -1;
      if (mode == "pipe") {
        int ends[2];
        if (::pipe(ends) != 0) return 3;
        ::close(ends[1]);
        pixels = ends[0];
      } else if (mode == "truncates") {
        pixels = whiteFile(bytes, 0);
      } else if (mode == "rewrites") {
        pixels = whiteFile(bytes, F_SEAL_SHRINK | F_SEAL_GROW);
      } else if (mode == "half") {
        pixels = whiteFile(bytes / 2, sealed);
      } else if (mode == "line") {
        line *= 2;
        bytes *= 2;
        pixels = whiteFile(bytes, sealed);
      } else {
        pixels = whiteFile(bytes, sealed);
      }
      const RenderReply reply{1, request.width, request.height, std::int32_t(line), kFormatRGB32};
      if (!sendMessage(socketDescriptor, &reply, sizeof reply, pixels)) return 0;
      lastPixels = pixels;
      lastBytes = bytes;
    } else if (request.kind == Request::close) {
      // Serves the next document.
    }
  }
}
