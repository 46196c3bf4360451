#include "platform/files/AtomicWrite.h"

#include "platform/files/PrivateFolder.h"
#include "tests/platform/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

constexpr char abandonedName[] = ".write-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

std::vector<std::string> temporariesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : entriesOf(folder)) {
    if (name.starts_with(".write-")) names.push_back(name);
  }
  return names;
}

TEST(AtomicWrite, AbandonedTemporariesAreRemovedAndNothingElse) {
  const auto folder = test::makeTemporaryFolder();
  const auto elsewhere = test::makeTemporaryFolder("elsewhere");
  writePlainFile(elsewhere / "victim", "untouched");
  const std::string names[] = {
      ".write-11111111-2222-3333-4444-555555555555",  // abandoned
      ".write-AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE",  // held by a live writer
      ".write-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1",  // a link
      ".write-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F2",  // a folder
      ".write-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F3",  // a pipe
      ".write-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f4",  // not our name
      ".write-notes",
      "LastCapture.plist",
  };
  writePlainFile(folder / names[0], "a whole document");
  writePlainFile(folder / names[1], "being written");
  const int live = ::open((folder / names[1]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  std::filesystem::create_symlink(elsewhere / "victim", folder / names[2]);
  std::filesystem::create_directory(folder / names[3]);
  ASSERT_EQ(::mkfifo((folder / names[4]).c_str(), 0600), 0);
  writePlainFile(folder / names[5], "x");
  writePlainFile(folder / names[6], "x");
  writePlainFile(folder / names[7], "x");
  std::vector<std::string> kept(std::begin(names) + 1, std::end(names));
  if (test::runningAsRoot()) {
    // Another user's file stays too.
    writePlainFile(folder / abandonedName, "theirs");
    ASSERT_EQ(::chown((folder / abandonedName).c_str(), test::kForeignUid, test::kForeignUid), 0);
    kept.push_back(abandonedName);
  }

  auto removed = removeAbandonedTemporaries(folder);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(*removed, 1u);
  EXPECT_THAT(entriesOf(folder), ::testing::UnorderedElementsAreArray(kept));
  EXPECT_EQ(readPlainFile(elsewhere / "victim"), "untouched");

  // Once its writer has gone, the live one is abandoned in turn.
  ::close(live);
  auto again = removeAbandonedTemporaries(folder);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 1u);
  auto missing = removeAbandonedTemporaries(test::makeTemporaryFolder() / "missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, 0u);
}

TEST(AtomicWrite, TheTemporaryIsLockedWhileItIsWritten) {
  const auto folder = test::makeTemporaryFolder();
  int lockedWhileWritten = -1;
  auto written = writeFileAtomically(
      folder / "state", QByteArray("contents"),
      {.faultHook = [&](WriteStage stage) -> Expected<void, FileError> {
        if (stage == WriteStage::beforeRename) {
          const auto temporaries = temporariesIn(folder);
          EXPECT_EQ(temporaries.size(), 1u);
          auto removed = removeAbandonedTemporaries(folder);
          lockedWhileWritten = removed && *removed == 0 && temporariesIn(folder) == temporaries;
        }
        return {};
      }});
  ASSERT_TRUE(written);
  EXPECT_EQ(lockedWhileWritten, 1);
  EXPECT_EQ(readPlainFile(folder / "state"), "contents");
}

// A child writes without pause until it is sent `signalNumber`; answers the
// child's end as waitpid reports it.
int writeUntilSignalled(const std::filesystem::path& target, int signalNumber,
                        std::chrono::microseconds delay) {
  const QByteArray contents(256 * 1024, 'd');
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) (void)writeFileAtomically(target, contents);
  }
  std::this_thread::sleep_for(delay);
  ::kill(child, signalNumber);
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(AtomicWrite, ASaveEndedBySigtermLeavesNoTemporary) {
  const auto folder = test::makeTemporaryFolder();
  // The handler is installed by the first write and inherited by the child.
  ASSERT_TRUE(writeFileAtomically(folder / "state", QByteArray("first")));
  std::mt19937 random(26);
  for (int round = 0; round < 40; ++round) {
    const auto delay = std::chrono::microseconds(500 + random() % 8000);
    const int status = writeUntilSignalled(folder / "state", SIGTERM, delay);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ASSERT_THAT(temporariesIn(folder), ::testing::IsEmpty()) << "round " << round;
    const std::string contents = readPlainFile(folder / "state");
    ASSERT_TRUE(contents == "first" || contents == std::string(256 * 1024, 'd'));
  }
}

// A save into the user's own folder killed with its bytes written leaves no
// name behind there, whether it replaces a file or makes a new one.
TEST(AtomicWrite, AKilledSaveIntoAUserFolderLeavesNoName) {
  for (const ExistingFile existing : {ExistingFile::replace, ExistingFile::keep}) {
    SCOPED_TRACE(int(existing));
    const auto folder = test::makeTemporaryFolder();
    const pid_t child = ::fork();
    if (child == 0) {
      (void)writeFileAtomically(folder / "Picture.png", QByteArray(367 * 1024, 'p'),
                                {.existing = existing,
                                 .permissions = FilePermissions::standard,
                                 .folder = WriteFolder::user,
                                 .faultHook = [](WriteStage) -> Expected<void, FileError> {
                                   ::raise(SIGKILL);
                                   return {};
                                 }});
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_THAT(entriesOf(folder), ::testing::IsEmpty());

    // And the write itself still lands whole.
    ASSERT_TRUE(writeFileAtomically(folder / "Picture.png", QByteArray("whole"),
                                    {.existing = existing, .folder = WriteFolder::user}));
    EXPECT_EQ(readPlainFile(folder / "Picture.png"), "whole");
    EXPECT_THAT(entriesOf(folder), ElementsAre("Picture.png"));
  }
}

// Temporaries an earlier kill left in a user's folder go with the next save
// there; anything else in the folder stays.
TEST(AtomicWrite, ASaveIntoAUserFolderRemovesTemporariesLeftThere) {
  const auto folder = test::makeTemporaryFolder();
  writePlainFile(folder / ".write-1A2B3C4D-0000-4000-8000-00000000000F", "abandoned");
  writePlainFile(folder / ".write-notes", "someone else's");
  ASSERT_TRUE(
      writeFileAtomically(folder / "Picture.png", QByteArray("new"),
                          {.permissions = FilePermissions::standard, .folder = WriteFolder::user}));
  EXPECT_THAT(entriesOf(folder), ::testing::UnorderedElementsAre(".write-notes", "Picture.png"));
}

}  // namespace
}  // namespace quillmark
