// The PDF worker: qpdf reads the page tree, Qt's PDF library counts and draws
// the pages, in a process the program ends when a request runs past its time
// (see PDFDocument.h). It serves one document, given on start, until the
// program closes the socket or leaves it idle.

#include "platform/pdf/PDFPageTree.h"
#include "platform/pdf/PDFWorkerProtocol.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>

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
  msghdr message{};
  iovec part{const_cast<void*>(reply), size};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (passed >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &passed, sizeof(int));
  }
  return ::sendmsg(socketDescriptor, &message, MSG_NOSIGNAL) == ssize_t(size);
}

// The page laid on opaque white paper, in place: a premultiplied colour
// over white is the colour plus what its alpha leaves uncovered.
QImage onWhitePaper(QImage image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = line[x];
      const int uncovered = 255 - qAlpha(pixel);
      line[x] = qRgb(qRed(pixel) + uncovered, qGreen(pixel) + uncovered, qBlue(pixel) + uncovered);
    }
  }
  image.reinterpretAsFormat(QImage::Format_RGB32);
  return image;
}

// The page's pixels in a memory file of their own, written rather than
// mapped so that the kernel fills its pages in one pass; -1 when it cannot
// be made.
int pixelsFile(const QImage& image) {
  const int file = ::memfd_create("page", MFD_CLOEXEC);
  if (file < 0) return -1;
  const auto* bytes = reinterpret_cast<const char*>(image.constBits());
  const std::size_t size = std::size_t(image.sizeInBytes());
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = ::write(file, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::close(file);
      return -1;
    }
    done += std::size_t(written);
  }
  return file;
}

int serve(long limit) {
  struct stat status {};
  if (::fstat(documentDescriptor, &status) != 0 || status.st_size <= 0) return 1;
  const std::size_t size = std::size_t(status.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, documentDescriptor, 0);
  if (mapped == MAP_FAILED) return 1;
  ::close(documentDescriptor);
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
  if (!answer(&opened, sizeof opened) || opened.pageCount < 0) return 0;

  for (;;) {
    pollfd waiting{socketDescriptor, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, idleSeconds * 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    RequestMessage request{};
    const ssize_t got = ::recv(socketDescriptor, &request, sizeof request, 0);
    if (got != ssize_t(sizeof request)) return 0;
    if (request.index < 0 || request.index >= opened.pageCount) return 1;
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
      if (!answer(&reply, sizeof reply)) return 0;
    } else if (request.kind == Request::render) {
      QImage image = document.render(request.index, QSize(request.width, request.height));
      if (!image.isNull()) image = onWhitePaper(std::move(image));
      RenderReply reply{};
      const int pixels = image.isNull() ? -1 : pixelsFile(image);
      if (pixels >= 0) {
        reply = {1, image.width(), image.height(), int(image.bytesPerLine()), int(image.format())};
      }
      const bool sent = answer(&reply, sizeof reply, pixels);
      if (pixels >= 0) ::close(pixels);
      if (!sent) return 0;
    } else {
      return 1;
    }
    boundTheRequest(0);
  }
}

}  // namespace
}  // namespace quillmark

// QuillmarkPDFWorker MILLISECONDS: the program's bound on each request.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long limit = std::strtol(argv[1], nullptr, 10);
  if (limit <= 0) return 2;
  // Nothing but the two descriptors it is given.
  ::close_range(quillmark::PDFWorkerProtocol::documentDescriptor + 1, ~0U, 0);
  return quillmark::serve(limit + 2000);
}
