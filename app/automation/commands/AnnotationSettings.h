#pragma once

// Annotation settings objects, both ways. Assistants never touch an
// Annotation: they send a flat object of setting identifiers (see
// AnnotationSettingCatalogue) whose values become an ordered list of
// ToolStyleChange, and they read an annotation's style back in the same
// vocabulary, in a form they could send again unchanged.
//
// Every failure is an AutomationFailure, never committed nor retryable; the
// first failing key ends the whole object and nothing of it takes effect.

#include "app/model/Annotation.h"
#include "app/model/ToolStyleChange.h"
#include "shared/automation/AutomationValue.h"

#include <span>
#include <string_view>
#include <vector>

namespace quillmark::AutomationCatalog {

// The change list of a settings object, in the order applied: "arrow_preset"
// first (arrows only) as its preset's changes, then every other key in
// ascending byte order, each a change (a banner style followed by its style
// changes), so explicit keys override what a preset or banner style set. An
// explicit "shadow" applies after all the others, so that the simple shadow
// amounts, which clear it, never undo it.
// Acceptance is decided by the tool the annotation has when passed in; the
// annotation itself is only the context and is not changed.
std::vector<ToolStyleChange> applySettings(const AutomationValue::Object& settings,
                                           const Annotation& annotation);
// The annotation with that change list applied.
Annotation applyingSettings(const AutomationValue::Object& settings, const Annotation& annotation);

// Whether a font setting must name an installed font. Only the settings
// read-back skips the check: there a placeholder value merely picks the case.
enum class FontCheck { installed, skipped };

// The one change an identifier and value make against the annotation in its
// current state. Does not consult the catalogue's tool sets (the caller has).
ToolStyleChange applySetting(std::string_view identifier, const AutomationValue& value,
                             const Annotation& annotation,
                             FontCheck fontCheck = FontCheck::installed);

// Applies the changes in list order.
Annotation applyChanges(std::span<const ToolStyleChange> changes, Annotation annotation);

// The value an assistant would send for a change: numbers as stored, colours
// as [r, g, b, a], style identifiers ("atomic_glow", never the "airbrush"
// alias), null for an absent optional, the banner_colors and shadow objects.
AutomationValue settingValue(const ToolStyleChange& change);

// The annotation's style as a settings object: every setting its tool takes,
// each with the value the annotation shows (defaults and clamps applied).
AutomationValue::Object settings(const Annotation& annotation);
// settings() of an annotation that carries a tool's default style, kept to the
// identifiers that may be stored as that tool's default.
AutomationValue::Object toolDefaultSettings(const Annotation& annotation);
// False for arrow_length, arrow_rotation and shape_kind of every tool, and for
// the highlight's color and shape_size; true otherwise, identifiers outside
// the catalogue too (callers test membership first).
bool supportsGlobalDefault(std::string_view identifier, Tool tool);

}  // namespace quillmark::AutomationCatalog
