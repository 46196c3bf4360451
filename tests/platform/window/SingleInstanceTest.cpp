#include "platform/window/SingleInstance.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirst) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "private" / "instance.sock";
  SingleInstance first(socket);
  ASSERT_TRUE(first.listen());
  struct stat info {};
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  QStringList received;
  first.setArgumentsHandler([&](QStringList arguments) { received = std::move(arguments); });

  std::atomic<bool> forwarded{false};
  std::thread second([&] {
    SingleInstance other(socket);
    forwarded = other.forwardToRunningInstance({"/tmp/picture.png", "--automation-server"}) ==
                SingleInstance::Forwarding::handedOver;
  });
  QElapsedTimer watchdog;
  watchdog.start();
  while (received.isEmpty() && watchdog.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Keep serving until the other side has read the answer.
  while (watchdog.elapsed() < 5000 && !forwarded)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  second.join();
  EXPECT_TRUE(forwarded);
  EXPECT_EQ(received, QStringList({"/tmp/picture.png", "--automation-server"}));
}

TEST(SingleInstance, WithoutARunningInstanceNothingIsForwarded) {
  QTemporaryDir folder;
  SingleInstance alone(std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock");
  EXPECT_EQ(alone.forwardToRunningInstance({"x"}, 200), SingleInstance::Forwarding::noInstance);
}

// An instance that hangs and never accepts: once its queue is full, a second
// start gives up within its time instead of waiting on the connection.
TEST(SingleInstance, AListenerThatNeverAcceptsHoldsTheForwardNoLongerThanItsTime) {
  QTemporaryDir folder;
  const std::filesystem::path socket = std::filesystem::path(folder.path().toStdString()) / "s";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> waiting;
  for (int attempt = 0; attempt < 64; ++attempt) {
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    waiting.push_back(peer);
    if (::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
  }
  auto forwarded = std::async(std::launch::async, [&socket] {
    return SingleInstance(socket).forwardToRunningInstance({"x"}, 200);
  });
  const std::future_status status = forwarded.wait_for(std::chrono::seconds(3));
  // Closing the listener also ends a connection still waiting on it.
  ::close(listener);
  for (const int peer : waiting) ::close(peer);
  EXPECT_EQ(status, std::future_status::ready);
  EXPECT_EQ(forwarded.get(), SingleInstance::Forwarding::notResponding);
}

TEST(SingleInstance, RefusesAFolderOthersMayEnter) {
  QTemporaryDir folder;
  const std::filesystem::path shared =
      std::filesystem::path(folder.path().toStdString()) / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ::chmod(shared.c_str(), 0755);
  SingleInstance instance(shared / "instance.sock");
  EXPECT_FALSE(instance.listen());
}

// A listening socket made by hand: bound, and listening unless `listens` is
// false (a socket whose owner ended without removing it).
int boundSocket(const std::filesystem::path& path, bool listens) {
  std::filesystem::create_directories(path.parent_path());
  ::chmod(path.parent_path().c_str(), 0700);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  if (listens) {
    EXPECT_EQ(::listen(socket, 16), 0);
  }
  return socket;
}

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(SingleInstance, TakesOverASocketLeftBehind) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  ::close(boundSocket(socket, false));
  ASSERT_TRUE(std::filesystem::exists(socket));
  SingleInstance second(socket);
  EXPECT_EQ(second.forwardToRunningInstance({"x"}, 200), SingleInstance::Forwarding::noInstance);
  EXPECT_TRUE(second.listen());
}

// A stopped or busy instance still takes connections: a later start says it
// does not answer, and neither removes its socket nor listens in its place.
TEST(SingleInstance, AnInstanceThatDoesNotAnswerKeepsItsSocket) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  const int stopped = boundSocket(socket, true);
  const ino_t bound = inodeOf(socket);

  SingleInstance second(socket);
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(second.forwardToRunningInstance({"x"}, 300), SingleInstance::Forwarding::notResponding);
  EXPECT_LT(elapsed.elapsed(), 3000);
  EXPECT_FALSE(second.listen());
  EXPECT_EQ(inodeOf(socket), bound);
  ::close(stopped);
}

// An instance removes its socket only while the path still names it.
TEST(SingleInstance, LeavesASocketThatReplacedItsOwn) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  int other = -1;
  {
    SingleInstance first(socket);
    ASSERT_TRUE(first.listen());
    std::filesystem::remove(socket);
    other = boundSocket(socket, true);
  }
  EXPECT_TRUE(std::filesystem::exists(socket));
  ::close(other);

  {
    SingleInstance first(socket);
    std::filesystem::remove(socket);
    ASSERT_TRUE(first.listen());
  }
  EXPECT_FALSE(std::filesystem::exists(socket)) << "its own socket goes with it";
}

// Serves the instance's event loop until `done`, at most `milliseconds`.
bool serveUntil(const std::function<bool()>& done, int milliseconds = 5000) {
  QElapsedTimer watchdog;
  watchdog.start();
  while (!done() && watchdog.elapsed() < milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A start beside one that has listened but not yet run its event loop (it is
// still making its windows): the later start waits while the first says it
// is starting, far beyond its own time for an answer, and is handed over on
// the loop's first turn. Arguments that came before a handler was set reach
// it once it is.
TEST(SingleInstance, AStartBesideOneStillStartingIsHandedOverOnceItsLoopRuns) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  SingleInstance first(socket);
  ASSERT_TRUE(first.listen());
  EXPECT_TRUE(first.starting());
  auto forwarded = std::async(std::launch::async, [&socket] {
    return SingleInstance(socket).forwardToRunningInstance({"/tmp/later.png"}, 200);
  });
  // A start that takes five times the later one's time, the loop not yet run.
  EXPECT_EQ(forwarded.wait_for(std::chrono::milliseconds(1000)), std::future_status::timeout);
  ASSERT_TRUE(serveUntil(
      [&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(forwarded.get(), SingleInstance::Forwarding::handedOver);
  EXPECT_FALSE(first.starting());

  QStringList received;
  first.setArgumentsHandler([&](QStringList arguments) { received = std::move(arguments); });
  EXPECT_TRUE(received.isEmpty()) << "handed on from the event loop, not inside the setter";
  EXPECT_TRUE(serveUntil([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received, QStringList({"/tmp/later.png"}));
}

// Once it has started, an instance that stops answering is not responding,
// within the later start's time.
TEST(SingleInstance, AnInstanceThatStartedAndStoppedServingIsNotResponding) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  SingleInstance first(socket);
  ASSERT_TRUE(first.listen());
  first.setArgumentsHandler([](QStringList) {});
  ASSERT_TRUE(serveUntil([&] { return !first.starting(); }));
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(SingleInstance(socket).forwardToRunningInstance({"x"}, 300),
            SingleInstance::Forwarding::notResponding);
  EXPECT_LT(elapsed.elapsed(), 2000);
}

// A start that said the instance is not responding has nothing of it opened
// once the instance serves again; the next start is handed over as ever.
TEST(SingleInstance, AStartThatGaveUpHasNothingOpenedWhenTheInstanceGoesOn) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  SingleInstance first(socket);
  ASSERT_TRUE(first.listen());
  std::vector<QStringList> received;
  first.setArgumentsHandler([&](QStringList arguments) { received.push_back(arguments); });
  ASSERT_TRUE(serveUntil([&] { return !first.starting(); }));
  // The instance's loop does not turn while this start waits.
  EXPECT_EQ(SingleInstance(socket).forwardToRunningInstance({"/tmp/given-up.png"}, 300),
            SingleInstance::Forwarding::notResponding);

  auto later = std::async(std::launch::async, [&socket] {
    return SingleInstance(socket).forwardToRunningInstance({"/tmp/later.png"}, 2000);
  });
  ASSERT_TRUE(serveUntil(
      [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(later.get(), SingleInstance::Forwarding::handedOver);
  // The given-up start's connection came first, so it would be handed on first.
  ASSERT_TRUE(serveUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<QStringList>({{"/tmp/later.png"}}));
}

// An instance whose loop is held far beyond the start's time by work of its
// own (a loaded machine, a long task) is waited for, not called stopped.
TEST(SingleInstance, AnInstanceThatWorksIsWaitedFor) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  SingleInstance first(socket);
  ASSERT_TRUE(first.listen());
  QStringList received;
  first.setArgumentsHandler([&](QStringList arguments) { received = std::move(arguments); });
  ASSERT_TRUE(serveUntil([&] { return !first.starting(); }));

  auto forwarded = std::async(std::launch::async, [&socket] {
    return SingleInstance(socket).forwardToRunningInstance({"/tmp/slow.png"}, 400);
  });
  // Six times the start's time, the loop not turning, however little of
  // the processor a loaded machine leaves it.
  QElapsedTimer busy;
  busy.start();
  volatile std::uint64_t spin = 0;
  while (busy.elapsed() < 2400) spin = spin + 1;
  EXPECT_EQ(forwarded.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the start gave up on an instance at work";
  ASSERT_TRUE(serveUntil(
      [&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(forwarded.get(), SingleInstance::Forwarding::handedOver);
  EXPECT_TRUE(serveUntil([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received, QStringList({"/tmp/slow.png"}));
}

// An instance that was killed, one of its threads still ending and holding
// its socket after its first thread went: a later start waits for the end
// and then takes the socket, rather than calling it not responding.
TEST(SingleInstance, AStartBesideAnEndingInstanceTakesItsPlace) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  std::filesystem::create_directories(socket.parent_path());
  ::chmod(socket.parent_path().c_str(), 0700);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t ending = ::fork();
  ASSERT_GE(ending, 0);
  if (ending == 0) {
    // Only system calls here: the child of a threaded parent.
    ::close(ready[0]);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0)
      ::_exit(1);
    pthread_t holder;
    ::pthread_create(
        &holder, nullptr,
        [](void*) -> void* {
          ::usleep(1500 * 1000);
          ::syscall(SYS_exit_group, 0);
          return nullptr;
        },
        nullptr);
    ::close(ready[1]);
    // The first thread alone ends, as it does first when a process is killed.
    ::syscall(SYS_exit, 0);
  }
  ::close(ready[1]);
  char none = 0;
  ASSERT_EQ(::read(ready[0], &none, 1), 0);
  ::close(ready[0]);
  // Until the first thread has gone.
  const auto zombie = [ending] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(ending));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
  };
  QElapsedTimer watchdog;
  watchdog.start();
  while (!zombie() && watchdog.elapsed() < 5000)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(zombie());

  SingleInstance later(socket);
  EXPECT_EQ(later.forwardToRunningInstance({"x"}, 300), SingleInstance::Forwarding::noInstance);
  EXPECT_TRUE(later.listen());
  int status = 0;
  EXPECT_EQ(::waitpid(ending, &status, 0), ending);
}

TEST(SingleInstance, ArgumentsBeyondTheCapAreNotSent) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  const SingleInstance::Limits limits{.bytes = 4096};
  SingleInstance first(socket, limits);
  ASSERT_TRUE(first.listen());
  bool received = false;
  first.setArgumentsHandler([&](QStringList) { received = true; });
  ASSERT_TRUE(serveUntil([&] { return !first.starting(); }));
  auto forwarded = std::async(std::launch::async, [&] {
    return SingleInstance(socket, limits).forwardToRunningInstance({QString(3000, u'a')}, 2000);
  });
  ASSERT_TRUE(serveUntil(
      [&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(forwarded.get(), SingleInstance::Forwarding::tooLarge);
  serveUntil([] { return false; }, 100);
  EXPECT_FALSE(received);
}

QByteArray bigEndian(quint32 value) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << value;
  return bytes;
}

QByteArray encoded(const QStringList& arguments) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << arguments;
  return bytes;
}

// A peer of the same user that connects and sends `opening`, then `filler`
// again and again for as long as the connection takes it (at most `most`
// bytes in all), and notes when the instance closed it.
struct PeerOutcome {
  qint64 sent = 0;
  bool answered = false;
  bool closed = false;
  qint64 closedAfterMs = -1;
};

PeerOutcome runPeer(const std::filesystem::path& socket, const QByteArray& opening,
                    const QByteArray& filler, qint64 most, int waitMs) {
  PeerOutcome outcome;
  const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(peer);
    return outcome;
  }
  QElapsedTimer elapsed;
  elapsed.start();
  const auto sendAll = [&](const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      pollfd entry{peer, POLLOUT, 0};
      if (::poll(&entry, 1, 200) <= 0) return false;
      if (entry.revents & (POLLERR | POLLHUP)) return false;
      const ssize_t count = ::send(peer, bytes.constData() + done, std::size_t(bytes.size() - done),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (count > 0) {
        done += count;
        outcome.sent += count;
      }
    }
    return true;
  };
  bool open = sendAll(opening);
  while (open && !filler.isEmpty() && outcome.sent < most && elapsed.elapsed() < waitMs)
    open = sendAll(filler);
  // What the instance does with the connection: an answer, or the end.
  for (;;) {
    pollfd entry{peer, POLLIN, 0};
    const int left = int(std::max<qint64>(waitMs - elapsed.elapsed(), 0));
    if (::poll(&entry, 1, left) <= 0) break;
    char byte = 0;
    const ssize_t count = ::recv(peer, &byte, 1, 0);
    if (count == 1) {
      outcome.answered = outcome.answered || byte == '1';
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    outcome.closed = true;
    outcome.closedAfterMs = elapsed.elapsed();
    break;
  }
  ::close(peer);
  return outcome;
}

// Same-user peers that announce or send more than one start brings, or
// take too long: each is closed within its limit without an answer, having
// sent little more than the cap and the socket's own buffer, and the
// instance goes on to take a real start.
TEST(SingleInstance, APeerBeyondTheLimitsIsRefusedWithinThem) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  const SingleInstance::Limits limits{.bytes = 64 * 1024, .time = std::chrono::milliseconds(400)};
  SingleInstance instance(socket, limits);
  ASSERT_TRUE(instance.listen());
  int starts = 0;
  instance.setArgumentsHandler([&](QStringList) { ++starts; });
  ASSERT_TRUE(serveUntil([&] { return !instance.starting(); }));

  const QByteArray shortString = bigEndian(2) + QByteArray("\0a", 2);
  const struct Case {
    const char* name;
    QByteArray opening;
    QByteArray filler;
    qint64 closedWithinMs;
  } cases[] = {
      // 2,147,483,632 strings announced, then short ones for as long as it goes.
      {"a count no cap holds", bigEndian(0x7ffffff0), shortString.repeated(256), 1000},
      {"a count beyond the cap by one", bigEndian(64 * 1024 / 4), shortString.repeated(256), 1000},
      {"a string longer than the cap", bigEndian(1) + bigEndian(0x7ffffff0), QByteArray(4096, 'a'),
       1000},
      {"an odd length", bigEndian(1) + bigEndian(3) + QByteArray("abc"), QByteArray(), 1000},
      // Fits by its count, then more strings' text than the cap.
      {"more text than the cap", bigEndian(1000), (bigEndian(200) + QByteArray(200, 'a')), 1000},
      {"a start that never ends", bigEndian(2) + shortString, QByteArray(), 1000},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    auto peer = std::async(std::launch::async, [&] {
      return runPeer(socket, item.opening, item.filler, 8 << 20, 3000);
    });
    ASSERT_TRUE(serveUntil(
        [&] { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const PeerOutcome outcome = peer.get();
    EXPECT_FALSE(outcome.answered);
    EXPECT_TRUE(outcome.closed);
    EXPECT_LE(outcome.closedAfterMs, item.closedWithinMs);
    // The cap, and what the socket's buffers held before the instance read.
    EXPECT_LT(outcome.sent, 2 << 20);
  }
  EXPECT_EQ(starts, 0);

  auto forwarded = std::async(std::launch::async, [&] {
    return SingleInstance(socket, limits).forwardToRunningInstance({"", QString(), "é/ü.png"});
  });
  ASSERT_TRUE(serveUntil(
      [&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(forwarded.get(), SingleInstance::Forwarding::handedOver);
  EXPECT_TRUE(serveUntil([&] { return starts == 1; }));
}

// The arguments come as the peer sends them, in pieces of any size.
TEST(SingleInstance, ArgumentsSentInPiecesAreReadWhole) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  SingleInstance instance(socket);
  ASSERT_TRUE(instance.listen());
  QStringList received;
  instance.setArgumentsHandler([&](QStringList arguments) { received = std::move(arguments); });
  const QStringList arguments{"/tmp/a b.png", "", QString(2000, u'ß'), "--automation-server"};
  const QByteArray bytes = encoded(arguments);
  for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(4096)}) {
    SCOPED_TRACE(piece);
    received.clear();
    auto peer = std::async(std::launch::async, [&] {
      // Piece by piece, each a moment after the last.
      const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
      if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
      for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const qsizetype size = std::min(piece, bytes.size() - at);
        if (::send(descriptor, bytes.constData() + at, std::size_t(size), MSG_NOSIGNAL) != size)
          return false;
        if (at < 64) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      char answer = 0;
      const bool answered = ::recv(descriptor, &answer, 1, 0) == 1 && answer == '1' &&
                            ::send(descriptor, "2", 1, MSG_NOSIGNAL) == 1;
      ::close(descriptor);
      return answered;
    });
    ASSERT_TRUE(serveUntil(
        [&] { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(peer.get());
    EXPECT_TRUE(serveUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, arguments);
  }
}

}  // namespace
}  // namespace quillmark
