/*
 * Drives the journal through its write side and checks the result in the files themselves. A
 * source image is first stored under a reservation and gets a hash back; a document record naming
 * that hash is then saved, with the same reservation or with none. The cases cover the life of a
 * reservation, the choice between an older and a newer state of one document, and the trimming of
 * a long edit history. Records are read back from the folder and not through the journal, so the
 * checks see what a later launch would see.
 */
#include "JournalTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureHistory.h"
#include "app/model/CaptureUndoManager.h"
#include "app/render/PNGCompression.h"
#include "platform/coding/Json.h"
#include "platform/coding/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmark {
namespace {

using test::awaitTask;
using test::solidImage;

// The members are built in the order they are declared, so root has to stay above journal, which
// is constructed from it. The last part of the path is only named here; a test that writes a file
// by hand before any journal write calls prepareRoot first.
class JournalDocuments : public ::testing::Test {
 protected:
  std::filesystem::path root = test::makeTemporaryFolder("journal") / "AssistantWorkspace";
  TestLoop loop;
  AutomationJournal journal{root};

  std::string store(const QImage& image, const Uuid& reservation) {
    return awaitTask(loop, journal.storeSource(image, reservation));
  }
  void save(const AutomationStoredDocument& document, std::optional<Uuid> reservation) {
    awaitTask(loop, journal.saveDocument(document, reservation));
  }
  // Decodes the file itself, so a save that was skipped shows up as the earlier record still being
  // there.
  AutomationStoredDocument onDisk(const AutomationStoredDocument& document) {
    return decodeRecord<AutomationStoredDocument>(QByteArray::fromStdString(
        test::fileText(root / JournalFiles::documentFileName(document.archive.id))));
  }
};

TEST_F(JournalDocuments, SharedSourcesAreStoredOnceUnderTheirHash) {
  const QImage image = solidImage(8, 6, Qt::red);
  const std::string hash = store(image, Uuid::random());
  // The name is the SHA-256 of the PNG encoding, not of the raw pixels, so it depends on pngData
  // giving the same bytes for the same image.
  EXPECT_EQ(hash, sha256Hex(*PNGCompression::pngData(image)).toStdString());
  const auto written = std::filesystem::last_write_time(root / (hash + ".png"));
  EXPECT_EQ(store(image, Uuid::random()), hash);
  // An unchanged write time shows that the second store found the file and left it alone, where a
  // rewrite with equal bytes would pass the other checks.
  EXPECT_EQ(std::filesystem::last_write_time(root / (hash + ".png")), written);
  EXPECT_EQ(test::folderNames(root), std::set<std::string>{hash + ".png"});
}

TEST_F(JournalDocuments, AlteredSourceFailsIntegrityValidation) {
  const QImage image = solidImage(4, 4, Qt::blue);
  const std::string hash = store(image, Uuid::random());
  // The file keeps its name but no longer matches the hash in it. Storing the same image again has
  // to notice this and fail, neither reusing the file nor writing over it.
  test::writeText(root / (hash + ".png"), "not the image");
  EXPECT_AUTOMATION_FAILURE(store(image, Uuid::random()), "CORRUPT_WORKSPACE",
                            "A saved source image failed integrity validation.");
}

TEST_F(JournalDocuments, AdmitsAtMost128PendingReservations) {
  const QImage image = solidImage(2, 2, Qt::green);
  std::vector<Uuid> pending;
  // The same image each time: one file on disk, 128 reservations. The limit therefore counts
  // reservations and not stored sources.
  for (int index = 0; index < 128; ++index) {
    pending.push_back(Uuid::random());
    store(image, pending.back());
  }
  try {
    store(image, Uuid::random());
    ADD_FAILURE() << "a 129th reservation was admitted";
  } catch (const AutomationFailure& failure) {
    // Caught by hand because the retryable flag matters here too: the caller is told to wait and
    // try again.
    EXPECT_EQ(failure.code, "DOCUMENT_BUSY");
    EXPECT_EQ(failure.message, "Wait for pending source storage to finish.");
    EXPECT_TRUE(failure.retryable);
  }
  // A reservation that is already pending can be used again at the limit, since the count stays at
  // 128. Releasing one brings it to 127, which leaves room for the new one on the last line.
  store(image, pending.front());
  awaitTask(loop, journal.releaseSourceReservation(pending.back()));
  store(image, Uuid::random());
}

TEST_F(JournalDocuments, SaveConsumesAMatchingReservationOnly) {
  const Uuid reservation = Uuid::random();
  const std::string hash = store(solidImage(3, 3, Qt::red), reservation);
  const std::string other = store(solidImage(3, 3, Qt::blue), Uuid::random());

  // The reservation was made for the red image while the record names the blue one. The save is
  // refused before a record file appears, and the reservation survives the refusal, as the next
  // save still uses it.
  AutomationStoredDocument wrongImage = test::storedDocument(other);
  EXPECT_AUTOMATION_FAILURE(save(wrongImage, reservation), "STORAGE_FAILED",
                            "The source storage reservation is unavailable.");
  EXPECT_FALSE(
      std::filesystem::exists(root / JournalFiles::documentFileName(wrongImage.archive.id)));

  AutomationStoredDocument document = test::storedDocument(hash);
  save(document, reservation);
  EXPECT_EQ(onDisk(document), document);
  // Consumed: a second save under it is refused, and the PNG stays only
  // because the record names it.
  EXPECT_AUTOMATION_FAILURE(save(document, reservation), "STORAGE_FAILED",
                            "The source storage reservation is unavailable.");
  // Reserved for the same red image the document names, so the hashes agree and the release alone
  // is what makes the save fail.
  const Uuid released = Uuid::random();
  store(solidImage(3, 3, Qt::red), released);
  awaitTask(loop, journal.releaseSourceReservation(released));
  EXPECT_AUTOMATION_FAILURE(save(document, released), "STORAGE_FAILED",
                            "The source storage reservation is unavailable.");
}

TEST_F(JournalDocuments, StaleSavesOfTheSameStateAreSkipped) {
  // No source file exists under this hash. A save without a reservation accepts that, which lets
  // the test deal with records alone.
  const std::string hash = std::string(64, 'a');
  AutomationStoredDocument stored = test::storedDocument(hash, 5);
  save(stored, std::nullopt);

  struct Case {
    const char* name;
    std::function<void(AutomationStoredDocument&)> change;
    std::optional<std::int64_t> expectedSequence;
  };
  // A save is skipped only when the record on disk has the same incarnation and grant and a higher
  // sequence. With 5 on disk, 4 is dropped, but 5 again, 4 from another incarnation, 3 under
  // another grant and a state without a sequence are written.
  const std::vector<Case> cases = {
      {"older sequence", [](auto& d) { d.sequence = 4; }, 5},
      {"same sequence", [](auto& d) { d.sequence = 5; }, 5},
      {"older, other incarnation",
       [](auto& d) {
         d.sequence = 4;
         d.incarnation = Uuid::random();
       },
       4},
      {"older, other grant",
       [](auto& d) {
         d.sequence = 3;
         d.grantID = Uuid::random();
       },
       3},
      {"no sequence", [](auto& d) { d.sequence = std::nullopt; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts sequence 5 back before each case. This works after every case above because what it
    // left is an equal sequence, another incarnation or another grant, none of which makes this
    // save stale.
    save(stored, std::nullopt);
    AutomationStoredDocument next = stored;
    // In the equal-sequence case this date is the sole difference between the two states, so it is
    // what tells a write from a skip.
    next.modified = Date{999};
    c.change(next);
    save(next, std::nullopt);
    const AutomationStoredDocument result = onDisk(stored);
    EXPECT_EQ(result.sequence, c.expectedSequence);
    const bool written = result == next;
    EXPECT_EQ(written, std::string(c.name) != "older sequence");
  }
}

// A retained history holds each action's whole annotation list twice, so it
// grows with the square of the annotations: the record keeps the newest
// actions within the history budget, as a history every reader rebuilds.
TEST_F(JournalDocuments, ALargeHistoryKeepsItsNewestActionsWithinTheBudget) {
  // Each action about a fifth of the budget, the whole history five times it.
  const QString text(qsizetype(AutomationJournal::maximumHistoryBytes / 200), u'x');
  std::vector<Annotation> first;
  // Twenty notes of a 200th of the budget make one annotation list a tenth of it. An action holds
  // the list twice, so it takes a fifth, and 25 actions take five budgets.
  for (int index = 0; index < 20; ++index) {
    Annotation note(Tool::text, {double(index), 0}, {double(index) + 10, 10});
    note.text = text;
    first.push_back(std::move(note));
  }
  const ImageRef image = ImageRef::make(solidImage(64, 64, Qt::white));
  const auto model =
      CaptureDocument::make(CaptureDocument::Setup{.image = image, .annotations = first});
  for (int index = 0; index < 25; ++index)
    model->addAnnotation(Annotation(Tool::rectangle, {double(index), 20}, {double(index) + 5, 30}));
  // Two undos move two of the 25 actions to the redo list, leaving 23, so the trimming has both
  // lists to deal with.
  ASSERT_TRUE(model->undo().undo());
  ASSERT_TRUE(model->undo().undo());
  const CaptureHistory full = model->retainedHistory();
  ASSERT_EQ(full.undo.size(), 23u);
  ASSERT_EQ(full.redo.size(), 2u);

  AutomationStoredDocument document = test::storedDocument(std::string(64, 'a'));
  document.archive = model->archive();
  // Guards the test itself: were the record small enough, nothing would be trimmed and the checks
  // below would prove nothing.
  ASSERT_GT(recordJson(document).size(), 4 * AutomationJournal::maximumHistoryBytes);
  save(document, std::nullopt);

  const AutomationStoredDocument stored = onDisk(document);
  ASSERT_TRUE(stored.archive.history);
  const CaptureHistory& kept = *stored.archive.history;
  std::int64_t bytes = 0;
  for (const auto* list : {&kept.undo, &kept.redo})
    for (const auto& action : *list) bytes += writeJson(action.encode()).size();
  EXPECT_LE(bytes, AutomationJournal::maximumHistoryBytes);
  // The oldest undo actions went; the newest and both redo actions stayed.
  ASSERT_FALSE(kept.undo.empty());
  EXPECT_LT(kept.undo.size(), full.undo.size());
  // The newest undo action is at the back, so what is kept must equal the tail of the full list,
  // without gaps.
  EXPECT_TRUE(std::equal(kept.undo.begin(), kept.undo.end(),
                         full.undo.end() - std::ptrdiff_t(kept.undo.size())));
  EXPECT_EQ(kept.redo, full.redo);
  // Everything else is as the document made it, and the history rebuilds.
  AutomationStoredDocument withoutHistory = stored;
  // With the full history put back, one comparison covers every other field of the record.
  withoutHistory.archive.history = document.archive.history;
  EXPECT_EQ(withoutHistory, document);
  // Dropping the oldest actions must still leave a chain that can be replayed: the shortened
  // history loads unchanged and a redo works on it.
  const auto rebuilt = CaptureDocument::fromArchive(stored.archive, image);
  EXPECT_EQ(rebuilt->retainedHistory(), kept);
  EXPECT_TRUE(rebuilt->undo().redo());
}

TEST_F(JournalDocuments, SavingOverAReleasedRecordWrites) {
  AutomationStoredDocument document = test::storedDocument(std::string(64, 'a'), 1);
  // The folder must exist before the record is put there by hand.
  awaitTask(loop, journal.prepareRoot());
  AutomationReleasedDocument released;
  released.receipts.push_back(test::receipt("k", 0));
  test::writeText(root / JournalFiles::documentFileName(document.archive.id),
                  recordJson(released).toStdString());
  // A released record carries no document state to be newer than this one, so the save replaces it
  // whole, receipts included.
  save(document, std::nullopt);
  EXPECT_EQ(onDisk(document), document);
}

}  // namespace
}  // namespace quillmark
