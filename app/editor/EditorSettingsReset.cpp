// "Reset All Settings": the user's way through the confirmation sheet, the
// assistant's way without one, and the setup wizard's answers, all through
// one undoable reset routine.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasContainer.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/chrome/ResetEditsConfirmation.h"
#include "app/model/CaptureDocument.h"
#include "app/settings/SettingsReset.h"
#include "shared/automation/AutomationFailure.h"

#include <QPointer>

namespace quillmark {

void EditorWindowController::installSettingsReset() {
  // Both presenters are plain function members, so a different one can be assigned without
  // touching the reset itself.
  confirmReset = [](QWidget& window, std::function<void(bool)> completion) {
    // The confirmation lets itself go once answered.
    auto* confirmation = new ResetEditsConfirmation();
    confirmation->present(&window, std::move(completion));
  };
  presentSetupWizard = [](SetupWizardWindowController& wizard) { wizard.showWindow(); };
}

void EditorWindowController::confirmResetAllSettings() {
  if (m_exporting || !m_window || !confirmReset) return;
  // Finishing an interaction may change the document, so it comes before the revision is read; the
  // other way round the editor's own clean-up could make the confirmed reset look overtaken.
  finishInteractions();
  const std::int64_t revision = m_document->revision();
  QPointer<EditorWindowController> weak(this);
  confirmReset(*m_window, [weak, revision](bool confirmed) {
    if (!confirmed) return;
    // A document changed while the sheet was up is not reset.
    if (!weak || weak->m_closed || weak->m_exporting) return;
    if (weak->m_document->revision() != revision) return;
    // Three empty values ask for the plain reset, with no stored preferences, composition or
    // wizard choices to apply.
    weak->applySettingsReset(std::nullopt, std::nullopt, std::nullopt);
    weak->m_canvas->setFocus();
    if (weak->onSetupRequested) {
      weak->onSetupRequested();
    } else {
      weak->showSetupWizard();
    }
  });
}

void EditorWindowController::applySettingsReset(
    const std::optional<AppSettings::PreferencesSnapshot>& snapshot,
    const std::optional<Composition>& composition, const std::optional<SetupChoices>& choices) {
  // The undo step outlives the editor when the shell keeps the document; it
  // then resets settings and composition without an editor to refresh.
  QPointer<EditorWindowController> weak(this);
  // Each hook tests the weak pointer for itself, because it can run again long after this call,
  // from the undo step.
  SettingsResetHooks hooks;
  hooks.willReset = [weak] {
    if (!weak) return;
    weak->m_canvas->clearSelection();
    weak->m_toolOptions->dismissPopovers();
  };
  // This parameter hides the optional of the same name outside: it is the composition handed to
  // the hook, not the one passed to this method.
  hooks.didReset = [weak](const Composition& composition) {
    if (!weak) return;
    // The values the controller keeps for itself are renewed first, so the rebuilding calls below
    // do not work from those of before the reset.
    weak->m_savedWatermark = composition.customWatermark;
    weak->m_backgroundsExpanded = weak->m_settings.isGallerySectionExpanded(
        AppSettings::GallerySection::backgrounds, 0);
    weak->m_bordersExpanded =
        weak->m_settings.isGallerySectionExpanded(AppSettings::GallerySection::borders, 0);
    weak->rebuildBackgroundSettings(false);
    weak->configureWatermarkOptions();
    weak->refreshToolOptions();
    weak->refreshCompositionControls();
    weak->refreshUndoState();
    weak->m_container->refresh();
  };
  // The namespace has to be spelled out: inside the class the plain name finds this member
  // function and hides the free one.
  quillmark::applySettingsReset(m_settings, m_document, snapshot, composition, choices,
                                std::move(hooks));
}

void EditorWindowController::confirmedSettingsReset() {
  // Tested before anything is touched, so Committed::no holds. It throws where the user's way
  // returns silently, which lets the caller learn that no reset took place.
  if (m_closed || isBusy()) {
    throw AutomationFailure("DOCUMENT_BUSY",
                            "Finish current native editing before resetting settings.",
                            Committed::no, Retryable::no);
  }
  // The wizard goes first; left open, it could still apply its choices on top of the reset.
  closeSetupWizard();
  applySettingsReset(std::nullopt, std::nullopt, std::nullopt);
  m_canvas->setFocus();
}

void EditorWindowController::applySetupChoices(const SetupChoices& choices) {
  if (m_closed) return;
  finishInteractions();
  applySettingsReset(std::nullopt, std::nullopt, choices);
}

void EditorWindowController::setupWizardCompleted() {
  if (m_closed || m_exporting) return;
  selectTool(Tool::arrow, true, false);
  m_canvas->setFocus();
}

void EditorWindowController::showSetupWizard() {
  if (m_closed) return;
  // One wizard per editor: a second request centres and presents the existing one again.
  if (!m_setupWizard) {
    auto* wizard = new SetupWizardWindowController(m_settings);
    m_setupWizard = wizard;
    QPointer<EditorWindowController> weak(this);
    wizard->applyChoices = [weak](const SetupChoices& choices) {
      if (weak) weak->applySetupChoices(choices);
    };
    // The raw pointer is usable because the wizard itself holds this callback. Its deletion is
    // arranged before the editor is tested, so it is also let go when the editor no longer exists.
    wizard->onComplete = [weak, wizard] {
      // Its own button is still on the stack.
      wizard->deleteLater();
      if (!weak) return;
      // Cleared only if the member still points to this wizard, as closeSetupWizard may have
      // emptied it and a new one taken its place.
      if (weak->m_setupWizard == wizard) weak->m_setupWizard = nullptr;
      weak->setupWizardCompleted();
    };
  }
  m_setupWizard->centerOnWindow(m_window.get());
  if (presentSetupWizard) presentSetupWizard(*m_setupWizard);
}

SetupWizardWindowController* EditorWindowController::setupWizard() const {
  return m_setupWizard;
}

void EditorWindowController::closeSetupWizard() {
  if (!m_setupWizard) return;
  SetupWizardWindowController* wizard = m_setupWizard;
  // Emptied before dismiss is called, so anything that runs from there already finds no wizard.
  m_setupWizard = nullptr;
  wizard->dismiss();
  wizard->deleteLater();
}

}  // namespace quillmark
