// The test main must keep every test away from the real user's files.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(Harness, PointsEveryUserFolderIntoAPrivateRoot) {
  const auto& root = quillmark::test::privateRoot();
  ASSERT_FALSE(root.empty());
  for (const char* variable :
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    ASSERT_NE(value, nullptr) << variable;
    const std::string folder(value);
    EXPECT_EQ(folder.rfind(root.string(), 0), 0u) << variable << " = " << folder;
    struct stat info {};
    ASSERT_EQ(stat(value, &info), 0) << variable;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << variable;
  }
}

TEST(Harness, UsesTheOffscreenPlatformAndAnApplicationObject) {
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
  EXPECT_NE(QCoreApplication::instance(), nullptr);
}

TEST(Harness, TemporaryFoldersAreFreshAndPrivate) {
  auto first = quillmark::test::makeTemporaryFolder();
  auto second = quillmark::test::makeTemporaryFolder();
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::filesystem::is_empty(first));
}

}  // namespace
