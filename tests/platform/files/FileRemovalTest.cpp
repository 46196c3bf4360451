#include "platform/files/FileRemoval.h"

#include "tests/platform/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmark {
namespace {

using test::entriesOf;
using test::readPlainFile;
using test::writePlainFile;

TEST(FileRemoval, RemovesOneEntryAndReportsAbsence) {
  const auto folder = test::makeTemporaryFolder();
  writePlainFile(folder / "export.png", "png");
  ASSERT_EQ(::mkfifo((folder / "stale.sock").c_str(), 0600), 0);

  for (const char* name : {"export.png", "stale.sock"}) {
    auto first = removeFile(folder / name);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, RemovalOutcome::removed);
    auto second = removeFile(folder / name);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, RemovalOutcome::wasAbsent);
  }
  auto noFolder = removeFile(folder / "missing" / "file");
  ASSERT_TRUE(noFolder);
  EXPECT_EQ(*noFolder, RemovalOutcome::wasAbsent);
}

TEST(FileRemoval, RemovesALinkButNeverItsTarget) {
  const auto folder = test::makeTemporaryFolder();
  std::filesystem::create_directory(folder / "real");
  writePlainFile(folder / "real" / "kept", "kept");
  std::filesystem::create_symlink(folder / "real" / "kept", folder / "file-link");
  std::filesystem::create_directory_symlink(folder / "real", folder / "folder-link");

  for (const char* name : {"file-link", "folder-link"}) {
    auto removed = removeFile(folder / name);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(*removed, RemovalOutcome::removed);
  }
  EXPECT_THAT(entriesOf(folder), ::testing::ElementsAre("real"));
  EXPECT_EQ(readPlainFile(folder / "real" / "kept"), "kept");
}

TEST(FileRemoval, RefusesFoldersAndLinkedFolders) {
  const auto folder = test::makeTemporaryFolder();
  std::filesystem::create_directory(folder / "real");
  writePlainFile(folder / "real" / "kept", "kept");
  std::filesystem::create_directory_symlink(folder / "real", folder / "link");

  auto directory = removeFile(folder / "real");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().code, FileErrorCode::notRegularFile);

  auto throughLink = removeFile(folder / "link" / "kept");
  ASSERT_FALSE(throughLink);
  EXPECT_EQ(throughLink.error().code, FileErrorCode::symbolicLink);
  EXPECT_EQ(readPlainFile(folder / "real" / "kept"), "kept");
}

}  // namespace
}  // namespace quillmark
