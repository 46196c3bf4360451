/*
 * Drives the journal's record writes against a real temporary folder and checks what ends up on
 * disk: modes, bytes, leftover names, storage limits and the state after an injected fault. Each
 * test builds its own journal on the fixture's root and sends writes through the fixture's helper,
 * which runs the task to its end and rethrows its error. The expectations then read the folder
 * directly instead of asking the journal, so a wrong report cannot hide a wrong file.
 */
#include "JournalTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmark {
namespace {

using test::awaitTask;

class JournalStorage : public ::testing::Test {
 protected:
  // The fixture creates only the parent folder. The journal therefore has to make the root itself,
  // and a test can put a link at that path first.
  std::filesystem::path root = test::makeTemporaryFolder("journal") / "RetainedEditors";
  TestLoop loop;

  void write(AutomationJournal& journal, const std::string& name, const QByteArray& bytes,
             bool committed = true) {
    awaitTask(loop, journal.writeRecord(bytes, root / name, committed));
  }
};

// lstat reports a link's own mode instead of its target's. The 07777 mask keeps the setuid, setgid
// and sticky bits too, so a comparison with 0700 also fails when one of those is set.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

TEST_F(JournalStorage, WritesPrivateRecordsIntoAPrivateFolderAndResetsItsMode) {
  AutomationJournal journal(root);
  write(journal, "a.operation.json", "{\"x\":1}");
  EXPECT_EQ(modeOf(root), 0700u);
  EXPECT_EQ(modeOf(root / "a.operation.json"), 0600u);
  EXPECT_EQ(test::fileText(root / "a.operation.json"), "{\"x\":1}");

  ::chmod(root.c_str(), 0755);
  // The mode was just loosened to 0755, so this write has to tighten an existing folder, not only
  // a new one. Its empty payload must still leave a file, which the name check below proves.
  write(journal, "empty.operation.json", QByteArray());
  EXPECT_EQ(modeOf(root), 0700u);
  EXPECT_EQ(test::fileText(root / "empty.operation.json"), "");
  EXPECT_EQ(test::folderNames(root),
            (std::set<std::string>{"a.operation.json", "empty.operation.json"}));
}

TEST_F(JournalStorage, RefusesARootThatIsASymbolicLink) {
  const auto real = root.parent_path() / "real";
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(real, root);
  AutomationJournal journal(root);
  EXPECT_AUTOMATION_FAILURE(write(journal, "a.operation.json", "{}"), "STORAGE_FAILED",
                            "The private assistant workspace is not writable.");
  EXPECT_AUTOMATION_FAILURE(awaitTask(loop, journal.recover(std::nullopt, Date{0})),
                            "STORAGE_FAILED", "The private assistant workspace is not writable.");
  // The folder behind the link must stay empty: the refusal has to come before anything is written
  // through it.
  EXPECT_TRUE(std::filesystem::is_empty(real));
}

TEST_F(JournalStorage, CountsOtherEntriesAgainstTheEntryLimit) {
  AutomationJournal journal(root);
  awaitTask(loop, journal.prepareRoot());
  // A sub-folder and a link count as entries; the destination itself does not.
  std::filesystem::create_directory(root / "folder");
  std::filesystem::create_symlink("/nonexistent", root / "link");
  test::writeText(root / "target.document.json", "old");
  // 4093 files plus the folder and the link make 4095 others. With the destination that is 4096
  // entries, the largest count still accepted.
  for (int index = 0; index < 4093; ++index) {
    test::writeText(root / ("f" + std::to_string(index)), "");
  }
  write(journal, "target.document.json", "new");  // 4095 others
  EXPECT_EQ(test::fileText(root / "target.document.json"), "new");

  test::writeText(root / "f-last", "");  // 4096 others
  EXPECT_AUTOMATION_FAILURE(write(journal, "target.document.json", "newer"), "STORAGE_LIMIT",
                            "Saved assistant work has reached its private storage limit. Remove "
                            "retired connection files in Assistant Connections, or close and "
                            "release unused documents.");
  EXPECT_EQ(test::fileText(root / "target.document.json"), "new");
  // 4096 others plus the untouched target. One more name would mean that the refused write had
  // left its temporary behind.
  EXPECT_EQ(test::folderNames(root).size(), 4097u);
}

TEST_F(JournalStorage, CountsBytesOfRegularFilesIncludingLeftoverTemporaries) {
  AutomationJournal journal(root);
  awaitTask(loop, journal.prepareRoot());
  // Sparse files stand in for a full gigabyte.
  auto sized = [&](const std::string& name, std::uintmax_t size) {
    test::writeText(root / name, "");
    std::filesystem::resize_file(root / name, size);
  };
  // The two sizes add up to 1,073,741,814, which is 2^30 - 10. The ten-byte record therefore fills
  // the gigabyte exactly, and the eleven-byte one must be refused. The first name starts with a
  // dot and still has to count.
  sized(".write-1A2B3C4D-0000-4000-8000-00000000000F", 1'000'000'000);
  sized("other.png", 73'741'814);
  write(journal, "ten.operation.json", QByteArray(10, 'x'));
  EXPECT_AUTOMATION_FAILURE(write(journal, "eleven.operation.json", QByteArray(11, 'x')),
                            "STORAGE_LIMIT",
                            "Saved assistant work has reached its private storage limit. Remove "
                            "retired connection files in Assistant Connections, or close and "
                            "release unused documents.");
  EXPECT_FALSE(std::filesystem::exists(root / "eleven.operation.json"));
}

TEST_F(JournalStorage, FaultBeforeRenameKeepsTheOldRecordAndPassesItsErrorOn) {
  AutomationJournal journal(root, [](AutomationJournal::WriteBoundary boundary) {
    if (boundary == AutomationJournal::WriteBoundary::beforeRename) {
      throw std::runtime_error("injected");
    }
  });
  // The root must exist before the old record can be planted, because writeText creates no
  // folders.
  awaitTask(loop, journal.prepareRoot());
  test::writeText(root / "a.document.json", "old record");
  try {
    write(journal, "a.document.json", "new record");
    ADD_FAILURE() << "the fault was not reported";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "injected");
  }
  EXPECT_EQ(test::fileText(root / "a.document.json"), "old record");
  // A single remaining name shows that the unfinished temporary was removed on the way out.
  EXPECT_EQ(test::folderNames(root), std::set<std::string>{"a.document.json"});
}

TEST_F(JournalStorage, FaultAfterRenameLeavesTheNewRecordAndReportsUncertainty) {
  // The flag given to the write must come back unchanged in the failure, so both values are tried.
  // The completed rename alone does not decide it.
  for (bool committed : {true, false}) {
    SCOPED_TRACE(committed);
    AutomationJournal journal(root, [](AutomationJournal::WriteBoundary boundary) {
      if (boundary == AutomationJournal::WriteBoundary::afterRename) {
        throw std::runtime_error("injected");
      }
    });
    try {
      write(journal, "a.document.json", "new record", committed);
      ADD_FAILURE() << "the fault was not reported";
    } catch (const AutomationFailure& failure) {
      EXPECT_EQ(failure.code, "STORAGE_UNCERTAIN");
      EXPECT_EQ(failure.message,
                "The record was replaced but storage confirmation failed. Recover the operation "
                "before retrying.");
      EXPECT_EQ(failure.committed, committed);
      EXPECT_FALSE(failure.retryable);
    }
    EXPECT_EQ(test::fileText(root / "a.document.json"), "new record");
    EXPECT_EQ(test::folderNames(root), std::set<std::string>{"a.document.json"});
  }
}

}  // namespace
}  // namespace quillmark
