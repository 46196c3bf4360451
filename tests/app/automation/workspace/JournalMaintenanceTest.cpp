/*
 * Exercises the journal's clean-up: releasing a document, removing those outside a given set,
 * deleting sources that nothing needs and dropping the records of other grants. Each test fills a
 * folder through the journal, adds stray or damaged files by hand, runs one of these operations
 * and compares the complete list of names left. That way a file wrongly kept shows up just as one
 * wrongly deleted does. A source survives while a readable record or a pending reservation needs
 * it, and the operations here that drop a record also drop the source it leaves behind.
 */
#include "JournalTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "platform/coding/DateCoding.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quillmark {
namespace {

using test::awaitTask;
using test::folderNames;

// releaseDocument takes no time argument, so receipts meant to be fresh or stale have to be dated
// from the real clock.
double nowSeconds() {
  return dateFromTimePoint(std::chrono::system_clock::now()).secondsSinceReferenceDate;
}

// The journal is constructed from root, which must therefore stay declared above it.
class JournalMaintenance : public ::testing::Test {
 protected:
  std::filesystem::path root = test::makeTemporaryFolder("journal") / "AssistantWorkspace";
  TestLoop loop;
  AutomationJournal journal{root};

  // A stored document with its own source image.
  AutomationStoredDocument saved(QColor color, std::vector<AutomationReceipt> receipts = {},
                                 std::optional<Uuid> grant = std::nullopt) {
    // The same reservation goes to both calls, and the save consumes it. From then on the record
    // alone protects the source, so once the record is gone the source counts as an orphan.
    const Uuid reservation = Uuid::random();
    AutomationStoredDocument document = test::storedDocument(
        awaitTask(loop, journal.storeSource(test::solidImage(4, 4, color), reservation)));
    document.receipts = std::move(receipts);
    document.grantID = grant;
    awaitTask(loop, journal.saveDocument(document, reservation));
    return document;
  }
  std::string recordName(const AutomationStoredDocument& document) {
    return JournalFiles::documentFileName(document.archive.id);
  }
  std::string sourceName(const AutomationStoredDocument& document) {
    return JournalFiles::sourceFileName(document.sourceHash);
  }
  AutomationReleasedDocument releasedRecord(const AutomationStoredDocument& document) {
    return decodeRecord<AutomationReleasedDocument>(
        QByteArray::fromStdString(test::fileText(root / recordName(document))));
  }
};

// Receipts live for 86,400 seconds. Those 10 and 20 seconds old are kept, while the one dated
// 86,500 seconds back is dropped on release.
TEST_F(JournalMaintenance, ReleaseKeepsFreshReceiptsUnderTheRecordsGrant) {
  const Uuid grant = Uuid::random();
  const double now = nowSeconds();
  AutomationStoredDocument document =
      saved(Qt::red,
            {test::receipt("stored", now - 10), test::receipt("shared", now - 20),
             test::receipt("stale", now - 86'500)},
            grant);
  // Shares its key with a stored receipt but names another tool, so the test can tell which of the
  // two was kept.
  AutomationReceipt passed = test::receipt("shared", now - 5);
  passed.tool = "commit_edit";
  awaitTask(loop, journal.releaseDocument(document.archive.id, std::nullopt, {passed}));

  const AutomationReleasedDocument released = releasedRecord(document);
  EXPECT_TRUE(released.released);
  EXPECT_EQ(released.grantID, grant);
  std::map<std::string, AutomationReceipt> byKey;
  for (const auto& receipt : released.receipts) byKey.emplace(receipt.key, receipt);
  ASSERT_EQ(byKey.size(), 2u);
  EXPECT_EQ(byKey.at("shared").tool, "commit_edit") << "a passed receipt wins";
  // The receipts were made without a grant; release gives them the grant of the record, the passed
  // one included.
  for (const auto& [key, receipt] : byKey) EXPECT_EQ(receipt.grantID, grant);
  // A released record needs no source.
  EXPECT_EQ(folderNames(root), std::set<std::string>{recordName(document)});

  // Again: already released, only orphans go.
  awaitTask(loop, journal.releaseDocument(document.archive.id, std::nullopt, {}));
  // The second call passes no receipts, and those already in the record must not be lost through
  // that.
  EXPECT_EQ(releasedRecord(document), released);
}

TEST_F(JournalMaintenance, ReleaseWithAnotherIncarnationChangesNothing) {
  AutomationStoredDocument document = saved(Qt::red);
  test::writeText(root / "orphan.png", "x");
  const auto before = folderNames(root);
  // A release meant for an earlier incarnation must not touch the document that has since taken
  // its place. It stops before any clean-up, so even the orphan stays.
  awaitTask(loop, journal.releaseDocument(document.archive.id, Uuid::random(), {}));
  EXPECT_EQ(folderNames(root), before);
  // Now the incarnation matches. With no receipt to keep there is nothing to write a released
  // record for, and the orphan goes in the same pass.
  awaitTask(loop, journal.releaseDocument(document.archive.id, document.incarnation, {}));
  EXPECT_EQ(folderNames(root), std::set<std::string>{}) << "no fresh receipt: record and source go";
}

TEST_F(JournalMaintenance, ReleaseRefusesADamagedRecordAndChangesNothing) {
  awaitTask(loop, journal.prepareRoot());
  const Uuid id = Uuid::random();
  // Valid JSON that lacks the rest of a record. Release reports it and stops, unlike the orphan
  // clean-up, which sets a damaged record aside and goes on.
  test::writeText(root / JournalFiles::documentFileName(id), "{\"schema\":1}");
  test::writeText(root / "orphan.png", "x");
  const auto before = folderNames(root);
  EXPECT_AUTOMATION_FAILURE(awaitTask(loop, journal.releaseDocument(id, std::nullopt, {})),
                            "CORRUPT_WORKSPACE",
                            "The document record could not be released safely.");
  EXPECT_EQ(folderNames(root), before);

  // A document without a record only loses orphans.
  std::filesystem::remove(root / JournalFiles::documentFileName(id));
  // An id with no record is no failure; the call simply runs the orphan clean-up.
  awaitTask(loop, journal.releaseDocument(Uuid::random(), std::nullopt, {}));
  EXPECT_TRUE(folderNames(root).empty());
}

TEST_F(JournalMaintenance, RemoveDocumentsKeepsTheSetAndNamesThatAreNoUuids) {
  AutomationStoredDocument kept = saved(Qt::red);
  AutomationStoredDocument dropped = saved(Qt::blue);
  AutomationStoredDocument released = saved(Qt::green, {test::receipt("k", nowSeconds())});
  // Its receipt is fresh, so a released record stays on disk. The removal below then has a stored
  // document and a released one to drop.
  awaitTask(loop, journal.releaseDocument(released.archive.id, std::nullopt, {}));
  // Not a UUID name: kept, though orphan clean-up still reads it.
  test::writeText(root / "notes.document.json",
                  recordJson(AutomationReleasedDocument{true, std::nullopt, {}}).toStdString());
  // The extension is matched by exact case, so this file does not count as a source and is never
  // an orphan.
  test::writeText(root / "UPPER.PNG", "kept: not a png extension");
  test::writeText(root / ".write-1A2B3C4D-0000-4000-8000-00000000000F", "");

  awaitTask(loop, journal.removeDocuments({kept.archive.id}));
  // The blue source goes along with its record. The temporary stays: this call does not clear such
  // files.
  EXPECT_EQ(folderNames(root),
            (std::set<std::string>{recordName(kept), sourceName(kept), "notes.document.json",
                                   "UPPER.PNG", ".write-1A2B3C4D-0000-4000-8000-00000000000F"}));

  // An empty set keeps no document, so every record with a UUID name goes, and the source of the
  // last one with it.
  awaitTask(loop, journal.removeDocuments({}));
  EXPECT_EQ(folderNames(root),
            (std::set<std::string>{"notes.document.json", "UPPER.PNG",
                                   ".write-1A2B3C4D-0000-4000-8000-00000000000F"}));
}

TEST_F(JournalMaintenance, DeletesOnlyFilesAndNeverFollowsLinks) {
  // A link named like a record and a folder named like a source: the link
  // itself goes, its target stays; the folder is refused, never emptied.
  awaitTask(loop, journal.prepareRoot());
  const auto outside = root.parent_path() / "outside.txt";
  test::writeText(outside, "precious");
  // Named like a document record so that the removal picks it up. Deleting has to act on the link
  // and not on the file it points to.
  std::filesystem::create_symlink(outside, root / (Uuid::random().string() + ".document.json"));
  awaitTask(loop, journal.removeDocuments({}));
  EXPECT_EQ(test::fileText(outside), "precious");
  EXPECT_TRUE(folderNames(root).empty());

  std::filesystem::create_directory(root / "folder.png");
  test::writeText(root / "folder.png" / "inside", "kept");
  // The name makes the folder look like an orphaned source. The clean-up fails with an error here
  // and does not delete recursively.
  EXPECT_THROW(awaitTask(loop, journal.removeOrphanedSources()), JournalFileError);
  EXPECT_EQ(test::fileText(root / "folder.png" / "inside"), "kept");
}

TEST_F(JournalMaintenance, OrphanCleanupKeepsReservedAndNeededSources) {
  AutomationStoredDocument document = saved(Qt::red);
  const Uuid reservation = Uuid::random();
  // No record names this source yet. Without the reservation, a clean-up running between storing
  // an image and saving its document would delete the image.
  const std::string reserved =
      awaitTask(loop, journal.storeSource(test::solidImage(5, 5, Qt::cyan), reservation));
  test::writeText(root / "orphan.png", "x");
  awaitTask(loop, journal.removeOrphanedSources());
  EXPECT_EQ(folderNames(root),
            (std::set<std::string>{recordName(document), sourceName(document), reserved + ".png"}));
  awaitTask(loop, journal.releaseSourceReservation(reservation));
  // Releasing the reservation deletes nothing by itself as far as this test relies on it; the
  // clean-up that follows has to remove the file.
  awaitTask(loop, journal.removeOrphanedSources());
  EXPECT_FALSE(folderNames(root).contains(reserved + ".png"));
}

// A record that cannot be read is set aside with the source it names, and
// the clean-up goes on around it.
TEST_F(JournalMaintenance, ADamagedRecordIsSetAsideAndTheCleanupGoesOn) {
  AutomationStoredDocument kept = saved(Qt::red);
  AutomationStoredDocument damaged = saved(Qt::blue);
  const std::string whole = test::fileText(root / recordName(damaged));
  // The first half of the record still contains the source hash, which is how the source can be
  // found and set aside too.
  test::writeText(root / recordName(damaged), whole.substr(0, whole.size() / 2));
  const std::string stray = Uuid::random().string() + ".document.json";
  test::writeText(root / stray, "damaged");
  test::writeText(root / "orphan.png", "x");
  awaitTask(loop, journal.removeOrphanedSources());
  // The damaged document's source is left under its .corrupt name alone, the stray record named no
  // source, and the plain orphan is deleted as usual.
  EXPECT_EQ(
      folderNames(root),
      (std::set<std::string>{recordName(kept), sourceName(kept), recordName(damaged) + ".corrupt",
                             sourceName(damaged) + ".corrupt", stray + ".corrupt"}));
}

TEST_F(JournalMaintenance, AReleasedFalseRecordKeepsItsSource) {
  AutomationStoredDocument document = saved(Qt::red);
  KeyedValue tree = document.encode();
  // The value of the field decides, not its presence: with false this is still a stored document
  // that needs its image.
  tree.set("released", false);
  test::writeText(root / recordName(document), writeJson(tree));
  awaitTask(loop, journal.removeOrphanedSources());
  EXPECT_TRUE(folderNames(root).contains(sourceName(document)));
}

TEST_F(JournalMaintenance, RemoveRetiredRecordsKeepsOnlyTheCurrentGrant) {
  const Uuid current = Uuid::random();
  const Uuid retired = Uuid::random();
  const double now = nowSeconds();
  AutomationStoredDocument mine = saved(Qt::red, {}, current);
  AutomationStoredDocument theirs = saved(Qt::blue, {}, retired);
  // A record without a grant does not belong to the current one either, so it is removed just like
  // that of the retired grant. The same holds for the intent without a grant below.
  AutomationStoredDocument none = saved(Qt::green);
  awaitTask(loop, journal.writeRecord(recordJson(test::receipt("a", now, current)),
                                      root / "a.operation.json", true));
  awaitTask(loop, journal.writeRecord(recordJson(test::receipt("b", now)), root / "b.intent.json",
                                      false));
  awaitTask(loop, journal.removeRetiredRecords(current));
  EXPECT_EQ(folderNames(root),
            (std::set<std::string>{recordName(mine), sourceName(mine), "a.operation.json"}));

  // A damaged record no longer stops the removal: it is set aside.
  test::writeText(root / "c.operation.json", "damaged");
  // The set-aside file keeps its content under a new name and no longer ends in .json, so later
  // passes do not take it for a record.
  awaitTask(loop, journal.removeRetiredRecords(current));
  EXPECT_EQ(folderNames(root),
            (std::set<std::string>{recordName(mine), sourceName(mine), "a.operation.json",
                                   "c.operation.json.corrupt"}));
}

}  // namespace
}  // namespace quillmark
