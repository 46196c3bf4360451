/*
 * Drives text editing on the annotation canvas with synthetic mouse, key, input method and drop
 * events, and checks the draft, the document and its undo names. A press with the text tool or
 * beginTextEditing opens an editor, typing updates the canvas's draft, and a commit, Escape or a
 * change of canvas size carries that draft into the document. Further tests resize boxes by their
 * handles and compare the editor's lines with CompositionRenderer's in image units. The layout
 * manager is also tested alone, by counting painted pixels. Fonts have to be registered before
 * text is laid out, which registerFonts does once per process.
 */
#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/AnnotationTextView.h"
#include "app/canvas/EditorImageDropTarget.h"
#include "app/canvas/OutlinedTextLayoutManager.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/model/TextSizing.h"
#include "app/model/ToolStyleChange.h"
#include "app/render/BannerSymbolDrawing.h"
#include "app/settings/AppSettings.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextFrame.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace quillmark {
namespace {

void registerFonts() {
  // The static's initializer runs on the first call only, so tests can call this freely without
  // registering the fonts again.
  static const bool done = [] {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
    CompositionRenderer::setBannerSymbolFolder(
        QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
    return true;
  }();
  (void)done;
}

// Fixture with an open document and helpers that take image points and turn them into canvas
// events. The canvas and document references point into host, which must stay declared first.
class TextEditing : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the fonts are ready for the test's own steps
  // but not for the host's construction.
  TextEditing() { registerFonts(); }

  CanvasTestHost host;
  AnnotationCanvas& canvas = *host.canvas;
  CaptureDocument& document = *host.document;

  // Converted at the time of each event, so a test can keep image points while the canvas's
  // mapping changes.
  QPointF view(Point image) const { return canvas.viewPoint(image); }
  void press(Point image, int clicks = 1) { canvas.mouseDown({view(image), {}, clicks}); }
  void drag(Point image) { canvas.mouseDragged({view(image), {}, 1}); }
  void release(Point image) { canvas.mouseUp({view(image), {}, 1}); }

  // The area that receives keys: the active one, which may be a banner's title, or else the body
  // editor.
  AnnotationTextView* area() const {
    return canvas.activeTextArea() ? canvas.activeTextArea() : canvas.textEditor();
  }
  void key(int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
    // Sent straight to the area, so typing works without a window on screen or keyboard focus.
    QCoreApplication::sendEvent(area(), &event);
  }
  // Sends one key press per character. Return gets its own key code; the other characters share
  // Key_A, since their text is what gets inserted.
  void type(const QString& text) {
    for (QChar c : text) {
      if (c == QLatin1Char('\n'))
        key(Qt::Key_Return, QStringLiteral("\r"));
      else
        key(Qt::Key_A, QString(c));
    }
  }
  // Makes a 400 × 120 text box without adding it to the document. The content and end are set
  // after normalizing, so a test that needs the box fitted to them normalizes again.
  Annotation text(const QString& content, Point start = {300, 200}) {
    Annotation a = host.settings->defaultAnnotation(Tool::text, start.x, start.y);
    a = document.snapshot().normalizedAnnotation(a);
    a.text = content;
    a.end = {start.x + 400, start.y + 120};
    return a;
  }
  Annotation add(const Annotation& a) {
    document.addAnnotation(a);
    return a;
  }
  // Looks the annotation up by id, and gives null once it is deleted.
  const Annotation* stored(const Uuid& id) const {
    for (const Annotation& a : document.annotations()) {
      if (a.id == id) return &a;
    }
    return nullptr;
  }
  // Every recorded change bumps the document's revision.
  std::uint64_t undoDepth() const { return std::uint64_t(document.snapshot().revision); }
};

// --- Opening and committing ---

TEST_F(TextEditing, ANewBoxHasTheDefaultSizeCutAtTheCanvasEdge) {
  const CaptureSnapshot snapshot = document.snapshot();
  const Rect bounds = snapshot.canvasBounds();
  canvas.setDrawingTool(Tool::text);
  struct Row {
    Point at;
  };
  for (const Row row : {Row{{200, 200}}, Row{{bounds.maxX() - 100, bounds.maxY() - 40}}}) {
    press(row.at);
    ASSERT_NE(canvas.textEditor(), nullptr);
    const Annotation draft = *canvas.textDraft();
    const double fs = draft.fontSize;
    // The width is the larger of 6 × font size and 280, times 5/3, cut at the canvas's right edge.
    // At size 40, 240 is below 280, so it is 280 × 5/3 ≈ 466.7. The second row starts 100 from the
    // edge, so it gets 100.
    EXPECT_NEAR(draft.end.x - draft.start.x,
                std::min(std::max(6 * fs, 280.0) * 5 / 3, bounds.maxX() - draft.start.x), 1e-6);
    // The second row starts 40 above the bottom, which still leaves room for the least height of
    // 24.
    EXPECT_LE(draft.end.y, bounds.maxY() + 1e-6);
    EXPECT_GE(draft.end.y - draft.start.y, 24);
    // A new box has no stored annotation behind it, so there is no id being edited until it is
    // committed.
    EXPECT_FALSE(canvas.editingID().has_value());
    canvas.commitTextEditing();
    // Nothing typed: nothing added, the selection cleared.
    EXPECT_TRUE(document.annotations().empty());
    EXPECT_FALSE(canvas.selectedID().has_value());
  }
}

TEST_F(TextEditing, TypingGrowsTheBoxReturnBreaksTheLineAndEscapeKeepsTheText) {
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  ASSERT_NE(canvas.textEditor(), nullptr);
  type(QStringLiteral("one"));
  // Taken after a single line, as the height to outgrow.
  const double oneLine = canvas.textDraft()->end.y - canvas.textDraft()->start.y;
  type(QStringLiteral("\ntwo\nthree\nfour\nfive"));
  EXPECT_EQ(canvas.textEditor()->string(), QStringLiteral("one\ntwo\nthree\nfour\nfive"));
  const Annotation grown = *canvas.textDraft();
  EXPECT_GT(grown.end.y - grown.start.y, oneLine);
  // The box must hold the measured text, rounded up, plus 2 units.
  EXPECT_GE(grown.end.y - grown.start.y,
            std::ceil(CompositionRenderer::measuredTextSize(grown).height) + 2 - 1e-6);
  // Escape ends the editing but does not discard it: the text is stored as one "Add Text" step.
  key(Qt::Key_Escape);
  EXPECT_EQ(canvas.textEditor(), nullptr);
  ASSERT_EQ(document.annotations().size(), 1u);
  EXPECT_EQ(document.annotations().front().text, QStringLiteral("one\ntwo\nthree\nfour\nfive"));
  EXPECT_EQ(document.undo().undoActionName(), "Add Text");
  EXPECT_FALSE(canvas.selectedID().has_value());
}

TEST_F(TextEditing, TheBoxNeverShrinksBelowItsMinimums) {
  struct Row {
    std::optional<double> boxHeight;
    double least;
  };
  // Without a chosen box height the floor is 24; a height of 300 chosen for the box becomes the
  // floor itself.
  for (const Row row : {Row{std::nullopt, 24}, Row{300, 300}}) {
    Annotation a = text(QStringLiteral("x"));
    a.textBoxHeight = row.boxHeight;
    // Starts at 10 high, below both minimums, so the editor has to raise it.
    a.end.y = a.start.y + 10;
    add(a);
    canvas.beginTextEditing(a, true);
    ASSERT_NE(canvas.textEditor(), nullptr);
    // Removes the lone "x", so the box is fitted to no text at all and just the minimum holds it
    // open.
    key(Qt::Key_Backspace);
    EXPECT_GE(canvas.textDraft()->end.y - canvas.textDraft()->start.y, row.least - 1e-6);
    canvas.commitTextEditing();
  }
}

// Goes through three commits of one annotation: unchanged, which records nothing; extended,
// recorded as "Edit Text"; and emptied, recorded as "Delete Text", which undo brings back.
TEST_F(TextEditing, StoredTextsRecordEditTextOnlyWhenChangedAndEmptyOnesAreDeletedUndoably) {
  const Annotation a = add(text(QStringLiteral("Hello")));
  const std::uint64_t before = undoDepth();
  canvas.setSelectedID(a.id);
  canvas.beginTextEditing(a, true);
  ASSERT_EQ(canvas.editingID(), std::optional(a.id));
  canvas.commitTextEditing();
  EXPECT_EQ(undoDepth(), before) << document.undo().undoActionName();

  canvas.beginTextEditing(a, true);
  // Ctrl+End puts the caret after the last character, so that " world" is appended wherever the
  // caret began.
  key(Qt::Key_End, {}, Qt::ControlModifier);
  type(QStringLiteral(" world"));
  canvas.commitTextEditing();
  EXPECT_EQ(stored(a.id)->text, QStringLiteral("Hello world"));
  EXPECT_EQ(document.undo().undoActionName(), "Edit Text");

  // Reopened from the stored copy, because the local one still says "Hello".
  canvas.beginTextEditing(*stored(a.id), true);
  canvas.textEditor()->selectAll();
  key(Qt::Key_Backspace);
  // Leaves a single space: text made of blanks counts as empty and is deleted as well.
  key(Qt::Key_Space, QStringLiteral(" "));
  canvas.commitTextEditing();
  EXPECT_EQ(stored(a.id), nullptr);
  EXPECT_EQ(document.undo().undoActionName(), "Delete Text");
  EXPECT_FALSE(canvas.selectedID().has_value());
  canvas.undo();
  ASSERT_NE(stored(a.id), nullptr);
  EXPECT_EQ(stored(a.id)->text, QStringLiteral("Hello world"));
}

TEST_F(TextEditing, DoubleClickReopensAndPlacesTheCaretUnderTheClick) {
  const Annotation a = add(text(QStringLiteral("Hello world")));
  const Annotation shown = document.snapshot().normalizedAnnotation(a);
  const Rect layout = CompositionRenderer::textLayoutRect(shown);
  // 45 % of the way along one line of 11 characters, so around the fifth one.
  const Point inside{layout.minX() + layout.width() * 0.45, layout.midY()};
  press(inside, 1);
  release(inside);
  // Closes whatever the first click may have opened, so the editor below is the double click's
  // doing.
  canvas.commitTextEditing();
  press(inside, 2);
  ASSERT_NE(canvas.textEditor(), nullptr);
  EXPECT_EQ(canvas.editingID(), std::optional(a.id));
  // Near the middle of "Hello world", not at either end.
  EXPECT_GT(canvas.textEditor()->selectionLocation(), 2);
  EXPECT_LT(canvas.textEditor()->selectionLocation(), 9);
  // The double click sets a caret and does not select the word under it.
  EXPECT_EQ(canvas.textEditor()->selectionLength(), 0);
}

TEST_F(TextEditing, ANewLockCardStartsWithDescriptionAndTheTitleSelected) {
  // A new box takes its banner from the settings, so this has to be set before the press.
  host.settings->setTextBanner(TextBannerStyle::lockCard);
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  AnnotationTextView* body = canvas.textEditor();
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->titleEditor, nullptr);
  EXPECT_EQ(body->string(), QStringLiteral("Description"));
  EXPECT_EQ(canvas.activeTextArea(), body->titleEditor);
  // The whole title is selected, so the first typed character replaces the placeholder.
  EXPECT_EQ(body->titleEditor->selectionLength(), int(body->titleEditor->string().size()));
  EXPECT_EQ(body->accessibleName(), QStringLiteral("Banner description"));

  type(QStringLiteral("Launch"));
  EXPECT_EQ(body->titleEditor->string(), QStringLiteral("Launch"));
  // With a title line, Tab moves to the body and Shift+Tab back; the unchanged title below shows
  // that no tab character was inserted.
  key(Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(canvas.activeTextArea(), body);
  key(Qt::Key_Backtab, {}, Qt::ShiftModifier);
  EXPECT_EQ(canvas.activeTextArea(), body->titleEditor);
  EXPECT_EQ(body->titleEditor->string(), QStringLiteral("Launch"));
  // One commit stores both areas, the title in bannerTitle and the body in text.
  canvas.commitTextEditing();
  ASSERT_EQ(document.annotations().size(), 1u);
  EXPECT_EQ(document.annotations().front().bannerTitle, std::optional(QStringLiteral("Launch")));
  EXPECT_EQ(document.annotations().front().text, QStringLiteral("Description"));
}

// The counterpart of the title case: with a single area there is nowhere to move to, so Tab is
// text.
TEST_F(TextEditing, TabInsertsATabCharacterWithoutATitleLine) {
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  type(QStringLiteral("a"));
  key(Qt::Key_Tab, QStringLiteral("\t"));
  type(QStringLiteral("b"));
  EXPECT_EQ(canvas.textEditor()->string(), QStringLiteral("a\tb"));
}

TEST_F(TextEditing, TheTitleTextIsTheStoredTitleWhileItShowsTheResolvedOne) {
  AnnotationTextView body;
  // A child of body, which deletes it; the titleEditor pointer doesn't have to be cleaned up here.
  AnnotationTextView* title = new AnnotationTextView(&body);
  body.titleEditor = title;
  Annotation a = text(QStringLiteral("Body"));
  a.textBanner = TextBannerStyle::titleInfo;
  // No title is stored, so the editor shows the resolved one. While that shown text is untouched,
  // titleText() stays empty, so that a commit does not turn a default into the user's own title.
  a.bannerTitle.reset();
  body.bannerAnnotation = a;
  title->setString(a.resolvedBannerTitle());
  EXPECT_EQ(body.titleText(), std::nullopt);
  title->setString(QStringLiteral("Other"));
  EXPECT_EQ(body.titleText(), std::optional(QStringLiteral("Other")));
}

TEST_F(TextEditing, InputMethodPreeditShowsInPlaceAndCommitsText) {
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  AnnotationTextView* editor = canvas.textEditor();
  QInputMethodEvent preedit(QStringLiteral("ni"), {});
  QCoreApplication::sendEvent(editor, &preedit);
  // Text being composed is laid out for display but kept out of string(), so it can't be committed
  // by accident.
  EXPECT_EQ(editor->string(), QString());
  EXPECT_EQ(editor->layoutManager().text(), QStringLiteral("ni"));
  QInputMethodEvent commit;
  // The commit string comes with an empty preedit, so the composed "ni" disappears and the final
  // character takes its place.
  commit.setCommitString(QStringLiteral("你"));
  QCoreApplication::sendEvent(editor, &commit);
  EXPECT_EQ(editor->string(), QStringLiteral("你"));
  EXPECT_EQ(canvas.textDraft()->text, QStringLiteral("你"));
}

TEST_F(TextEditing, AFrameSizeChangeCommitsAndTheSameSizeKeepsTheEditorOpen) {
  // Qt holds back resize events for hidden widgets, so the host is shown and its pending events
  // are handled first.
  host.base->show();
  QCoreApplication::processEvents();
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  type(QStringLiteral("kept"));
  canvas.resize(canvas.size());
  // The size is the same, so the editor stays; the 10 points added next are a real change and
  // commit the text.
  EXPECT_NE(canvas.textEditor(), nullptr);
  canvas.resize(canvas.size() + QSize(10, 0));
  EXPECT_EQ(canvas.textEditor(), nullptr);
  ASSERT_EQ(document.annotations().size(), 1u);
  EXPECT_EQ(document.annotations().front().text, QStringLiteral("kept"));
}

TEST_F(TextEditing, ARestyleWhileTypingKeepsTheCaretOrTheTitleFocus) {
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  type(QStringLiteral("abcdef"));
  key(Qt::Key_Left);
  key(Qt::Key_Left);
  const ToolStyleChange change = ToolStyleChange::banner(TextBannerStyle::pill);
  canvas.applyStyleChanges(std::span(&change, 1));
  ASSERT_NE(canvas.textEditor(), nullptr);
  EXPECT_EQ(canvas.textEditor()->string(), QStringLiteral("abcdef"));
  // Six characters typed and two steps left put the caret at 6 − 2 = 4, which must survive the
  // change of banner.
  EXPECT_EQ(canvas.textEditor()->selectionLocation(), 4);
  EXPECT_EQ(canvas.textDraft()->textBanner, TextBannerStyle::pill);

  const ToolStyleChange toTitle = ToolStyleChange::banner(TextBannerStyle::titleInfo);
  canvas.applyStyleChanges(std::span(&toTitle, 1));
  ASSERT_NE(canvas.textEditor()->titleEditor, nullptr);
  // Makes the title the active area. The next restyle, to another banner with a title, must leave
  // the title of the resulting editor active.
  canvas.switchTextArea(canvas.textEditor());
  const ToolStyleChange back = ToolStyleChange::banner(TextBannerStyle::titleSoft);
  // The editor is asked for again after this call, because a restyle may leave a different one
  // open.
  canvas.applyStyleChanges(std::span(&back, 1));
  ASSERT_NE(canvas.textEditor(), nullptr);
  EXPECT_EQ(canvas.activeTextArea(), canvas.textEditor()->titleEditor);
}

TEST_F(TextEditing, AClickOnTheTitleLineGoesToTheTitleEditorAndBelowItToTheBody) {
  Annotation a = text(QStringLiteral("Body text"));
  a.textBanner = TextBannerStyle::titleInfo;
  a.bannerTitle = QStringLiteral("Heading");
  a = document.snapshot().normalizedAnnotation(a);
  add(a);
  canvas.setSelectedID(a.id);
  canvas.beginTextEditing(a, true);
  AnnotationTextView* body = canvas.textEditor();
  ASSERT_NE(body->titleEditor, nullptr);
  AnnotationTextView* title = body->titleEditor;
  // Both carets go to the start, so finding one at the end proves that the forwarded click moved
  // it.
  title->setSelectedRange(0, 0);
  body->setSelectedRange(0, 0);

  // The title's and description's boxes come from the renderer, so the clicks aim at where the
  // text is drawn and not at the editor's own layout.
  const CompositionRenderer::BannerParts parts =
      CompositionRenderer::bannerParts(*canvas.textDraft());
  const Rect heading = CompositionRenderer::textLayoutRect(parts.title);
  // One unit inside the line's right end, so the caret lands after the last character.
  const QPointF onTitle = canvas.viewPoint({heading.maxX() - 1, heading.midY()});
  EXPECT_EQ(body->hitTest(onTitle), AnnotationTextView::HitResult::titleEditor);
  canvas.forwardClickToTextEditor(onTitle);
  EXPECT_EQ(title->selectionLocation(), int(title->string().size()));

  const Rect description = CompositionRenderer::textLayoutRect(parts.description);
  const QPointF onBody = canvas.viewPoint({description.maxX() - 1, description.midY()});
  EXPECT_EQ(body->hitTest(onBody), AnnotationTextView::HitResult::self);
  canvas.forwardClickToTextEditor(onBody);
  EXPECT_EQ(body->selectionLocation(), int(body->string().size()));

  // Outside the box, even inside the editor's frame, and on a handle: the canvas.
  const std::vector<QPointF> handles = canvas.textHandles();
  EXPECT_EQ(body->hitTest(handles[2]), AnnotationTextView::HitResult::canvas);
  const QPointF frameCorner = body->localToCanvas().map(QPointF(1, 1));
  EXPECT_EQ(body->hitTest(frameCorner), AnnotationTextView::HitResult::canvas);
}

TEST_F(TextEditing, TheCaretIsThreeScreenPointsWideAndHiddenWithASelectionOrWithoutFocus) {
  // A fixed magnification of 2.5, so the caret's width in the editor's units has to be 3 / 2.5 =
  // 1.2 to look 3 points wide.
  canvas.setViewportProvider([] { return CanvasViewport{2.5, QSizeF(1000, 640)}; });
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  AnnotationTextView* editor = canvas.textEditor();
  type(QStringLiteral("caret"));
  editor->updateInsertionView(QRectF(10, 10, 0, 20), true);
  ASSERT_TRUE(editor->insertionView);
  EXPECT_DOUBLE_EQ(editor->insertionView->frame.width(), 3 / 2.5);
  EXPECT_EQ(editor->insertionView->frame.height(), 20);
  // The editor's window is not on screen here, so it has no focus.
  EXPECT_TRUE(editor->insertionView->hidden);
  editor->selectAll();
  // The selection hides the caret for a second reason, apart from the missing focus.
  editor->updateInsertionView(QRectF(10, 10, 0, 20), true);
  EXPECT_TRUE(editor->insertionView->hidden);
}

// --- Drops ---

// Stands in for the editor window's drop handling: an image or image file
// is imported, anything else is not its business.
class FakeEditorWindow : public QWidget, public EditorImageDropTarget {
 public:
  bool canImportPasteboard(const QMimeData& data) const override {
    return data.hasImage() || data.hasUrls();
  }
  // Remembers the answer, so the test can see whether the editor offered a drag to the window.
  bool updateDropTarget(const QMimeData& data) override {
    active = canImportPasteboard(data);
    return active;
  }
  bool acceptDrop(const QMimeData& data) override { return performDragOperation(data); }
  bool isDropTargetActive() const override { return active; }
  void setDropTargetActive(bool value) override { active = value; }
  bool prepareForDragOperation(const QMimeData& data) override { return canImportPasteboard(data); }
  // Ends the drag state and counts the call whatever the data, so imports shows how often the
  // editor passed a drop on.
  bool performDragOperation(const QMimeData& data) override {
    active = false;
    ++imports;
    return canImportPasteboard(data);
  }
  bool active = false;
  int imports = 0;
};

TEST_F(TextEditing, ImagesDroppedOnTheEditorGoToTheWindowAndTextIsInserted) {
  FakeEditorWindow window;
  // The editor looks for its drop target among the windows above it, so the base is placed inside
  // the fake before the editor opens.
  host.base->setParent(&window);
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  AnnotationTextView* editor = canvas.textEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->dropTarget(), &window);
  const QPointF inside = editor->rect().center();

  QMimeData image;
  image.setImageData(QImage(4, 4, QImage::Format_ARGB32));
  QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &image, Qt::LeftButton, {});
  QCoreApplication::sendEvent(editor, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(window.active);
  QDropEvent dropImage(inside, Qt::CopyAction, &image, Qt::LeftButton, {});
  QCoreApplication::sendEvent(editor, &dropImage);
  EXPECT_EQ(window.imports, 1);
  EXPECT_FALSE(window.active);
  // The image went to the window and left no trace in the text.
  EXPECT_EQ(editor->string(), QString());

  QMimeData text;
  text.setText(QStringLiteral("dropped"));
  QDragEnterEvent enterText(inside.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, {});
  QCoreApplication::sendEvent(editor, &enterText);
  EXPECT_TRUE(enterText.isAccepted());
  QDropEvent dropText(inside, Qt::CopyAction, &text, Qt::LeftButton, {});
  QCoreApplication::sendEvent(editor, &dropText);
  // Still 1: the editor kept the text drop for itself and inserted it.
  EXPECT_EQ(window.imports, 1);
  EXPECT_EQ(editor->string(), QStringLiteral("dropped"));
  EXPECT_EQ(canvas.textDraft()->text, QStringLiteral("dropped"));
  canvas.commitTextEditing();
  // The base belongs to the host's unique_ptr, while a parent deletes its children. The fake
  // window is destroyed at the end of this body, so the base has to leave it first or it would be
  // deleted twice.
  host.base->setParent(nullptr);
}

// The host's base is a plain widget and no drop target, so there is nobody to hand the image to
// and the drag is turned down on entry.
TEST_F(TextEditing, WithoutAnEditorWindowAnImageDropIsRefused) {
  canvas.setDrawingTool(Tool::text);
  press({300, 200});
  AnnotationTextView* editor = canvas.textEditor();
  QMimeData image;
  image.setImageData(QImage(4, 4, QImage::Format_ARGB32));
  QDragEnterEvent enter(editor->rect().center(), Qt::CopyAction, &image, Qt::LeftButton, {});
  QCoreApplication::sendEvent(editor, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

// --- Resizing ---

struct HandleRow {
  // 0 to 3 are the corners in order around the box; 4 and 5 are the side handles.
  int handle;
  double rotation;
  const char* undoName;
};

// Reuses the text fixture's helpers and adds one row of handle, rotation and expected undo name
// per run.
class TextResizing : public TextEditing, public ::testing::WithParamInterface<HandleRow> {};

TEST_P(TextResizing, TheFixedCornerStaysOnScreen) {
  const HandleRow row = GetParam();
  Annotation a = text(QStringLiteral("Resize me please"));
  a.textRotation = row.rotation;
  add(a);
  canvas.setSelectedID(a.id);
  const std::vector<QPointF> handles = canvas.textHandles();
  ASSERT_EQ(handles.size(), 6u);
  // The point that must not move. For a corner it is the opposite one: handle 2 gives (2 + 2) % 4
  // = 0, and handle 0 gives 2. For a side handle it is a corner of the far side: 1 for handle 4, 0
  // for handle 5.
  const int fixed = row.handle >= 4 ? (row.handle == 4 ? 1 : 0) : (row.handle + 2) % 4;
  const QPointF fixedBefore = handles[fixed];
  const QPointF grab = handles[row.handle];
  ASSERT_EQ(canvas.textResizeHandle(grab), std::optional(row.handle));
  canvas.mouseDown({grab, {}, 1});
  ASSERT_TRUE(canvas.textResize().has_value());
  // The middle of a diagonal is the box's centre at any rotation.
  const QPointF centre = (handles[0] + handles[2]) / 2;
  // Pulls the handle away from the centre by 30 % of its distance, so the drag enlarges the box in
  // the rotated rows too.
  const QPointF outward = grab + (grab - centre) * 0.3;
  canvas.mouseDragged({outward, {}, 1});
  const std::vector<QPointF> during = canvas.textHandles();
  // Compared on screen, in canvas coordinates. In a rotated box the centre moves as the size
  // changes, so the box's position has to be corrected for the corner to stay put.
  EXPECT_NEAR(during[fixed].x(), fixedBefore.x(), 0.75);
  EXPECT_NEAR(during[fixed].y(), fixedBefore.y(), 0.75);
  canvas.mouseUp({outward, {}, 1});
  EXPECT_EQ(document.undo().undoActionName(), row.undoName);
  const Annotation& after = *stored(a.id);
  // Corner handles scale the font, which is recorded as "Size Text"; side handles change the width
  // and are recorded as "Stretch Text".
  if (row.handle < 4)
    EXPECT_GT(after.fontSize, a.fontSize);
  else
    EXPECT_GT(after.end.x - after.start.x, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, TextResizing,
    ::testing::Values(HandleRow{2, 0, "Size Text"}, HandleRow{0, 0, "Size Text"},
                      HandleRow{5, 0, "Stretch Text"}, HandleRow{4, 0, "Stretch Text"},
                      HandleRow{2, 30, "Size Text"}, HandleRow{5, -45, "Stretch Text"}));

TEST_F(TextEditing, AResizeWhileEditingRecordsNothingUntilTheCommit) {
  const Annotation a = add(text(QStringLiteral("Resize me")));
  canvas.setSelectedID(a.id);
  canvas.beginTextEditing(a, true);
  const std::uint64_t before = undoDepth();
  const std::vector<QPointF> handles = canvas.textHandles();
  canvas.mouseDown({handles[2], {}, 1});
  // isDraft marks a resize of the open editor's draft, as opposed to one of a stored annotation.
  ASSERT_TRUE(canvas.textResize() && canvas.textResize()->isDraft);
  canvas.mouseDragged({handles[2] + QPointF(40, 30), {}, 1});
  canvas.mouseUp({handles[2] + QPointF(40, 30), {}, 1});
  // The larger font lives in the draft alone until now, so the document's revision has not moved.
  EXPECT_EQ(undoDepth(), before);
  ASSERT_NE(canvas.textEditor(), nullptr);
  EXPECT_GT(canvas.textDraft()->fontSize, a.fontSize);
  canvas.commitTextEditing();
  // The resize becomes part of the edit: one "Edit Text" step and no "Size Text" of its own.
  EXPECT_EQ(document.undo().undoActionName(), "Edit Text");
  EXPECT_GT(stored(a.id)->fontSize, a.fontSize);
}

// --- Agreement with the renderer ---

struct LayoutRow {
  const char* font;
  double fontSize;
  TextAlignment alignment;
  TextBannerStyle banner;
  double rotation;
  const char* text;
};

// Runs one comparison per font, alignment, banner and rotation, with the text fixture's helpers.
class EditorLayout : public TextEditing, public ::testing::WithParamInterface<LayoutRow> {};

// The editor's baselines and line starts, taken back to image units through
// its frame's turn, agree with the renderer's layout of the same draft.
TEST_P(EditorLayout, LinesSitWhereTheRendererDrawsThem) {
  const LayoutRow row = GetParam();
  Annotation a = text(QString::fromUtf8(row.text));
  a.fontName = QString::fromUtf8(row.font);
  // The wanted font size is turned into a percentage for this image's dimensions, which
  // normalizing then works from.
  a.textSizePercent = TextSizing::percent(row.fontSize, document.snapshot().imageSize().width,
                                          document.snapshot().imageSize().height);
  a.textAlignment = row.alignment;
  a.textBanner = row.banner;
  a.textRotation = row.rotation;
  a = document.snapshot().normalizedAnnotation(a);
  add(a);
  canvas.setSelectedID(a.id);
  canvas.beginTextEditing(a, true);
  AnnotationTextView* body = canvas.textEditor();
  ASSERT_NE(body, nullptr);
  const Annotation draft = *canvas.textDraft();

  std::vector<std::pair<AnnotationTextView*, OutlinedTextLayoutManager::LineFragment>> lines;
  // The title's lines go first, in the order in which textLineRects lists its baselines; the pairs
  // below are matched by index.
  if (body->titleEditor) {
    for (const auto& f : body->titleEditor->layoutManager().lineFragments()) {
      lines.emplace_back(body->titleEditor, f);
    }
  }
  for (const auto& f : body->layoutManager().lineFragments()) lines.emplace_back(body, f);
  const std::vector<double> baselines = CompositionRenderer::textLineRects(draft);
  ASSERT_EQ(lines.size(), baselines.size());

  // The renderer's baselines are those of the unrotated box, while the editor's points come back
  // turned. The inverse rotation brings both into the same space.
  const AffineTransform unturn = CompositionRenderer::textRotationTransform(draft).inverted();
  // A hundredth of an image unit: both sides lay out the same frame; what is
  // left is the round trip through the view transforms.
  constexpr double tolerance = 0.01;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    AnnotationTextView* view = lines[i].first;
    // The baseline is measured from the text container, so the container's origin is added before
    // mapping through the view's frame.
    const QPointF local = view->textContainerOrigin() + QPointF(0, lines[i].second.baseline);
    const Point image = canvas.imagePoint(view->localToCanvas().map(local)).applying(unturn);
    EXPECT_NEAR(image.y, baselines[i], tolerance) << "line " << i;
  }
  const Rect container = CompositionRenderer::textContainerRect(draft);
  const QPointF bodyOrigin =
      body->localToCanvas().map(QPointF(body->textContainerInset().width(), 0));
  const Point bodyImage = canvas.imagePoint(bodyOrigin).applying(unturn);
  // With a title the body editor covers just part of the draft, so its left edge isn't compared
  // with the whole draft's container.
  if (!body->titleEditor) {
    EXPECT_NEAR(bodyImage.x, container.minX(), tolerance);
    // Line rectangles: the editor's glyph bounds are the renderer's layout rect.
    const Rect layout = CompositionRenderer::textLayoutRect(draft);
    const Rect glyphs = body->layoutManager().frame()->glyphBounds();
    // Banners and underlines can make the renderer's rectangle differ from the bare glyph bounds,
    // so the sizes are compared for plain text alone.
    if (!layout.isNull() && draft.textBanner == TextBannerStyle::none && !draft.underline) {
      EXPECT_NEAR(glyphs.width(), layout.width(), tolerance);
      EXPECT_NEAR(glyphs.height(), layout.height(), tolerance);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, EditorLayout,
    ::testing::Values(
        LayoutRow{"Impact", 40, TextAlignment::left, TextBannerStyle::none, 0, "Plain text"},
        LayoutRow{"Impact", 64, TextAlignment::center, TextBannerStyle::none, 0,
                  "Two lines\nof text that wrap around the box edge"},
        LayoutRow{"Kalam", 48, TextAlignment::left, TextBannerStyle::none, 0, "Hand\nwritten"},
        LayoutRow{"Kalam", 48, TextAlignment::right, TextBannerStyle::none, 25, "Hand\nwritten"},
        LayoutRow{"Helvetica", 36, TextAlignment::right, TextBannerStyle::none, 0,
                  "Right aligned\nlines"},
        LayoutRow{"Helvetica", 36, TextAlignment::left, TextBannerStyle::pill, -30, "Pill"},
        LayoutRow{"Helvetica", 30, TextAlignment::center, TextBannerStyle::gradientText, 0,
                  "Gradient"},
        LayoutRow{"Impact", 40, TextAlignment::left, TextBannerStyle::comicBurst, 10, "Boom"},
        LayoutRow{"Helvetica", 30, TextAlignment::left, TextBannerStyle::titleInfo, 0,
                  "Description line"},
        LayoutRow{"Helvetica", 30, TextAlignment::left, TextBannerStyle::lockCard, 15, "Locked"}));

// --- The layout manager's glyph passes ---

struct Painted {
  // Pixel counts of one drawing: dark ones for the letters, light ones for the outline.
  int ink = 0;
  int outline = 0;
};

Painted paint(OutlinedTextLayoutManager& layout) {
  Expected<GraphicsContext, BitmapError> made = GraphicsContext::create(400, 200);
  GraphicsContext context = std::move(made.value());
  // Flips the y axis so that it runs down from the top: a point at y 10 lands at 200 − 10 = 190 in
  // the context's upward coordinates.
  context.translateBy(0, 200);
  context.scaleBy(1, -1);
  layout.drawGlyphs(context, QPointF(10, 10));
  Painted painted;
  const QImage& image = context.image();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Skips faint edge pixels, so soft edges are not counted as ink or outline. Colours between
      // the two limits are left out as well.
      if (c.alpha() < 200) continue;
      if (c.red() > 200 && c.green() > 200)
        ++painted.outline;
      else if (c.red() < 60 && c.green() < 60)
        ++painted.ink;
    }
  }
  return painted;
}

// Draws the same layout three times, plain, outlined and with a painter installed. Both properties
// are set after the text, so they have to take effect on the next draw.
TEST(OutlinedTextLayoutManagerTest, OutlinesWidenTheGlyphsAndThePainterReplacesThem) {
  registerFonts();
  OutlinedTextLayoutManager layout;
  TextAttributes attributes;
  attributes.face = FontRegistry::face(QStringLiteral("Helvetica"));
  attributes.fontSize = 40;
  attributes.foreground = TextColor{0, 0, 0, 1};
  attributes.underline = true;
  layout.setTextStorage(QStringLiteral("Quill  "), attributes);
  layout.setContainer(380, 1);
  const Painted plain = paint(layout);
  EXPECT_GT(plain.ink, 100);
  EXPECT_EQ(plain.outline, 0);

  layout.outlineWidth = 3;
  const Painted outlined = paint(layout);
  EXPECT_GT(outlined.outline, 100);
  // The fill covers the stroke's inner half: the ink keeps its weight.
  EXPECT_NEAR(outlined.ink, plain.ink, plain.ink * 0.15);

  bool painterCalled = false;
  layout.illustratedPainter = [&](GraphicsContext&) { painterCalled = true; };
  const Painted replaced = paint(layout);
  EXPECT_TRUE(painterCalled);
  // A painter takes over the whole drawing. This one paints nothing, so neither ink nor outline
  // may appear.
  EXPECT_EQ(replaced.ink + replaced.outline, 0);
  EXPECT_EQ(layout.glyphPass(), OutlinedTextLayoutManager::GlyphPass::combined);
}

TEST(OutlinedTextLayoutManagerTest, OnlyACappedKalamFirstLineGrowsByTheExcess) {
  registerFonts();
  struct Row {
    const char* font;
    // 0 stands for no cap. The excess appears for Kalam with a cap of 40, and not for Kalam
    // uncapped or for another font with the same cap.
    double maximumLineHeight;
    bool grows;
  };
  for (const Row row :
       {Row{"Kalam", 40, true}, Row{"Kalam", 0, false}, Row{"Helvetica", 40, false}}) {
    OutlinedTextLayoutManager layout;
    TextAttributes attributes;
    attributes.face = FontRegistry::face(QString::fromUtf8(row.font));
    attributes.fontSize = 40;
    attributes.lineSpacing.maximumLineHeight = row.maximumLineHeight;
    layout.setTextStorage(QStringLiteral("one\ntwo"), attributes);
    // Laid out at scale 2, which is why the frame's values are doubled in the checks below.
    layout.setContainer(500, 2);
    const double excess = layout.handwritingLineHeightExcess();
    EXPECT_EQ(excess > 0, row.grows) << row.font;
    const auto lines = layout.lineFragments();
    ASSERT_EQ(lines.size(), 2u);
    // Every baseline moves down by the excess (the view moves the container
    // up by as much), and the first fragment reaches the excess higher.
    const auto frame = layout.frame();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The frame measures y upwards in a box 1,000,000 high, so the subtraction gives the
      // distance from its top. An origin at 999,960 means 40 down, or 80 at scale 2, and the
      // fragment's baseline is that plus the excess.
      EXPECT_NEAR(lines[i].baseline - excess, (1'000'000 - frame->lines()[i].origin.y) * 2, 1e-6);
    }
    // The fragment has to cover the first line's full ascent even after the baseline moved down,
    // or the tops of the letters would fall outside it.
    EXPECT_LE(lines[0].rect.top(),
              lines[0].baseline - excess - frame->lines()[0].ascent * 2 + 1e-6);
  }
}

// Feeds in NaN and infinity at each entry: font size, container width, scale, frame and rotation.
TEST(OutlinedTextLayoutManagerTest, NonFiniteGeometryLaysNothingOutAndNeverReachesQt) {
  registerFonts();
  OutlinedTextLayoutManager layout;
  TextAttributes attributes;
  attributes.fontSize = std::nan("");
  layout.setTextStorage(QStringLiteral("text"), attributes);
  layout.setContainer(std::numeric_limits<double>::infinity(), std::nan(""));
  EXPECT_TRUE(layout.lineFragments().empty());
  // A scale that is not a number falls back to 1 instead of spreading through later arithmetic.
  EXPECT_EQ(layout.scale(), 1);
  AnnotationTextView view;
  view.setFrame(QRectF(std::nan(""), 0, 10, 10));
  view.setFrameRotation(std::numeric_limits<double>::infinity());
  // The unusable rotation leaves the angle at 0, and the frame holding a NaN leaves the view with
  // a null frame.
  EXPECT_EQ(view.frameRotation(), 0);
  EXPECT_TRUE(view.frame().isNull());
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Screenshots for looking at: the open editor and the committed annotation
// at the same place, side by side, when QUILLMARK_SCREENSHOT_DIR is set.
TEST_F(TextEditing, ScreenshotsOfTheEditorAndTheCommittedText) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  // Skipped in ordinary runs, because the images are meant for the eye and nothing is compared
  // here.
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  struct Row {
    const char* name;
    TextBannerStyle banner;
    double rotation;
    bool underline;
  };
  const Row rows[] = {{"plain", TextBannerStyle::white, 0, false},
                      {"outlined", TextBannerStyle::none, 0, true},
                      {"gradient", TextBannerStyle::gradientText, 0, false},
                      {"illustrated", TextBannerStyle::comicBurst, 0, false},
                      {"rotated", TextBannerStyle::pill, -18, false},
                      {"lockcard", TextBannerStyle::lockCard, 0, false},
                      {"shadow", TextBannerStyle::shadow, 0, false}};
  host.base->resize(900, 560);
  host.base->show();
  QCoreApplication::processEvents();
  for (const Row& row : rows) {
    Annotation a = text(QStringLiteral("Ship it\ntoday"), {700, 380});
    a.end.y = a.start.y + 160;
    a.textBanner = row.banner;
    a.textRotation = row.rotation;
    a.underline = row.underline;
    // The lock card gets a fixed title, so both halves of its picture show the same heading.
    if (row.banner == TextBannerStyle::lockCard) a.bannerTitle = QStringLiteral("Release");
    a = document.snapshot().normalizedAnnotation(a);
    add(a);
    canvas.setSelectedID(a.id);
    canvas.beginTextEditing(a, true);
    // An empty range sets the caret and clears any selection, whose highlight would cover the text
    // in the picture.
    canvas.textEditor()->setSelectedRange(4, 0);
    QCoreApplication::processEvents();
    // 120 units of surroundings above and to the left of the box, cut to the base's area so that
    // the grab holds no empty strip.
    const QRect area = canvas.viewRect(Rect(a.start.x - 120, a.start.y - 120, 720, 420))
                           .toAlignedRect()
                           .intersected(host.base->rect());
    // Has to be taken before the commit closes the editor; the same area is grabbed again
    // afterwards.
    const QImage open = host.base->grab(area).toImage();
    canvas.commitTextEditing();
    canvas.markForDisplay();
    QCoreApplication::processEvents();
    const QImage committed = host.base->grab(area).toImage();
    // Both pictures side by side, with a black gap of 8 pixels between them.
    QImage pair(open.width() * 2 + 8, open.height(), QImage::Format_ARGB32);
    pair.fill(Qt::black);
    QPainter painter(&pair);
    painter.drawImage(0, 0, open);
    painter.drawImage(open.width() + 8, 0, committed);
    // The painter is ended before saving, so the image is no longer being painted on when it is
    // written.
    painter.end();
    pair.save(QString::fromUtf8(folder) +
              QStringLiteral("/text-%1.png").arg(QString::fromUtf8(row.name)));
    // Clears the annotation away, so the next row's pictures show one text alone.
    document.deleteAnnotation(a.id);
  }
}

}  // namespace
}  // namespace quillmark
