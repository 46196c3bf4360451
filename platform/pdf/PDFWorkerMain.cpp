// The PDF worker: qpdf reads the page tree, Qt's PDF library counts and draws
// the pages, in a process the program ends when a request runs past its time
// (see PDFDocument.h). It serves one document at a time, each given with
// its open request, until the program closes the socket or leaves it idle.

#include "platform/pdf/PDFPageTree.h"
#include "platform/pdf/PDFWorkerProtocol.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quillmark {
namespace {

using namespace PDFWorkerProtocol;

// The worker's own bound on each request, a little past the program's, so
// that it stops even when the program is gone.
void boundTheRequest(long milliseconds) {
  itimerval timer{};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

bool answer(const void* reply, std::size_t size, int passed = -1) {
  return sendMessage(socketDescriptor, reply, size, passed);
}

// A colour of straight alpha laid on white paper.
inline QRgb onWhite(QRgb pixel) {
  const unsigned alpha = qAlpha(pixel);
  if (alpha == 255) return pixel;
  if (alpha == 0) return 0xFFFFFFFFu;
  const unsigned uncovered = 255 * (255 - alpha) + 127;
  return qRgb(int((qRed(pixel) * alpha + uncovered) / 255), int((qGreen(pixel) * alpha + uncovered) / 255),
              int((qBlue(pixel) * alpha + uncovered) / 255));
}

// The page on opaque white paper in a memory file of its own, rows of
// `width` × 4 bytes, laid in the one pass that fills the file, then sealed
// against every change (the program maps only a sealed file); -1 when it
// cannot be made.
int pixelsFile(QImage image) {
  if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
  const std::size_t line = std::size_t(image.width()) * 4;
  const std::size_t bytes = line * std::size_t(image.height());
  const int file = ::memfd_create("page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return -1;
  void* mapped = MAP_FAILED;
  if (::ftruncate(file, off_t(bytes)) == 0)
    mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, file, 0);
  if (mapped == MAP_FAILED) {
    ::close(file);
    return -1;
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(static_cast<char*>(mapped) + line * std::size_t(y));
    for (int x = 0; x < image.width(); ++x) to[x] = onWhite(from[x]);
  }
  // Writing is sealed only once no writable mapping is left.
  ::munmap(mapped, bytes);
  if (::fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(file);
    return -1;
  }
  return file;
}

// The next request within the idle time, with the descriptor passed with
// it; false when there is none or the program has gone.
bool nextRequest(RequestMessage& request, int* passed) {
  for (;;) {
    pollfd waiting{socketDescriptor, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, idleSeconds * 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    msghdr message{};
    iovec part{&request, sizeof request};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = ::recvmsg(socketDescriptor, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      int descriptor = -1;
      std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
      if (passed && *passed < 0) {
        *passed = descriptor;
      } else {
        ::close(descriptor);
      }
    }
    return got == ssize_t(sizeof request);
  }
}

// Serves the document in the memory file `file` until the program closes
// it (true: the worker may serve another) or goes (false).
bool serveDocument(int file, long limit) {
  struct stat status {};
  const bool readable = ::fstat(file, &status) == 0 && status.st_size > 0;
  const std::size_t size = readable ? std::size_t(status.st_size) : 0;
  void* mapped = readable ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0) : MAP_FAILED;
  ::close(file);
  if (mapped == MAP_FAILED) {
    const OpenReply refused{-1};
    return answer(&refused, sizeof refused);
  }
  const char* data = static_cast<const char*>(mapped);

  boundTheRequest(limit);
  const auto tree = PDFPageTree::read(data, size);
  QBuffer buffer;
  QPdfDocument document;
  const auto load = [&](QByteArray bytes) {
    document.close();
    buffer.close();
    buffer.setData(std::move(bytes));
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    document.load(&buffer);
    // The library must see the pages the tree holds.
    return document.status() == QPdfDocument::Status::Ready &&
           document.error() == QPdfDocument::Error::None &&
           document.pageCount() == int(tree->size());
  };
  OpenReply opened{-1};
  if (tree && !tree->empty()) {
    bool loaded = load(QByteArray::fromRawData(data, qsizetype(size)));
    // Some revisions the library refuses (an update in another form than the
    // file's own, over encryption) qpdf reads; written anew, the library
    // takes them.
    if (!loaded) {
      if (std::optional<std::string> plain = PDFPageTree::rewritten(data, size))
        loaded = load(QByteArray(plain->data(), qsizetype(plain->size())));
    }
    if (loaded) opened.pageCount = int(tree->size());
  }
  boundTheRequest(0);
  const auto done = [&](bool more) {
    document.close();
    buffer.close();
    ::munmap(mapped, size);
    return more;
  };
  if (!answer(&opened, sizeof opened)) return done(false);
  if (opened.pageCount < 0) return done(true);

  for (;;) {
    RequestMessage request{};
    if (!nextRequest(request, nullptr)) return done(false);
    if (request.kind == Request::close) return done(true);
    if (request.index < 0 || request.index >= opened.pageCount) return done(false);
    boundTheRequest(limit);
    if (request.kind == Request::page) {
      PageReply reply{};
      reply.found = 1;
      if (const auto& declared = (*tree)[std::size_t(request.index)]) {
        reply.declared = 1;
        reply.declaredWidth = declared->width();
        reply.declaredHeight = declared->height();
      }
      const QSizeF points = document.pagePointSize(request.index);
      reply.pointWidth = points.width();
      reply.pointHeight = points.height();
      if (!answer(&reply, sizeof reply)) return done(false);
    } else if (request.kind == Request::render) {
      const QImage image = document.render(request.index, QSize(request.width, request.height));
      RenderReply reply{};
      const int pixels = image.isNull() ? -1 : pixelsFile(image);
      if (pixels >= 0)
        reply = {1, image.width(), image.height(), image.width() * 4, int(QImage::Format_RGB32)};
      const bool sent = answer(&reply, sizeof reply, pixels);
      if (pixels >= 0) ::close(pixels);
      if (!sent) return done(false);
    } else {
      return done(false);
    }
    boundTheRequest(0);
  }
}

// One document after another, each given with its open request, until the
// program goes or leaves the worker idle.
int serve(long limit) {
  for (;;) {
    RequestMessage request{};
    int file = -1;
    if (!nextRequest(request, &file)) return 0;
    if (request.kind != Request::open || file < 0) return 1;
    if (!serveDocument(file, limit)) return 0;
  }
}

}  // namespace
}  // namespace quillmark

// QuillmarkPDFWorker MILLISECONDS: the program's bound on each request.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long limit = std::strtol(argv[1], nullptr, 10);
  if (limit <= 0) return 2;
  // Nothing but the socket it is given.
  ::close_range(quillmark::PDFWorkerProtocol::socketDescriptor + 1, ~0U, 0);
  return quillmark::serve(limit + 2000);
}
