#include "platform/ipc/PeerCredentials.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace quillmark {
namespace {

TEST(PeerCredentials, ProcessExecutableResolvesTheRunningFile) {
  auto own = processExecutable(::getpid());
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(*own, std::filesystem::canonical("/proc/self/exe"));

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(processExecutable(child).has_value());
  EXPECT_FALSE(processRunsExecutable(child, *own));
  EXPECT_FALSE(processExecutable(0).has_value());
}

TEST(PeerCredentials, ProtectedExecutablesAreRegularFilesOnlyWeOrRootCanChange) {
  const auto folder = test::makeTemporaryFolder("exe");
  auto file = [&](const char* name, unsigned mode) {
    const auto path = folder / name;
    std::ofstream(path) << "#!/bin/true\n";
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
    return path;
  };
  std::filesystem::create_symlink(file("target", 0755), folder / "link");
  struct Case {
    std::filesystem::path path;
    bool protectedFile;
  };
  const Case cases[] = {
      {file("plain", 0755), true},
      {file("private", 0700), true},
      {file("group-writable", 0775), false},
      {file("world-writable", 0757), false},
      {folder / "link", true},
      {folder, false},
      {folder / "missing", false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(isProtectedExecutable(row.path), row.protectedFile) << row.path;
  }
}

TEST(PeerCredentials, TrustRequiresOurUserAndTheExpectedProgram) {
  const auto own = std::filesystem::canonical("/proc/self/exe");
  ASSERT_TRUE(isProtectedExecutable(own));
  const PeerCredentials self{::getpid(), ::getuid(), ::getgid()};
  EXPECT_TRUE(isTrustedPeer(self, own));
  EXPECT_TRUE(isTrustedPeer(self, "/proc/self/exe"));
  EXPECT_FALSE(isTrustedPeer(self, "/bin/sh"));
  EXPECT_FALSE(isTrustedPeer(self, {}));
  EXPECT_FALSE(isTrustedPeer(PeerCredentials{::getpid(), ::getuid() + 1, ::getgid()}, own));
}

}  // namespace
}  // namespace quillmark
