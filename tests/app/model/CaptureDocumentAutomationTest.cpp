#include "CaptureDocumentTesting.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/LastCaptureArchive.h"
#include "shared/automation/AutomationFailure.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Direction = CaptureDocument::HistoryDirection;
using test::arrowAt;
using test::paddedBy;

AutomationFailure failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no AutomationFailure thrown";
  return AutomationFailure("", "", Committed::no, Retryable::no);
}

const AutomationFailure historyUnavailable(
    "HISTORY_UNAVAILABLE",
    "No corresponding retained annotation/composition action is available. Source replacements "
    "need a fresh source handle.",
    Committed::no, Retryable::no);

TEST(CaptureDocumentAutomationTest, HoldIsExclusiveAndNeedsTheReadRevisionAndNoOpenGroup) {
  const auto document = test::makeDocument();
  EXPECT_FALSE(document->beginAutomationCommit(document->revision() + 1));
  EXPECT_TRUE(document->beginAutomationCommit(document->revision()));
  EXPECT_FALSE(document->beginAutomationCommit(document->revision()));
  document->endAutomationCommit();
  document->endAutomationCommit();  // harmless without a hold
  document->undo().beginUndoGrouping();
  EXPECT_FALSE(document->beginAutomationCommit(document->revision()));
  document->undo().endUndoGrouping();
  EXPECT_TRUE(document->beginAutomationCommit(document->revision()));
  document->endAutomationCommit();
}

TEST(CaptureDocumentAutomationTest, HoldRefusesTheEditorsChangesAndUndo) {
  const auto document = test::makeDocument();
  document->addAnnotation(arrowAt(1));
  test::CallbackLog log;
  log.attach(*document);
  const auto state = test::stateOf(*document);
  const auto revision = document->revision();
  ASSERT_TRUE(document->beginAutomationCommit(revision));

  document->setComposition(paddedBy(30));
  EXPECT_EQ(log.count("blocked"), 1);
  document->addAnnotation(arrowAt(2));
  document->deleteAnnotation(document->annotations().front().id);
  document->pasteImage(test::smallImage(), {}, std::nullopt, std::nullopt, false, 1);
  EXPECT_FALSE(document->undo().undo());
  EXPECT_EQ(log.count("blocked"), 4);
  EXPECT_EQ(test::stateOf(*document), state);
  EXPECT_EQ(document->revision(), revision);
  EXPECT_EQ(log.count("change"), 0);

  // The display name is not refused.
  document->setDisplayName(QStringLiteral("Named"));
  EXPECT_EQ(document->displayName(), QStringLiteral("Named"));

  document->endAutomationCommit();
  EXPECT_TRUE(document->undo().undo());
  EXPECT_TRUE(document->annotations().empty());
}

TEST(CaptureDocumentAutomationTest, CommitMatchesItsPredictedArchive) {
  const auto document = test::makeDocument({arrowAt(1)});
  std::vector<Annotation> annotations = {arrowAt(1), arrowAt(20)};
  const Composition composition = paddedBy(16);
  const QString name = QStringLiteral("Assistant Edit");
  const LastCaptureArchive predicted = document->archiveApplying(annotations, composition, name);
  const auto revision = document->revision();
  test::CallbackLog log;
  log.attach(*document);

  ASSERT_TRUE(document->beginAutomationCommit(revision));
  document->applyAutomationCommit(annotations, composition, name);
  EXPECT_FALSE(document->isAutomationCommitting());
  EXPECT_FALSE(document->applyingAutomationCommit());
  EXPECT_EQ(document->revision(), revision + 1);
  EXPECT_EQ(log.count("change"), 1);
  EXPECT_EQ(document->archive(), predicted);
  ASSERT_TRUE(predicted.history);
  ASSERT_EQ(predicted.history->undo.size(), 1u);
  EXPECT_EQ(predicted.history->undo.back().name, name);
  EXPECT_EQ(predicted.history->undo.back().documentOnly, std::optional<bool>(true));
  EXPECT_EQ(QString::fromStdString(document->undo().undoActionName()), name);
}

TEST(CaptureDocumentAutomationTest, CommitOfTheCurrentStateChangesNothing) {
  const auto document = test::makeDocument({arrowAt(1)});
  const LastCaptureArchive before = document->archive();
  EXPECT_EQ(document->archiveApplying(document->annotations(), document->composition(), "Same"),
            before);
  ASSERT_TRUE(document->beginAutomationCommit(document->revision()));
  const auto revision = document->revision();
  document->applyAutomationCommit(document->annotations(), document->composition(), "Same");
  EXPECT_FALSE(document->isAutomationCommitting());
  EXPECT_EQ(document->revision(), revision);
  EXPECT_EQ(document->archive(), before);
}

TEST(CaptureDocumentAutomationTest, PredictionKeepsTheLast25ActionsAndNoRedo) {
  const auto document = test::makeDocument();
  for (int step = 1; step <= 26; ++step) {
    ASSERT_TRUE(document->beginAutomationCommit(document->revision()));
    document->applyAutomationCommit(document->annotations(), paddedBy(step), QString::number(step));
  }
  ASSERT_TRUE(document->undo().undo());
  ASSERT_EQ(document->archive().history->redo.size(), 1u);
  const LastCaptureArchive predicted = document->archiveApplying({arrowAt(3)}, paddedBy(99), "27");
  ASSERT_TRUE(predicted.history);
  ASSERT_EQ(predicted.history->undo.size(), 25u);
  EXPECT_EQ(predicted.history->undo.front().name, QStringLiteral("2"));
  EXPECT_EQ(predicted.history->undo.back().name, QStringLiteral("27"));
  EXPECT_TRUE(predicted.history->redo.empty());
}

TEST(CaptureDocumentAutomationTest, HistoryStepsMatchTheirPredictedArchives) {
  const auto document = test::makeDocument();
  document->addAnnotation(arrowAt(1));
  // One group of several changes is one step.
  document->undo().beginUndoGrouping();
  document->addAnnotation(arrowAt(2));
  document->addAnnotation(arrowAt(3));
  document->undo().endUndoGrouping();

  for (const Direction direction : {Direction::undo, Direction::redo, Direction::undo}) {
    SCOPED_TRACE(int(direction));
    const LastCaptureArchive predicted = document->archiveAfterHistoryStep(direction);
    const auto revision = document->revision();
    ASSERT_TRUE(document->beginAutomationCommit(revision));
    document->performHistoryStep(direction);
    EXPECT_FALSE(document->isAutomationCommitting());
    EXPECT_EQ(document->revision(), revision + 1);
    EXPECT_EQ(document->archive(), predicted);
  }
  EXPECT_EQ(document->annotations().size(), 1u);
}

TEST(CaptureDocumentAutomationTest, NoRetainedActionGivesTheExactFailure) {
  const auto fresh = test::makeDocument();
  for (const Direction direction : {Direction::undo, Direction::redo}) {
    EXPECT_FALSE(fresh->nextHistoryAction(direction));
    EXPECT_EQ(failureOf([&] { (void)fresh->archiveAfterHistoryStep(direction); }),
              historyUnavailable);
  }

  // The next undo would only bring back the former image.
  const auto replaced = test::makeDocument();
  replaced->pasteImage(test::smallImage(8, 8), {}, std::nullopt, std::nullopt, false, 1);
  ASSERT_TRUE(replaced->undo().canUndo());
  EXPECT_FALSE(replaced->nextHistoryAction(Direction::undo));
  const LastCaptureArchive before = replaced->archive();
  EXPECT_EQ(failureOf([&] { (void)replaced->archiveAfterHistoryStep(Direction::undo); }),
            historyUnavailable);
  EXPECT_EQ(replaced->archive(), before);
}

TEST(CaptureDocumentAutomationTest, PageSwitchOfAnotherPDFFails) {
  const auto pdf = std::make_shared<const ImportedPDF>(QByteArray("%PDF-1.4"), 3);
  const auto samePDFData = std::make_shared<const ImportedPDF>(QByteArray("%PDF-1.4"), 3);
  const auto plain = test::makeDocument();
  const auto paged =
      CaptureDocument::make({.image = test::smallImage(), .pdfPage = ImportedPDFPage{pdf, 1}});
  const AutomationFailure expected =
      AutomationFailure::invalid("The page does not belong to this PDF.");
  EXPECT_EQ(failureOf([&] { (void)plain->archiveForPDFPage(pdf, 2, 1); }), expected);
  EXPECT_EQ(failureOf([&] { (void)paged->archiveForPDFPage(samePDFData, 2, 1); }), expected);
  EXPECT_EQ(expected.code, "INVALID_ARGUMENT");
}

TEST(CaptureDocumentAutomationTest, PageSwitchMatchesItsPrediction) {
  const auto pdf = std::make_shared<const ImportedPDF>(QByteArray("%PDF-1.4"), 3);
  const auto document = CaptureDocument::make({.image = test::smallImage(),
                                               .composition = paddedBy(8),
                                               .annotations = {arrowAt(1)},
                                               .pdfPage = ImportedPDFPage{pdf, 1}});
  const LastCaptureArchive predicted = document->archiveForPDFPage(pdf, 2, 2);
  EXPECT_TRUE(predicted.annotations.empty());
  EXPECT_EQ(predicted.composition, paddedBy(8));
  ASSERT_EQ(predicted.pageEdits.count(1), 1u);
  EXPECT_EQ(predicted.pageEdits.at(1).annotations, document->annotations());
  EXPECT_EQ(predicted.pdfPageNumber, std::optional<std::int64_t>(2));
  EXPECT_FALSE(predicted.history);

  ASSERT_TRUE(document->beginAutomationCommit(document->revision()));
  document->applyAutomationPDFPage(test::smallImage(), pdf, 2, 2);
  EXPECT_FALSE(document->isAutomationCommitting());
  LastCaptureArchive after = document->archive();
  after.history.reset();
  EXPECT_EQ(after, predicted);
  EXPECT_EQ(QString::fromStdString(document->undo().undoActionName()),
            QStringLiteral("Change PDF Page"));
}

}  // namespace
}  // namespace quillmark
