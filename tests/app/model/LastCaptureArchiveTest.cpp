#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/FreehandSmoothing.h"
#include "app/model/LastCaptureArchive.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/PropertyList.h"

#include "tests/app/model/CaptureDocumentTesting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::arrowAt;
using test::paddedBy;
using test::smallImage;
using test::stateOf;
using State = CaptureHistory::State;
using Action = CaptureHistory::Action;

std::vector<std::string> keysOf(const KeyedValue& value) {
  std::vector<std::string> keys;
  for (const auto& member : value.asDictionary()) keys.push_back(member.first);
  return keys;
}

// A real PDF of `pages` small pages.
QByteArray pdfOfPages(int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    for (int page = 1; page < pages; ++page) writer.newPage();
  }
  return bytes;
}

KeyedValue without(KeyedValue value, std::string_view key) {
  std::erase_if(value.asDictionary(),
                [&](const KeyedValue::Member& member) { return member.first == key; });
  return value;
}

LastCaptureArchive decoded(const KeyedValue& value) {
  return LastCaptureArchive::decode(ValueReader(value));
}

Annotation freehandStroke(double smoothing) {
  Annotation stroke(Tool::freehand, {10, 10}, {60, 40});
  stroke.freehandPoints =
      std::vector<Point>{{0, 0}, {10, 4}, {20, 12}, {30, 14}, {40, 25}, {50, 30}};
  stroke.freehandSmoothing = smoothing;
  return stroke;
}

// A PDF document on page 3 of 5 with edits kept for page 1, two retained
// actions to undo and one to redo.
struct EditedPDF {
  Annotation firstPageArrow = arrowAt(0);
  std::shared_ptr<const ImportedPDF> pdf = std::make_shared<const ImportedPDF>(pdfOfPages(5), 5);
  std::shared_ptr<CaptureDocument> document =
      CaptureDocument::make({.image = smallImage(),
                             .density = 2,
                             .composition = paddedBy(12),
                             .annotations = {firstPageArrow},
                             .cleanReview = true,
                             .pdfPage = ImportedPDFPage{pdf, 1},
                             .displayName = QStringLiteral("Manual")});

  EditedPDF() {
    document->setCleanReviewSourceID(Uuid::random());
    document->showPDFPage(smallImage(), pdf, 3, 2);
    document->addAnnotation(arrowAt(10));
    test::setCompositionUndoably(document, paddedBy(30), QStringLiteral("Padding"));
    document->addAnnotation(Annotation(Tool::text, {5, 5}, {50, 20}));
    document->undo().undo();
  }
};

TEST(LastCaptureArchiveTest, ArchiveOfADocumentShowingAPDFPage) {
  EditedPDF edited;
  const LastCaptureArchive archive = edited.document->archive();
  EXPECT_EQ(archive.version, 1);
  EXPECT_TRUE(archive.imageData.isEmpty());
  EXPECT_EQ(archive.id, edited.document->id());
  EXPECT_EQ(archive.density, 2);
  EXPECT_EQ(archive.annotations, edited.document->annotations());
  EXPECT_EQ(archive.composition, paddedBy(30));
  EXPECT_EQ(archive.displayName, QStringLiteral("Manual"));
  EXPECT_EQ(archive.pdfData, edited.pdf->data());
  EXPECT_EQ(archive.pdfPageCount, 5);
  EXPECT_EQ(archive.pdfPageNumber, 3);
  ASSERT_EQ(archive.pageEdits.size(), 1u);
  EXPECT_EQ(archive.pageEdits.at(1),
            (CaptureDocument::PageEdits{{edited.firstPageArrow}, paddedBy(12)}));
  EXPECT_EQ(archive.history, edited.document->retainedHistory());
  ASSERT_TRUE(archive.history);
  EXPECT_EQ(archive.history->undo.size(), 2u);
  EXPECT_EQ(archive.history->redo.size(), 1u);
  EXPECT_EQ(archive.isScreenCapture, false);
  EXPECT_EQ(archive.cleanReview, true);
  EXPECT_EQ(archive.cleanReviewSourceID, edited.document->cleanReviewSourceID());
}

TEST(LastCaptureArchiveTest, PropertyListAndJsonRoundTrip) {
  EditedPDF edited;
  LastCaptureArchive archive = edited.document->archive();
  archive.imageData = QByteArray("\x89PNG bytes", 10);
  archive.history->undo.front().documentOnly = true;

  const QByteArray plist = archive.propertyListData();
  ASSERT_TRUE(plist.startsWith("bplist00"));
  EXPECT_EQ(LastCaptureArchive::fromPropertyList(plist), archive);
  EXPECT_EQ(decoded(parseJson(writeJson(archive.encode()))), archive);

  const KeyedValue tree = readPropertyList(plist);
  EXPECT_EQ(keysOf(tree),
            (std::vector<std::string>{"version", "imageData", "id", "density", "annotations",
                                      "composition", "displayName", "pdfData", "pdfPageCount",
                                      "pdfPageNumber", "pageEdits", "history", "isScreenCapture",
                                      "cleanReview", "cleanReviewSourceID"}));
  EXPECT_TRUE(tree.find("density")->isReal());
  EXPECT_TRUE(tree.find("version")->isInteger());
  EXPECT_TRUE(tree.find("imageData")->isData());
  EXPECT_EQ(tree.find("id")->asString(), archive.id.string());
  EXPECT_EQ(keysOf(*tree.find("pageEdits")), std::vector<std::string>{"1"});
  const KeyedValue& action = tree.find("history")->find("undo")->asArray().front();
  EXPECT_EQ(keysOf(action), (std::vector<std::string>{"name", "before", "after", "documentOnly"}));

  // Absent fields leave no key.
  const LastCaptureArchive bare{.id = Uuid::random(), .density = 1};
  EXPECT_EQ(keysOf(bare.encode()),
            (std::vector<std::string>{"version", "imageData", "id", "density", "annotations",
                                      "composition", "pageEdits"}));
  EXPECT_EQ(LastCaptureArchive::fromPropertyList(bare.propertyListData()), bare);
}

// 1,024 annotations (the most an assistant may place) of every tool, in the
// document and in both states of all 25 retained actions: its file decodes
// into about four times its size, well within the reader's budget.
TEST(LastCaptureArchiveTest, TheLargestRetainedHistoryStillDecodes) {
  std::vector<Annotation> annotations;
  for (int i = 0; i < 1024; ++i) {
    const Tool tool = static_cast<Tool>(1 + i % 9);
    Annotation annotation(tool, {double(i), double(2 * i)}, {i + 30.0, 2 * i + 40.0});
    annotation.text = QString("Label %1").arg(i);
    annotation.bold = true;
    annotation.shadow = AnnotationShadow{};
    if (tool == Tool::freehand) {
      std::vector<Point> points;
      for (int k = 0; k < 50; ++k) points.push_back({k * 1.5, k * 0.7 + i});
      annotation.freehandPoints = points;
    }
    annotations.push_back(std::move(annotation));
  }
  LastCaptureArchive archive{.id = Uuid::random(), .density = 2, .annotations = annotations};
  archive.imageData = QByteArray(4096, 'p');
  archive.history = CaptureHistory{};
  for (std::size_t k = 0; k < CaptureHistory::retainedActionLimit; ++k) {
    archive.history->undo.push_back(
        Action{.name = "Move", .before = {annotations, {}}, .after = {annotations, {}}});
  }
  const QByteArray plist = archive.propertyListData();
  EXPECT_EQ(LastCaptureArchive::fromPropertyList(plist), archive);
}

// One more copy of the archive's first annotation than a list may hold.
KeyedValue tooManyAnnotations(const KeyedValue& archive) {
  return KeyedValue(KeyedValue::Array(LastCaptureArchive::maximumAnnotations + 1,
                                      archive.find("annotations")->asArray().front()));
}

TEST(LastCaptureArchiveTest, DecodingIsStrict) {
  LastCaptureArchive archive = EditedPDF().document->archive();
  const KeyedValue good = archive.encode();
  ASSERT_NO_THROW(decoded(good));

  for (const char* key :
       {"version", "imageData", "id", "density", "annotations", "composition", "pageEdits"})
    EXPECT_THROW(decoded(without(good, key)), DecodingError) << key;
  for (const char* key : {"displayName", "pdfData", "pdfPageCount", "pdfPageNumber", "history",
                          "isScreenCapture", "cleanReview", "cleanReviewSourceID"})
    EXPECT_NO_THROW(decoded(without(good, key))) << key;

  struct Row {
    const char* label;
    std::function<void(KeyedValue&)> change;
  };
  const std::vector<Row> failures = {
      {"version as text", [](KeyedValue& v) { v.set("version", "1"); }},
      {"id not a UUID", [](KeyedValue& v) { v.set("id", "not-an-id"); }},
      {"density as text", [](KeyedValue& v) { v.set("density", "2"); }},
      {"annotations not a list",
       [](KeyedValue& v) { v.set("annotations", KeyedValue::dictionary()); }},
      {"annotation without tool",
       [](KeyedValue& v) {
         KeyedValue annotation = v.find("annotations")->asArray().front();
         v.set("annotations", KeyedValue::Array{without(annotation, "tool")});
       }},
      {"screen capture as number", [](KeyedValue& v) { v.set("isScreenCapture", 1); }},
      {"history without redo",
       [](KeyedValue& v) { v.set("history", without(*v.find("history"), "redo")); }},
      {"action without name",
       [](KeyedValue& v) {
         KeyedValue history = *v.find("history");
         KeyedValue action = history.find("undo")->asArray().front();
         history.set("undo", KeyedValue::Array{without(action, "name")});
         v.set("history", history);
       }},
      {"page key not a number",
       [](KeyedValue& v) {
         KeyedValue edits = *v.find("pageEdits");
         edits.set("two", *edits.find("1"));
         v.set("pageEdits", edits);
       }},
      {"page key with a fraction",
       [](KeyedValue& v) {
         KeyedValue edits = KeyedValue::dictionary();
         edits.set("1.5", *v.find("pageEdits")->find("1"));
         v.set("pageEdits", edits);
       }},
      {"page key repeated",
       [](KeyedValue& v) {
         KeyedValue edits = *v.find("pageEdits");
         edits.set("01", *edits.find("1"));
         v.set("pageEdits", edits);
       }},
      {"page edits without composition",
       [](KeyedValue& v) {
         KeyedValue edits = KeyedValue::dictionary();
         edits.set("1", without(*v.find("pageEdits")->find("1"), "composition"));
         v.set("pageEdits", edits);
       }},
      // A page count or number that no PDF page can have, and data over the source budget.
      {"page count 0", [](KeyedValue& v) { v.set("pdfPageCount", 0); }},
      {"page count negative", [](KeyedValue& v) { v.set("pdfPageCount", -3); }},
      {"page number 0", [](KeyedValue& v) { v.set("pdfPageNumber", 0); }},
      {"page number past the count", [](KeyedValue& v) { v.set("pdfPageNumber", 6); }},
      {"page number without count, below 1",
       [](KeyedValue& v) {
         v = without(v, "pdfPageCount");
         v.set("pdfPageNumber", -1);
       }},
      {"PDF data over 128 MiB",
       [](KeyedValue& v) { v.set("pdfData", QByteArray(134'217'729, Qt::Uninitialized)); }},
      // More annotations than the editor keeps up with, in each list a document stores.
      {"annotations over the limit",
       [](KeyedValue& v) { v.set("annotations", tooManyAnnotations(v)); }},
      {"a kept page's annotations over the limit",
       [](KeyedValue& v) {
         KeyedValue edits = *v.find("pageEdits");
         KeyedValue page = *edits.find("1");
         page.set("annotations", tooManyAnnotations(v));
         edits.set("1", page);
         v.set("pageEdits", edits);
       }},
      {"a history state's annotations over the limit",
       [](KeyedValue& v) {
         KeyedValue history = *v.find("history");
         KeyedValue action = history.find("undo")->asArray().front();
         KeyedValue before = *action.find("before");
         before.set("annotations", tooManyAnnotations(v));
         action.set("before", before);
         history.set("undo", KeyedValue::Array{action});
         v.set("history", history);
       }},
  };
  for (const Row& row : failures) {
    KeyedValue value = good;
    row.change(value);
    EXPECT_THROW(decoded(value), DecodingError) << row.label;
  }

  KeyedValue largest = good;
  largest.set("pdfData", QByteArray(134'217'728, Qt::Uninitialized));
  largest.set("pdfPageNumber", 5);
  largest.set("pageEdits", KeyedValue::dictionary());
  const LastCaptureArchive accepted = decoded(largest);
  EXPECT_EQ(accepted.pdfData->size(), 134'217'728);
  EXPECT_EQ(accepted.pdfPageNumber, 5);

  KeyedValue fullest = good;
  fullest.set("annotations", KeyedValue::Array(LastCaptureArchive::maximumAnnotations,
                                               good.find("annotations")->asArray().front()));
  EXPECT_EQ(decoded(fullest).annotations.size(), LastCaptureArchive::maximumAnnotations);

  EXPECT_THROW(LastCaptureArchive::fromPropertyList("not a property list"), DecodingError);
  EXPECT_THROW(LastCaptureArchive::fromPropertyList(writeBinaryPropertyList(KeyedValue::array())),
               DecodingError);
}

// The writer refuses what the reader would refuse, in every list it writes,
// rather than store a file the next start sets aside.
TEST(LastCaptureArchiveTest, NoListOfMoreAnnotationsThanTheReaderTakesIsWritten) {
  const std::vector<Annotation> full(LastCaptureArchive::maximumAnnotations, arrowAt(4));
  std::vector<Annotation> over = full;
  over.push_back(arrowAt(8));
  const LastCaptureArchive base{.id = Uuid::random(), .annotations = full};
  ASSERT_EQ(decoded(base.encode()).annotations.size(), LastCaptureArchive::maximumAnnotations);

  const struct Row {
    const char* list;
    std::function<void(LastCaptureArchive&)> overfill;
  } rows[] = {
      {"the shown page's", [&](LastCaptureArchive& archive) { archive.annotations = over; }},
      {"a kept page's",
       [&](LastCaptureArchive& archive) {
         archive.pageEdits[2] = {over, Composition{}};
       }},
      {"a state of the history",
       [&](LastCaptureArchive& archive) {
         archive.history = CaptureHistory{{}, {Action{"Add Arrow", {full, {}}, {over, {}}, {}}}};
       }},
  };
  for (const Row& row : rows) {
    LastCaptureArchive archive = base;
    row.overfill(archive);
    EXPECT_THROW((void)archive.propertyListData(), EncodingError) << row.list;
  }
}

TEST(LastCaptureArchiveTest, RebuiltDocumentReplaysTheRetainedHistory) {
  EditedPDF edited;
  const LastCaptureArchive archive =
      LastCaptureArchive::fromPropertyList(edited.document->archive().propertyListData());
  const ImageRef image = smallImage();
  const auto rebuilt = CaptureDocument::fromArchive(archive, image);

  EXPECT_EQ(rebuilt->id(), edited.document->id());
  EXPECT_NE(rebuilt->incarnationID(), edited.document->incarnationID());
  EXPECT_EQ(rebuilt->image(), image);
  EXPECT_EQ(rebuilt->density(), 2);
  EXPECT_EQ(stateOf(*rebuilt), stateOf(*edited.document));
  EXPECT_EQ(rebuilt->displayName(), QStringLiteral("Manual"));
  ASSERT_TRUE(rebuilt->pdfPage());
  EXPECT_EQ(rebuilt->pdfPage()->number, 3);
  EXPECT_EQ(rebuilt->pdfPage()->source->pageCount(), 5);
  EXPECT_EQ(rebuilt->pdfPage()->source->data(), edited.pdf->data());
  EXPECT_EQ(rebuilt->pdfPageEdits(), edited.document->pdfPageEdits());
  EXPECT_TRUE(rebuilt->isCleanReview());
  EXPECT_EQ(rebuilt->cleanReviewSourceID(), edited.document->cleanReviewSourceID());
  EXPECT_FALSE(rebuilt->cleanReviewMayPromote());
  EXPECT_EQ(rebuilt->revision(), 0);
  // Three replayed groups and one replayed undo.
  EXPECT_EQ(rebuilt->nativeHistoryGeneration(), 4);
  EXPECT_EQ(rebuilt->retainedHistory(), *archive.history);
  EXPECT_EQ(rebuilt->nativeUndoTargets(),
            (std::vector<State>{archive.history->undo[0].before, archive.history->undo[1].before}));
  EXPECT_EQ(rebuilt->nativeRedoTargets(), std::vector<State>{archive.history->redo[0].after});
  EXPECT_EQ(rebuilt->undo().undoStepCount(), 2u);
  EXPECT_EQ(rebuilt->undo().redoStepCount(), 1u);
  EXPECT_EQ(rebuilt->undo().redoActionName(), "Add Text");

  // One redo reaches the redo action's after state; three undos then reach the
  // first undo action's before state.
  const CaptureHistory history = *archive.history;
  ASSERT_TRUE(rebuilt->undo().redo());
  EXPECT_EQ(stateOf(*rebuilt), history.redo[0].after);
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(rebuilt->undo().undo()) << step;
  EXPECT_EQ(stateOf(*rebuilt), history.undo[0].before);
  EXPECT_FALSE(rebuilt->undo().canUndo());
  EXPECT_EQ(rebuilt->undo().redoActionName(), "Add Arrow");
  EXPECT_EQ(test::namesOf(rebuilt->retainedHistory().redo),
            (std::vector<QString>{"Add Text", "Padding", "Add Arrow"}));
}

TEST(LastCaptureArchiveTest, InconsistentHistoriesAreDropped) {
  const auto document = test::makeDocument();
  document->addAnnotation(arrowAt(0));
  document->addAnnotation(arrowAt(10));
  const LastCaptureArchive good = document->archive();

  struct Row {
    const char* label;
    std::function<void(LastCaptureArchive&)> change;
  };
  const std::vector<Row> rows = {
      {"last after differs", [](LastCaptureArchive& a) { a.composition = paddedBy(77); }},
      {"chain broken", [](LastCaptureArchive& a) { a.history->undo[0].after.annotations.clear(); }},
      {"26 actions",
       [](LastCaptureArchive& a) {
         const Action same{
             "Same", {a.annotations, a.composition}, {a.annotations, a.composition}, {}};
         a.history->undo = std::vector<Action>(20, same);
         a.history->redo = std::vector<Action>(6, same);
       }},
  };
  for (const Row& row : rows) {
    LastCaptureArchive archive = good;
    row.change(archive);
    const auto rebuilt = CaptureDocument::fromArchive(archive, smallImage());
    EXPECT_EQ(rebuilt->retainedHistory(), CaptureHistory{}) << row.label;
    EXPECT_FALSE(rebuilt->undo().canUndo()) << row.label;
    EXPECT_EQ(rebuilt->nativeHistoryGeneration(), 0) << row.label;
    EXPECT_EQ(rebuilt->annotations(), archive.annotations) << row.label;
  }
  // 25 in all still fit.
  LastCaptureArchive full = good;
  const Action same{
      "Same", {good.annotations, good.composition}, {good.annotations, good.composition}, {}};
  full.history->undo = std::vector<Action>(20, same);
  full.history->redo = std::vector<Action>(5, same);
  EXPECT_EQ(CaptureDocument::fromArchive(full, smallImage())->undo().undoStepCount(), 20u);
}

TEST(LastCaptureArchiveTest, PDFFieldsDecideThePage) {
  LastCaptureArchive archive{.id = Uuid::random(), .annotations = {arrowAt(0)}};
  archive.pdfData = pdfOfPages(4);
  archive.pdfPageCount = 4;
  archive.isScreenCapture = true;
  archive.pageEdits[2] = {{arrowAt(5)}, paddedBy(3)};

  // Without a page number: an image document that still keeps the page edits.
  auto rebuilt = CaptureDocument::fromArchive(archive, smallImage());
  EXPECT_FALSE(rebuilt->pdfPage());
  EXPECT_TRUE(rebuilt->isScreenCapture());
  EXPECT_EQ(rebuilt->pdfPageEdits(), archive.pageEdits);

  archive.pdfPageNumber = 2;
  rebuilt = CaptureDocument::fromArchive(archive, smallImage());
  ASSERT_TRUE(rebuilt->pdfPage());
  EXPECT_EQ(rebuilt->pdfPage()->number, 2);
  EXPECT_FALSE(rebuilt->isScreenCapture());
  // The rebuilt page switches like any other.
  rebuilt->showPDFPage(smallImage(), rebuilt->pdfPage()->source, 4, 1);
  EXPECT_EQ(rebuilt->pdfPage()->number, 4);

  // An archive assembled in code with a page that cannot exist shows the image alone.
  archive.pdfPageNumber = 9;
  EXPECT_FALSE(CaptureDocument::fromArchive(archive, smallImage())->pdfPage());
  archive.pdfPageNumber = 1;
  archive.pdfPageCount = 0;
  EXPECT_FALSE(CaptureDocument::fromArchive(archive, smallImage())->pdfPage());
}

TEST(LastCaptureArchiveTest, FreehandStrokesAreProcessedOncePerRebuild) {
  CaptureDocument::FreehandProcessingCache cache;
  // Up to date or without smoothing: unchanged, and the cache is not touched.
  Annotation current = freehandStroke(0.5);
  current.refreshFreehandProcessing();
  for (const Annotation& annotation :
       {freehandStroke(0), freehandStroke(-1), current, Annotation(Tool::arrow, {0, 0}, {1, 1})}) {
    EXPECT_EQ(CaptureDocument::reuseFreehandProcessing(annotation, cache), annotation);
  }
  Annotation absent = freehandStroke(0);
  absent.freehandSmoothing.reset();
  EXPECT_EQ(CaptureDocument::reuseFreehandProcessing(absent, cache), absent);
  EXPECT_TRUE(cache.empty());

  const Annotation old = freehandStroke(0.5);
  const Annotation fresh = CaptureDocument::reuseFreehandProcessing(old, cache);
  Annotation expected = old;
  expected.refreshFreehandProcessing();
  EXPECT_EQ(fresh, expected);
  EXPECT_EQ(fresh.freehandSmoothingVersion, FreehandSmoothing::currentVersion);
  ASSERT_TRUE(fresh.freehandProcessedPoints);
  EXPECT_EQ(cache.size(), 1u);

  // The same stroke again takes the cached result: a marked entry proves it.
  Annotation marked = cache.at(old.id);
  marked.freehandProcessedPoints = std::vector<Point>{{7, 7}};
  cache.insert_or_assign(old.id, marked);
  Annotation moved = old;
  moved.start = {100, 100};
  moved.end = {150, 130};
  const Annotation reused = CaptureDocument::reuseFreehandProcessing(moved, cache);
  EXPECT_EQ(reused.freehandProcessedPoints, marked.freehandProcessedPoints);
  EXPECT_EQ(reused.start, moved.start);
  EXPECT_EQ(reused.freehandSmoothingVersion, FreehandSmoothing::currentVersion);

  // Another smoothing, mode or set of points is processed afresh.
  Annotation smoother = old;
  smoother.freehandSmoothing = 0.9;
  EXPECT_NE(CaptureDocument::reuseFreehandProcessing(smoother, cache).freehandProcessedPoints,
            marked.freehandProcessedPoints);
  EXPECT_NE(cache.at(old.id).freehandProcessedPoints, marked.freehandProcessedPoints);
}

TEST(LastCaptureArchiveTest, RebuildProcessesEachStaleStrokeOnce) {
  const Annotation stroke = freehandStroke(0.5);
  LastCaptureArchive archive{.id = Uuid::random(), .annotations = {stroke}};
  archive.pageEdits[1] = {{stroke}, Composition{}};
  const State before{{}, Composition{}};
  archive.history =
      CaptureHistory{{Action{"Add Freehand", before, {{stroke}, Composition{}}, {}}}, {}};
  const auto rebuilt = CaptureDocument::fromArchive(archive, smallImage());
  Annotation expected = stroke;
  expected.refreshFreehandProcessing();
  ASSERT_EQ(rebuilt->annotations().size(), 1u);
  EXPECT_EQ(rebuilt->annotations()[0], expected);
  EXPECT_EQ(rebuilt->pdfPageEdits().at(1).annotations[0], expected);
  // The history state was processed too, so it still fits the document.
  const CaptureHistory history = rebuilt->retainedHistory();
  ASSERT_EQ(history.undo.size(), 1u);
  EXPECT_EQ(history.undo[0].after.annotations[0], expected);
  ASSERT_TRUE(rebuilt->undo().undo());
  EXPECT_TRUE(rebuilt->annotations().empty());
}

// The page count is the PDF's own: a stored one, however large, is replaced,
// and the page shown stays within the document.
TEST(LastCaptureArchiveTest, TheRebuiltPageCountIsThePDFsOwn) {
  const struct {
    const char* name;
    std::int64_t storedCount, storedNumber;
    int count, number;
  } rows[] = {
      {"as stored", 3, 2, 3, 2},
      {"largest count", INT_MAX, 1, 3, 1},
      {"count and page beyond", 100'000, 50'000, 3, 3},
      {"count too small", 1, 1, 3, 1},
  };
  const QByteArray pdf = pdfOfPages(3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LastCaptureArchive archive{.id = Uuid::random(), .annotations = {arrowAt(0)}};
    archive.pdfData = pdf;
    archive.pdfPageCount = row.storedCount;
    archive.pdfPageNumber = row.storedNumber;
    const LastCaptureArchive decoded =
        LastCaptureArchive::fromPropertyList(archive.propertyListData());
    const auto rebuilt = CaptureDocument::fromArchive(decoded, smallImage());
    ASSERT_TRUE(rebuilt->pdfPage());
    EXPECT_EQ(rebuilt->pdfPage()->source->pageCount(), row.count);
    EXPECT_EQ(rebuilt->pdfPage()->number, row.number);
    EXPECT_EQ(rebuilt->archive().pdfPageCount, row.count);
  }

  // Bytes that are no PDF hold no pages: the image alone, its edits kept.
  LastCaptureArchive archive{.id = Uuid::random(), .annotations = {arrowAt(0)}};
  archive.pdfData = QByteArray("%PDF-1.7 not a document");
  archive.pdfPageCount = INT_MAX;
  archive.pdfPageNumber = 1;
  const auto rebuilt = CaptureDocument::fromArchive(archive, smallImage());
  EXPECT_FALSE(rebuilt->pdfPage());
  EXPECT_EQ(rebuilt->annotations().size(), 1u);
}

}  // namespace
}  // namespace quillmark
