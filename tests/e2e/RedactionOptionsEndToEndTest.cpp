// The redaction inspector in the editor as the shell opens it, driven by
// xdotool: a label typed into its field and confirmed with Return is one
// undo step, and undoing it restores the label as it was before typing.

#include "app/canvas/AnnotationCanvas.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>

#include <memory>

namespace quillmark {
namespace {

using test::waitFor;
using test::xdotool;

class RedactionOptionsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    controller = std::make_unique<AppController>(&settings, nullptr,
                                                 std::make_unique<test::NullHotKeyService>());
    QImage image(QSize(1200, 800), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 210, 220));
    document = CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))});
    Annotation redaction(Tool::redact, {200, 200}, {700, 320});
    redaction.redactionTreatment = RedactionTreatment::labeled;
    id = redaction.id;
    document->addAnnotation(redaction);
    controller->openEditor(document);
    ASSERT_TRUE(controller->editor());
    EditorWindowController& editor = *controller->editor();
    editor.selectTool(Tool::redact, true, true);
    editor.canvas().setSelectedID(id);
    editor.selectionDidChange();
    ASSERT_TRUE(waitFor([&] {
      return editor.window()->isActiveWindow() && labelField() && labelField()->isEnabled();
    }, 10000));
    test::settle(500);
  }

  QLineEdit* labelField() const {
    return dynamic_cast<QLineEdit*>(findViewWithTag(options().optionsRoot(), 4701));
  }
  Annotation shown() const {
    for (const Annotation& annotation : document->annotations()) {
      if (annotation.id == id) return annotation;
    }
    return Annotation(Tool::redact, {}, {});
  }
  EditorToolOptionsView& options() const { return controller->editor()->toolOptions(); }
  CaptureUndoManager& undo() const { return document->undo(); }

  UserDefaults defaults{"redaction-options-e2e"};
  AppSettings settings{defaults};
  std::unique_ptr<AppController> controller;
  std::shared_ptr<CaptureDocument> document;
  Uuid id;
};

TEST_F(RedactionOptionsEndToEnd, ATypedLabelIsOneUndoStepAndUndoRemovesAllOfIt) {
  const std::optional<QString> before = shown().redactionLabelText;
  const std::size_t steps = undo().undoStepCount();
  QLineEdit* field = labelField();
  auto* scroll = options().findChild<QScrollArea*>();
  if (scroll) scroll->ensureWidgetVisible(field, 0, 40);
  test::settle(200);
  const QPoint centre = field->mapToGlobal(field->rect().center());
  ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())}));
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
  ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "Top secret"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(waitFor([&] { return shown().redactionLabelText == QStringLiteral("Top secret"); }));
  test::settle(200);
  EXPECT_EQ(undo().undoStepCount(), steps + 1);
  EXPECT_EQ(options().editingRedactionLabel(), nullptr);
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(shown().redactionLabelText, before);
}

}  // namespace
}  // namespace quillmark
