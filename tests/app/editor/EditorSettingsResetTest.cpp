// "Reset All Settings" from the editor: the menu item and the confirmation
// sheet, a document changed under the sheet, the assistant's reset and the
// setup wizard's answers, each one undoable step.

#include "tests/app/editor/EditorTestSupport.h"

#include "app/editor/SetupWizardWindowController.h"
#include "app/chrome/ResetEditsConfirmation.h"
#include "app/model/CaptureUndoManager.h"
#include "shared/automation/AutomationFailure.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quillmark {
namespace {

// An editor whose settings and composition are away from their defaults,
// with one annotation, and a sheet that waits to be answered.
struct ResetFixture : EditorFixture {
  Annotation arrow{Tool::arrow, {20, 20}, {120, 90}};
  // The sheet's completion, kept until a test calls it. Whatever a test does before that call
  // happens while the sheet is up.
  std::function<void(bool)> answer;
  int sheets = 0;
  int setupRequests = 0;
  int wizardsShown = 0;

  ResetFixture() {
    // The value 61 serves as the mark of settings not yet reset: the checks below only ask whether
    // it is still there.
    settings->setFontSize(61);
    Composition custom = document->composition();
    custom.padding = 3;
    document->setComposition(custom);
    document->setAnnotations({arrow}, "Add Arrow");
    // The two edits above would otherwise count as undo steps. Starting from none lets a test
    // expect exactly one after a reset.
    document->undo().removeAllActions();
    editor->confirmReset = [this](QWidget& window, std::function<void(bool)> completion) {
      EXPECT_EQ(&window, editor->window());
      ++sheets;
      answer = std::move(completion);
    };
    // With this hook set, a confirmed reset asks it for the setup. The test with the real sheet
    // leaves it unset, and there the editor opens the wizard itself.
    editor->onSetupRequested = [this] { ++setupRequests; };
    editor->presentSetupWizard = [this](SetupWizardWindowController&) { ++wizardsShown; };
  }

  // True only when both halves took place. The composition is compared with the defaults of the
  // settings as they are now, so a reset of the document alone does not pass.
  bool wasReset() const {
    return settings->fontSize() != 61 && document->composition() == settings->compositionDefaults();
  }
  // The undo count is included so that a reset that was made and then taken back would not pass as
  // nothing having happened.
  bool untouched() const {
    return settings->fontSize() == 61 && document->composition().padding == 3 &&
           document->undo().undoStepCount() == 0;
  }
};

// Finds the item by its text, ellipsis included, and gives null when the menu has none. The
// fromUtf8 call is there because the ellipsis is not ASCII.
QAction* resetItem(QMenu& menu) {
  for (QAction* item : menu.actions()) {
    if (item->text() == QString::fromUtf8("Reset All Settings…")) return item;
  }
  return nullptr;
}

TEST(EditorSettingsReset, TheMenuItemAsksWithTheSheetAndIsOffWhileExporting) {
  ResetFixture fixture;
  std::unique_ptr<QMenu> menu(fixture.editor->makeDocumentActionsMenu());
  QAction* item = resetItem(*menu);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_EQ(fixture.sheets, 1);
  EXPECT_TRUE(fixture.untouched()) << "nothing before the answer";

  fixture.editor->setExporting(true);
  // The menu was built before the export began, so its items have to be validated again to show
  // the new state.
  fixture.editor->validateMenu(*menu);
  EXPECT_FALSE(item->isEnabled());
  // Calls the editor directly, past the disabled item, to show that the method refuses by itself.
  fixture.editor->resetAllSettings();
  EXPECT_EQ(fixture.sheets, 1) << "ignored while exporting";
}

// One way of answering the sheet. The meanwhile function may be empty, so it is tested before it
// is called.
struct Answer {
  const char* name;
  bool confirmed;
  // What happens while the sheet is up.
  std::function<void(ResetFixture&)> meanwhile;
  bool resets;
};

TEST(EditorSettingsReset, OnlyAConfirmedSheetOverAnUnchangedDocumentResets) {
  const std::vector<Answer> cases = {
      {"cancelled", false, {}, false},
      {"confirmed", true, {}, true},
      {"an annotation added meanwhile", true,
       [](ResetFixture& f) {
         f.document->setAnnotations({f.arrow, Annotation(Tool::text, {5, 5}, {50, 20})}, "Add");
       },
       false},
      {"an assistant's commit meanwhile", true,
       [](ResetFixture& f) {
         Composition framed = f.document->composition();
         framed.padding = 9;
         // A failed ASSERT here leaves only this lambda, not the test, so the case would go on
         // without the commit.
         ASSERT_TRUE(f.document->beginAutomationCommit(f.document->revision()));
         f.document->applyAutomationCommit(f.document->annotations(), framed, "Assistant edit");
         f.document->endAutomationCommit();
       },
       false},
      {"the editor closed meanwhile", true, [](ResetFixture& f) { f.editor->closeEditor(); },
       false},
      {"exporting meanwhile", true, [](ResetFixture& f) { f.editor->setExporting(true); }, false},
  };
  for (const Answer& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFixture fixture;
    fixture.editor->resetAllSettings();
    ASSERT_TRUE(fixture.answer);
    if (c.meanwhile) c.meanwhile(fixture);
    // Taken after the meanwhile step, since that step may change the composition itself. The
    // assistant's commit sets the padding to 9, and an ignored answer must leave that 9 and not
    // the earlier 3.
    const Composition before = fixture.document->composition();
    fixture.answer(c.confirmed);
    EXPECT_EQ(fixture.wasReset(), c.resets);
    EXPECT_EQ(fixture.setupRequests, c.resets ? 1 : 0) << "the setup is offered after a reset";
    if (!c.resets) {
      EXPECT_EQ(fixture.settings->fontSize(), 61);
      EXPECT_EQ(fixture.document->composition(), before);
    }
  }
}

TEST(EditorSettingsReset, AnAnswerAfterTheEditorIsGoneDoesNothing) {
  ResetFixture fixture;
  fixture.editor->resetAllSettings();
  std::function<void(bool)> answer = fixture.answer;
  // Destroys the editor while the sheet's completion is still held. The completion must notice
  // this by itself, because calling it afterwards is the whole test.
  fixture.editor.reset();
  answer(true);
  EXPECT_EQ(fixture.settings->fontSize(), 61);
  EXPECT_EQ(fixture.document->composition().padding, 3);
}

TEST(EditorSettingsReset, OneUndoStepForSettingsAndCompositionAnnotationsUntouched) {
  ResetFixture fixture;
  fixture.editor->resetAllSettings();
  fixture.answer(true);
  ASSERT_TRUE(fixture.wasReset());
  EXPECT_EQ(fixture.document->annotations(), std::vector<Annotation>{fixture.arrow});
  // The reset changes the settings and the composition, yet one step is counted, so a single undo
  // brings both back.
  EXPECT_EQ(fixture.document->undo().undoStepCount(), 1u);
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Reset All Settings");
  EXPECT_TRUE(fixture.editor->validateAction("undoAnnotation"));

  // Passing true undoes and false, further down, redoes.
  fixture.editor->performHistory(true);
  EXPECT_EQ(fixture.settings->fontSize(), 61);
  EXPECT_EQ(fixture.document->composition().padding, 3);
  EXPECT_EQ(fixture.document->annotations(), std::vector<Annotation>{fixture.arrow});

  fixture.editor->performHistory(false);
  EXPECT_TRUE(fixture.wasReset()) << "redo resets again";
  EXPECT_EQ(fixture.document->annotations(), std::vector<Annotation>{fixture.arrow});
}

TEST(EditorSettingsReset, TheRealSheetResetsAndOpensTheWizardWithoutAShellHook) {
  struct Case {
    const char* name;
    bool changeMeanwhile;
  };
  // Uses the plain EditorFixture, which leaves confirmReset alone, so the editor puts up its own
  // sheet and a real button is pressed.
  for (const Case c : {Case{"unchanged", false}, Case{"changed under the sheet", true}}) {
    SCOPED_TRACE(c.name);
    EditorFixture fixture;
    fixture.settings->setFontSize(61);
    int wizardsShown = 0;
    fixture.editor->presentSetupWizard = [&](SetupWizardWindowController&) { ++wizardsShown; };
    fixture.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window()));
    fixture.editor->resetAllSettings();
    auto* panel = fixture.window().findChild<ResetEditsPanel*>();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_TRUE(fixture.editor->isBusy()) << "the sheet is up";
    if (c.changeMeanwhile) {
      fixture.document->setAnnotations({Annotation(Tool::arrow, {1, 1}, {9, 9})}, "Add Arrow");
    }
    QPushButton* reset = nullptr;
    // The button is found by its label without an ellipsis, unlike the menu item that opens the
    // sheet.
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
      if (button->text() == "Reset All Settings") reset = button;
    }
    ASSERT_TRUE(reset);
    // Nothing runs the event loop after the click, so the sheet must close and the reset or
    // refusal must be complete when click returns.
    reset->click();
    EXPECT_FALSE(panel->isVisible());
    // Both sides are truth values: the font size must have changed exactly when the document did
    // not.
    EXPECT_EQ(fixture.settings->fontSize() != 61, !c.changeMeanwhile);
    EXPECT_EQ(wizardsShown, c.changeMeanwhile ? 0 : 1);
    EXPECT_EQ(fixture.editor->setupWizard() != nullptr, !c.changeMeanwhile);
  }
}

TEST(EditorSettingsReset, TheAssistantsResetAsksNothingAndClosesTheWizard) {
  ResetFixture fixture;
  fixture.editor->showSetupWizard();
  QPointer<SetupWizardWindowController> wizard = fixture.editor->setupWizard();
  ASSERT_TRUE(wizard);
  // The assistant's way in skips the sheet and the setup request, which is why both counters stay
  // at zero.
  fixture.editor->confirmedSettingsReset();
  EXPECT_TRUE(fixture.wasReset());
  EXPECT_EQ(fixture.sheets, 0);
  EXPECT_EQ(fixture.setupRequests, 0);
  EXPECT_EQ(fixture.editor->setupWizard(), nullptr);
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Reset All Settings");
  // Undone through the document's own manager, which must bring the settings back as well as the
  // composition.
  ASSERT_TRUE(fixture.document->undo().undo());
  EXPECT_EQ(fixture.settings->fontSize(), 61);

  fixture.editor->closeEditor();
  EXPECT_TRUE(refusesAssistantReset(*fixture.editor));
  // The undo above had restored 61, so the value still being there shows that the refused reset
  // changed nothing.
  EXPECT_EQ(fixture.settings->fontSize(), 61);
}

TEST(EditorSettingsReset, TheWizardsAnswersAreAnotherUndoableReset) {
  ResetFixture fixture;
  fixture.editor->showSetupWizard();
  SetupWizardWindowController* wizard = fixture.editor->setupWizard();
  fixture.editor->showSetupWizard();
  EXPECT_EQ(fixture.editor->setupWizard(), wizard) << "a second request only re-centres it";
  // The presenting hook runs for both requests although only one controller exists, so it must
  // cope with a wizard that is already up.
  EXPECT_EQ(fixture.wizardsShown, 2);

  // Moves away from the arrow first. Otherwise the check that the arrow is selected at the end
  // could pass without the wizard doing anything.
  fixture.editor->selectTool(Tool::text, true, false);
  const SetupChoices choices{.background = false, .arrow = ArrowPreset::marker, .dark = true};
  wizard->getStarted(choices);
  EXPECT_EQ(fixture.settings->arrowPreset(), ArrowPreset::marker);
  EXPECT_EQ(fixture.document->composition(), SetupChoices::composition(false));
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Reset All Settings");
  EXPECT_EQ(fixture.document->annotations(), std::vector<Annotation>{fixture.arrow});
  EXPECT_FALSE(fixture.settings->needsSetupWizard());
  // Ending it selects the arrow again and lets it go.
  EXPECT_EQ(fixture.editor->setupWizard(), nullptr);
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::arrow);

  // Goes back to the fixture's padding of 3, so the answers and the reset beneath them form one
  // step.
  ASSERT_TRUE(fixture.document->undo().undo());
  EXPECT_EQ(fixture.document->composition().padding, 3);
  EXPECT_NE(fixture.settings->arrowPreset(), ArrowPreset::marker);

  fixture.editor->closeEditor();
  fixture.editor->applySetupChoices(choices);
  EXPECT_EQ(fixture.document->composition().padding, 3) << "ignored once closed";
}

TEST(SetupWizardWindow, SavesScreenshotsLightAndDark) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  // Skipped unless a folder is named, because this test writes pictures for people to look at and
  // compares nothing.
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  // Each pair joins the stored appearance value to the word used in the file name, so 1 produces
  // setup-wizard-dark.png.
  for (const auto& [stored, name] : {std::pair{0, "light"}, {1, "dark"}}) {
    EditorFixture fixture;
    fixture.settings->setAppearance(stored);
    SetupWizardWindowController wizard(*fixture.settings);
    wizard.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.window()));
    wizard.window()->grab().save(QString::fromUtf8(folder) + "/setup-wizard-" + name + ".png");
  }
}

}  // namespace
}  // namespace quillmark
