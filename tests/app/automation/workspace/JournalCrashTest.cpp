#include "JournalTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmark {
namespace {

std::vector<std::string> temporariesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".write-")) names.push_back(name);
  }
  return names;
}

// A process killed outright at each boundary of each write of a save (the
// new source image, then the record) leaves every saved document readable:
// the old state or the new one, never neither.
TEST(JournalCrash, KillAtEveryWriteBoundaryLosesNoSavedDocument) {
  for (int killAt = 0; killAt < 4; ++killAt) {
    SCOPED_TRACE(killAt);
    const auto root = test::makeTemporaryFolder("crash") / "RetainedEditors";
    AutomationStoredDocument document;
    {
      AutomationJournal::Store store(root, {});
      const Uuid reservation = Uuid::random();
      document =
          test::storedDocument(store.storeSource(test::solidImage(8, 8, Qt::red), reservation));
      store.saveDocument(document, reservation);
    }

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int boundary = 0;
      AutomationJournal::Store store(root, [&](AutomationJournal::WriteBoundary) {
        if (boundary++ == killAt) ::kill(::getpid(), SIGKILL);
      });
      const Uuid reservation = Uuid::random();
      AutomationStoredDocument next = document;
      next.sourceHash = store.storeSource(test::solidImage(8, 8, Qt::blue), reservation);
      next.sequence = 2;
      store.saveDocument(next, reservation);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
    // Killed before a rename, the write's temporary is still there.
    EXPECT_EQ(temporariesIn(root).size(), killAt % 2 == 0 ? 1u : 0u);

    TestLoop loop;
    AutomationJournal journal(root);
    const auto recovery = test::awaitTask(loop, journal.recover(std::nullopt, Date{0}));
    ASSERT_EQ(recovery.documents.size(), 1u);
    const auto& recovered = recovery.documents.front();
    EXPECT_EQ(recovered.document.archive.id, document.archive.id);
    const QColor expected = recovered.document.sequence == 2 ? QColor(Qt::blue) : QColor(Qt::red);
    EXPECT_EQ(recovered.image.image().pixelColor(0, 0), expected);
    // Killed after the record's rename, the new state is what was saved.
    EXPECT_EQ(recovered.document.sequence == 2, killAt == 3);
    // Opening the folder again removed what the killed write left.
    EXPECT_TRUE(temporariesIn(root).empty());

    // The next launch's clean-up still works around whatever the kill left.
    test::awaitTask(loop, journal.removeDocuments({document.archive.id}));
    EXPECT_EQ(test::awaitTask(loop, journal.recover(std::nullopt, Date{0})).documents.size(), 1u);
  }
}

}  // namespace
}  // namespace quillmark
