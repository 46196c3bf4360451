// A commit on a document that a real editor shows: the user undoes the whole
// assistant edit, selection included, in one step, and redoes it in one.

#include "EditToolsTestSupport.h"
#include "app/model/CaptureUndoManager.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::EditHarness;

TEST(EditorUndo, OneUndoRestoresAnnotationsCompositionAndSelectionAndOneRedoReappliesThem) {
  EditHarness harness;
  // Two rectangles are needed: one to duplicate and another to hold the selection beforehand.
  EditorFixture editor(test::documentWithRectangles(2));
  const std::shared_ptr<CaptureDocument>& model = editor.document;
  harness.hold(model);
  // Selecting through the canvas's undoable call puts the selection change in the commit's undo
  // step. A plain setSelectedID here would leave undo with no earlier selection to bring back.
  harness.workspace.selectCommittedDuplicate = [&editor](const CaptureDocument&, const Uuid& id) {
    editor.canvas().selectWithUndo(id);
    return true;
  };
  const Uuid original = model->annotations()[0].id;
  const Uuid previous = model->annotations()[1].id;
  // Selects the rectangle that is not duplicated, so original, previous and duplicate are three
  // different ids and a wrong selection cannot pass by chance.
  editor.canvas().setSelectedID(previous);
  const std::vector<Annotation> annotationsBefore = model->annotations();
  const Composition compositionBefore = model->composition();

  const AutomationResponse staged =
      harness.edit(model, "S",
                   R"([{"op":"duplicate","id":")" + original.string() +
                       R"("},{"op":"composition","settings":{"padding":40}}])");
  ASSERT_FALSE(staged.error) << staged.json();
  const AutomationResponse committed = harness.commit(EditHarness::stageOf(staged), "C");
  ASSERT_FALSE(committed.error) << committed.json();
  const std::vector<Annotation> annotationsAfter = model->annotations();
  const Composition compositionAfter = model->composition();
  // Relies on the duplicate being appended last, after the two existing annotations.
  const Uuid duplicate = annotationsAfter.back().id;
  ASSERT_EQ(annotationsAfter.size(), 3u);
  // If padding 40 left the composition as it was, the undo and redo comparisons below would prove
  // nothing.
  ASSERT_NE(compositionAfter, compositionBefore);
  EXPECT_EQ(editor.canvas().selectedID(), duplicate);
  EXPECT_EQ(model->undo().undoActionName(), "Assistant Edit");
  // Two operations and a selection make one step; with more, the single undo below would restore
  // part of the edit.
  EXPECT_EQ(model->undo().undoStepCount(), 1u);

  ASSERT_TRUE(model->undo().undo());
  EXPECT_EQ(model->annotations(), annotationsBefore);
  EXPECT_EQ(model->composition(), compositionBefore);
  EXPECT_EQ(editor.canvas().selectedID(), previous);
  EXPECT_FALSE(model->undo().canUndo());
  EXPECT_EQ(model->undo().redoActionName(), "Assistant Edit");

  ASSERT_TRUE(model->undo().redo());
  EXPECT_EQ(model->annotations(), annotationsAfter);
  EXPECT_EQ(model->composition(), compositionAfter);
  EXPECT_EQ(editor.canvas().selectedID(), duplicate);
}

}  // namespace
}  // namespace quillmark
