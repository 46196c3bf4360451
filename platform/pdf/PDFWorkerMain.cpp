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

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// GCC names AddressSanitizer by a macro; clang 16 answers only
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLMARK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMARK_ADDRESS_SANITIZER 1
#endif
#endif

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
  return qRgb(int((qRed(pixel) * alpha + uncovered) / 255),
              int((qGreen(pixel) * alpha + uncovered) / 255),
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

enum class Next { request, timedOut, gone };

// The next request within `milliseconds` (-1: however long it takes), with
// the descriptor passed with it.
Next nextRequest(RequestMessage& request, int* passed, int milliseconds) {
  for (;;) {
    pollfd waiting{socketDescriptor, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Next::timedOut;
    if (ready < 0) return Next::gone;
    msghdr message{};
    iovec part{&request, sizeof request};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = ::recvmsg(socketDescriptor, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      int descriptor = -1;
      std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
      if (passed && *passed < 0) {
        *passed = descriptor;
      } else {
        ::close(descriptor);
      }
    }
    return got == ssize_t(sizeof request) ? Next::request : Next::gone;
  }
}

using Clock = std::chrono::steady_clock;
using Tree = std::vector<std::optional<QSizeF>>;

// Below this many bytes the whole tree is read before the first page.
constexpr std::size_t smallFile = 1 << 20;

// The document's bytes, mapped for as long as either reader holds them.
struct Mapping {
  const char* data;
  std::size_t size;
  Mapping(const char* mappedData, std::size_t mappedSize) : data(mappedData), size(mappedSize) {}
  ~Mapping() { ::munmap(const_cast<char*>(data), size); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
};

// qpdf's reading of the whole tree, which on a long manual costs many times
// the library's own open: it runs beside the library. Whichever of the two
// decides first gives the answer to the open request.
struct TreeCheck {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::optional<Tree> tree;
  bool answered = false;
  Clock::time_point deadline;
  // The first page's box, looked up beside the library's open; the lookup
  // then serves the pages asked for before the whole tree is read.
  bool firstLooked = false;
  std::optional<std::optional<QSizeF>> first;
  std::unique_ptr<PDFPageTree::PageLookup> lookup;

  bool sound(int pageCount) const { return tree && int(tree->size()) == pageCount; }
};

void lookUpFirstPage(const std::shared_ptr<TreeCheck>& check,
                     const std::shared_ptr<const Mapping>& mapping) {
  auto lookup = std::make_unique<PDFPageTree::PageLookup>(mapping->data, mapping->size);
  std::optional<std::optional<QSizeF>> first = lookup->pageAt(0);
  std::lock_guard lock(check->mutex);
  check->lookup = std::move(lookup);
  check->first = first;
  check->firstLooked = true;
  check->finished.notify_all();
}

void checkTree(const std::shared_ptr<TreeCheck>& check,
               const std::shared_ptr<const Mapping>& mapping) {
  std::optional<Tree> tree = PDFPageTree::read(mapping->data, mapping->size);
  const bool readable = tree && !tree->empty();
  std::lock_guard lock(check->mutex);
  check->tree = std::move(tree);
  check->done = true;
  check->finished.notify_all();
  if (!readable && !check->answered) {
    check->answered = true;
    const OpenReply refused{-1};
    answer(&refused, sizeof refused);
    // The library may be held by this file: nothing more is asked of it.
    std::_Exit(0);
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
  auto mapping = std::make_shared<const Mapping>(static_cast<const char*>(mapped), size);
  const char* data = mapping->data;

  boundTheRequest(limit);
  auto check = std::make_shared<TreeCheck>();
  check->deadline = Clock::now() + std::chrono::milliseconds(limit);
  std::thread(checkTree, check, mapping).detach();
  std::thread(lookUpFirstPage, check, mapping).detach();

  QBuffer buffer;
  QPdfDocument document;
  const auto load = [&](QByteArray bytes) {
    document.close();
    buffer.close();
    buffer.setData(std::move(bytes));
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready &&
           document.error() == QPdfDocument::Error::None && document.pageCount() > 0;
  };
  bool loaded = load(QByteArray::fromRawData(data, qsizetype(size)));
  // A small file's tree check takes a moment and is waited for, so that its
  // page tree stands before the library's reading; a large file's goes on
  // beside the first page.
  std::unique_lock lock(check->mutex);
  const auto checked = [&] { return check->done; };
  if (loaded && size < smallFile) {
    check->finished.wait(lock, checked);
  } else if (!loaded) {
    // Some revisions the library refuses (an update in another form than the
    // file's own, over encryption) qpdf reads; written anew, the library
    // takes them.
    check->finished.wait(lock, checked);
    if (check->tree && !check->tree->empty()) {
      lock.unlock();
      if (std::optional<std::string> plain = PDFPageTree::rewritten(data, size))
        loaded = load(QByteArray(plain->data(), qsizetype(plain->size())));
      lock.lock();
    }
  }
  OpenReply opened{-1};
  // The library must see the pages the tree holds.
  if (loaded && (!check->done || check->sound(document.pageCount())))
    opened.pageCount = document.pageCount();
  if (check->answered) return false;
  check->answered = true;
  const bool sent = answer(&opened, sizeof opened);
  lock.unlock();
  boundTheRequest(0);
  const auto done = [&](bool more) {
    document.close();
    buffer.close();
    // A worker whose tree check or page lookup still runs is not given
    // another document; the lookup takes a moment, and is waited for so
    // that the worker stays warm.
    std::unique_lock finishing(check->mutex);
    if (more)
      check->finished.wait_for(finishing, std::chrono::seconds(1),
                               [&] { return check->firstLooked; });
    check->lookup.reset();
    return more && check->done && check->firstLooked;
  };
  if (!sent) return done(false);
  if (opened.pageCount < 0) return done(true);

  // The tree's reading of the page, once it is known; else the path to it
  // alone; else the tree's, waited for within the request's bound. Nothing
  // when the tree turned out unsound: the document then ends.
  const auto declaredSize = [&](int index) -> std::optional<std::optional<QSizeF>> {
    std::unique_lock waiting(check->mutex);
    check->finished.wait(waiting, [&] { return check->done || check->firstLooked; });
    if (check->done) {
      if (!check->sound(opened.pageCount)) return std::nullopt;
      return (*check->tree)[std::size_t(index)];
    }
    if (index == 0 && check->first) return check->first;
    if (index != 0) {
      if (auto path = check->lookup->pageAt(std::size_t(index))) return path;
    }
    check->finished.wait(waiting, checked);
    if (!check->sound(opened.pageCount)) return std::nullopt;
    return (*check->tree)[std::size_t(index)];
  };
  for (;;) {
    RequestMessage request{};
    int wait = -1;
    {
      std::lock_guard known(check->mutex);
      if (check->done && !check->sound(opened.pageCount)) return done(false);
      // A tree check past the bound ends the worker, as a request would.
      if (!check->done) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(check->deadline - Clock::now());
        if (left.count() <= 0) return done(false);
        wait = int(left.count());
      }
    }
    const Next next = nextRequest(request, nullptr, wait);
    if (next == Next::timedOut) continue;
    if (next == Next::gone) return done(false);
    if (request.kind == Request::close) return done(true);
    if (request.index < 0 || request.index >= opened.pageCount) return done(false);
    boundTheRequest(limit);
    if (request.kind == Request::page) {
      const std::optional<std::optional<QSizeF>> declared = declaredSize(request.index);
      if (!declared) return done(false);
      PageReply reply{};
      reply.found = 1;
      if (*declared) {
        reply.declared = 1;
        reply.declaredWidth = (*declared)->width();
        reply.declaredHeight = (*declared)->height();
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
    if (nextRequest(request, &file, idleSeconds * 1000) != Next::request) return 0;
    if (request.kind != Request::open || file < 0) return 1;
    if (!serveDocument(file, limit)) return 0;
  }
}

}  // namespace

#ifdef QUILLMARK_ADDRESS_SANITIZER
// The data this process holds now, in bytes.
std::int64_t dataInUse() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long long kilobytes = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmData: %lld kB", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return std::int64_t(kilobytes) * 1024;
}
#endif

}  // namespace quillmark

// QuillmarkPDFWorker MILLISECONDS: the program's bound on each request.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long limit = std::strtol(argv[1], nullptr, 10);
  if (limit <= 0) return 2;
  // Bounded before a byte of any file is read: a page whose content
  // inflates past it fails its allocation here, not the machine.
  rlim_t bound = rlim_t(quillmark::PDFWorkerProtocol::memoryBytes);
#ifdef QUILLMARK_ADDRESS_SANITIZER
  // The sanitizer's shadow and allocator, mapped before main, are no file's.
  bound += rlim_t(quillmark::dataInUse());
#endif
  const rlimit memory{bound, bound};
  if (::setrlimit(RLIMIT_DATA, &memory) != 0) return 2;
  // Nothing but the socket it is given.
  ::close_range(quillmark::PDFWorkerProtocol::socketDescriptor + 1, ~0U, 0);
  return quillmark::serve(limit + 2000);
}
