/*
 * Reads a file without letting a stuck read hold the caller past its deadline. read first starts a
 * helper process, which answers through a pipe with a three-number header followed by the file's
 * bytes or an error message; readAll waits on that pipe and on an eventfd that a cancellation
 * signals. If no helper can be started, or it ends before a full header, readOnThread does the
 * work on a detached thread instead. On either path the caller gets bytes or a FileError, and a
 * cancellation is thrown as CancellationError.
 */
#include "app/editor/import/ImportFileRead.h"

#include "platform/files/CheckedRead.h"
#include "platform/log/Logger.h"
#include "platform/modules/LoadableModule.h"
#include "platform/tasks/CancellationError.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

extern char** environ;

namespace quillmark::ImportFileRead {

namespace {

constexpr const char* readerName = "QuillmarkDocumentReader";
// The longest failure message the reader sends.
constexpr std::int64_t maximumMessageBytes = 64 * 1024;

std::mutex programMutex;
std::string chosenProgram;

// The path set by setReaderProgram wins; otherwise the helper's location is looked up once and
// kept. Returns a copy, so a later setReaderProgram cannot change the string under a read in
// progress. An empty result sends read straight to the thread.
std::string readerProgram() {
  {
    std::lock_guard lock(programMutex);
    if (!chosenProgram.empty()) return chosenProgram;
  }
  static const std::string beside = LoadableModule::helperProgram(readerName, "");
  return beside;
}

}  // namespace

FileError timedOut(const std::filesystem::path& file) {
  return makeFileError(FileErrorCode::readFailed, ETIMEDOUT, file, "Could not read in time");
}

// Also matches a read that itself failed with ETIMEDOUT, so such a failure is reported as a
// time-out too.
bool isTimedOut(const FileError& error) {
  return error.code == FileErrorCode::readFailed && error.errorNumber == ETIMEDOUT;
}

namespace {

// Owns one file descriptor and closes it on every way out, exceptions included. Copying is deleted
// because two owners would close the same number twice; a negative value owns nothing.
class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
  ~Descriptor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_descriptor; }

 private:
  int m_descriptor;
};

// Why waiting for the reader's answer ended.
enum class Wait { answered, cancelled, timedOut, ended };

// Reads `size` bytes into `into` until the deadline or a cancellation.
Wait readAll(int from, int cancelled, char* into, std::size_t size, Clock::time_point deadline) {
  // A pipe may deliver a part at a time: a 24-byte header can come as 10 bytes and then 14. A size
  // of 0 is answered at once, without waiting.
  while (size > 0) {
    // Rounded up so that 0.4 ms left counts as 1 ms; rounding down would give 0 and report a
    // time-out early. Recomputed on each pass, so signals and partial reads do not extend the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Wait::timedOut;
    std::array<pollfd, 2> watched{{{from, POLLIN, 0}, {cancelled, POLLIN, 0}}};
    // The cap of 60,000 ms keeps a distant deadline within poll's int; when it runs out with
    // nothing ready, the loop goes round again.
    const int ready =
        ::poll(watched.data(), watched.size(), int(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::ended;
    // Checked before the data, so a cancellation wins when both are ready.
    if (watched[1].revents != 0) return Wait::cancelled;
    if (watched[0].revents == 0) continue;
    const ssize_t got = ::read(from, into, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A read of 0 means the writing end is closed: the reader ended before sending all that was
    // expected.
    if (got <= 0) return Wait::ended;
    into += got;
    size -= std::size_t(got);
  }
  return Wait::answered;
}

// The reader's answer; none when it could not be started or ended without
// one (it could not start its own reading process), so the read is done here.
std::optional<Expected<QByteArray, FileError>> readByReader(const std::string& program,
                                                            const std::filesystem::path& file,
                                                            std::int64_t limit,
                                                            Clock::time_point deadline,
                                                            const CancellationToken& cancellation) {
  int ends[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
  // writing end would hide the reader's end from readAll.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  const Descriptor answers(ends[0]);
  // Nothing reads this counter back, so once signalled it stays readable and the second readAll
  // sees a cancellation as well.
  const Descriptor cancelled(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (cancelled.get() < 0) {
    ::close(ends[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicate on standard output does not inherit close-on-exec, so it is the one end of the
  // pipe the reader keeps.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  const std::string path = file.string();
  const std::string bound = std::to_string(limit);
  char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                       const_cast<char*>(bound.c_str()), nullptr};
  pid_t starter = -1;
  const int spawned =
      ::posix_spawn(&starter, program.c_str(), &actions, nullptr, arguments, environ);
  // The writing end is closed here too, even when the spawn failed: while this process held it,
  // the pipe would never report its end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) return std::nullopt;
  // The starter leaves at once, its child doing the read.
  while (::waitpid(starter, nullptr, 0) < 0 && errno == EINTR) {
  }

  // Declared after the eventfd's owner and so destroyed before it: the descriptor the callback
  // writes to is still open while the registration exists.
  const CancellationRegistration registration = cancellation.onCancel([fd = cancelled.get()] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  });
  std::int64_t header[3] = {};
  Wait wait = readAll(answers.get(), cancelled.get(), reinterpret_cast<char*>(header),
                      sizeof header, deadline);
  if (wait == Wait::cancelled) throw CancellationError();
  if (wait == Wait::timedOut) return unexpected(timedOut(file));
  // Without a full header nothing has been answered, so the caller may fall back to the thread.
  // Once a header has arrived, a broken answer is a failure and is not retried.
  if (wait == Wait::ended) return std::nullopt;
  const auto [code, errorNumber, size] = header;
  const bool failed = code != 0;
  // Checked before the size is allocated and the code is cast to the enum. A success may carry up
  // to `limit` bytes, a failure message up to 65,536.
  if (size < 0 || size > (failed ? maximumMessageBytes : limit) || code < 0 ||
      code > std::int64_t(FileErrorCode::invalidPath))
    return unexpected(makeFileError(FileErrorCode::readFailed, 0, file, "Could not read"));
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  wait = readAll(answers.get(), cancelled.get(), bytes.data(), std::size_t(size), deadline);
  if (wait == Wait::cancelled) throw CancellationError();
  if (wait == Wait::timedOut) return unexpected(timedOut(file));
  if (wait == Wait::ended)
    return unexpected(makeFileError(FileErrorCode::readFailed, 0, file, "Could not read"));
  if (failed)
    return unexpected(FileError{FileErrorCode(code), int(errorNumber), file, bytes.toStdString()});
  return bytes;
}

// The read on a thread of its own, which is left to itself at the deadline.
Expected<QByteArray, FileError> readOnThread(const std::filesystem::path& file, std::int64_t limit,
                                             Clock::time_point deadline,
                                             const CancellationToken& cancellation) {
  // Held jointly by the caller, the thread and the cancellation callback, because the thread may
  // finish long after this function has returned.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Expected<QByteArray, FileError>> result;
    bool cancelled = false;
  };
  const auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, file, limit] {
      // Runs outside the lock; holding it here would keep the waiting caller from waking at its
      // deadline.
      auto result = readDocumentFile(file, limit);
      std::lock_guard lock(shared->mutex);
      shared->result = std::move(result);
      shared->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread can start: the read is done here, unbounded.
    return readDocumentFile(file, limit);
  }
  const CancellationRegistration registration = cancellation.onCancel([shared] {
    std::lock_guard lock(shared->mutex);
    shared->cancelled = true;
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  shared->changed.wait_until(lock, deadline,
                             [&] { return shared->result.has_value() || shared->cancelled; });
  // Cancellation outranks a finished result, and a result that is there when the wait ends is used
  // even if the deadline has passed.
  if (shared->cancelled) throw CancellationError();
  if (!shared->result) return unexpected(timedOut(file));
  return std::move(*shared->result);
}

}  // namespace

Expected<QByteArray, FileError> read(const std::filesystem::path& file, std::int64_t limit,
                                     Clock::time_point deadline,
                                     const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  Expected<QByteArray, FileError> result = [&]() -> Expected<QByteArray, FileError> {
    if (const std::string program = readerProgram(); !program.empty()) {
      // An error from the reader is an answer too and is final; only an empty optional goes on to
      // the thread, with whatever time is left before the same deadline.
      if (auto answer = readByReader(program, file, limit, deadline, cancellation))
        return std::move(*answer);
    }
    return readOnThread(file, limit, deadline, cancellation);
  }();
  if (!result && isTimedOut(result.error()))
    Logger("Import").error("The read of {} did not end in time; the import goes on without it",
                           file.string());
  return result;
}

void setReaderProgram(std::string path) {
  std::lock_guard lock(programMutex);
  chosenProgram = std::move(path);
}

}  // namespace quillmark::ImportFileRead
