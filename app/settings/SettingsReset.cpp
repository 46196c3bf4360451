#include "app/settings/SettingsReset.h"

#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"

namespace quillmark {

void applySettingsReset(AppSettings& settings, const std::shared_ptr<CaptureDocument>& document,
                        const std::optional<AppSettings::PreferencesSnapshot>& snapshot,
                        const std::optional<Composition>& composition,
                        const std::optional<SetupChoices>& choices, SettingsResetHooks hooks) {
  const AppSettings::PreferencesSnapshot before = settings.preferencesSnapshot();
  const Composition previous = document->composition();
  CaptureUndoManager& undo = document->undo();
  const bool grouped = undo.groupingLevel() == 0;
  if (grouped) undo.beginUndoGrouping();
  // The undo resets to the state before, registering the redo in turn.
  undo.registerUndo(
      [&settings, weak = std::weak_ptr<CaptureDocument>(document), before, previous, hooks] {
        if (auto document = weak.lock()) {
          applySettingsReset(settings, document, before, previous, std::nullopt, hooks);
        }
      });
  undo.setActionName(settingsResetActionName);

  if (hooks.willReset) hooks.willReset();
  if (choices) {
    settings.applySetupChoices(*choices);
  } else if (snapshot) {
    settings.restorePreferences(*snapshot, AppSettings::Posting::post);
  } else {
    settings.resetAll();
  }
  const Composition next = composition ? *composition : settings.compositionDefaults();
  if (!(next == document->composition())) document->setComposition(next);
  if (grouped) undo.endUndoGrouping();
  if (hooks.didReset) hooks.didReset(next);
}

}  // namespace quillmark
