#include "platform/pdf/PDFDocument.h"

#include "platform/log/Logger.h"
#include "platform/modules/LoadableModule.h"
#include "platform/pdf/PDFPageTree.h"
#include "platform/pdf/PDFWorkerProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace quillmark {

namespace {

using namespace PDFWorkerProtocol;
using Clock = std::chrono::steady_clock;

// A bound no sound page reaches on a slow machine: the library opens a
// manual of some thousand pages, or draws a dense map, in well under a second.
std::atomic<long> limitMilliseconds{10'000};

// Held in a function so that a test may name its worker from a static
// initialiser of its own.
struct ProgramChoice {
  std::mutex mutex;
  std::string path;
};
ProgramChoice& programChoice() {
  static ProgramChoice choice;
  return choice;
}

// Only the bundle's own worker, beside the program: a copied or installed
// bundle never falls back on a worker found elsewhere.
std::string workerProgram() {
  {
    ProgramChoice& choice = programChoice();
    std::lock_guard lock(choice.mutex);
    if (!choice.path.empty()) return choice.path;
  }
  std::string program = LoadableModule::helperProgram(programName, "");
  if (program.empty())
    Logger("PDF").error(
        "The PDF worker {} is missing beside the program; PDF files cannot be opened", programName);
  return program;
}

// Above the descriptors the worker is given, so that placing one never
// overwrites the other.
int raised(int descriptor) {
  if (descriptor < 0) return -1;
  const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
  ::close(descriptor);
  return moved;
}

// The document's bytes in a memory file the worker maps.
int documentFile(const QByteArray& bytes) {
  const int file = raised(::memfd_create("document", MFD_CLOEXEC));
  if (file < 0) return -1;
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t written = ::write(file, bytes.constData() + done, std::size_t(bytes.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::close(file);
      return -1;
    }
    done += written;
  }
  return file;
}

// The worker's status: what it ended of when it had ended already.
int killAndReap(int pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

enum class Received { answer, late, ended, malformed };

// One answer of `size` bytes within the deadline, and the descriptor passed
// with it; otherwise whether the deadline passed, the worker ended, or it
// answered in another shape.
Received receive(int socket, void* reply, std::size_t size, int* passed,
                 Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Received::late;
    pollfd waiting{socket, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, int(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Received::ended;
    if (ready == 0) return Received::late;
    msghdr message{};
    iovec part{reply, size};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Received::ended;
    int descriptor = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
        std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
    }
    const bool whole = got == ssize_t(size) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (passed && whole) {
      *passed = descriptor;
    } else if (descriptor >= 0) {
      ::close(descriptor);
    }
    return whole ? Received::answer : Received::malformed;
  }
}

// Why a worker that stopped answering did: its own timer's signal is its
// bound on the request, anything else an end before the answer.
PDFFailure endedWith(int status) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return PDFFailure::timedOut;
  return PDFFailure::ended;
}

// The worker is ended at once, and what it was doing decides the failure.
PDFFailure failureOf(Received received, int pid) {
  const int status = killAndReap(pid);
  switch (received) {
    case Received::late:
      return PDFFailure::timedOut;
    case Received::malformed:
      return PDFFailure::badAnswer;
    case Received::ended:
    case Received::answer:
      break;
  }
  return endedWith(status);
}

// The pixels of a page of `bytes` bytes in the worker's memory file: sealed
// against any change (the worker could otherwise shrink it under the
// program's reads, a fault, or rewrite it after the checks) and of exactly
// the page's size. Nothing when the file is anything else.
const uchar* mappedPixels(int file, std::size_t bytes) {
  constexpr int required = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  const int seals = ::fcntl(file, F_GET_SEALS);
  if (seals < 0 || (seals & required) != required) return nullptr;
  struct stat status {};
  if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) ||
      std::uint64_t(status.st_size) != std::uint64_t(bytes))
    return nullptr;
  void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, file, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<const uchar*>(mapped);
}

// A worker started with the socket's other end as its only descriptor; -1
// when it cannot be started.
int spawnWorker(const std::string& program, int& socket) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  const int own = raised(ends[0]);
  const int workers = raised(ends[1]);
  int pid = -1;
  if (own >= 0 && workers >= 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, workers, socketDescriptor);
    const std::string limit = std::to_string(limitMilliseconds.load());
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(limit.c_str()),
                         nullptr};
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  if (workers >= 0) ::close(workers);
  if (pid <= 0) {
    if (own >= 0) ::close(own);
    return -1;
  }
  socket = own;
  return pid;
}

// The worker of the document closed last, kept warm for the next one while
// it is surely still waiting (it ends itself once idle).
struct Parked {
  int pid = -1;
  int socket = -1;
  std::string program;
  long limit = 0;
  Clock::time_point since;
};
// Never destroyed: documents kept in other statics close, and park their
// workers, while the program exits.
struct ParkedSlot {
  std::mutex mutex;
  Parked worker;
};
ParkedSlot& parkedSlot() {
  static auto* const slot = new ParkedSlot;
  return *slot;
}

void endWorker(int pid, int socket) {
  if (socket >= 0) ::close(socket);
  if (pid > 0) killAndReap(pid);
}

// The parked worker when it serves `program` under the bound in force and is
// still there; else a new one.
int takeWorker(const std::string& program, int& socket) {
  Parked taken;
  {
    ParkedSlot& slot = parkedSlot();
    std::lock_guard lock(slot.mutex);
    std::swap(taken, slot.worker);
  }
  if (taken.pid > 0) {
    const bool usable = taken.program == program && taken.limit == limitMilliseconds.load() &&
                        Clock::now() - taken.since < std::chrono::seconds(idleSeconds / 2) &&
                        ::waitpid(taken.pid, nullptr, WNOHANG) == 0;
    if (usable) {
      socket = taken.socket;
      return taken.pid;
    }
    endWorker(taken.pid, taken.socket);
  }
  return spawnWorker(program, socket);
}

void park(int pid, int socket, const std::string& program, long limit) {
  Parked replaced{pid, socket, program, limit, Clock::now()};
  {
    ParkedSlot& slot = parkedSlot();
    std::lock_guard lock(slot.mutex);
    std::swap(replaced, slot.worker);
  }
  endWorker(replaced.pid, replaced.socket);
}

void releaseMapping(void* info) {
  const auto* mapping = static_cast<const std::pair<const uchar*, std::size_t>*>(info);
  ::munmap(const_cast<uchar*>(mapping->first), mapping->second);
  delete mapping;
}

}  // namespace

std::chrono::milliseconds PDFDocument::timeLimit() {
  return std::chrono::milliseconds(limitMilliseconds.load());
}

void PDFDocument::setTimeLimit(std::chrono::milliseconds limit) {
  limitMilliseconds = long(limit.count());
}

void PDFDocument::setWorkerProgram(std::string path) {
  ProgramChoice& choice = programChoice();
  std::lock_guard lock(choice.mutex);
  choice.path = std::move(path);
}

std::unique_ptr<PDFDocument> PDFDocument::open(const QByteArray& bytes, PDFFailure* failure) {
  PDFFailure ignored = PDFFailure::none;
  PDFFailure& why = failure ? *failure : ignored;
  why = PDFFailure::unreadable;
  const Clock::time_point deadline = Clock::now() + timeLimit();
  if (bytes.isEmpty()) return nullptr;
  const std::string program = workerProgram();
  if (program.empty()) {
    why = PDFFailure::notInstalled;
    return nullptr;
  }
  const int document = documentFile(bytes);
  if (document < 0) return nullptr;
  int socket = -1;
  const int pid = takeWorker(program, socket);
  if (pid <= 0) {
    ::close(document);
    why = PDFFailure::ended;
    return nullptr;
  }
  const RequestMessage request{Request::open, 0, 0, 0};
  OpenReply opened{-1};
  const Received received = sendMessage(socket, &request, sizeof request, document)
                                ? receive(socket, &opened, sizeof opened, nullptr, deadline)
                                : Received::ended;
  ::close(document);
  if (received != Received::answer) {
    ::close(socket);
    why = failureOf(received, pid);
    return nullptr;
  }
  // The reader counts no more pages than its bound; a count past it, or
  // below -1, is no answer of the worker's own.
  if (opened.pageCount > PDFPageTree::maximumPages || opened.pageCount < -1) {
    endWorker(pid, socket);
    why = PDFFailure::badAnswer;
    return nullptr;
  }
  // A worker that refused a file is not kept: nothing of a refused file stays.
  if (opened.pageCount <= 0) {
    endWorker(pid, socket);
    return nullptr;
  }
  why = PDFFailure::none;
  auto result = std::unique_ptr<PDFDocument>(new PDFDocument(pid, socket, opened.pageCount));
  result->m_program = program;
  result->m_limit = limitMilliseconds.load();
  return result;
}

std::optional<int> PDFDocument::pageCount(const QByteArray& bytes) {
  if (const auto document = open(bytes)) return document->pageCount();
  return std::nullopt;
}

PDFDocument::~PDFDocument() {
  if (m_pid <= 0) return;
  const RequestMessage request{Request::close, 0, 0, 0};
  if (::send(m_socket, &request, sizeof request, MSG_NOSIGNAL) == ssize_t(sizeof request)) {
    park(m_pid, m_socket, m_program, m_limit);
    m_pid = -1;
    m_socket = -1;
  }
  end(PDFFailure::ended);
}

void PDFDocument::end(PDFFailure why) const {
  if (m_pid <= 0) return;
  ::close(m_socket);
  killAndReap(m_pid);
  m_pid = -1;
  m_socket = -1;
  m_failure = why;
}

bool PDFDocument::failed() const {
  std::lock_guard lock(m_mutex);
  return m_pid <= 0;
}

PDFFailure PDFDocument::failure() const {
  std::lock_guard lock(m_mutex);
  return m_failure;
}

bool PDFDocument::stillOpen() const {
  std::lock_guard lock(m_mutex);
  return m_pid > 0 && Clock::now() - m_lastUsed < std::chrono::seconds(idleSeconds / 2);
}

bool PDFDocument::exchange(const void* request, std::size_t requestSize, void* reply,
                           std::size_t replySize, int* passed) const {
  if (m_pid <= 0) return false;
  const Clock::time_point deadline = Clock::now() + timeLimit();
  m_lastUsed = Clock::now();
  const Received received =
      ::send(m_socket, request, requestSize, MSG_NOSIGNAL) == ssize_t(requestSize)
          ? receive(m_socket, reply, replySize, passed, deadline)
          : Received::ended;
  if (received != Received::answer) {
    ::close(m_socket);
    m_failure = failureOf(received, m_pid);
    m_pid = -1;
    m_socket = -1;
    return false;
  }
  m_lastUsed = Clock::now();
  return true;
}

std::optional<PDFDocument::PageSize> PDFDocument::pageSize(int index) const {
  if (index < 0 || index >= m_pageCount) return std::nullopt;
  std::lock_guard lock(m_mutex);
  const RequestMessage request{Request::page, index, 0, 0};
  PageReply reply{};
  if (!exchange(&request, sizeof request, &reply, sizeof reply, nullptr) || !reply.found)
    return std::nullopt;
  PageSize size;
  if (reply.declared) size.declared = QSizeF(reply.declaredWidth, reply.declaredHeight);
  size.points = QSizeF(reply.pointWidth, reply.pointHeight);
  return size;
}

QImage PDFDocument::render(int index, QSize size) const {
  if (index < 0 || index >= m_pageCount || size.isEmpty()) return {};
  std::lock_guard lock(m_mutex);
  const RequestMessage request{Request::render, index, size.width(), size.height()};
  RenderReply reply{};
  int pixels = -1;
  if (!exchange(&request, sizeof request, &reply, sizeof reply, &pixels)) return {};
  // A page the library could not draw (its bitmap could not be made)
  // comes without pixels.
  if (reply.drawn == 0 && pixels < 0) return {};
  // The worker's answer is checked like any outside input before it is
  // mapped: the page asked for, in rows of its width, in a sealed memory
  // file of exactly that size.
  const std::size_t bytes = std::size_t(size.width()) * 4 * std::size_t(size.height());
  const bool sound = reply.drawn == 1 && pixels >= 0 && reply.width == size.width() &&
                     reply.height == size.height() && reply.format == int(QImage::Format_RGB32) &&
                     std::int64_t(reply.bytesPerLine) == std::int64_t(size.width()) * 4;
  const uchar* mapped = sound ? mappedPixels(pixels, bytes) : nullptr;
  if (pixels >= 0) ::close(pixels);
  if (!mapped) {
    end(PDFFailure::badAnswer);
    return {};
  }
  auto* mapping = new std::pair<const uchar*, std::size_t>(mapped, bytes);
  // Read-only: the image copies the pixels before any change.
  return QImage(mapped, size.width(), size.height(), qsizetype(size.width()) * 4,
                QImage::Format_RGB32, &releaseMapping, mapping);
}

}  // namespace quillmark
