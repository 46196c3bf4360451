#include "app/shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quillmark {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler only; -1 when no instance lives.
volatile sig_atomic_t writeEnd = -1;

extern "C" void writeSignal(int signal) {
  const int savedErrno = errno;
  const int fd = writeEnd;
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full buffer already holds a signal that ends the application.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
  if (writeEnd >= 0) return;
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
  m_notifier.reset();
  ::close(fd);
  ::close(m_readEnd);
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
