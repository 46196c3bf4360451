#include "app/model/AnnotationAttachments.h"
#include "app/model/AnnotationLimit.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"

#include "tests/app/model/CaptureDocumentTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::arrowAt;
using test::CallbackLog;
using test::makeDocument;
using test::paddedBy;
using test::smallImage;

std::shared_ptr<const ImportedPDF> pdfOf(int pages) {
  return std::make_shared<const ImportedPDF>(QByteArray("%PDF-1.7 test"), pages);
}

TEST(CaptureDocumentTest, ConstructionStartsClean) {
  const ImageRef image = smallImage(80, 60);
  const Uuid id = Uuid::random();
  const auto capture =
      CaptureDocument::make({.image = image, .density = 2, .id = id, .isScreenCapture = true});
  EXPECT_TRUE(capture->isScreenCapture());
  EXPECT_EQ(capture->id(), id);
  EXPECT_EQ(capture->image(), image);
  EXPECT_EQ(capture->imageSize(), (Size{40, 30}));
  EXPECT_EQ(capture->revision(), 0);
  EXPECT_EQ(capture->nativeHistoryGeneration(), 0);
  EXPECT_FALSE(capture->isCleanReview());
  EXPECT_FALSE(capture->cleanReviewMayPromote());
  EXPECT_FALSE(capture->cleanReviewSourceID());
  EXPECT_FALSE(capture->isAutomationCommitting());
  EXPECT_TRUE(capture->pdfPageEdits().empty());
  EXPECT_FALSE(capture->undo().canUndo());
  EXPECT_EQ(capture->undo().levelsOfUndo(), 500u);
  EXPECT_EQ(capture->undo().groupingLevel(), 0);
  EXPECT_EQ(capture->retainedHistory(), CaptureHistory{});

  const auto page = CaptureDocument::make(
      {.image = image, .id = id, .pdfPage = ImportedPDFPage{pdfOf(3), 2}, .isScreenCapture = true});
  EXPECT_FALSE(page->isScreenCapture());
  EXPECT_EQ(page->pdfPage()->number, 2);
  // The same identifier, another instance.
  EXPECT_NE(page->incarnationID(), capture->incarnationID());
}

// Every change of image, annotations, composition or page: revision + 1,
// onChange once, and onPersistenceChange right after it.
TEST(CaptureDocumentTest, EveryChangeRaisesRevisionThenRunsBothCallbacks) {
  struct Row {
    const char* label;
    std::function<void(CaptureDocument&)> change;
  };
  const std::vector<Row> rows = {
      {"equal composition", [](CaptureDocument& d) { d.setComposition(d.composition()); }},
      {"composition", [](CaptureDocument& d) { d.setComposition(paddedBy(5)); }},
      {"annotations", [](CaptureDocument& d) { d.setAnnotations({}, "Clear"); }},
      {"apply if changed",
       [](CaptureDocument& d) { d.applyIfChanged(d.annotations(), paddedBy(9), "Pad"); }},
      {"apply state",
       [](CaptureDocument& d) {
         d.applyState({{}, paddedBy(9)}, "State");
       }},
      {"add", [](CaptureDocument& d) { d.addAnnotation(arrowAt(50)); }},
      {"duplicate", [](CaptureDocument& d) { d.duplicateAnnotation(d.annotations()[0].id); }},
      {"front", [](CaptureDocument& d) { d.bringAnnotationToFront(d.annotations()[0].id); }},
      {"back", [](CaptureDocument& d) { d.sendAnnotationToBack(d.annotations()[1].id); }},
      {"delete", [](CaptureDocument& d) { d.deleteAnnotation(d.annotations()[0].id); }},
      {"update",
       [](CaptureDocument& d) {
         Annotation moved = d.annotations()[0];
         moved.end = {99, 99};
         d.updateAnnotation(moved, "Move Arrow");
       }},
      {"paste",
       [](CaptureDocument& d) {
         d.pasteImage(smallImage(), Composition{}, std::nullopt, std::nullopt, false, 1);
       }},
      {"replace", [](CaptureDocument& d) { d.replaceContents(d.contents(), "Replace"); }},
      {"undo", [](CaptureDocument& d) { d.undo().undo(); }},
      {"mark", [](CaptureDocument& d) { d.markChanged(); }},
  };
  for (const Row& row : rows) {
    const auto document = makeDocument({arrowAt(0), arrowAt(20)});
    document->addAnnotation(arrowAt(40));  // something to undo
    CallbackLog log;
    log.attach(*document);
    const std::int64_t before = document->revision();
    row.change(*document);
    EXPECT_EQ(document->revision(), before + 1) << row.label;
    ASSERT_GE(log.events.size(), 2u) << row.label;
    EXPECT_EQ(log.events[0], "change") << row.label;
    EXPECT_EQ(log.events[1], "persist") << row.label;
    EXPECT_EQ(log.count("change"), 1) << row.label;
  }
}

// A full document refuses every addition and keeps no step for it; the last
// one below the limit still fits.
TEST(CaptureDocumentTest, AFullDocumentRefusesAdditions) {
  const auto document =
      makeDocument(std::vector<Annotation>(AnnotationLimit::maximumAnnotations - 1, arrowAt(1)));
  document->addAnnotation(arrowAt(2));
  ASSERT_EQ(document->annotations().size(), AnnotationLimit::maximumAnnotations);
  const std::size_t steps = document->undo().undoStepCount();
  const std::int64_t revision = document->revision();

  document->addAnnotation(arrowAt(3));
  EXPECT_EQ(document->duplicateAnnotation(document->annotations().back().id), std::nullopt);
  EXPECT_EQ(document->annotations().size(), AnnotationLimit::maximumAnnotations);
  EXPECT_EQ(document->undo().undoStepCount(), steps);
  EXPECT_EQ(document->revision(), revision);
}

TEST(CaptureDocumentTest, DisplayNameIsStoredWithoutRevisionOrUndo) {
  const auto document = makeDocument();
  CallbackLog log;
  log.attach(*document);
  document->setDisplayName(QStringLiteral("Receipt"));
  EXPECT_EQ(document->displayName(), QStringLiteral("Receipt"));
  EXPECT_EQ(document->revision(), 0);
  EXPECT_EQ(log.events, std::vector<std::string>{"persist"});
  EXPECT_FALSE(document->undo().canUndo());
  document->setDisplayName(std::nullopt);
  EXPECT_FALSE(document->displayName());
}

TEST(CaptureDocumentTest, NamedEditsAreUndoStepsNamedAfterTheTool) {
  struct Row {
    const char* label;
    std::function<void(CaptureDocument&)> edit;
    std::string name;
    std::function<std::vector<Point>(const std::vector<Point>&)> expectedStarts;
  };
  // Annotations start at x 0 (rectangle), 10 (circle) and 20 (text).
  const std::vector<Row> rows = {
      {"add", [](CaptureDocument& d) { d.addAnnotation(arrowAt(30)); }, "Add Arrow",
       [](auto s) {
         s.push_back({30, 0});
         return s;
       }},
      {"front", [](CaptureDocument& d) { d.bringAnnotationToFront(d.annotations()[0].id); },
       "Bring Rectangle to Front",
       [](auto s) {
         return std::vector<Point>{s[1], s[2], s[0]};
       }},
      {"back", [](CaptureDocument& d) { d.sendAnnotationToBack(d.annotations()[1].id); },
       "Send Circle to Back",
       [](auto s) {
         return std::vector<Point>{s[1], s[0], s[2]};
       }},
      {"delete", [](CaptureDocument& d) { d.deleteAnnotation(d.annotations()[2].id); },
       "Delete Text",
       [](auto s) {
         return std::vector<Point>{s[0], s[1]};
       }},
      {"update",
       [](CaptureDocument& d) {
         Annotation changed = d.annotations()[1];
         changed.start = {5, 5};
         d.updateAnnotation(changed, QStringLiteral("Resize Circle"));
       },
       "Resize Circle",
       [](auto s) {
         return std::vector<Point>{s[0], {5, 5}, s[2]};
       }},
      {"duplicate", [](CaptureDocument& d) { d.duplicateAnnotation(d.annotations()[2].id); },
       "Duplicate Text",
       [](auto s) {
         s.push_back({40, 20});
         return s;
       }},
  };
  for (const Row& row : rows) {
    const auto document = makeDocument({Annotation(Tool::rectangle, {0, 0}, {5, 5}),
                                        Annotation(Tool::circle, {10, 0}, {15, 5}),
                                        Annotation(Tool::text, {20, 0}, {25, 5})});
    std::vector<Point> starts;
    for (const Annotation& annotation : document->annotations()) starts.push_back(annotation.start);
    const std::vector<Annotation> original = document->annotations();

    row.edit(*document);
    std::vector<Point> edited;
    for (const Annotation& annotation : document->annotations()) edited.push_back(annotation.start);
    EXPECT_EQ(edited, row.expectedStarts(starts)) << row.label;
    EXPECT_EQ(document->undo().undoActionName(), row.name) << row.label;
    EXPECT_EQ(document->undo().undoStepCount(), 1u) << row.label;
    EXPECT_EQ(document->revision(), 1) << row.label;
    const std::vector<Annotation> after = document->annotations();

    EXPECT_TRUE(document->undo().undo()) << row.label;
    EXPECT_EQ(document->annotations(), original) << row.label;
    EXPECT_EQ(document->undo().redoActionName(), row.name) << row.label;
    EXPECT_EQ(document->revision(), 2) << row.label;
    EXPECT_TRUE(document->undo().redo()) << row.label;
    EXPECT_EQ(document->annotations(), after) << row.label;
    EXPECT_EQ(document->undo().undoActionName(), row.name) << row.label;
    EXPECT_EQ(document->revision(), 3) << row.label;
  }
}

TEST(CaptureDocumentTest, EditsThatChangeNothingAreNotSteps) {
  const Annotation first = arrowAt(0);
  const Annotation last = arrowAt(20);
  const auto document = makeDocument({first, last});
  const std::vector<std::function<void()>> edits = {
      [&] { document->bringAnnotationToFront(last.id); },
      [&] { document->sendAnnotationToBack(first.id); },
      [&] { document->updateAnnotation(first, QStringLiteral("Same")); },
      [&] { document->updateAnnotation(arrowAt(5), QStringLiteral("Unknown")); },
      [&] { document->deleteAnnotation(Uuid::random()); },
      [&] { document->bringAnnotationToFront(Uuid::random()); },
      [&] { document->sendAnnotationToBack(Uuid::random()); },
      [&] { EXPECT_FALSE(document->duplicateAnnotation(Uuid::random())); },
      [&] { document->applyIfChanged(document->annotations(), document->composition(), "None"); },
  };
  CallbackLog log;
  log.attach(*document);
  for (const auto& edit : edits) edit();
  EXPECT_EQ(document->revision(), 0);
  EXPECT_TRUE(log.events.empty());
  EXPECT_FALSE(document->undo().canUndo());
  EXPECT_EQ((std::vector<Annotation>{first, last}), document->annotations());
}

TEST(CaptureDocumentTest, DeleteRemovesEveryAnnotationWithTheIdentifier) {
  Annotation text(Tool::text, {0, 0}, {5, 5});
  Annotation twin = arrowAt(9);
  twin.id = text.id;
  const Annotation other = arrowAt(30);
  const auto document = makeDocument({text, other, twin});
  document->deleteAnnotation(text.id);
  EXPECT_EQ(document->annotations(), std::vector<Annotation>{other});
  EXPECT_EQ(document->undo().undoActionName(), "Delete Text");
}

TEST(CaptureDocumentTest, CountersNumberAndDuplicate) {
  Annotation three(Tool::counter, {0, 0}, {0, 0});
  three.number = 3;
  Annotation seven(Tool::counter, {10, 10}, {10, 10});
  seven.number = 7;
  seven.automation = AnnotationAutomation{Uuid::random(), std::nullopt,
                                          QStringLiteral("annotation"), std::nullopt};
  Annotation arrow = arrowAt(0);
  arrow.number = 20;
  EXPECT_EQ(makeDocument({arrow})->nextCounterNumber(), 1);
  EXPECT_EQ(makeDocument()->nextCounterNumber(), 1);

  const auto document = makeDocument({three, arrow, seven}, 2);
  EXPECT_EQ(document->nextCounterNumber(), 8);
  const std::optional<Annotation> copy = document->duplicateAnnotation(seven.id);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->id, seven.id);
  EXPECT_FALSE(copy->automation);
  EXPECT_EQ(copy->number, 8);
  // 20 pixels at density 2.
  EXPECT_EQ(copy->start, (Point{20, 20}));
  EXPECT_EQ(copy->end, (Point{20, 20}));
  ASSERT_EQ(document->annotations().size(), 4u);
  EXPECT_EQ(document->annotations().back(), *copy);
  EXPECT_EQ(document->undo().undoActionName(), "Duplicate Counter");
  EXPECT_EQ(document->nextCounterNumber(), 9);
}

TEST(CaptureDocumentTest, CompositionMovesAssistantAnnotationsWithTheCrop) {
  Annotation tagged = arrowAt(10);
  tagged.automation = AnnotationAutomation{Uuid::random(), std::nullopt,
                                           QStringLiteral("annotation"), std::nullopt};
  const std::vector<Annotation> annotations{arrowAt(0), tagged};
  const auto document = makeDocument(annotations, 2);
  Composition cropped;
  cropped.crop = 0.5;
  cropped.cropOffset = {0.5, -0.25};
  const std::vector<Annotation> expected =
      AnnotationAttachments::remap(annotations, document->composition(), cropped, {20, 15});
  ASSERT_NE(expected, annotations);
  document->setComposition(cropped);
  EXPECT_EQ(document->annotations(), expected);
  EXPECT_EQ(document->composition(), cropped);
  // Not undoable by itself: the panels register their own undo.
  EXPECT_FALSE(document->undo().canUndo());
}

TEST(CaptureDocumentTest, HoldRefusesMutationsButNotNameOrGestures) {
  const Annotation arrow = arrowAt(0);
  const auto pdf = pdfOf(4);
  const auto document = CaptureDocument::make(
      {.image = smallImage(), .annotations = {arrow}, .pdfPage = ImportedPDFPage{pdf, 1}});
  document->addAnnotation(arrowAt(30));
  EXPECT_FALSE(document->beginAutomationCommit(document->revision() + 1));
  document->undo().beginUndoGrouping();
  EXPECT_FALSE(document->beginAutomationCommit(document->revision()));
  document->undo().endUndoGrouping();
  ASSERT_TRUE(document->beginAutomationCommit(document->revision()));
  EXPECT_FALSE(document->beginAutomationCommit(document->revision()));
  EXPECT_TRUE(document->isAutomationCommitting());

  const std::vector<Annotation> annotations = document->annotations();
  const Composition composition = document->composition();
  const ImageRef image = document->image();
  const std::int64_t revision = document->revision();
  const std::int64_t generation = document->nativeHistoryGeneration();
  const std::size_t steps = document->undo().undoStepCount();

  const std::vector<std::function<void()>> mutations = {
      [&] { document->setComposition(paddedBy(3)); },
      [&] { document->setAnnotations({}, "Clear"); },
      [&] { document->applyIfChanged({}, paddedBy(3), "Apply"); },
      [&] {
        document->applyState({{}, paddedBy(3)}, "State");
      },
      [&] { document->replaceContents(document->contents(), "Replace"); },
      [&] { document->addAnnotation(arrowAt(60)); },
      [&] { EXPECT_TRUE(document->duplicateAnnotation(arrow.id)); },
      [&] { document->bringAnnotationToFront(arrow.id); },
      [&] { document->sendAnnotationToBack(annotations[1].id); },
      [&] { document->deleteAnnotation(arrow.id); },
      [&] {
        Annotation moved = arrow;
        moved.end = {1, 1};
        document->updateAnnotation(moved, "Move");
      },
      [&] {
        document->pasteImage(smallImage(), Composition{}, std::nullopt, std::nullopt, true, 1);
      },
      [&] { document->showPDFPage(smallImage(), pdf, 2, 1); },
  };
  for (std::size_t index = 0; index < mutations.size(); ++index) {
    CallbackLog log;
    log.attach(*document);
    mutations[index]();
    EXPECT_EQ(log.events, std::vector<std::string>{"blocked"}) << index;
  }
  EXPECT_FALSE(document->undo().undo());
  EXPECT_EQ(document->annotations(), annotations);
  EXPECT_EQ(document->composition(), composition);
  EXPECT_EQ(document->image(), image);
  EXPECT_EQ(document->revision(), revision);
  EXPECT_EQ(document->nativeHistoryGeneration(), generation);
  EXPECT_EQ(document->undo().undoStepCount(), steps);
  EXPECT_EQ(document->pdfPage()->number, 1);

  CallbackLog log;
  log.attach(*document);
  document->setDisplayName(QStringLiteral("Held"));
  document->beginGesture();
  document->endGesture();
  EXPECT_EQ(document->displayName(), QStringLiteral("Held"));
  EXPECT_EQ(log.events, (std::vector<std::string>{"persist", "persist"}));

  document->endAutomationCommit();
  EXPECT_FALSE(document->isAutomationCommitting());
  EXPECT_TRUE(document->undo().undo());
  EXPECT_EQ(document->annotations(), std::vector<Annotation>{arrow});
}

TEST(CaptureDocumentTest, PDFPagesKeepTheirOwnEdits) {
  const auto pdf = pdfOf(5);
  const ImageRef page1 = smallImage(40, 30);
  const Annotation onPage1 = arrowAt(0);
  const auto document = CaptureDocument::make({.image = page1,
                                               .composition = paddedBy(11),
                                               .annotations = {onPage1},
                                               .pdfPage = ImportedPDFPage{pdf, 1},
                                               .displayName = QStringLiteral("Manual.pdf")});

  const ImageRef page2 = smallImage(60, 80);
  document->showPDFPage(page2, pdf, 2, 2);
  EXPECT_EQ(document->pdfPage()->number, 2);
  EXPECT_EQ(document->pdfPage()->source, pdf);
  EXPECT_EQ(document->image(), page2);
  EXPECT_EQ(document->density(), 2);
  EXPECT_TRUE(document->annotations().empty());
  EXPECT_EQ(document->composition(), paddedBy(11));
  EXPECT_EQ(document->displayName(), QStringLiteral("Manual.pdf"));
  EXPECT_FALSE(document->isScreenCapture());
  ASSERT_EQ(document->pdfPageEdits().size(), 1u);
  EXPECT_EQ(document->pdfPageEdits().at(1), (CaptureDocument::PageEdits{{onPage1}, paddedBy(11)}));
  EXPECT_EQ(document->undo().undoActionName(), "Change PDF Page");
  EXPECT_EQ(document->revision(), 1);

  const Annotation onPage2 = arrowAt(50);
  document->addAnnotation(onPage2);
  document->setComposition(paddedBy(22));

  // Requests that cannot apply change nothing.
  const std::int64_t revision = document->revision();
  document->showPDFPage(smallImage(), pdf, 2, 1);
  document->showPDFPage(smallImage(), pdf, 0, 1);
  document->showPDFPage(smallImage(), pdf, 6, 1);
  document->showPDFPage(smallImage(), pdfOf(5), 3, 1);
  document->showPDFPage(smallImage(), std::make_shared<const ImportedPDF>(pdf->data(), 5), 3, 1);
  EXPECT_EQ(document->revision(), revision);
  EXPECT_EQ(document->pdfPage()->number, 2);

  const ImageRef page1Again = smallImage(40, 30);
  document->showPDFPage(page1Again, pdf, 1, 1);
  EXPECT_EQ(document->annotations(), std::vector<Annotation>{onPage1});
  EXPECT_EQ(document->composition(), paddedBy(11));
  EXPECT_EQ(document->pdfPageEdits().at(2), (CaptureDocument::PageEdits{{onPage2}, paddedBy(22)}));

  // Undoing the switch brings back page 2 with its image and the kept edits as they were.
  ASSERT_TRUE(document->undo().undo());
  EXPECT_EQ(document->pdfPage()->number, 2);
  EXPECT_EQ(document->image(), page2);
  EXPECT_EQ(document->density(), 2);
  EXPECT_EQ(document->annotations(), std::vector<Annotation>{onPage2});
  EXPECT_EQ(document->composition(), paddedBy(22));
  ASSERT_EQ(document->pdfPageEdits().size(), 1u);
  EXPECT_TRUE(document->pdfPageEdits().contains(1));
}

TEST(CaptureDocumentTest, NonPositivePageCountIgnoresSwitches) {
  const auto broken = pdfOf(0);
  const auto document =
      CaptureDocument::make({.image = smallImage(), .pdfPage = ImportedPDFPage{broken, 1}});
  document->showPDFPage(smallImage(), broken, 2, 1);
  EXPECT_EQ(document->revision(), 0);
  EXPECT_EQ(document->pdfPage()->number, 1);
}

TEST(CaptureDocumentTest, PasteReplacesContentsAsOneUndoStep) {
  const auto pdf = pdfOf(3);
  const ImageRef original = smallImage(40, 30);
  const Annotation arrow = arrowAt(0);
  const auto document = CaptureDocument::make({.image = original,
                                               .density = 2,
                                               .composition = paddedBy(7),
                                               .annotations = {arrow},
                                               .cleanReview = true,
                                               .pdfPage = ImportedPDFPage{pdf, 1},
                                               .displayName = QStringLiteral("Before")});
  document->showPDFPage(smallImage(), pdf, 2, 2);
  document->showPDFPage(original, pdf, 1, 2);
  const CaptureDocument::Contents before = document->contents();
  const std::size_t steps = document->undo().undoStepCount();

  const ImageRef pasted = smallImage(10, 10);
  document->pasteImage(pasted, paddedBy(1), std::nullopt, QStringLiteral("Pasted"), true, 1);
  EXPECT_EQ(document->image(), pasted);
  EXPECT_TRUE(document->annotations().empty());
  EXPECT_TRUE(document->pdfPageEdits().empty());
  EXPECT_FALSE(document->pdfPage());
  EXPECT_FALSE(document->isCleanReview());
  EXPECT_TRUE(document->isScreenCapture());
  EXPECT_EQ(document->displayName(), QStringLiteral("Pasted"));
  EXPECT_EQ(document->undo().undoActionName(), "Paste Image");
  EXPECT_EQ(document->undo().undoStepCount(), steps + 1);

  ASSERT_TRUE(document->undo().undo());
  const CaptureDocument::Contents restored = document->contents();
  EXPECT_EQ(restored.image, before.image);
  EXPECT_EQ(restored.density, 2);
  EXPECT_EQ(restored.annotations, before.annotations);
  EXPECT_EQ(restored.composition, before.composition);
  EXPECT_EQ(restored.pdfPage, before.pdfPage);
  EXPECT_EQ(restored.pdfPageEdits, before.pdfPageEdits);
  EXPECT_EQ(restored.displayName, QStringLiteral("Before"));
  EXPECT_TRUE(restored.clean);
  EXPECT_FALSE(restored.isScreenCapture);

  // A pasted PDF page is never a screen capture.
  document->pasteImage(pasted, paddedBy(1), ImportedPDFPage{pdf, 3}, std::nullopt, true, 1);
  EXPECT_FALSE(document->isScreenCapture());
}

TEST(CaptureDocumentTest, SnapshotsAreImmutableCopies) {
  const auto document = makeDocument({arrowAt(0)}, 2);
  document->setComposition(paddedBy(4));
  const CaptureSnapshot snapshot = document->snapshot();
  EXPECT_EQ(snapshot.id, document->id());
  EXPECT_EQ(snapshot.revision, 1);
  EXPECT_EQ(snapshot.image, document->image());
  EXPECT_EQ(&snapshot.image.image(), &document->image().image());
  EXPECT_EQ(snapshot.density, 2);
  EXPECT_EQ(snapshot.annotations, document->annotations());
  EXPECT_EQ(snapshot.composition, paddedBy(4));
  EXPECT_FALSE(snapshot.isScreenCapture);

  const CaptureSnapshot copy = snapshot;
  document->addAnnotation(arrowAt(50));
  document->setComposition(paddedBy(9));
  document->pasteImage(smallImage(), Composition{}, std::nullopt, std::nullopt, true, 1);
  EXPECT_EQ(snapshot, copy);
  EXPECT_EQ(snapshot.annotations.size(), 1u);
  EXPECT_EQ(snapshot.composition, paddedBy(4));
  const CaptureSnapshot later = document->snapshot();
  EXPECT_NE(later.cacheKey(), snapshot.cacheKey());
  EXPECT_TRUE(later.isScreenCapture);
}

TEST(CaptureDocumentTest, UndoHandlersDoNotKeepTheDocumentAlive) {
  auto document = makeDocument();
  document->addAnnotation(arrowAt(0));
  const std::shared_ptr<CaptureUndoManager> manager = document->sharedUndo();
  const std::weak_ptr<CaptureDocument> weak = document;
  document.reset();
  EXPECT_TRUE(weak.expired());
  // With the document gone its hooks refuse to travel.
  EXPECT_FALSE(manager->undo());
}

}  // namespace
}  // namespace quillmark
