/*
 * Drives a real editor through its ways of taking in a picture: direct import, replacement, the
 * open panel, paste and PDF page switches. Imports and page switches start at once but finish
 * later through the event loop, so the tests check the busy state right after the call, wait until
 * isImporting() is false, and then look at the result. The exporting() flag means busy in general
 * here, since imports, page switches and an open panel raise it too. Results leave by hooks the
 * tests fill in, such as setOnImport and presentOpenPanel, which keeps dialogs off the screen. The
 * remaining tests cover the update reminder's frame and the window title.
 */
#include "EditorTestSupport.h"

#include "app/chrome/EditorResetButton.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/PasteboardTracking.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/ImportedImage.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImportedPDF.h"
#include "import/ImportFixtures.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QBuffer>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace quillmark {
namespace {

// The file name is fixed, so a second call with the same folder overwrites the first picture.
// Callers here pass a fresh temporary folder.
QString writePNG(const std::filesystem::path& folder, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  const QString path = QString::fromStdString((folder / "image.png").string());
  image.save(path);
  return path;
}

TEST(ImageImportFlow, OneImportAtATimeWhileTheEditorIsBusy) {
  EditorFixture fixture;
  std::vector<QSize> imported;
  fixture.editor->setOnImport(
      [&](const ImportedImage& image) { imported.push_back(image.image.size()); });
  const auto source =
      ImageImportSourceValue::file(writePNG(test::makeTemporaryFolder("flow"), {64, 32}));
  // True means the import was accepted, not that it has finished; the picture reaches the hook
  // later.
  ASSERT_TRUE(fixture.editor->importImage(source));
  EXPECT_TRUE(fixture.editor->exporting());
  EXPECT_FALSE(fixture.editor->importImage(source));  // one at a time
  // Waiting this way keeps the event loop running, which the import needs to deliver its result.
  // After ten seconds the wait gives up and the test fails.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.editor->isImporting(); }, 10000));
  EXPECT_FALSE(fixture.editor->exporting());
  // One entry shows that the refused second call was dropped and not queued behind the first.
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported.front(), QSize(64, 32));
}

TEST(ImageImportFlow, FailureIsShownAndNothingImported) {
  EditorFixture fixture;
  int imports = 0;
  QStringList shown;
  fixture.editor->setOnImport([&](const ImportedImage&) { ++imports; });
  fixture.editor->presentImportError = [&](const QString& message) { shown << message; };
  // Bytes that are no picture are still accepted, because decoding happens after the call returns.
  // The failure therefore arrives through presentImportError and not as a false result here.
  ASSERT_TRUE(fixture.editor->importImage(ImageImportSourceValue::bytes("not an image")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.editor->isImporting(); }, 10000));
  EXPECT_EQ(imports, 0);
  // Comparing the whole list also proves that the message was shown exactly once.
  EXPECT_EQ(shown, QStringList{errorDescription(ImageImportError::unreadable)});
}

TEST(ImageImportFlow, ClosingDuringAnImportCancelsItAndTheShellGetsNothing) {
  EditorFixture fixture;
  int imports = 0;
  fixture.editor->setOnImport([&](const ImportedImage&) { ++imports; });
  const auto source =
      ImageImportSourceValue::file(writePNG(test::makeTemporaryFolder("flow-close"), {800, 600}));
  ASSERT_TRUE(fixture.editor->importImage(source));
  // The import is still pending here. Closing must end it, so that the import hook is not called
  // for an editor that has gone away.
  fixture.editor->closeEditor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.editor->isImporting(); }, 10000));
  EXPECT_EQ(imports, 0);
  EXPECT_FALSE(fixture.editor->importImage(source));  // a closed editor imports nothing
}

TEST(ImageImportFlow, AReplacedImageIsFramedByTheStoredDefaultsInOneNamedStep) {
  EditorFixture fixture;
  // Three compositions are in play: the stored defaults with padding 48 and radius 3, the
  // document's own with padding 5, and the one after the replacement, which must equal the stored
  // defaults.
  Composition stored = fixture.settings->compositionDefaults();
  stored.padding = 48;
  stored.cornerRadius = 3;
  fixture.settings->setCompositionDefaults(stored);
  // This annotation belongs to the old picture. It has to vanish with the replacement and return
  // with the undo.
  fixture.document->addAnnotation(Annotation(Tool::arrow, {20, 20}, {120, 90}));
  Composition custom = fixture.document->composition();
  custom.padding = 5;
  fixture.document->setComposition(custom);
  const CaptureSnapshot before = fixture.document->snapshot();

  ImportedImage image;
  image.image = QImage(64, 32, QImage::Format_ARGB32_Premultiplied);
  image.image.fill(Qt::yellow);
  image.displayName = QStringLiteral("photo.jpg");
  // Even a picture marked as a screen capture gets the stored defaults.
  image.isScreenCapture = true;
  fixture.editor->replaceImage(image);

  const CaptureSnapshot after = fixture.document->snapshot();
  EXPECT_TRUE(after.annotations.empty());
  EXPECT_EQ(after.composition, fixture.settings->compositionDefaults());
  EXPECT_EQ(after.imageSize().width, 64);
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Paste Image");
  // A single undo must bring back both the annotation and the padding of 5. If the replacement
  // were recorded as several steps, one of the two checks below would fail.
  fixture.document->undo().undo();
  EXPECT_EQ(fixture.document->snapshot().annotations.size(), before.annotations.size());
  EXPECT_EQ(fixture.document->snapshot().composition, custom);

  // A busy editor replaces nothing.
  fixture.editor->setExporting(true);
  // Had this call worked, the padding would be 48 again instead of the custom 5.
  fixture.editor->replaceImage(image);
  EXPECT_EQ(fixture.document->snapshot().composition, custom);
}

TEST(ImageImportFlow, TheOpenPanelIsReusedAndItsAnswerImportsOnce) {
  EditorFixture fixture;
  std::vector<QSize> imported;
  fixture.editor->setOnImport(
      [&](const ImportedImage& image) { imported.push_back(image.image.size()); });
  int shown = 0;
  std::vector<QFileDialog*> broughtForward;
  std::function<void(std::optional<QUrl>)> answer;
  fixture.editor->presentOpenPanel = [&](QWidget&, std::function<void(std::optional<QUrl>)> done,
                                         QFileDialog& panel) {
    ++shown;
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Open Image/PDF"));
    answer = std::move(done);
  };
  fixture.editor->presentExistingOpenPanel = [&](QFileDialog& panel) {
    broughtForward.push_back(&panel);
  };

  // Opening makes the editor busy before any file is chosen, which blocks other imports while the
  // panel is up.
  fixture.editor->openImage();
  QFileDialog* panel = fixture.editor->fileOpenPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(fixture.editor->exporting());
  EXPECT_TRUE(fixture.editor->validateAction("openImage"));  // brings the panel forward
  // With a panel already up, the second request goes to presentExistingOpenPanel with the same
  // dialog, so the count of shown panels stays at 1.
  fixture.editor->openImage();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(broughtForward, std::vector<QFileDialog*>{panel});

  // Cancelled: idle again, nothing imported.
  answer(std::nullopt);
  EXPECT_EQ(fixture.editor->fileOpenPanel(), nullptr);
  EXPECT_FALSE(fixture.editor->exporting());
  EXPECT_TRUE(imported.empty());
  // The variable still holds the callback of the panel that was cancelled, so this replays an
  // answer whose panel is gone.
  answer(QUrl::fromLocalFile("/nonexistent.png"));  // a stale answer does nothing
  EXPECT_FALSE(fixture.editor->isImporting());

  // A new panel replaces the kept callback; the answer below belongs to this one.
  fixture.editor->openImage();
  EXPECT_EQ(shown, 2);
  const QString path = writePNG(test::makeTemporaryFolder("flow-open"), {40, 30});
  answer(QUrl::fromLocalFile(path));
  // The import starts inside the callback itself, so the editor is importing as soon as the answer
  // returns.
  EXPECT_TRUE(fixture.editor->isImporting());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.editor->isImporting(); }, 10000));
  EXPECT_EQ(imported, std::vector<QSize>{QSize(40, 30)});

  // Without the shell's hook there is no panel at all.
  EditorFixture bare;
  bare.editor->presentOpenPanel = fixture.editor->presentOpenPanel;
  bare.editor->openImage();
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(bare.editor->validateAction("openImage"));
}

// Starts each test with a three-page PDF on page 1. The pages have different sizes, so the width
// of the picture tells which page is really drawn and not just which number is recorded.
class PDFPageSwitch : public testing::Test {
 protected:
  void SetUp() override {
    const QByteArray bytes = test::makePDF({{200, 100}, {300, 150}, {400, 200}});
    // Decoding directly yields the first page without going through the editor's import.
    auto first = ImportedImage::decode(bytes);
    ASSERT_TRUE(first);
    image = *first;
    fixture.editor->setOnImport([](const ImportedImage&) {});
    // Replacement takes effect before the call returns, so the page can be checked on the next
    // line without waiting.
    fixture.editor->replaceImage(image);
    ASSERT_TRUE(fixture.document->pdfPage());
  }
  // Needs a document that holds a PDF page, which SetUp has asserted.
  int shownPage() const { return fixture.document->pdfPage()->number; }
  // Returns false if the switch has not ended after ten seconds; callers assert it before reading
  // the page.
  bool settle() {
    return QTest::qWaitFor([&] { return !fixture.editor->isImporting(); }, 10000);
  }

  EditorFixture fixture;
  // Kept so that a test can change it and put the same PDF in again.
  ImportedImage image;
};

TEST_F(PDFPageSwitch, StepsAndSelectionsWithinThePages) {
  fixture.editor->stepPDFPage(2);   // only single steps
  fixture.editor->stepPDFPage(-1);  // before the first page
  fixture.editor->selectPDFPage(4);
  fixture.editor->selectPDFPage(1);  // the page shown
  // Refused requests must not even start work: the editor is idle straight after them, with no
  // waiting.
  EXPECT_FALSE(fixture.editor->isImporting());
  EXPECT_FALSE(fixture.editor->exporting());

  fixture.editor->stepPDFPage(1);
  EXPECT_TRUE(fixture.editor->exporting());
  ASSERT_TRUE(settle());
  EXPECT_FALSE(fixture.editor->exporting());
  EXPECT_EQ(shownPage(), 2);
  // Page 2 is 300 wide, which proves that the picture changed along with the page number.
  EXPECT_EQ(fixture.document->snapshot().imageSize().width, 300);
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Change PDF Page");

  // A selection may jump to a page directly, while stepPDFPage takes one step at a time.
  fixture.editor->selectPDFPage(3);
  ASSERT_TRUE(settle());
  EXPECT_EQ(shownPage(), 3);
  fixture.editor->stepPDFPage(1);  // the last page
  EXPECT_FALSE(fixture.editor->isImporting());
}

// The inspector's controls that are on, the rows waiting for deletion left out.
int enabledInspectorControls(EditorToolOptionsView& inspector) {
  // Widgets given to deleteLater stay children of the inspector until this event is delivered, and
  // would be counted. The event type is named because an ordinary pass over posted events may
  // leave deferred deletions pending.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int enabled = 0;
  for (QWidget* widget : inspector.findChildren<QWidget*>()) {
    // A scroll bar is a QAbstractSlider too, so it is ruled out by name; it comes and goes with
    // the layout and is no tool option.
    const bool control = qobject_cast<QAbstractButton*>(widget) ||
                         (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget));
    // A widget inside a disabled parent also reports itself disabled, so turning off a whole
    // container lowers the count.
    if (control && widget->isEnabled()) ++enabled;
  }
  return enabled;
}

// Pages of one size and the same tool give the inspector nothing new to show:
// what the switch turned off must come back when it ends, however it ends.
TEST(ImageImportFlow, APageSwitchGivesTheInspectorBackWhenItEnds) {
  EditorFixture fixture;
  const auto first = ImportedImage::decode(test::makePDF({{200, 100}, {200, 100}}));
  ASSERT_TRUE(first);
  fixture.editor->setOnImport([](const ImportedImage&) {});
  fixture.editor->replaceImage(*first);
  EditorToolOptionsView& inspector = fixture.editor->toolOptions();
  const int before = enabledInspectorControls(inspector);
  // With too few controls on, the comparisons of counts below would prove little.
  ASSERT_GT(before, 1);
  ASSERT_TRUE(inspector.resetButton().isEnabled());
  const auto settle = [&] {
    return QTest::qWaitFor([&] { return !fixture.editor->isImporting(); }, 10000);
  };

  // Both pages are 200 by 100, so no change of size or tool prompts the inspector to refresh
  // itself.
  fixture.editor->selectPDFPage(2);
  EXPECT_FALSE(inspector.resetButton().isEnabled()) << "off while the page is drawn";
  ASSERT_TRUE(settle());
  EXPECT_EQ(fixture.document->pdfPage()->number, 2);
  EXPECT_TRUE(inspector.resetButton().isEnabled());
  EXPECT_EQ(enabledInspectorControls(inspector), before);

  // A switch overtaken by an edit shows no new page and gives it back all the same.
  fixture.editor->selectPDFPage(1);
  // The edit lands while page 1 is being drawn, so that result is dropped and page 2 stays. The
  // controls must come back on this path as well.
  fixture.document->addAnnotation(Annotation(Tool::arrow, {10, 10}, {50, 40}));
  ASSERT_TRUE(settle());
  EXPECT_EQ(fixture.document->pdfPage()->number, 2);
  EXPECT_TRUE(inspector.resetButton().isEnabled());
  EXPECT_EQ(enabledInspectorControls(inspector), before);
}

TEST_F(PDFPageSwitch, ASwitchOvertakenByAnEditOrAnotherPDFIsDiscarded) {
  fixture.editor->selectPDFPage(2);
  // The document changes after the switch began, so the finished page no longer fits it. Applying
  // it would put page 2 under an arrow drawn on page 1.
  fixture.document->addAnnotation(Annotation(Tool::arrow, {10, 10}, {50, 40}));
  ASSERT_TRUE(settle());
  EXPECT_EQ(shownPage(), 1);
  EXPECT_EQ(fixture.document->snapshot().annotations.size(), 1u);
  EXPECT_FALSE(fixture.editor->exporting());

  // The same page numbers from a different PDF object.
  fixture.editor->selectPDFPage(2);
  // Its first two pages have the same sizes and numbers as those of the first PDF, so just the
  // identity of the source can tell the two apart.
  ImportedImage other = *ImportedImage::decode(test::makePDF({{200, 100}, {300, 150}}));
  const std::int64_t revision = fixture.document->revision();
  // Goes straight to the document because the editor's replaceImage does nothing while a switch is
  // running.
  fixture.document->pasteImage(ImageRef::make(other.image), fixture.document->composition(),
                               other.pdfPage, {}, false, other.density);
  ASSERT_TRUE(settle());
  EXPECT_GT(fixture.document->revision(), revision);
  // The pasted PDF must remain; a late page 2 of the old one would bring back the old source.
  EXPECT_EQ(fixture.document->pdfPage()->source, other.pdfPage->source);
  EXPECT_EQ(shownPage(), 1);
}

TEST(ImageImportFlow, PasteButtonFollowsThePasteboardAndPastes) {
  EditorFixture fixture;
  MemoryImportPasteboard pasteboard;
  // A pasteboard in memory keeps the test independent of the system clipboard.
  fixture.editor->setClipboard(pasteboard);
  std::vector<QSize> imported;
  fixture.editor->setOnImport(
      [&](const ImportedImage& image) { imported.push_back(image.image.size()); });
  QWidget* paste = nullptr;
  // The button is found by its accessible name, so renaming it there breaks this search.
  for (QWidget* control : fixture.editor->actionButtons()) {
    if (control->accessibleName() == u"Paste image") paste = control;
  }
  ASSERT_NE(paste, nullptr);
  EXPECT_FALSE(paste->isEnabled());

  auto data = std::make_unique<QMimeData>();
  QImage small(12, 8, QImage::Format_RGB32);
  small.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "PNG");
  data->setData("image/png", png);
  pasteboard.setContents(std::move(data));
  // Looks at the pasteboard now instead of waiting for the next poll.
  fixture.editor->pasteTracking().refresh(false);
  EXPECT_TRUE(paste->isEnabled());
  // The busy state alone turns the button off and on again; the pasteboard is not refreshed in
  // between.
  fixture.editor->setExporting(true);
  EXPECT_FALSE(paste->isEnabled());
  fixture.editor->setExporting(false);
  EXPECT_TRUE(paste->isEnabled());

  qobject_cast<QAbstractButton*>(paste)->click();
  EXPECT_FALSE(paste->isEnabled());  // busy while loading
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.editor->isImporting(); }, 10000));
  EXPECT_EQ(imported, std::vector<QSize>{QSize(12, 8)});

  auto text = std::make_unique<QMimeData>();
  text->setText("words");
  pasteboard.setContents(std::move(text));
  fixture.editor->pasteTracking().refresh(false);
  EXPECT_FALSE(paste->isEnabled());
  fixture.editor->pasteScreenshot();  // text pastes nothing
  EXPECT_FALSE(fixture.editor->isImporting());
}

TEST(UpdateReminderPlacement, FiveHundredWideWhenTheCanvasAllowsCentredAboveTheBottom) {
  struct Row {
    QSize canvas;
    QRect frame;
  };
  // The width is the canvas's less 32, held between 0 and 500, and the frame is centred. 1200
  // gives 500 at (1200 − 500) / 2 = 350, 532 is the narrowest canvas with the full 500, 400 gives
  // 368 at 16, and 20 gives an empty width at 10. The bottom edge stays 92 above the canvas's.
  const Row rows[] = {
      {{1200, 800}, {350, 800 - 92 - 64, 500, 64}},
      {{532, 600}, {16, 600 - 92 - 64, 500, 64}},
      {{400, 600}, {16, 600 - 92 - 64, 368, 64}},
      {{20, 200}, {10, 200 - 92 - 64, 0, 64}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EditorWindowController::updateReminderFrame(row.canvas, 64), row.frame)
        << row.canvas.width();
  }
}

// The reminder sits over the canvas while the editor stands; the editor then
// goes with the reminder and the canvas still watched.
TEST(UpdateReminderPlacement, TheReminderFollowsTheCanvasUntilTheEditorGoes) {
  EditorFixture fixture;
  auto* reminder = new QLabel(QStringLiteral("A new version is available"));
  fixture.editor->setUpdateReminder(reminder);
  fixture.window().resize(1200, 800);
  fixture.window().show();
  QCoreApplication::processEvents();
  // The label was made without a parent. The editor puts it on its canvas, which is how the test
  // gets hold of the canvas.
  QWidget* canvas = reminder->parentWidget();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(reminder->geometry(),
            EditorWindowController::updateReminderFrame(canvas->size(),
                                                        reminder->sizeHint().height()));
  fixture.window().resize(900, 700);
  // Lets the resize reach the canvas, and through it the reminder, before the frames are compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(reminder->geometry(),
            EditorWindowController::updateReminderFrame(canvas->size(),
                                                        reminder->sizeHint().height()));
  fixture.editor.reset();
  // Nothing is expected by value here: events still waiting for the reminder or the canvas must
  // simply pass without the editor.
  QCoreApplication::processEvents();
}

TEST_F(PDFPageSwitch, TheTitleNamesTheDocumentAndThePage) {
  // Without a display name the title starts with the program's name. The size is in pixels, two
  // for each unit of the page, so 200 by 100 reads as 400 × 200.
  EXPECT_EQ(fixture.window().windowTitle(),
            QString::fromUtf8("Quillmark — Page 1 of 3 · 400 × 200 px"));
  image.displayName = QStringLiteral("Report.pdf");
  // Replacing starts again at page 1. The name must then survive the switch to page 2, although
  // the new page is drawn separately.
  fixture.editor->replaceImage(image);
  fixture.editor->selectPDFPage(2);
  ASSERT_TRUE(settle());
  EXPECT_EQ(fixture.window().windowTitle(),
            QString::fromUtf8("Report.pdf — Page 2 of 3 · 600 × 300 px"));
  EXPECT_EQ(fixture.window().property("subtitle").toString(),
            QString::fromUtf8("Page 2 of 3 · 600 × 300 px"));
}

TEST(ImageImportFlow, ClosingWithTheOpenPanelUpEndsItAndImportsNothing) {
  EditorFixture fixture;
  int imports = 0, closes = 0;
  fixture.editor->setOnImport([&](const ImportedImage&) { ++imports; });
  // By the time the owner is told, the editor must already be closed and idle, since the owner may
  // act on that state at once.
  fixture.editor->onClose = [&] {
    ++closes;
    EXPECT_TRUE(fixture.editor->closed());
    EXPECT_FALSE(fixture.editor->exporting());
  };
  std::function<void(std::optional<QUrl>)> answer;
  fixture.editor->presentOpenPanel = [&](QWidget&, std::function<void(std::optional<QUrl>)> done,
                                         QFileDialog&) { answer = std::move(done); };
  fixture.editor->openImage();
  ASSERT_NE(fixture.editor->fileOpenPanel(), nullptr);
  fixture.editor->closeEditor();
  fixture.editor->closeEditor();  // once only
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(fixture.editor->fileOpenPanel(), nullptr);
  // The file is a readable picture, so it is the closing that stops the import and not a bad path.
  answer(QUrl::fromLocalFile(writePNG(test::makeTemporaryFolder("flow-late"), {9, 9})));
  EXPECT_FALSE(fixture.editor->isImporting());
  EXPECT_EQ(imports, 0);
}

}  // namespace
}  // namespace quillmark
