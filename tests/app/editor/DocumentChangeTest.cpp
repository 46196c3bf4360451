/*
 * Checks how the difference between two document snapshots is classified, and how a live editor
 * reacts when its document or settings change. The first test calls the classifier directly on
 * altered copies of one snapshot and needs no editor. The others build a fresh editor fixture, act
 * through the document, its undo manager or the settings, and read the result back from the
 * canvas, container, window or appearance manager. They run no event loop in between, so the
 * editor has to have caught up by the time the changing call returns.
 */
#include "tests/app/editor/EditorTestSupport.h"

#include "app/canvas/CanvasContainer.h"
#include "app/chrome/EditorActionButton.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/appearance/AppearanceManager.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(DocumentChange, ClassifiesSnapshotPairs) {
  const std::shared_ptr<CaptureDocument> document = makeTestDocument();
  const CaptureSnapshot base = document->snapshot();
  struct Row {
    const char* name;
    std::function<void(CaptureSnapshot&)> change;
    DocumentChangeKind kind;
  };
  const std::vector<Row> rows = {
      {"corner radius", [](CaptureSnapshot& s) { s.composition.cornerRadius += 6; },
       DocumentChangeKind::geometryOnly},
      {"inner radius", [](CaptureSnapshot& s) { s.composition.innerCornerRadius = 2.0; },
       DocumentChangeKind::geometryOnly},
      {"floating shadow", [](CaptureSnapshot& s) { s.composition.floatingShadow = 0.4; },
       DocumentChangeKind::geometryOnly},
      {"crop offset", [](CaptureSnapshot& s) { s.composition.cropOffset.x += 5; },
       DocumentChangeKind::cropPanOnly},
      {"radius and padding",
       [](CaptureSnapshot& s) {
         // Radius alone is geometryOnly but padding alone is general, so the wider kind wins for
         // the pair.
         s.composition.cornerRadius += 6;
         s.composition.padding += 4;
       },
       DocumentChangeKind::general},
      {"crop and radius",
       [](CaptureSnapshot& s) {
         // Crop offset and radius each have a narrow kind of their own; together they fit neither,
         // so the pair is general.
         s.composition.cropOffset.y += 3;
         s.composition.cornerRadius += 1;
       },
       DocumentChangeKind::general},
      {"padding", [](CaptureSnapshot& s) { s.composition.padding += 4; },
       DocumentChangeKind::general},
      {"annotations",
       [](CaptureSnapshot& s) {
         s.annotations.push_back(Annotation(Tool::arrow, {1, 1}, {40, 40}));
       },
       DocumentChangeKind::general},
      {"density", [](CaptureSnapshot& s) { s.density = 2; }, DocumentChangeKind::general},
      {"image", [](CaptureSnapshot& s) { s.image = makeTestDocument()->snapshot().image; },
       DocumentChangeKind::general},
      {"identifier with radius",
       [](CaptureSnapshot& s) {
         // A new identifier outweighs the radius change, which would be geometryOnly by itself.
         s.id = Uuid::random();
         s.composition.cornerRadius += 1;
       },
       DocumentChangeKind::general},
      {"nothing", [](CaptureSnapshot&) {}, DocumentChangeKind::general},
  };
  for (const Row& row : rows) {
    // A fresh copy per row keeps one row's change out of the next.
    CaptureSnapshot changed = base;
    row.change(changed);
    EXPECT_EQ(classifyDocumentChange(base, changed), row.kind) << row.name;
  }
  // With no earlier snapshot there is nothing to compare against, so the answer is the widest
  // kind.
  EXPECT_EQ(classifyDocumentChange(std::nullopt, base), DocumentChangeKind::general);
}

TEST(DocumentChange, AnImageChangeClearsTheSelection) {
  EditorFixture fixture;
  const Annotation arrow(Tool::arrow, {20, 20}, {120, 90});
  fixture.document->addAnnotation(arrow);
  fixture.canvas().setSelectedID(arrow.id);
  ASSERT_TRUE(fixture.canvas().selectedAnnotation());

  // An edit keeps the selection.
  Composition composition = fixture.document->composition();
  composition.padding += 8;
  fixture.document->setComposition(composition);
  EXPECT_TRUE(fixture.canvas().selectedAnnotation());

  // The subtitle check below reads this size back as 320 × 200 px.
  QImage other(320, 200, QImage::Format_ARGB32_Premultiplied);
  other.fill(Qt::red);
  fixture.document->replaceContents(CaptureDocument::Contents{ImageRef::make(other)},
                                    "Replace Image");
  EXPECT_FALSE(fixture.canvas().selectedID());
  EXPECT_EQ(fixture.editor->container().magnification(), 1);
  EXPECT_EQ(fixture.window().property("subtitle").toString(), QString::fromUtf8("320 × 200 px"));
  // The snapshot the editor remembers must have moved on to the same image the document now holds.
  EXPECT_EQ(fixture.editor->lastObservedSnapshot()->image, fixture.document->snapshot().image);
}

TEST(DocumentChange, TheToolFollowsAShapeChangedByUndo) {
  EditorFixture fixture;
  Annotation shape(Tool::rectangle, {20, 20}, {120, 90});
  fixture.document->addAnnotation(shape);
  fixture.canvas().setSelectedID(shape.id);
  fixture.editor->selectionDidChange();
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::rectangle);

  // The copy keeps the shape's id, so the update replaces the selected annotation instead of
  // adding a second one.
  Annotation circle = shape;
  circle.tool = Tool::circle;
  fixture.document->updateAnnotation(circle, "Circle");
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::circle);
  // One step back reverts only the "Circle" update; the shape itself stays in the document and
  // selected.
  fixture.document->undo().undo();
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::rectangle);
  EXPECT_TRUE(fixture.editor->controls().at(Tool::rectangle)->state());
  // The drawing tool stays what the user chose.
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::arrow);
}

TEST(DocumentChange, AppearanceFollowsTheSetting) {
  EditorFixture fixture;
  // Testing dark and then light means the starting appearance cannot satisfy both checks by
  // itself.
  fixture.settings->setAppearance(1);
  EXPECT_EQ(AppearanceManager::shared().effectiveAppearance(&fixture.window()), Appearance::dark);
  fixture.settings->setAppearance(0);
  EXPECT_EQ(AppearanceManager::shared().effectiveAppearance(&fixture.window()), Appearance::light);
}

}  // namespace
}  // namespace quillmark
