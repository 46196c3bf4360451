/*
 * Saves the editors an application still holds into a journal folder and checks what is written,
 * removed, refused and read back. EditorPreservation asks a callback for the kept documents,
 * writes them through the journal, then asks again to see whether anything changed meanwhile. The
 * fixture counts these gatherings and can edit a document during one, which makes the retry passes
 * visible. One save may run at a time, and a refused one leaves the folder as it was.
 */
#include "JournalTestSupport.h"
#include "app/automation/workspace/EditorPreservation.h"
#include "app/model/CaptureDocument.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::awaitTask;
using test::folderNames;

// One solid colour per document, so a single pixel is enough to recognise its image after
// recovery.
std::shared_ptr<CaptureDocument> makeDocument(QColor color) {
  return CaptureDocument::make({.image = ImageRef::make(test::solidImage(10, 8, color))});
}

class EditorPreservationTest : public ::testing::Test {
 protected:
  // Only the parent is created here; the root itself does not exist yet, which lets a test see
  // whether a save created it.
  std::filesystem::path root = test::makeTemporaryFolder("retained") / "RetainedEditors";
  TestLoop loop;
  AutomationJournal journal{root};
  EditorPreservation::KeptDocuments kept;
  std::function<void(int)> onGather;
  int gathers = 0;
  // Declared last because it uses the journal and its callback reads the members above. The hook
  // gets the number of earlier gatherings, 0 the first time, and runs before the documents are
  // returned, so an edit it makes is already visible in that gathering.
  EditorPreservation preservation{journal, [this] {
                                    if (onGather) onGather(gathers);
                                    ++gathers;
                                    return kept;
                                  }};

  void preserve(std::shared_ptr<CaptureDocument> extra = nullptr) {
    awaitTask(loop, preservation.preserve(std::move(extra)));
  }
  std::set<std::string> recordsOf(
      std::initializer_list<std::shared_ptr<CaptureDocument>> documents) {
    std::set<std::string> names;
    for (const auto& document : documents) {
      names.insert(JournalFiles::documentFileName(document->id()));
    }
    return names;
  }
  // The folder also holds image sources, so only record names are kept for the comparison.
  std::set<std::string> records() {
    std::set<std::string> names;
    for (const auto& name : folderNames(root)) {
      if (name.ends_with(".document.json")) names.insert(name);
    }
    return names;
  }
};

// A current document with nothing retained or recovered writes nothing, not even the folder.
TEST_F(EditorPreservationTest, ALoneEditorIsLeftToTheLastCaptureStore) {
  kept.current = makeDocument(Qt::red);
  preserve();
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST_F(EditorPreservationTest, WritesEveryKeptDocumentAndDeletesTheRest) {
  awaitTask(loop, journal.prepareRoot());
  const auto stale = makeDocument(Qt::gray);
  kept.current = stale;
  kept.retained = {makeDocument(Qt::yellow)};
  preserve();

  // None of the new documents was in the first save, so both earlier records have to disappear.
  kept.current = makeDocument(Qt::red);
  kept.retained = {makeDocument(Qt::blue)};
  kept.recovered = {makeDocument(Qt::green)};
  preserve();
  EXPECT_EQ(records(), recordsOf({kept.current, kept.retained[0], kept.recovered[0]}));
  // Three records and three sources make six; a source left over from the first save would raise
  // the count.
  EXPECT_EQ(folderNames(root).size(), 6u) << "one source each, the old ones gone";

  const auto recovery = awaitTask(loop, journal.recover(std::nullopt, Date{0}));
  ASSERT_EQ(recovery.documents.size(), 3u);
  for (const auto& recovered : recovery.documents) {
    const auto& record = recovered.document;
    EXPECT_EQ(record.grantID, std::nullopt);
    EXPECT_EQ(record.owned, std::nullopt);
    EXPECT_TRUE(record.links.empty());
    EXPECT_TRUE(record.receipts.empty());
    // The pixels are not repeated inside the record; they come back separately as recovered.image.
    EXPECT_TRUE(record.archive.imageData.isEmpty());
    // Matched by ID, because the order in which recovery returns documents is not assumed.
    const auto& original = record.archive.id == kept.current->id()       ? kept.current
                           : record.archive.id == kept.retained[0]->id() ? kept.retained[0]
                                                                         : kept.recovered[0];
    EXPECT_EQ(record.incarnation, original->incarnationID());
    EXPECT_EQ(record.sequence, original->revision());
    EXPECT_EQ(recovered.image.image().pixelColor(1, 1), original->image().image().pixelColor(1, 1));
    EXPECT_EQ(recovered.image.image().size(), original->image().image().size());
  }
}

TEST_F(EditorPreservationTest, RefusalsLeaveTheFolderAsItWas) {
  kept.current = makeDocument(Qt::red);
  kept.retained = {makeDocument(Qt::blue)};
  preserve();
  const auto before = folderNames(root);

  // Shares the ID of a retained document but holds a different image, 3 by 3 instead of 10 by 8.
  // Writing it would overwrite other work under the same record name.
  const auto impostor = CaptureDocument::make(
      {.image = ImageRef::make(test::solidImage(3, 3, Qt::white)), .id = kept.retained[0]->id()});
  EXPECT_AUTOMATION_FAILURE(preserve(impostor), "DOCUMENT_CONFLICT",
                            "Different native work with this ID was preserved.");
  EXPECT_EQ(folderNames(root), before);

  // Seven recovered documents with the current and the retained one make nine, which is over the
  // limit.
  for (int index = 0; index < 7; ++index)
    kept.recovered.push_back(makeDocument(QColor(index, 0, 0)));
  EXPECT_AUTOMATION_FAILURE(preserve(), "LIMIT_EXCEEDED",
                            "Close an unused editor before retaining another image.");
  EXPECT_EQ(folderNames(root), before);
  // A failure must clear the running mark too, or every later save would be refused as busy.
  EXPECT_FALSE(preservation.isRunning());
}

TEST_F(EditorPreservationTest, ThreeChangingPassesEndBusyWithEveryEditorKept) {
  kept.current = makeDocument(Qt::red);
  kept.retained = {makeDocument(Qt::blue)};
  // Every second gathering follows the writes of a pass: the user edited meanwhile.
  onGather = [this](int count) {
    // Setting the same composition again still counts as an edit, so the pass cannot settle.
    if (count % 2 == 1) kept.current->setComposition(kept.current->composition());
  };
  try {
    preserve();
    ADD_FAILURE() << "no failure";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "DOCUMENT_BUSY");
    EXPECT_EQ(failure.message,
              "Finish the current edit before switching documents. Your editor stayed open.");
    EXPECT_TRUE(failure.retryable);
  }
  // Each pass gathers twice, before and after its writes. Edits at counts 1, 3 and 5 spoil all
  // three passes, which gives six gatherings and then the failure.
  EXPECT_EQ(gathers, 6);
  EXPECT_EQ(records(), recordsOf({kept.current, kept.retained[0]})) << "written records stay";

  // One change only: the second pass completes.
  gathers = 0;
  onGather = [this](int count) {
    if (count == 1) kept.current->setComposition(kept.current->composition());
  };
  preserve();
  // Counts 0 and 1 belong to the spoiled pass, 2 and 3 to the one that completes.
  EXPECT_EQ(gathers, 4);
}

TEST_F(EditorPreservationTest, ASecondSaveWhileOneRunsIsRefused) {
  kept.current = makeDocument(Qt::red);
  kept.retained = {makeDocument(Qt::blue)};
  // The call alone marks the save as running, before the task is awaited or the loop turns.
  Task<> first = preservation.preserve();
  EXPECT_TRUE(preservation.isRunning());
  EXPECT_AUTOMATION_FAILURE(preserve(), "DOCUMENT_BUSY",
                            "Wait for the current document save to finish.");
  // The refused second call must not disturb the first, which still finishes and writes both
  // records.
  awaitTask(loop, std::move(first));
  EXPECT_FALSE(preservation.isRunning());
  EXPECT_EQ(records(), recordsOf({kept.current, kept.retained[0]}));
}

}  // namespace
}  // namespace quillmark
