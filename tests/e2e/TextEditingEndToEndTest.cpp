// In-place text editing in a real window, driven by xdotool as a user would:
// typing a new text, reopening it with a double click, dragging a corner
// handle and a lock card banner whose title and body Tab switches between.

#include "app/canvas/AnnotationTextView.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextLayout.h"
#include "app/settings/AppSettings.h"
#include "tests/app/canvas/CanvasTestHost.h"
#include "tests/e2e/CanvasDriving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>

namespace quillmark {
namespace {

using e2e::pump;
using e2e::xdotool;

class TextEditingEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    host = e2e::showCanvasHost();
  }

  QPoint screen(QPointF view) const { return host->canvas->mapToGlobal(view).toPoint(); }
  void moveTo(QPointF view) {
    const QPoint p = screen(view);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}));
  }
  void click(QPointF view, int repeat = 1) {
    moveTo(view);
    ASSERT_TRUE(xdotool({"click", "--repeat", QString::number(repeat), "--delay", "80", "1"}));
  }
  void type(const char* text) { ASSERT_TRUE(xdotool({"type", "--delay", "20", text})); }
  void key(const char* name) { ASSERT_TRUE(xdotool({"key", name})); }
  const Annotation& only() const { return host->document->annotations().front(); }

  std::unique_ptr<CanvasTestHost> host;
};

TEST_F(TextEditingEndToEnd, TypeReopenResizeAndATitleBanner) {
  AnnotationCanvas& canvas = *host->canvas;
  CaptureDocument& document = *host->document;
  canvas.setDrawingTool(Tool::text);

  // A new text: two lines, then Escape keeps them.
  click(canvas.viewPoint({400, 300}));
  ASSERT_NE(canvas.textEditor(), nullptr);
  type("Hello");
  key("Return");
  type("World");
  key("Escape");
  ASSERT_EQ(document.annotations().size(), 1u);
  EXPECT_EQ(only().text, QStringLiteral("Hello\nWorld"));
  EXPECT_EQ(canvas.textEditor(), nullptr);

  // A double click reopens it with the caret under the click.
  const Annotation shown = document.snapshot().normalizedAnnotation(only());
  const Rect lines = CompositionRenderer::textLayoutRect(shown);
  const QPointF endOfFirstLine = canvas.viewPoint({lines.maxX() - 2, lines.minY() + 4});
  click(endOfFirstLine, 2);
  ASSERT_NE(canvas.textEditor(), nullptr);
  type("!");
  key("Escape");
  EXPECT_EQ(only().text, QStringLiteral("Hello!\nWorld"));
  EXPECT_EQ(document.undo().undoActionName(), "Edit Text");

  // Selected again, its bottom-right corner dragged outward scales the text.
  const double fontSize = only().fontSize;
  click(canvas.viewPoint({lines.midX(), lines.midY()}));
  ASSERT_EQ(canvas.selectedID(), std::optional(only().id));
  ASSERT_EQ(canvas.textEditor(), nullptr);
  const std::vector<QPointF> handles = canvas.textHandles();
  ASSERT_EQ(handles.size(), 6u);
  moveTo(handles[2]);
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  moveTo(handles[2] + QPointF(30, 20));
  moveTo(handles[2] + QPointF(60, 40));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  EXPECT_EQ(document.undo().undoActionName(), "Size Text");
  EXPECT_GT(only().fontSize, fontSize);

  // A lock card: the title is typed over, Tab moves to the body.
  canvas.setSelectedID(std::nullopt);
  document.deleteAnnotation(only().id);
  host->settings->setTextBanner(TextBannerStyle::lockCard);
  canvas.setDrawingTool(Tool::text);
  click(canvas.viewPoint({300, 250}));
  ASSERT_NE(canvas.textEditor(), nullptr);
  type("Release");
  key("Tab");
  EXPECT_EQ(canvas.activeTextArea(), canvas.textEditor());
  type(" notes");
  key("Escape");
  ASSERT_EQ(document.annotations().size(), 1u);
  EXPECT_EQ(only().bannerTitle, std::optional(QStringLiteral("Release")));
  EXPECT_EQ(only().text, QStringLiteral("Description notes"));
}

}  // namespace
}  // namespace quillmark
