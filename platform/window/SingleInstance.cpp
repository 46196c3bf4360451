#include "platform/window/SingleInstance.h"

#include "platform/ipc/PeerCredentials.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

namespace quillmark {

namespace {

// A folder of ours with mode 0700; false when it exists as anything else.
bool ensurePrivateFolder(const std::filesystem::path& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
  const std::string text = path.string();
  address = {};
  address.sun_family = AF_UNIX;
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

struct Descriptor {
  int value;
  explicit Descriptor(int descriptor) : value(descriptor) {}
  ~Descriptor() {
    if (value >= 0) ::close(value);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

enum class Readiness { ready, timedOut, failed };

// Waits until `events` are possible on the descriptor, at most until `deadline`.
Readiness waitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{descriptor, events, 0};
    const int ready = ::poll(&entry, 1, int(std::max<std::int64_t>(left.count(), 0)));
    if (ready > 0) return (entry.revents & events) != 0 ? Readiness::ready : Readiness::failed;
    if (ready == 0) return Readiness::timedOut;
    if (errno != EINTR) return Readiness::failed;
  }
}

// A start's arguments as QDataStream writes a QStringList (a 32-bit count,
// then per string a 32-bit byte length, 0xffffffff for a null string, and
// UTF-16 big-endian), read as the bytes come: each byte is looked at once, a
// count or a length that cannot fit in what is left of the cap is refused
// before anything of it is read, and nothing past the cap is kept.
class ArgumentsReader {
 public:
  enum class State { more, whole, refused };

  explicit ArgumentsReader(qsizetype limit) : m_limit(limit) {}

  State feed(const char* data, qsizetype size) {
    while (size > 0 && m_state == State::more) {
      const qsizetype wanted = m_field.wanted - m_field.bytes.size();
      const qsizetype taken = std::min(wanted, size);
      if (m_used + taken > m_limit) return m_state = State::refused;
      m_field.bytes.append(data, taken);
      m_used += taken;
      data += taken;
      size -= taken;
      if (m_field.bytes.size() == m_field.wanted) fieldDone();
    }
    return m_state;
  }

  State state() const { return m_state; }
  QStringList take() { return std::move(m_arguments); }

 private:
  enum class Kind { count, length, text };
  struct Field {
    Kind kind = Kind::count;
    qsizetype wanted = 4;
    QByteArray bytes;
  };

  void expect(Kind kind, qsizetype wanted) {
    m_field.kind = kind;
    m_field.wanted = wanted;
    m_field.bytes.clear();
  }

  // Every string still to come takes at least its four bytes of length.
  bool fits(quint64 strings, quint64 bytes) const {
    return strings * 4 + bytes <= quint64(m_limit - m_used);
  }

  void nextString() {
    if (quint64(m_arguments.size()) == m_count) {
      m_state = State::whole;
    } else {
      expect(Kind::length, 4);
    }
  }

  void fieldDone() {
    const auto* raw = reinterpret_cast<const uchar*>(m_field.bytes.constData());
    switch (m_field.kind) {
      case Kind::count:
        m_count = qFromBigEndian<quint32>(raw);
        if (!fits(m_count, 0)) {
          m_state = State::refused;
          return;
        }
        nextString();
        return;
      case Kind::length: {
        const quint32 length = qFromBigEndian<quint32>(raw);
        const quint64 later = m_count - quint64(m_arguments.size()) - 1;
        if (length == 0xffffffffu) {
          m_arguments.append(QString());
          nextString();
        } else if (length % 2 != 0 || !fits(later, length)) {
          m_state = State::refused;
        } else if (length == 0) {
          m_arguments.append(QString(QLatin1StringView("")));
          nextString();
        } else {
          expect(Kind::text, qsizetype(length));
        }
        return;
      }
      case Kind::text: {
        QString text(m_field.bytes.size() / 2, Qt::Uninitialized);
        qFromBigEndian<char16_t>(m_field.bytes.constData(), text.size(), text.data());
        m_arguments.append(std::move(text));
        nextString();
        return;
      }
    }
  }

  qsizetype m_limit;
  qsizetype m_used = 0;
  quint64 m_count = 0;
  Field m_field;
  QStringList m_arguments;
  State m_state = State::more;
};

// One accepted peer, read until its arguments are whole; then answered, and
// handed on once the peer confirms it took the answer. A peer that goes
// beyond the cap, or is not whole within the time, is closed without an
// answer; one that goes without confirming has nothing handed on.
class Connection : public QObject {
 public:
  Connection(int descriptor, const SingleInstance::Limits& limits,
             std::function<void(QStringList)> done, QObject* parent)
      : QObject(parent),
        m_descriptor(descriptor),
        m_done(std::move(done)),
        m_notifier(descriptor, QSocketNotifier::Read),
        m_reader(limits.bytes) {
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    m_timer.setSingleShot(true);
    // What came before the limit counts, even when the timer is handled
    // first on an instance that was stopped and goes on.
    connect(&m_timer, &QTimer::timeout, this, [this] {
      // The handler that a confirmation reaches may run for long.
      const QPointer<Connection> self(this);
      readAvailable();
      if (self && !m_finished) finish();
    });
    m_timer.start(limits.time);
  }
  ~Connection() override { ::close(m_descriptor); }

  void readAvailable() {
    if (m_finished) return;
    char chunk[4096];
    for (;;) {
      if (m_answered) {
        // The start's last word: it took the answer and ended content, so
        // its arguments are this instance's to open. Without it the start
        // gave up and said so, and nothing of it may open.
        char confirmation = 0;
        const ssize_t count = ::recv(m_descriptor, &confirmation, 1, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (count == 1 && confirmation == '2') {
          // This object goes with finish(); the handler may run for long.
          const std::function<void(QStringList)> done = m_done;
          QStringList arguments = m_reader.take();
          finish();
          done(std::move(arguments));
          return;
        }
        break;
      }
      const ssize_t count = ::recv(m_descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
      if (count > 0) {
        const ArgumentsReader::State state = m_reader.feed(chunk, qsizetype(count));
        if (state == ArgumentsReader::State::more) continue;
        if (state == ArgumentsReader::State::whole) {
          ::send(m_descriptor, "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
          // Bytes past the arguments, sent before the answer, are no
          // confirmation: only what follows the answer is read as one.
          m_answered = true;
          continue;
        }
        break;  // refused
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      break;  // the peer went before its arguments were whole
    }
    finish();
  }

 private:
  void finish() {
    m_finished = true;
    m_notifier.setEnabled(false);
    m_timer.stop();
    // Closed at once: a refused peer learns it now, not at the next turn.
    ::shutdown(m_descriptor, SHUT_RDWR);
    deleteLater();
  }

  int m_descriptor;
  std::function<void(QStringList)> m_done;
  QSocketNotifier m_notifier;
  QTimer m_timer;
  ArgumentsReader m_reader;
  bool m_finished = false;
  // The arguments are whole and answered; the start's confirmation is due.
  bool m_answered = false;
};

// The file whose lock says that the instance listening beside it is still
// starting.
std::filesystem::path startingMarker(const std::filesystem::path& socketPath) {
  return socketPath.parent_path() / "instance.starting";
}

// Whether some process holds the starting lock: an open file description's
// lock, tested without being taken, so a test never stands in the
// instance's way.
bool instanceStarting(const std::filesystem::path& socketPath) {
  const Descriptor marker(
      ::open(startingMarker(socketPath).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (marker.value < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(marker.value, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

// Whether nothing listens on the socket at `address`: a connection refused
// says its instance has ended. A stopped or busy instance still takes the
// connection (or, with its queue full, asks to wait), so its socket stays.
bool refusesConnections(const sockaddr_un& address) {
  const Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (probe.value < 0) return false;
  return ::connect(probe.value, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         errno == ECONNREFUSED;
}

// What the kernel tells of the process that listens: whether it can run,
// is stopped, or is ending (its first thread gone, or all of it), and the
// processor time all its threads have used.
struct ProcessActivity {
  enum class State { running, stopped, ending };
  State state = State::ending;
  std::uint64_t ticks = 0;
};

ProcessActivity processActivity(pid_t pid) {
  ProcessActivity activity;
  // Unknown (a peer in another namespace): judged by its answer alone.
  if (pid <= 0) {
    activity.state = ProcessActivity::State::running;
    return activity;
  }
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return activity;
  const QByteArray line = stat.readAll();
  // The name in parentheses may hold anything, spaces and parentheses too.
  const qsizetype nameEnd = line.lastIndexOf(')');
  if (nameEnd < 0) return activity;
  const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
  // From the state on: utime and stime are the 12th and 13th.
  if (fields.size() < 13 || fields[0].isEmpty()) return activity;
  switch (fields[0][0]) {
    case 'Z':
    case 'X':
    case 'x':
      activity.state = ProcessActivity::State::ending;
      break;
    case 'T':
    case 't':
      activity.state = ProcessActivity::State::stopped;
      break;
    default:
      activity.state = ProcessActivity::State::running;
      break;
  }
  activity.ticks = fields[11].toULongLong() + fields[12].toULongLong();
  return activity;
}

}  // namespace

std::filesystem::path SingleInstance::defaultSocketPath() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const std::filesystem::path base = runtime.isEmpty()
                                         ? std::filesystem::path(QDir::tempPath().toStdString())
                                         : std::filesystem::path(runtime.toStdString());
  return base / ("quillmark-" + std::to_string(::getuid())) / "instance.sock";
}

SingleInstance::SingleInstance(std::filesystem::path socketPath, QObject* parent)
    : SingleInstance(std::move(socketPath), Limits{}, parent) {}

SingleInstance::SingleInstance(std::filesystem::path socketPath, Limits limits, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_limits(limits) {}

SingleInstance::~SingleInstance() {
  closeListener();
  finishStarting();
}

SingleInstance::Forwarding SingleInstance::forwardToRunningInstance(const QStringList& arguments,
                                                                    int timeoutMilliseconds) {
  using Clock = std::chrono::steady_clock;
  const std::chrono::milliseconds timeout(timeoutMilliseconds);
  const Clock::time_point bound = Clock::now() + startingBound;
  sockaddr_un address;
  if (!socketAddress(m_socketPath, address)) return Forwarding::noInstance;
  for (;;) {
    std::optional<Descriptor> socket;
    for (;;) {
      // Non-blocking, so that a listener whose queue is full refuses at once
      // instead of holding this start until it accepts.
      socket.emplace(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (socket->value < 0) return Forwarding::noInstance;
      if (::connect(socket->value, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
          0)
        break;
      if (errno != EAGAIN) return Forwarding::noInstance;
      // The queue is full: of later starts while the instance is starting,
      // which it takes in a moment; of a stopped instance otherwise.
      if (Clock::now() >= bound || !instanceStarting(m_socketPath))
        return Forwarding::notResponding;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::optional<PeerCredentials> peer = peerCredentials(socket->value);
    if (!peer || peer->uid != ::getuid()) return Forwarding::noInstance;
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << arguments;
    if (payload.size() > m_limits.bytes) return Forwarding::tooLarge;

    // `timeout` for an answer, moved on while the instance is still
    // starting, while it works (its threads used the processor since the
    // last sample, however little a loaded machine gave them: a long task
    // keeps its loop from turning) and while it ends, when its socket is
    // this start's to take. A stopped instance, or one that answers nothing
    // and uses no processor time, is not responding.
    Clock::time_point deadline = Clock::now() + timeout;
    const std::chrono::milliseconds sampleWindow =
        std::clamp(timeout / 2, std::chrono::milliseconds(100), std::chrono::milliseconds(500));
    ProcessActivity sampled = processActivity(peer->pid);
    Clock::time_point sampledAt = Clock::now();
    bool working = false;
    bool ending = false;
    const auto waitUntilReady = [&](int descriptor, short events) {
      constexpr std::chrono::milliseconds slice(100);
      for (;;) {
        const Readiness readiness =
            waitFor(descriptor, events, std::min(deadline, Clock::now() + slice));
        if (readiness != Readiness::timedOut) return readiness == Readiness::ready;
        const Clock::time_point now = Clock::now();
        const ProcessActivity activity = processActivity(peer->pid);
        if (now - sampledAt >= sampleWindow) {
          working = activity.ticks > sampled.ticks;
          sampled = activity;
          sampledAt = now;
        }
        ending = activity.state == ProcessActivity::State::ending;
        const bool running = activity.state == ProcessActivity::State::running;
        const bool waitOn =
            now < bound && (ending || (running && (working || instanceStarting(m_socketPath))));
        if (waitOn) {
          deadline = std::max(deadline, now + timeout);
        } else if (now >= deadline) {
          return false;
        }
      }
    };
    bool sentAll = true;
    qsizetype sent = 0;
    while (sentAll && sent < payload.size()) {
      sentAll = waitUntilReady(socket->value, POLLOUT);
      if (!sentAll) break;
      const ssize_t count = ::send(socket->value, payload.constData() + sent,
                                   std::size_t(payload.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) sentAll = false;
      if (count > 0) sent += count;
    }
    // The listener answers one byte once it took the arguments, and opens
    // them only on this start's confirmation: a start that gave up has
    // nothing of it opened later.
    char answer = 0;
    if (sentAll && waitUntilReady(socket->value, POLLIN) &&
        ::recv(socket->value, &answer, 1, MSG_DONTWAIT) == 1 && answer == '1' &&
        ::send(socket->value, "2", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
      return Forwarding::handedOver;
    // Closed unanswered by an instance that has ended: this start may be
    // the instance now, or hands over to the one that took the socket.
    if (refusesConnections(address)) return Forwarding::noInstance;
    if (!ending || Clock::now() >= bound) return Forwarding::notResponding;
  }
}

bool SingleInstance::listen() {
  closeListener();
  const std::filesystem::path folder = m_socketPath.parent_path();
  if (!ensurePrivateFolder(folder)) return false;
  sockaddr_un address;
  if (!socketAddress(m_socketPath, address)) return false;
  // Two starts at once must not both find a socket left behind, each remove
  // it and each bind a socket of its own: the check and the bind are one step.
  const Descriptor lock(
      ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.value < 0) return false;
  while (::flock(lock.value, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return false;
  const auto bindTo = [&] {
    return ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  };
  // A socket left by an instance that ended without removing it.
  if (!bindTo() && !(errno == EADDRINUSE && refusesConnections(address) &&
                     ::unlink(m_socketPath.c_str()) == 0 && bindTo())) {
    ::close(listener);
    return false;
  }
  struct stat bound {};
  if (::lstat(m_socketPath.c_str(), &bound) != 0) {
    ::close(listener);
    return false;
  }
  ::chmod(m_socketPath.c_str(), 0600);
  // Said before any later start can connect. Nobody else holds it: only the
  // instance bound to the socket does, and the socket was free.
  const int marker =
      ::open(startingMarker(m_socketPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct flock starting {};
  starting.l_type = F_WRLCK;
  starting.l_whence = SEEK_SET;
  if (marker >= 0 && ::fcntl(marker, F_OFD_SETLK, &starting) == 0) {
    m_starting = marker;
  } else if (marker >= 0) {
    ::close(marker);
  }
  if (::listen(listener, 16) != 0) {
    ::close(listener);
    ::unlink(m_socketPath.c_str());
    finishStarting();
    return false;
  }
  m_listener = listener;
  m_boundDevice = bound.st_dev;
  m_boundInode = bound.st_ino;
  m_notifier = std::make_unique<QSocketNotifier>(listener, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
  // The first turn of the event loop ends the start, then answers the starts
  // that queued up meanwhile: once answered, this instance has started, even
  // if it stops right then.
  QTimer::singleShot(0, this, [this] {
    finishStarting();
    acceptConnections();
  });
  return true;
}

void SingleInstance::finishStarting() {
  if (m_starting < 0) return;
  ::close(m_starting);
  m_starting = -1;
}

void SingleInstance::setArgumentsHandler(std::function<void(QStringList)> handler) {
  m_handler = std::move(handler);
  if (!m_pending.empty()) QTimer::singleShot(0, this, &SingleInstance::deliverPending);
}

void SingleInstance::received(QStringList arguments) {
  if (m_handler && m_pending.empty()) {
    m_handler(std::move(arguments));
    return;
  }
  m_pending.push_back(std::move(arguments));
}

void SingleInstance::deliverPending() {
  while (m_handler && !m_pending.empty()) {
    QStringList arguments = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
    m_handler(std::move(arguments));
  }
}

void SingleInstance::closeListener() {
  if (m_listener < 0) return;
  m_notifier.reset();
  // Removed while still listening: no later start can have taken the path
  // over from a socket that accepts.
  struct stat current {};
  if (::lstat(m_socketPath.c_str(), &current) == 0 && current.st_dev == m_boundDevice &&
      current.st_ino == m_boundInode)
    ::unlink(m_socketPath.c_str());
  ::close(m_listener);
  m_listener = -1;
}

void SingleInstance::acceptConnections() {
  for (;;) {
    const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const std::optional<PeerCredentials> peer = peerCredentials(accepted);
    if (!peer || peer->uid != ::getuid()) {
      ::close(accepted);
      continue;
    }
    auto* connection = new Connection(
        accepted, m_limits, [this](QStringList arguments) { received(std::move(arguments)); },
        this);
    // What came with the connection is read now, not a turn later.
    connection->readAvailable();
  }
}

}  // namespace quillmark
