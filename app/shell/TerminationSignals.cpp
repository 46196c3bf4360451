#include "app/shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace quillmark {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler only; -1 when no instance lives.
volatile sig_atomic_t writeEnd = -1;
// Seconds after a signal until the process ends by itself; 0 for never.
volatile sig_atomic_t forcedEndSeconds = 0;
// The first signal whose end is bound, or 0; then what the bound ends with:
// the signal's default action, or _exit with `endStatus`.
volatile sig_atomic_t boundSignal = 0;
volatile sig_atomic_t endStatus = 0;

extern "C" void endNow(int) {
  const int signal = boundSignal;
  if (signal == 0) ::_exit(endStatus);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::kill(::getpid(), signal);
  // Were the signal blocked in every thread, the process still ends.
  ::_exit(128 + signal);
}

// SIGALRM's handler, and the alarm: both are safe inside a signal handler,
// which is why a timer thread (that might not start either) is not used.
void armEnd(unsigned seconds) {
  struct sigaction action {};
  action.sa_handler = endNow;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  ::alarm(seconds);
}

extern "C" void writeSignal(int signal) {
  const int savedErrno = errno;
  const int fd = writeEnd;
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full buffer already holds a signal that ends the application.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  if (forcedEndSeconds > 0 && boundSignal == 0) {
    boundSignal = signal;
    armEnd(unsigned(forcedEndSeconds));
  }
  errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal,
                                       std::optional<std::chrono::seconds> forcedEnd,
                                       QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
  if (writeEnd >= 0) return;
  forcedEndSeconds =
      forcedEnd ? sig_atomic_t(std::max<std::chrono::seconds::rep>(forcedEnd->count(), 1)) : 0;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
  m_readEnd = ends[0];
  writeEnd = ends[1];
  m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readSignals(); });
  struct sigaction action {};
  action.sa_handler = writeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : handledSignals) ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (!m_notifier) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : handledSignals) ::sigaction(signal, &action, nullptr);
  const int fd = writeEnd;
  writeEnd = -1;
  // A bound already running stays: the program is ending.
  forcedEndSeconds = 0;
  m_notifier.reset();
  ::close(fd);
  ::close(m_readEnd);
}

void TerminationSignals::boundTheEnd(std::chrono::seconds bound, int status) {
  if (boundSignal != 0) return;
  endStatus = status;
  armEnd(unsigned(std::max<std::chrono::seconds::rep>(bound.count(), 1)));
}

void TerminationSignals::readSignals() {
  unsigned char bytes[16];
  for (;;) {
    const ssize_t count = ::read(m_readEnd, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    for (ssize_t index = 0; index < count; ++index) {
      if (m_onSignal) m_onSignal(bytes[index]);
    }
  }
}

}  // namespace quillmark
