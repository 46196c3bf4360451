#include "platform/window/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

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
    forwarded = other.forwardToRunningInstance({"/tmp/picture.png", "--automation-server"});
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
  EXPECT_FALSE(alone.forwardToRunningInstance({"x"}, 200));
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

TEST(SingleInstance, TakesOverASocketLeftBehind) {
  QTemporaryDir folder;
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "p" / "instance.sock";
  {
    SingleInstance first(socket);
    ASSERT_TRUE(first.listen());
  }
  SingleInstance second(socket);
  EXPECT_TRUE(second.listen());
}

}  // namespace
}  // namespace quillmark
