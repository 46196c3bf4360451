// A capture holds at most AnnotationLimit::maximumAnnotations annotations: at
// the limit the editor refuses one more, however it would be added, and says
// so; what the last capture keeps of it is read back at the next start.

#include "tests/app/editor/EditorTestSupport.h"

#include "app/model/AnnotationLimit.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/LastCaptureStore.h"
#include "app/render/PNGCompression.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include <filesystem>
#include <functional>

namespace quillmark {
namespace {

const QString limitText = QStringLiteral(
    "This capture holds 20,000 annotations, the most one capture can hold. Delete some to add "
    "another.");

LastCaptureStore::PNGEncoder pngEncoder() {
  return [](const QImage& image) -> Expected<QByteArray, std::string> {
    Expected<QByteArray, RenderError> data = PNGCompression::pngData(image);
    if (!data) return unexpected(std::string(errorDescription(data.error())));
    return *data;
  };
}

// Small squares in the top-left corner, away from where the rows draw.
std::shared_ptr<CaptureDocument> documentWith(std::size_t count) {
  std::vector<Annotation> annotations;
  annotations.reserve(count);
  for (std::size_t index = 0; index < count; ++index)
    annotations.emplace_back(Tool::rectangle, Point{4, 4}, Point{10, 10});
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 90, 160));
  return CaptureDocument::make(CaptureDocument::Setup{.image = ImageRef::make(std::move(image)),
                                                      .annotations = std::move(annotations),
                                                      .isScreenCapture = true});
}

void drag(AnnotationCanvas& canvas, Point from, Point to) {
  canvas.mouseDown({canvas.viewPoint(from), {}, 1});
  canvas.mouseDragged({canvas.viewPoint(to), {}, 1});
  canvas.mouseUp({canvas.viewPoint(to), {}, 1});
}

std::vector<QString> alertTexts(QWidget& window) {
  std::vector<QString> texts;
  for (const QMessageBox* alert : window.findChildren<QMessageBox*>())
    texts.push_back(alert->informativeText());
  return texts;
}

struct Row {
  const char* name;
  std::function<void(EditorFixture&)> add;
};

const Row rows[] = {
    {"a rectangle drawn",
     [](EditorFixture& fixture) {
       fixture.canvas().setDrawingTool(Tool::rectangle);
       drag(fixture.canvas(), {150, 100}, {260, 200});
     }},
    {"a counter placed",
     [](EditorFixture& fixture) {
       fixture.canvas().setDrawingTool(Tool::counter);
       fixture.canvas().mouseDown({fixture.canvas().viewPoint({200, 150}), {}, 1});
       fixture.canvas().mouseUp({fixture.canvas().viewPoint({200, 150}), {}, 1});
     }},
    {"a text begun",
     [](EditorFixture& fixture) {
       fixture.canvas().setDrawingTool(Tool::text);
       fixture.canvas().mouseDown({fixture.canvas().viewPoint({200, 150}), {}, 1});
       fixture.canvas().mouseUp({fixture.canvas().viewPoint({200, 150}), {}, 1});
       fixture.canvas().commitTextEditing();
     }},
    {"the selection duplicated",
     [](EditorFixture& fixture) {
       fixture.canvas().setSelectedID(fixture.document->annotations().back().id);
       fixture.canvas().duplicateSelection();
     }},
};

class FullCapture : public ::testing::Test {
 protected:
  LastCaptureStore::SaveResult flush(LastCaptureStore& store) {
    std::optional<LastCaptureStore::SaveResult> result;
    startTask([&]() -> Task<> { result = co_await store.flush(); });
    loop.runUntilIdle();
    return result.value_or(unexpected(std::string("flush did not finish")));
  }
  std::shared_ptr<CaptureDocument> restored() {
    const auto store = LastCaptureStore::make(file, pngEncoder());
    bool finished = false;
    startTask([&]() -> Task<> {
      co_await store->restore();
      finished = true;
    });
    loop.runUntilIdle();
    EXPECT_TRUE(finished);
    return store->trackedDocument();
  }

  TestLoop loop;
  std::filesystem::path file =
      test::makeTemporaryFolder("annotation-limit") / "Quillmark" / "LastCapture.plist";
};

TEST_F(FullCapture, RefusesOneMoreWithAnAlertAndIsReadBackAtTheNextStart) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(file);
    EditorFixture fixture(documentWith(AnnotationLimit::maximumAnnotations));
    fixture.window().show();
    const auto store = LastCaptureStore::make(file, pngEncoder());
    store->track(fixture.document);

    row.add(fixture);
    EXPECT_EQ(fixture.document->annotations().size(), AnnotationLimit::maximumAnnotations);
    EXPECT_EQ(alertTexts(fixture.window()), std::vector<QString>{limitText});
    // What the refused addition leaves to undo is no step past the limit.
    fixture.document->undo().undo();
    ASSERT_TRUE(flush(*store)) << "the last capture was not written";

    const std::shared_ptr<CaptureDocument> next = restored();
    ASSERT_TRUE(next) << "the last capture was not read back";
    EXPECT_EQ(next->annotations(), fixture.document->annotations());
    fixture.window().close();
    loop.runUntilIdle();
  }
}

// Below the limit the last one fits, and its undo and redo are written and
// read back with it.
TEST_F(FullCapture, TheLastAnnotationBelowTheLimitIsAddedAndItsHistoryReadBack) {
  EditorFixture fixture(documentWith(AnnotationLimit::maximumAnnotations - 1));
  fixture.window().show();
  const auto store = LastCaptureStore::make(file, pngEncoder());
  store->track(fixture.document);
  fixture.canvas().setDrawingTool(Tool::rectangle);
  drag(fixture.canvas(), {150, 100}, {260, 200});
  ASSERT_EQ(fixture.document->annotations().size(), AnnotationLimit::maximumAnnotations);
  EXPECT_TRUE(alertTexts(fixture.window()).empty());
  fixture.document->undo().undo();
  ASSERT_EQ(fixture.document->annotations().size(), AnnotationLimit::maximumAnnotations - 1);
  ASSERT_TRUE(flush(*store));

  const std::shared_ptr<CaptureDocument> next = restored();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->annotations().size(), AnnotationLimit::maximumAnnotations - 1);
  next->undo().redo();
  EXPECT_EQ(next->annotations().size(), AnnotationLimit::maximumAnnotations);
  fixture.window().close();
  loop.runUntilIdle();
}

}  // namespace
}  // namespace quillmark
