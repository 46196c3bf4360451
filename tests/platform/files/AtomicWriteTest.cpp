#include "platform/files/AtomicWrite.h"

#include "platform/files/PrivateFolder.h"
#include "tests/platform/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <string>

namespace quillmark {
namespace {

using test::entriesOf;
using test::permissionsOf;
using test::readPlainFile;
using test::writePlainFile;
using ::testing::ElementsAre;

TEST(AtomicWrite, WritesOwnerOnlyFilesIntoPrivateFolders) {
  const auto folder = test::makeTemporaryFolder() / "state" / "nested";
  ASSERT_TRUE(ensurePrivateFolder(folder));
  const auto target = folder / "LastCapture.plist";

  ASSERT_TRUE(writeFileAtomically(target, QByteArray("first")));
  EXPECT_EQ(readPlainFile(target), "first");
  EXPECT_EQ(permissionsOf(target), 0600u);
  EXPECT_EQ(permissionsOf(folder), 0700u);

  // Replacing keeps one file and no temporary beside it, even under a lax umask.
  const mode_t previous = ::umask(0);
  auto replaced = writeFileAtomically(target, QByteArray("second, longer"));
  ::umask(previous);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(readPlainFile(target), "second, longer");
  EXPECT_EQ(permissionsOf(target), 0600u);
  EXPECT_THAT(entriesOf(folder), ElementsAre("LastCapture.plist"));

  ASSERT_TRUE(writeFileAtomically(target, QByteArray()));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

TEST(AtomicWrite, StandardPermissionsFollowTheUmask) {
  const auto target = test::makeTemporaryFolder() / "Saved.png";
  const mode_t previous = ::umask(027);
  auto written =
      writeFileAtomically(target, QByteArray("png"), {.permissions = FilePermissions::standard});
  ::umask(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(permissionsOf(target), 0640u);
}

TEST(AtomicWrite, KeepingAnExistingFileRefusesAndLeavesItIntact) {
  const auto folder = test::makeTemporaryFolder();
  const auto target = folder / "Screenshot.png";
  ASSERT_TRUE(writeFileAtomically(target, QByteArray("new"), {.existing = ExistingFile::keep}));
  EXPECT_EQ(readPlainFile(target), "new");

  auto second = writeFileAtomically(target, QByteArray("other"), {.existing = ExistingFile::keep});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, FileErrorCode::alreadyExists);
  EXPECT_EQ(readPlainFile(target), "new");
  EXPECT_THAT(entriesOf(folder), ElementsAre("Screenshot.png"));
}

// Each row fails a replacement at a different step; the old content must
// survive byte for byte and no temporary file may remain.
struct FailedWrite {
  const char* name;
  FileErrorCode expected;
  std::function<void(const std::filesystem::path& folder)> arrange;
  std::function<void(const std::filesystem::path& folder)> restore;
  AtomicWriteOptions options;
  bool needsUnprivileged = false;
};

void PrintTo(const FailedWrite& row, std::ostream* out) {
  *out << row.name;
}

class AtomicWriteFailure : public ::testing::TestWithParam<FailedWrite> {};

TEST_P(AtomicWriteFailure, LeavesTheOldContentAndNoTemporary) {
  const FailedWrite& row = GetParam();
  if (row.needsUnprivileged && test::runningAsRoot()) {
    GTEST_SKIP() << "root writes into read-only folders";
  }
  const auto folder = test::makeTemporaryFolder();
  const auto target = folder / "record.json";
  writePlainFile(target, "old content");
  ::chmod(target.c_str(), 0600);

  if (row.arrange) row.arrange(folder);
  auto written = writeFileAtomically(target, QByteArray(4096, 'x'), row.options);
  if (row.restore) row.restore(folder);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, row.expected) << written.error().message;
  EXPECT_FALSE(written.error().targetReplaced());
  EXPECT_EQ(written.error().path.filename(), target.filename()) << written.error().message;
  EXPECT_EQ(readPlainFile(target), "old content");
  EXPECT_THAT(entriesOf(folder), ElementsAre("record.json"));
}

FileError injectedFailure() {
  return makeFileError(FileErrorCode::writeFailed, EIO, "record.json", "Injected failure for");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AtomicWriteFailure,
    ::testing::Values(
        FailedWrite{.name = "InjectedBeforeRename",
                    .expected = FileErrorCode::writeFailed,
                    .options = {.faultHook = [](WriteStage stage) -> Expected<void, FileError> {
                      if (stage == WriteStage::beforeRename) {
                        return unexpected(injectedFailure());
                      }
                      return {};
                    }}},
        // A file-size limit makes the kernel cut the write short and then fail it.
        FailedWrite{.name = "WriteCutShort",
                    .expected = FileErrorCode::writeFailed,
                    .arrange =
                        [](const std::filesystem::path&) {
                          ::signal(SIGXFSZ, SIG_IGN);
                          struct rlimit limit {};
                          ::getrlimit(RLIMIT_FSIZE, &limit);
                          limit.rlim_cur = 100;
                          ::setrlimit(RLIMIT_FSIZE, &limit);
                        },
                    .restore =
                        [](const std::filesystem::path&) {
                          struct rlimit limit {};
                          ::getrlimit(RLIMIT_FSIZE, &limit);
                          limit.rlim_cur = limit.rlim_max;
                          ::setrlimit(RLIMIT_FSIZE, &limit);
                          ::signal(SIGXFSZ, SIG_DFL);
                        }},
        FailedWrite{
            .name = "FolderNotWritable",
            .expected = FileErrorCode::createFailed,
            .arrange = [](const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0500); },
            .restore = [](const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0700); },
            .needsUnprivileged = true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicWrite, FailureAfterTheRenameReportsTheReplacement) {
  const auto folder = test::makeTemporaryFolder();
  const auto target = folder / "record.json";
  writePlainFile(target, "old content");
  AtomicWriteOptions options;
  options.faultHook = [](WriteStage stage) -> Expected<void, FileError> {
    if (stage == WriteStage::afterRename) return unexpected(injectedFailure());
    return {};
  };
  auto written = writeFileAtomically(target, QByteArray("new content"), options);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, FileErrorCode::notDurable);
  EXPECT_TRUE(written.error().targetReplaced());
  EXPECT_EQ(readPlainFile(target), "new content");
  EXPECT_THAT(entriesOf(folder), ElementsAre("record.json"));
}

TEST(AtomicWrite, RefusesSymbolicLinksAndFolders) {
  const auto folder = test::makeTemporaryFolder();
  const auto real = folder / "real";
  std::filesystem::create_directory(real);
  writePlainFile(real / "victim", "untouched");
  std::filesystem::create_symlink(real / "victim", folder / "link");
  std::filesystem::create_directory_symlink(real, folder / "linked-folder");

  struct Row {
    std::filesystem::path target;
    FileErrorCode expected;
  };
  const Row rows[] = {
      {folder / "link", FileErrorCode::symbolicLink},
      {folder / "linked-folder" / "new", FileErrorCode::symbolicLink},
      {folder / "linked-folder" / "victim", FileErrorCode::symbolicLink},
      {folder / "real", FileErrorCode::notRegularFile},
      {folder / "missing" / "file", FileErrorCode::notFound},
      {folder / "real" / "victim" / "below-a-file", FileErrorCode::notDirectory},
      {folder / "..", FileErrorCode::invalidPath},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target.string());
    auto written = writeFileAtomically(row.target, QByteArray("attack"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, row.expected) << written.error().message;
  }
  EXPECT_EQ(readPlainFile(real / "victim"), "untouched");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
  EXPECT_THAT(entriesOf(real), ElementsAre("victim"));
}

}  // namespace
}  // namespace quillmark
