#include "platform/pdf/PDFWorkerProcess.h"

#include "platform/pdf/PDFWorkerProtocol.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace quillmark {

namespace {

long waitForEnd(int descriptor, siginfo_t* info, int options, rusage* usage) {
  return ::syscall(SYS_waitid, P_PIDFD, descriptor, info, options, usage);
}

}  // namespace

PDFWorkerProcess::PDFWorkerProcess(int pid, int descriptor, Collecting collecting)
    : m_pid(pid), m_descriptor(descriptor), m_collecting(std::move(collecting)) {
  if (!m_collecting.wait) m_collecting.wait = &waitForEnd;
}

PDFWorkerProcess::~PDFWorkerProcess() {
  ::close(m_descriptor);
}

bool PDFWorkerProcess::ended() const {
  pollfd waiting{m_descriptor, POLLIN, 0};
  return ::poll(&waiting, 1, 0) > 0;
}

void PDFWorkerProcess::kill() const {
  ::syscall(SYS_pidfd_send_signal, m_descriptor, SIGKILL, nullptr, 0);
}

void PDFWorkerProcess::reap(Waiting waiting) {
  std::unique_lock lock(m_mutex);
  // Once one wait has taken the end from the system, any other finds it
  // gone: a thread that comes while a wait runs takes that wait's record.
  // The reaper asks only of a process that has ended, so it is never held
  // long by a request's wait.
  while (m_waiting && !m_reaped) {
    if (m_collecting.awaitingAnother) m_collecting.awaitingAnother();
    m_collected.wait(lock);
  }
  if (m_reaped) return;
  m_waiting = true;
  lock.unlock();
  siginfo_t info{};
  rusage usage{};
  long result;
  const int options = WEXITED | (waiting == Waiting::untilEnded ? 0 : WNOHANG);
  do {
    result = m_collecting.wait(m_descriptor, &info, options, &usage);
  } while (result < 0 && errno == EINTR);
  const int error = errno;
  lock.lock();
  m_waiting = false;
  if (result == 0 && info.si_pid != 0) {
    m_reaped = true;
    m_ending = Ending{info, usage.ru_maxrss};
  } else if (result < 0 && error == ECHILD) {
    // Another wait of the program's took it: how it ended is not known.
    m_reaped = true;
  }
  m_collected.notify_all();
}

bool PDFWorkerProcess::isReaped() const {
  std::lock_guard lock(m_mutex);
  return m_reaped;
}

std::optional<PDFWorkerProcess::Ending> PDFWorkerProcess::ending() const {
  std::lock_guard lock(m_mutex);
  return m_ending;
}

bool PDFWorkerProcess::killedFromOutside() const {
  std::lock_guard lock(m_mutex);
  return m_ending && m_ending->info.si_code == CLD_KILLED && m_ending->info.si_status == SIGKILL;
}

bool PDFWorkerProcess::ranOutOfMemory() const {
  std::lock_guard lock(m_mutex);
  if (!m_ending) return false;
  const siginfo_t& info = m_ending->info;
  const bool signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  return signalled && info.si_status != SIGKILL &&
         std::int64_t(m_ending->peakKilobytes) * 1024 >= PDFWorkerProtocol::memoryBytes / 2;
}

std::optional<std::int64_t> PDFWorkerProcess::peakResidentBytes() const {
  std::FILE* status = std::fopen(("/proc/" + std::to_string(m_pid) + "/status").c_str(), "r");
  if (!status) return std::nullopt;
  char line[256];
  long long kilobytes = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1) break;
  }
  std::fclose(status);
  // Read while it had not ended, the number was still its own.
  if (kilobytes < 0 || ended()) return std::nullopt;
  return std::int64_t(kilobytes) * 1024;
}

}  // namespace quillmark
