#include "platform/files/PrivateFolder.h"

#include "tests/platform/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {
namespace {

using test::permissionsOf;

TEST(PrivateFolder, CreatesMissingFoldersPrivately) {
  const auto base = test::makeTemporaryFolder();
  const auto folder = base / "a" / "b" / "c";
  ASSERT_TRUE(ensurePrivateFolder(folder));
  for (const auto& created : {base / "a", base / "a" / "b", folder}) {
    EXPECT_TRUE(std::filesystem::is_directory(created));
    EXPECT_EQ(permissionsOf(created), 0700u) << created;
  }
  // Again, over what is now there.
  EXPECT_TRUE(ensurePrivateFolder(folder));
  EXPECT_TRUE(ensurePrivateFolder(base / "a" / "b" / "c" / ""));
}

TEST(PrivateFolder, TightensOurOwnOpenedFolder) {
  const auto folder = test::makeTemporaryFolder() / "opened";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_TRUE(ensurePrivateFolder(folder));
  EXPECT_EQ(permissionsOf(folder), 0700u);
}

TEST(PrivateFolder, RefusesLinksFilesAndTheRoot) {
  const auto base = test::makeTemporaryFolder();
  std::filesystem::create_directory(base / "real");
  ::chmod((base / "real").c_str(), 0755);
  std::filesystem::create_directory_symlink(base / "real", base / "link");
  test::writePlainFile(base / "file", "x");

  struct Row {
    std::filesystem::path folder;
    FileErrorCode expected;
  };
  const Row rows[] = {
      {base / "link", FileErrorCode::symbolicLink},
      {base / "file", FileErrorCode::notDirectory},
      {base / "file" / "below", FileErrorCode::createFailed},
      {"/", FileErrorCode::invalidPath},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder.string());
    auto ensured = ensurePrivateFolder(row.folder);
    ASSERT_FALSE(ensured);
    EXPECT_EQ(ensured.error().code, row.expected) << ensured.error().message;
  }
  // The link's target was not made private through the link.
  EXPECT_EQ(permissionsOf(base / "real"), 0755u);
}

TEST(PrivateFolder, RefusesAForeignFolderWithoutChangingIt) {
  if (!test::runningAsRoot()) GTEST_SKIP() << "handing a folder to another user needs root";
  const auto folder = test::makeTemporaryFolder() / "foreign";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), test::kForeignUid, test::kForeignUid), 0);

  auto ensured = ensurePrivateFolder(folder);
  ASSERT_FALSE(ensured);
  EXPECT_EQ(ensured.error().code, FileErrorCode::foreignOwner);
  EXPECT_EQ(permissionsOf(folder), 0755u);
}

}  // namespace
}  // namespace quillmark
