#include "platform/files/CheckedRead.h"

#include "tests/platform/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace quillmark {
namespace {

using test::writePlainFile;

TEST(CheckedRead, ReadsWithinTheLimitAndRefusesOneByteMore) {
  const auto folder = test::makeTemporaryFolder();
  const auto file = folder / "record.json";
  writePlainFile(file, "0123456789");

  for (auto read : {readPrivateFile, readDocumentFile}) {
    auto exact = read(file, 10);
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(*exact, QByteArray("0123456789"));

    auto over = read(file, 9);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, FileErrorCode::tooLarge);
  }

  writePlainFile(folder / "empty", "");
  auto empty = readPrivateFile(folder / "empty", 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
}

TEST(CheckedRead, RefusesAnOversizedFileBeforeReadingIt) {
  // A sparse file of a terabyte: reading it, or allocating for it, would not return.
  const auto file = test::makeTemporaryFolder() / "huge";
  int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::ftruncate(descriptor, off_t(1) << 40), 0);
  ::close(descriptor);

  for (auto read : {readPrivateFile, readDocumentFile}) {
    auto result = read(file, 134'217'728);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, FileErrorCode::tooLarge);
  }
}

TEST(CheckedRead, RefusesWhatIsNotOneOfOurRegularFiles) {
  const auto folder = test::makeTemporaryFolder();
  std::filesystem::create_directory(folder / "real");
  writePlainFile(folder / "real" / "record", "secret");
  std::filesystem::create_symlink(folder / "real" / "record", folder / "link");
  std::filesystem::create_directory_symlink(folder / "real", folder / "linked-folder");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  struct Row {
    std::filesystem::path file;
    FileErrorCode expected;
  };
  const Row rows[] = {
      {folder / "link", FileErrorCode::symbolicLink},
      {folder / "linked-folder" / "record", FileErrorCode::symbolicLink},
      {folder / "missing", FileErrorCode::notFound},
      {folder / "real", FileErrorCode::notRegularFile},
      // A pipe must be refused, not waited on for a writer.
      {folder / "pipe", FileErrorCode::notRegularFile},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.string());
    auto result = readPrivateFile(row.file, 1024);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, row.expected) << result.error().message;
  }

  // A document the user picked may be reached through links, but must still be a file.
  auto throughLink = readDocumentFile(folder / "linked-folder" / "record", 1024);
  ASSERT_TRUE(throughLink) << throughLink.error().message;
  EXPECT_EQ(*throughLink, QByteArray("secret"));
  auto pipe = readDocumentFile(folder / "pipe", 1024);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().code, FileErrorCode::notRegularFile);
}

TEST(CheckedRead, RefusesForeignFilesExceptAsDocuments) {
  if (!test::runningAsRoot()) GTEST_SKIP() << "handing a file to another user needs root";
  const auto file = test::makeTemporaryFolder() / "planted";
  writePlainFile(file, "planted");
  ASSERT_EQ(::chown(file.c_str(), test::kForeignUid, test::kForeignUid), 0);

  auto record = readPrivateFile(file, 1024);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().code, FileErrorCode::foreignOwner);

  auto document = readDocumentFile(file, 1024);
  ASSERT_TRUE(document) << document.error().message;
  EXPECT_EQ(*document, QByteArray("planted"));
}

}  // namespace
}  // namespace quillmark
