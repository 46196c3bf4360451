// The redaction inspector in the editor as the shell opens it, driven by
// xdotool: a label typed into its field and confirmed with Return is one
// undo step, and Ctrl+Z restores the label as it was before typing.

#include "tests/e2e/EditorOptionsEndToEnd.h"

#include <QLineEdit>

namespace quillmark {
namespace {

using test::waitFor;
using test::xdotool;

class RedactionOptionsEndToEnd : public e2e::EditorOptionsEndToEnd {
 protected:
  RedactionOptionsEndToEnd() : EditorOptionsEndToEnd("redaction-options-e2e") {}
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    Annotation redaction(Tool::redact, {200, 200}, {700, 320});
    redaction.redactionTreatment = RedactionTreatment::labeled;
    ASSERT_NO_FATAL_FAILURE(open(
        redaction, [&] { return labelField() && labelField()->isEnabled(); },
        Opening{.fill = QColor(200, 210, 220)}));
  }

  QLineEdit* labelField() const {
    return dynamic_cast<QLineEdit*>(findViewWithTag(options().optionsRoot(), 4701));
  }
};

TEST_F(RedactionOptionsEndToEnd, ATypedLabelIsOneUndoStepAndUndoRemovesAllOfIt) {
  const std::optional<QString> before = shown().redactionLabelText;
  const QString fieldBefore = labelField()->text();
  const std::size_t steps = undo().undoStepCount();
  QLineEdit* field = labelField();
  ASSERT_TRUE(click(*field));
  ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
  ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "Top secret"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(waitFor([&] { return shown().redactionLabelText == QStringLiteral("Top secret"); }));
  test::settle(200);
  EXPECT_EQ(undo().undoStepCount(), steps + 1);
  EXPECT_EQ(options().editingRedactionLabel(), nullptr);
  // Ctrl+Z straight after Return, the keyboard where the confirmed field
  // left it: the whole label goes in one step, in the document and the field.
  ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
  ASSERT_TRUE(waitFor([&] { return shown().redactionLabelText == before; }));
  test::settle(200);
  EXPECT_EQ(undo().undoStepCount(), steps);
  ASSERT_NE(labelField(), nullptr);
  EXPECT_EQ(labelField()->text(), fieldBefore);
}

}  // namespace
}  // namespace quillmark
