#include "platform/window/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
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
  first.onArguments = [&](QStringList arguments) { received = std::move(arguments); };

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

}  // namespace
}  // namespace quillmark
