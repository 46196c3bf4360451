#include "platform/pdf/PDFDocument.h"

#include "platform/log/Logger.h"
#include "platform/modules/LoadableModule.h"
#include "platform/pdf/PDFPageTree.h"
#include "platform/pdf/PDFWorkerProcess.h"
#include "platform/pdf/PDFWorkerProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace quillmark {

namespace {

using namespace PDFWorkerProtocol;
using Clock = PDFDocument::Clock;

// A bound no sound page reaches on a slow machine: the library opens a
// manual of some thousand pages, or draws a dense map, in well under a second.
std::atomic<long> limitMilliseconds{10'000};

// A worker is kept for the next document only while the most it has held
// resident is within what small documents need (a letter page drawn for the
// screen takes its worker to some 40 MiB): its allocator keeps much of what
// a heavy page took, which an idle worker would hold for its next documents.
constexpr std::int64_t keptResidentBytes = std::int64_t(256) << 20;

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
    const ssize_t written =
        ::write(file, bytes.constData() + done, std::size_t(bytes.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::close(file);
      return -1;
    }
    done += written;
  }
  return file;
}

void parkedWorkerEnded(const PDFWorkerProcess* child);

// Reaps every worker as it ends, whoever ended it, without waiting for any
// other child of the program. It runs for the rest of the program.
class Reaper {
 public:
  static Reaper& shared() {
    static auto* const reaper = new Reaper;
    return *reaper;
  }
  void watch(std::shared_ptr<PDFWorkerProcess> child) {
    {
      std::lock_guard lock(m_mutex);
      m_children.push_back(std::move(child));
    }
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
  }

 private:
  Reaper() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    for (;;) {
      std::vector<std::shared_ptr<PDFWorkerProcess>> children;
      {
        std::lock_guard lock(m_mutex);
        children = m_children;
      }
      std::vector<pollfd> waiting{{m_wake, POLLIN, 0}};
      for (const auto& child : children) waiting.push_back({child->descriptor(), POLLIN, 0});
      if (::poll(waiting.data(), nfds_t(waiting.size()), -1) < 0) continue;
      if (waiting[0].revents) {
        std::uint64_t count;
        (void)!::read(m_wake, &count, sizeof count);
      }
      std::vector<std::shared_ptr<PDFWorkerProcess>> ended;
      for (std::size_t index = 0; index < children.size(); ++index) {
        if (!waiting[index + 1].revents) continue;
        children[index]->reap(PDFWorkerProcess::Waiting::ifEnded);
        if (children[index]->isReaped()) ended.push_back(children[index]);
      }
      if (ended.empty()) continue;
      {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_children, [&](const std::shared_ptr<PDFWorkerProcess>& child) {
          return std::find(ended.begin(), ended.end(), child) != ended.end();
        });
      }
      for (const auto& child : ended) parkedWorkerEnded(child.get());
    }
  }

  std::mutex m_mutex;
  std::vector<std::shared_ptr<PDFWorkerProcess>> m_children;
  int m_wake;
};

enum class Received { answer, late, ended, malformed };

// One answer of `size` bytes within the deadline, and the descriptor passed
// with it; otherwise whether the deadline passed, the worker ended, or it
// answered in another shape.
Received receive(int socket, void* reply, std::size_t size, int* passed,
                 Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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

}  // namespace

struct PDFDocument::Worker {
  std::shared_ptr<PDFWorkerProcess> child;
  int socket = -1;
  std::string program;
  long limit = 0;
  Clock::time_point since = Clock::now();
  // Kept from an earlier document.
  bool parked = false;

  Worker(std::shared_ptr<PDFWorkerProcess> process, int own, std::string path, long bound)
      : child(std::move(process)), socket(own), program(std::move(path)), limit(bound) {}
  // Killed and reaped at once.
  ~Worker() {
    if (socket >= 0) ::close(socket);
    if (child) {
      child->kill();
      child->reap(PDFWorkerProcess::Waiting::untilEnded);
    }
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
};

namespace {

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

using WorkerPtr = std::unique_ptr<PDFDocument::Worker>;

// A worker started with the socket's other end as its only descriptor;
// nothing when it cannot be started.
WorkerPtr spawnWorker(const std::string& program) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  const int own = raised(ends[0]);
  const int workers = raised(ends[1]);
  const long limit = limitMilliseconds.load();
  int pid = -1;
  if (own >= 0 && workers >= 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, workers, socketDescriptor);
    const std::string bound = std::to_string(limit);
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(bound.c_str()),
                         nullptr};
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  if (workers >= 0) ::close(workers);
  // Nothing else waits for this child, so its number stays its own until
  // the descriptor is taken.
  const int descriptor = pid > 0 ? raised(int(::syscall(SYS_pidfd_open, pid, 0))) : -1;
  if (pid > 0 && descriptor < 0) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (descriptor < 0) {
    if (own >= 0) ::close(own);
    return nullptr;
  }
  auto child = std::make_shared<PDFWorkerProcess>(pid, descriptor);
  Reaper::shared().watch(child);
  return std::make_unique<PDFDocument::Worker>(std::move(child), own, program, limit);
}

// The worker of the document closed last, kept warm for the next one while
// it is surely still waiting (it ends itself once idle). Never destroyed:
// documents kept in other statics close, and park their workers, while the
// program exits.
struct ParkedSlot {
  std::mutex mutex;
  WorkerPtr worker;
};
ParkedSlot& parkedSlot() {
  static auto* const slot = new ParkedSlot;
  return *slot;
}

// A parked worker that ended itself gives up its socket at once.
void parkedWorkerEnded(const PDFWorkerProcess* child) {
  WorkerPtr ended;
  ParkedSlot& slot = parkedSlot();
  std::lock_guard lock(slot.mutex);
  if (slot.worker && slot.worker->child.get() == child) ended = std::move(slot.worker);
}

// The parked worker when it serves `program` under the bound in force and is
// still there; else a new one.
WorkerPtr takeWorker(const std::string& program) {
  WorkerPtr taken;
  {
    ParkedSlot& slot = parkedSlot();
    std::lock_guard lock(slot.mutex);
    taken = std::move(slot.worker);
  }
  if (taken && taken->program == program && taken->limit == limitMilliseconds.load() &&
      Clock::now() - taken->since < std::chrono::seconds(idleSeconds / 2) && !taken->child->ended())
    return taken;
  taken.reset();
  return spawnWorker(program);
}

void park(WorkerPtr worker) {
  worker->since = Clock::now();
  worker->parked = true;
  WorkerPtr replaced;
  ParkedSlot& slot = parkedSlot();
  std::lock_guard lock(slot.mutex);
  replaced = std::exchange(slot.worker, std::move(worker));
}

// Why a request to `worker` failed, `deadline` being its bound and
// `received` what came back.
PDFFailure failureOf(PDFDocument::Worker& worker, Received received, Clock::time_point deadline) {
  // An answer in another shape is no sound worker's: it is not kept.
  if (received == Received::malformed) return PDFFailure::badAnswer;
  if (received == Received::late || Clock::now() >= deadline) return PDFFailure::timedOut;
  // A worker that hung up is ending: its end tells why. A worker that
  // aborts near its memory bound may take seconds to go on a busy machine
  // (its pages are given back, or its core written).
  pollfd socket{worker.socket, POLLIN, 0};
  const bool hungUp = ::poll(&socket, 1, 0) > 0 && (socket.revents & POLLHUP);
  pollfd process{worker.child->descriptor(), POLLIN, 0};
  if (!hungUp || ::poll(&process, 1, 5'000) <= 0) return PDFFailure::ended;
  worker.child->reap(PDFWorkerProcess::Waiting::untilEnded);
  return worker.child->ranOutOfMemory() ? PDFFailure::overMemory : PDFFailure::ended;
}

// Opens the document in `worker`: its page count, or nothing (`failure`
// then says why).
std::optional<int> openIn(PDFDocument::Worker& worker, const QByteArray& bytes,
                          Clock::time_point deadline, PDFFailure& failure) {
  const int document = documentFile(bytes);
  if (document < 0) {
    failure = PDFFailure::unreadable;
    return std::nullopt;
  }
  const RequestMessage request{Request::open, 0, 0, 0};
  OpenReply opened{-1};
  const Received received = sendMessage(worker.socket, &request, sizeof request, document)
                                ? receive(worker.socket, &opened, sizeof opened, nullptr, deadline)
                                : Received::ended;
  ::close(document);
  if (received != Received::answer) {
    failure = failureOf(worker, received, deadline);
    return std::nullopt;
  }
  // The reader counts no more pages than its bound; a count past it, or
  // below -1, is no answer of the worker's own.
  if (opened.pageCount > PDFPageTree::maximumPages || opened.pageCount < -1) {
    failure = PDFFailure::badAnswer;
    return std::nullopt;
  }
  if (opened.pageCount <= 0) {
    failure = PDFFailure::unreadable;
    return std::nullopt;
  }
  return opened.pageCount;
}

// A worker holding the document, taken from the parked one or started;
// nothing when it does not open (`failure` then says why). A parked worker
// may have ended as it was taken (its last document's reading still ran
// when that closed): its end says nothing of this file, which is given to
// a new worker within the same bound.
WorkerPtr startDocument(const std::string& program, const QByteArray& bytes,
                        Clock::time_point deadline, PDFFailure& failure, int& pages) {
  WorkerPtr worker = takeWorker(program);
  for (bool fresh = false;; fresh = true) {
    // The program is there but could not be started.
    if (!worker) {
      failure = PDFFailure::ended;
      return nullptr;
    }
    const bool parked = worker->parked;
    worker->parked = false;
    if (const std::optional<int> opened = openIn(*worker, bytes, deadline, failure)) {
      pages = *opened;
      return worker;
    }
    if (fresh || !parked || failure != PDFFailure::ended) return nullptr;
    worker = spawnWorker(program);
  }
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

std::int64_t PDFDocument::memoryLimit() {
  return memoryBytes;
}

std::int64_t PDFDocument::keptResidentLimit() {
  return keptResidentBytes;
}

std::unique_ptr<PDFDocument> PDFDocument::open(const QByteArray& bytes, PDFFailure* failure,
                                               std::optional<Clock::time_point> deadline) {
  const Clock::time_point bound = deadline.value_or(Clock::now() + timeLimit());
  PDFFailure why = PDFFailure::none;
  std::unique_ptr<PDFDocument> result;
  const std::string program = workerProgram();
  if (bytes.isEmpty()) {
    why = PDFFailure::unreadable;
  } else if (program.empty()) {
    why = PDFFailure::notInstalled;
  } else {
    int pages = 0;
    if (WorkerPtr worker = startDocument(program, bytes, bound, why, pages))
      result.reset(new PDFDocument(bytes, std::move(worker), pages));
  }
  // A worker that refused a file is not kept: nothing of a refused file stays.
  if (failure) *failure = why;
  return result;
}

PDFDocument::PDFDocument(QByteArray bytes, std::unique_ptr<Worker> worker, int pageCount)
    : m_bytes(std::move(bytes)), m_worker(std::move(worker)), m_pageCount(pageCount) {}

std::optional<int> PDFDocument::pageCount(const QByteArray& bytes) {
  if (const auto document = open(bytes)) return document->pageCount();
  return std::nullopt;
}

PDFDocument::~PDFDocument() {
  if (!m_worker) return;
  const RequestMessage request{Request::close, 0, 0, 0};
  const std::optional<std::int64_t> peak = m_worker->child->peakResidentBytes();
  if (peak && *peak <= keptResidentBytes &&
      ::send(m_worker->socket, &request, sizeof request, MSG_NOSIGNAL) == ssize_t(sizeof request))
    park(std::move(m_worker));
  m_worker.reset();
}

void PDFDocument::end(PDFFailure why) const {
  m_worker.reset();
  m_failure = why;
}

bool PDFDocument::failed() const {
  std::lock_guard lock(m_mutex);
  return m_failure != PDFFailure::none;
}

PDFFailure PDFDocument::failure() const {
  std::lock_guard lock(m_mutex);
  return m_failure;
}

bool PDFDocument::exchange(const void* request, std::size_t requestSize, void* reply,
                           std::size_t replySize, int* passed,
                           std::optional<Clock::time_point> deadline) const {
  if (m_failure != PDFFailure::none) return false;
  const Clock::time_point bound = deadline.value_or(Clock::now() + timeLimit());
  // A worker that ended while idle, as the out-of-memory killer ends one,
  // is replaced within the request's bound; so, once, is one killed outright
  // as the request reached it.
  for (bool retried = false;; retried = true) {
    if (!m_worker || m_worker->child->ended()) {
      m_worker.reset();
      const std::string program = workerProgram();
      PDFFailure why = program.empty() ? PDFFailure::notInstalled : PDFFailure::none;
      int pages = 0;
      WorkerPtr worker =
          program.empty() ? nullptr : startDocument(program, m_bytes, bound, why, pages);
      if (!worker || pages != m_pageCount) {
        end(worker ? PDFFailure::unreadable : why);
        return false;
      }
      m_worker = std::move(worker);
    }
    const Received received =
        ::send(m_worker->socket, request, requestSize, MSG_NOSIGNAL) == ssize_t(requestSize)
            ? receive(m_worker->socket, reply, replySize, passed, bound)
            : Received::ended;
    if (received == Received::answer) return true;
    const PDFFailure why = failureOf(*m_worker, received, bound);
    if (why == PDFFailure::ended && !retried && m_worker->child->isReaped() &&
        m_worker->child->killedFromOutside()) {
      m_worker.reset();
      continue;
    }
    end(why);
    return false;
  }
}

std::optional<PDFDocument::PageSize> PDFDocument::pageSize(
    int index, std::optional<Clock::time_point> deadline) const {
  if (index < 0 || index >= m_pageCount) return std::nullopt;
  std::lock_guard lock(m_mutex);
  const RequestMessage request{Request::page, index, 0, 0};
  PageReply reply{};
  if (!exchange(&request, sizeof request, &reply, sizeof reply, nullptr, deadline) || !reply.found)
    return std::nullopt;
  PageSize size;
  if (reply.declared) size.declared = QSizeF(reply.declaredWidth, reply.declaredHeight);
  size.points = QSizeF(reply.pointWidth, reply.pointHeight);
  return size;
}

QImage PDFDocument::render(int index, QSize size, std::optional<Clock::time_point> deadline) const {
  if (index < 0 || index >= m_pageCount || size.isEmpty()) return {};
  std::lock_guard lock(m_mutex);
  const RequestMessage request{Request::render, index, size.width(), size.height()};
  RenderReply reply{};
  int pixels = -1;
  if (!exchange(&request, sizeof request, &reply, sizeof reply, &pixels, deadline)) return {};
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
