#include "app/model/CaptureDocument.h"
#include "app/model/CaptureHistory.h"
#include "app/model/CaptureUndoManager.h"

#include "tests/app/model/CaptureDocumentTesting.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::arrowAt;
using test::CallbackLog;
using test::makeDocument;
using test::namesOf;
using test::paddedBy;
using test::setCompositionUndoably;
using test::smallImage;
using test::stateOf;
using State = CaptureHistory::State;
using Action = CaptureHistory::Action;

// One step of a scripted session.
enum class Step : int {
  add = 0,  // addAnnotation of a new arrow
  pad = 1,  // a panel's undoable composition change
  undo = 2,
  redo = 3,
  paste = 4,       // a new image
  emptyGroup = 5,  // a top-level group that registers nothing
  noOpGroup = 6,   // a group whose registrations cancel out
  gesture = 7,     // a slider drag registered as one step at its end
  unnamed = 8,     // a group whose action name is empty
  clear = 9,       // removeAllActions
};

struct Session {
  std::shared_ptr<CaptureDocument> document = makeDocument();
  double nextX = 0;
  double nextPadding = 50;

  void run(Step step) {
    CaptureDocument& d = *document;
    CaptureUndoManager& undo = d.undo();
    switch (step) {
      case Step::add:
        d.addAnnotation(arrowAt(nextX += 10));
        break;
      case Step::pad:
        setCompositionUndoably(document, paddedBy(nextPadding += 5), QStringLiteral("Padding"));
        break;
      case Step::undo:
      case Step::redo: {
        const bool isUndo = step == Step::undo;
        const auto& targets = isUndo ? d.nativeUndoTargets() : d.nativeRedoTargets();
        ASSERT_FALSE(targets.empty());
        const State expected = targets.back();
        const std::int64_t generation = d.nativeHistoryGeneration();
        ASSERT_TRUE(isUndo ? undo.undo() : undo.redo());
        // The native target names exactly the state the step reached.
        EXPECT_EQ(stateOf(d), expected);
        EXPECT_EQ(d.nativeHistoryGeneration(), generation + 1);
        break;
      }
      case Step::paste:
        d.pasteImage(smallImage(), d.composition(), std::nullopt, std::nullopt, false, 1);
        break;
      case Step::emptyGroup:
        undo.beginUndoGrouping();
        undo.setActionName("Nothing");
        undo.endUndoGrouping();
        break;
      case Step::noOpGroup: {
        undo.beginUndoGrouping();
        const std::vector<Annotation> kept = d.annotations();
        d.addAnnotation(arrowAt(999));
        d.setAnnotations(kept, QStringLiteral("Restore"));
        undo.endUndoGrouping();
        break;
      }
      case Step::gesture: {
        const Composition start = d.composition();
        d.beginGesture();
        for (int value = 1; value <= 5; ++value) d.setComposition(paddedBy(nextPadding + value));
        nextPadding += 5;
        undo.beginUndoGrouping();
        test::registerCompositionUndo(document, start, QStringLiteral("Padding"));
        undo.endUndoGrouping();
        d.endGesture();
        break;
      }
      case Step::unnamed: {
        undo.beginUndoGrouping();
        d.addAnnotation(arrowAt(nextX += 10));
        undo.setActionName("");
        undo.endUndoGrouping();
        break;
      }
      case Step::clear:
        undo.removeAllActions();
        break;
    }
  }

  // The invariants that must hold after every step.
  void check(const std::string& label) const {
    const CaptureDocument& d = *document;
    EXPECT_EQ(d.nativeUndoTargets().size(), d.undo().undoStepCount()) << label;
    EXPECT_EQ(d.nativeRedoTargets().size(), d.undo().redoStepCount()) << label;
    const CaptureHistory history = d.retainedHistory();
    EXPECT_LE(history.undo.size(), CaptureHistory::retainedActionLimit) << label;
    EXPECT_LE(history.undo.size(), d.undo().undoStepCount()) << label;
    EXPECT_LE(history.redo.size(), d.undo().redoStepCount()) << label;
    if (!history.undo.empty()) {
      EXPECT_EQ(history.undo.back().after, stateOf(d)) << label;
    }
    if (!history.redo.empty()) {
      EXPECT_EQ(history.redo.back().before, stateOf(d)) << label;
    }
    EXPECT_TRUE(CaptureHistory::isChainConsistent(history.undo, history.redo, d.annotations(),
                                                  d.composition()))
        << label;
  }
};

TEST(CaptureHistoryTest, NativeStackAndRetainedHistoryStayInStep) {
  using S = Step;
  struct Row {
    const char* label;
    std::vector<Step> steps;
    std::vector<QString> undoNames;
    std::vector<QString> redoNames;
  };
  const QString add = QStringLiteral("Add Arrow");
  const QString pad = QStringLiteral("Padding");
  const QString unnamed = QStringLiteral("Edit Image");
  const std::vector<Row> rows = {
      {"edits", {S::add, S::pad, S::add}, {add, pad, add}, {}},
      {"undo and redo", {S::add, S::pad, S::undo, S::undo, S::redo}, {add}, {pad}},
      {"undo everything", {S::add, S::add, S::undo, S::undo}, {}, {add, add}},
      {"a new edit drops the redo list", {S::add, S::pad, S::undo, S::add}, {add, add}, {}},
      {"paste discards", {S::add, S::pad, S::paste}, {}, {}},
      {"edits after a paste", {S::add, S::paste, S::add}, {add}, {}},
      {"undoing a paste discards", {S::add, S::paste, S::add, S::undo, S::undo}, {}, {}},
      {"redoing a paste keeps it discarded",
       {S::add, S::paste, S::undo, S::redo, S::add},
       {add},
       {}},
      {"empty groups change nothing",
       {S::add, S::emptyGroup, S::undo, S::emptyGroup, S::redo},
       {add},
       {}},
      {"a group that changes nothing", {S::add, S::noOpGroup}, {add}, {}},
      {"a group that changes nothing drops the redo list",
       {S::add, S::add, S::undo, S::noOpGroup},
       {add},
       {}},
      {"gesture", {S::add, S::gesture, S::undo}, {add}, {pad}},
      {"unnamed", {S::unnamed, S::pad, S::undo}, {unnamed}, {pad}},
      {"clear", {S::add, S::pad, S::undo, S::clear, S::add}, {add}, {}},
  };
  for (const Row& row : rows) {
    Session session;
    for (std::size_t index = 0; index < row.steps.size(); ++index) {
      session.run(row.steps[index]);
      session.check(std::string(row.label) + " after step " + std::to_string(index));
    }
    const CaptureHistory history = session.document->retainedHistory();
    EXPECT_EQ(namesOf(history.undo), row.undoNames) << row.label;
    EXPECT_EQ(namesOf(history.redo), row.redoNames) << row.label;
  }
}

TEST(CaptureHistoryTest, GroupWithSeveralChangesIsOneActionCommittedAtTheNextBegin) {
  const auto document = makeDocument();
  const State start = stateOf(*document);
  document->undo().beginUndoGrouping();
  document->addAnnotation(arrowAt(0));
  document->addAnnotation(arrowAt(10));
  document->undo().endUndoGrouping();
  EXPECT_EQ(document->undo().undoStepCount(), 1u);

  // Changes between two groups belong to the earlier action.
  document->setComposition(paddedBy(3));
  const State afterGroup = stateOf(*document);
  document->addAnnotation(arrowAt(20));

  const CaptureHistory history = document->retainedHistory();
  ASSERT_EQ(history.undo.size(), 2u);
  EXPECT_EQ(history.undo[0].name, QStringLiteral("Add Arrow"));
  EXPECT_EQ(history.undo[0].before, start);
  EXPECT_EQ(history.undo[0].after, afterGroup);
  EXPECT_FALSE(history.undo[0].documentOnly);
  EXPECT_EQ(history.undo[1].before, afterGroup);
  EXPECT_EQ(history.undo[1].after, stateOf(*document));
}

TEST(CaptureHistoryTest, OnlyTheLast25ActionsAreRetained) {
  const auto document = makeDocument();
  std::vector<State> states;
  for (int change = 0; change < 26; ++change) {
    document->addAnnotation(arrowAt(change));
    states.push_back(stateOf(*document));
  }
  const CaptureHistory history = document->retainedHistory();
  ASSERT_EQ(history.undo.size(), 25u);
  EXPECT_EQ(history.undo.front().before, states[0]);
  EXPECT_EQ(history.undo.back().after, states[25]);
  EXPECT_EQ(document->undo().undoStepCount(), 26u);
  EXPECT_EQ(document->nativeUndoTargets().size(), 26u);
}

TEST(CaptureHistoryTest, UndoAndRedoMoveActionsTargetsAndGeneration) {
  const auto document = makeDocument();
  document->addAnnotation(arrowAt(0));
  const State one = stateOf(*document);
  document->addAnnotation(arrowAt(10));
  const State two = stateOf(*document);
  EXPECT_EQ(document->nativeHistoryGeneration(), 2);
  EXPECT_EQ(document->nativeUndoTargets().back(), one);

  CallbackLog log;
  log.attach(*document);
  ASSERT_TRUE(document->undo().undo());
  EXPECT_EQ(document->nativeHistoryGeneration(), 3);
  EXPECT_EQ(document->nativeUndoTargets().size(), 1u);
  EXPECT_EQ(document->nativeRedoTargets(), std::vector<State>{two});
  CaptureHistory history = document->retainedHistory();
  ASSERT_EQ(history.undo.size(), 1u);
  ASSERT_EQ(history.redo.size(), 1u);
  EXPECT_EQ(history.redo[0].before, one);
  EXPECT_EQ(history.redo[0].after, two);
  EXPECT_EQ(log.events, (std::vector<std::string>{"change", "persist", "persist"}));

  ASSERT_TRUE(document->undo().redo());
  EXPECT_EQ(document->nativeHistoryGeneration(), 4);
  EXPECT_EQ(document->nativeUndoTargets().back(), one);
  EXPECT_TRUE(document->nativeRedoTargets().empty());
  history = document->retainedHistory();
  EXPECT_EQ(history.undo.size(), 2u);
  EXPECT_TRUE(history.redo.empty());

  // Nothing to redo: no step, no hook.
  EXPECT_FALSE(document->undo().redo());
  EXPECT_EQ(document->nativeHistoryGeneration(), 4);
}

TEST(CaptureHistoryTest, UndoingAPasteDiscardsTheRetainedHistoryButNotTheNativeRedo) {
  const auto document = makeDocument();
  document->addAnnotation(arrowAt(0));
  const ImageRef original = document->image();
  const ImageRef pasted = smallImage();
  document->pasteImage(pasted, Composition{}, std::nullopt, std::nullopt, false, 1);
  ASSERT_TRUE(document->undo().undo());
  EXPECT_EQ(document->image(), original);
  EXPECT_EQ(document->retainedHistory(), CaptureHistory{});
  ASSERT_TRUE(document->undo().redo());
  EXPECT_EQ(document->image(), pasted);
  // The native stack still reaches the first edit.
  ASSERT_TRUE(document->undo().undo());
  ASSERT_TRUE(document->undo().undo());
  EXPECT_TRUE(document->annotations().empty());
}

TEST(CaptureHistoryTest, RemovingAllActionsClearsEverything) {
  const auto document = makeDocument();
  document->addAnnotation(arrowAt(0));
  document->addAnnotation(arrowAt(10));
  document->undo().undo();
  CallbackLog log;
  log.attach(*document);
  const std::int64_t generation = document->nativeHistoryGeneration();
  document->undo().removeAllActions();
  EXPECT_EQ(document->nativeHistoryGeneration(), generation + 1);
  EXPECT_TRUE(document->nativeUndoTargets().empty());
  EXPECT_TRUE(document->nativeRedoTargets().empty());
  EXPECT_EQ(document->retainedHistory(), CaptureHistory{});
  EXPECT_EQ(log.events, std::vector<std::string>{"persist"});
  EXPECT_FALSE(document->undo().canUndo());
}

TEST(CaptureHistoryTest, SliderDragIsOneActionFromStartToEnd) {
  const auto document = makeDocument();
  document->setComposition(paddedBy(10));
  const Composition start = document->composition();
  document->beginGesture();
  for (double padding = 11; padding <= 40; padding += 1)
    document->setComposition(paddedBy(padding));

  // While the drag is open, the history offers it as an unnamed action.
  CaptureHistory open = document->retainedHistory();
  ASSERT_EQ(open.undo.size(), 1u);
  EXPECT_EQ(open.undo[0].name, QStringLiteral("Edit Image"));
  EXPECT_EQ(open.undo[0].before.composition, start);
  EXPECT_EQ(open.undo[0].after.composition, paddedBy(40));
  EXPECT_TRUE(open.redo.empty());

  document->undo().beginUndoGrouping();
  test::registerCompositionUndo(document, start, QStringLiteral("Padding"));
  document->undo().endUndoGrouping();
  document->endGesture();

  const CaptureHistory history = document->retainedHistory();
  ASSERT_EQ(history.undo.size(), 1u);
  EXPECT_EQ(history.undo[0].name, QStringLiteral("Padding"));
  EXPECT_EQ(history.undo[0].before.composition, paddedBy(10));
  EXPECT_EQ(history.undo[0].after.composition, paddedBy(40));

  ASSERT_TRUE(document->undo().undo());
  EXPECT_EQ(document->composition(), paddedBy(10));
  EXPECT_EQ(namesOf(document->retainedHistory().redo), std::vector<QString>{"Padding"});
}

TEST(CaptureHistoryTest, RedoListIsHiddenWhileAChangeIsPending) {
  const auto document = makeDocument();
  document->addAnnotation(arrowAt(0));
  document->addAnnotation(arrowAt(10));
  document->undo().undo();
  ASSERT_EQ(document->retainedHistory().redo.size(), 1u);
  // A change inside an open group is offered as an unnamed action, and what
  // could be redone no longer follows from it.
  document->undo().beginUndoGrouping();
  document->setComposition(paddedBy(3));
  const CaptureHistory during = document->retainedHistory();
  ASSERT_FALSE(during.undo.empty());
  EXPECT_EQ(during.undo.back().name, QStringLiteral("Edit Image"));
  EXPECT_TRUE(during.redo.empty());
  document->undo().endUndoGrouping();
}

TEST(CaptureHistoryTest, ReplacementsPastTheContentsBudgetClearTheStack) {
  // Uninitialised pixels: only the byte counts matter, and untouched pages
  // cost no memory.
  const auto big = [] { return ImageRef::make(QImage(4096, 3072, QImage::Format_ARGB32)); };
  ASSERT_EQ(big().image().sizeInBytes(), 48 * 1024 * 1024);

  const auto document = CaptureDocument::make({.image = big()});
  document->addAnnotation(arrowAt(0));
  // 96 MiB in all: within the budget.
  document->pasteImage(big(), Composition{}, std::nullopt, std::nullopt, false, 1);
  EXPECT_EQ(document->undo().undoStepCount(), 2u);
  // The first image still undoable plus the two current ones: 144 MiB.
  CallbackLog log;
  log.attach(*document);
  const ImageRef third = big();
  document->pasteImage(third, Composition{}, std::nullopt, std::nullopt, false, 1);
  EXPECT_EQ(document->undo().undoStepCount(), 1u);
  EXPECT_EQ(document->nativeUndoTargets().size(), 1u);
  EXPECT_EQ(log.count("persist"), 3);  // the clearing, the change and the step
  ASSERT_TRUE(document->undo().undo());
  EXPECT_FALSE(document->undo().canUndo());

  // A pair larger than the budget on its own never clears.
  const auto huge = [] { return ImageRef::make(QImage(8192, 4608, QImage::Format_ARGB32)); };
  const auto large = CaptureDocument::make({.image = huge()});
  large->addAnnotation(arrowAt(0));
  large->pasteImage(huge(), Composition{}, std::nullopt, std::nullopt, false, 1);
  EXPECT_EQ(large->undo().undoStepCount(), 2u);
}

TEST(CaptureHistoryTest, PDFDataCountsOncePerObject) {
  const qsizetype size = 48 * 1024 * 1024;
  const auto pdfOf = [size](int pages) {
    return std::make_shared<const ImportedPDF>(QByteArray(size, Qt::Uninitialized), pages);
  };
  const auto first = pdfOf(9);
  const auto document =
      CaptureDocument::make({.image = smallImage(), .pdfPage = ImportedPDFPage{first, 1}});
  // Page switches share one PDF object, counted once however many steps hold it.
  for (int page = 2; page <= 9; ++page) document->showPDFPage(smallImage(), first, page, 1);
  EXPECT_EQ(document->undo().undoStepCount(), 8u);
  // A second PDF: 96 MiB in all.
  document->pasteImage(smallImage(), Composition{}, ImportedPDFPage{pdfOf(2), 1}, std::nullopt,
                       false, 1);
  EXPECT_EQ(document->undo().undoStepCount(), 9u);
  // A third, with the first still undoable: 144 MiB.
  document->pasteImage(smallImage(), Composition{}, ImportedPDFPage{pdfOf(2), 1}, std::nullopt,
                       false, 1);
  EXPECT_EQ(document->undo().undoStepCount(), 1u);
}

TEST(CaptureHistoryTest, ActionsCompareDocumentOnly) {
  const Action plain{QStringLiteral("Edit"), {}, {{arrowAt(0)}, Composition{}}, std::nullopt};
  Action marked = plain;
  marked.documentOnly = true;
  EXPECT_NE(plain, marked);
  Action unmarked = plain;
  unmarked.documentOnly = false;
  EXPECT_NE(plain, unmarked);
  EXPECT_EQ(plain, (Action{plain.name, plain.before, plain.after, std::nullopt}));
}

TEST(CaptureHistoryTest, ChainConsistency) {
  const State s0{{}, Composition{}};
  const State s1{{arrowAt(0)}, Composition{}};
  const State s2{{arrowAt(0)}, paddedBy(4)};
  const State s3{{arrowAt(0), arrowAt(10)}, paddedBy(4)};
  const Action a01{"A", s0, s1, {}};
  const Action a12{"B", s1, s2, {}};
  const Action a23{"C", s2, s3, {}};
  EXPECT_TRUE(CaptureHistory::isChainConsistent({}, {}, s0.annotations, s0.composition));
  EXPECT_TRUE(CaptureHistory::isChainConsistent({a01, a12}, {a23}, s2.annotations, s2.composition));
  EXPECT_FALSE(
      CaptureHistory::isChainConsistent({a01, a12}, {a23}, s1.annotations, s1.composition));
  EXPECT_FALSE(CaptureHistory::isChainConsistent({a12, a01}, {}, s1.annotations, s1.composition));
  EXPECT_FALSE(CaptureHistory::isChainConsistent({}, {a12}, s2.annotations, s2.composition));

  std::vector<Action> long_(25, Action{"Same", s1, s1, {}});
  EXPECT_TRUE(CaptureHistory::isChainConsistent(long_, {}, s1.annotations, s1.composition));
  EXPECT_FALSE(CaptureHistory::isChainConsistent(long_, {Action{"Same", s1, s1, {}}},
                                                 s1.annotations, s1.composition));
}

}  // namespace
}  // namespace quillmark
