#pragma once

// The model side of "Reset All Settings": the stored settings and the
// document's composition change together as one undoable step, and undoing it
// brings both back. Annotations are never touched. The editor supplies hooks
// for what it shows.

#include "app/model/Composition.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SetupChoices.h"

#include <functional>
#include <memory>
#include <optional>

namespace quillmark {

class CaptureDocument;

inline constexpr const char* settingsResetActionName = "Reset All Settings";

struct SettingsResetHooks {
  // Before the settings change: the editor ends its selection and popovers.
  std::function<void()> willReset;
  // After: the editor rebuilds its controls for the new composition.
  std::function<void(const Composition&)> didReset;
};

// With choices, applies them (the setup wizard); with a snapshot and no
// choices, restores it (the undo path); with neither, resets every managed
// setting. The composition becomes `composition`, else the stored defaults.
// The settings store outlives the document's undo steps.
void applySettingsReset(AppSettings& settings, const std::shared_ptr<CaptureDocument>& document,
                        const std::optional<AppSettings::PreferencesSnapshot>& snapshot,
                        const std::optional<Composition>& composition,
                        const std::optional<SetupChoices>& choices, SettingsResetHooks hooks = {});

}  // namespace quillmark
