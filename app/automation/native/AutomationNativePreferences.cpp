/*
 * Reads the application's preferences as one value and changes them as a guarded batch. A caller
 * reads the preferences with their version, a hash of the whole value, and sends that version back
 * with its changes; a mismatch refuses the update. The update first parses everything into local
 * variables, then tries shortcut registration and the login item, and only afterwards writes
 * settings and posts notifications. Shortcuts travel as a key name with modifier names and are
 * converted to a key code and bit mask here. The order of these stages is what keeps a refused
 * update from being half stored.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/automation/commands/AnnotationSettings.h"
#include "app/automation/commands/CompositionSettings.h"
#include "app/automation/commands/SettingValues.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/Annotation.h"
#include "app/model/Composition.h"
#include "app/model/Tool.h"
#include "app/model/ToolStyleChange.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/SettingsNotifications.h"
#include "app/updates/AppUpdates.h"
#include "platform/coding/Sha256.h"
#include "platform/notifications/NotificationCenter.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationFailure.h"

#include <QByteArray>

#include <array>
#include <set>
#include <utility>

namespace quillmark {
namespace {

// Pairs a modifier's public name with its bit in CaptureShortcut::modifiers; both conversions use
// the same table.
struct ModifierName {
  const char* name;
  std::uint32_t bit;
};

// The order in which a shortcut value lists its modifiers.
constexpr std::array<ModifierName, 4> modifierNames{{
    {"command", 0x100},
    {"control", 0x1000},
    {"option", 0x800},
    {"shift", 0x200},
}};
// Shift (0x200) is left out on purpose of the check in parseShortcut: it may be added to a
// shortcut but cannot be its only modifier.
constexpr std::uint32_t globalModifiers = 0x100 | 0x800 | 0x1000;
constexpr const char* setupCompletedKey = "setupWizardCompleted";

// These are the keys of preferences() except launch_at_login_requires_approval, which can be read
// but not set. A key added to one list usually needs a decision about the other.
const std::set<std::string, std::less<>>& changeKeys() {
  static const std::set<std::string, std::less<>> keys{
      "setup_completed",      "appearance",         "shape_kind",
      "annotation_snapping",  "copy_closes_editor", "composition_defaults",
      "tool_defaults",        "area_shortcut",      "full_shortcut",
      "launch_at_login",      "automatic_update_checks", "automatic_update_downloads"};
  return keys;
}

// Looks the catalogue up backwards, from tool to ID, and gives an empty string when the tool is
// not listed.
std::string toolID(Tool tool) {
  for (const auto& [id, candidate] : AutomationCatalog::tools())
    if (candidate == tool) return id;
  return {};
}

[[noreturn]] void settingsFailed() {
  throw AutomationFailure("SETTINGS_FAILED",
                          "macOS could not apply the shortcut or launch setting. Other requested "
                          "preferences were preserved.",
                          Committed::no, Retryable::no);
}

[[noreturn]] void unsupported(std::string message) {
  throw AutomationFailure("UNSUPPORTED_OPERATION", std::move(message), Committed::no,
                          Retryable::no);
}

// Matches the numbers updatePreferences stores: 0 is light, 1 dark and 2 system. Out-of-range
// values still get a name: -1 reads as light and 7 as system.
const char* appearanceName(std::int64_t stored) {
  if (stored <= 0) return "light";
  if (stored == 1) return "dark";
  return "system";
}

}  // namespace

// A mask of 0x300 gives ["command", "shift"]. Bits outside the table are left out of the value.
AutomationValue AutomationNative::shortcutValue(const CaptureShortcut& shortcut) {
  AutomationValue::Array modifiers;
  for (const ModifierName& modifier : modifierNames)
    if (shortcut.modifiers & modifier.bit) modifiers.emplace_back(modifier.name);
  return AutomationValue::Object{{"key", std::string(shortcut.keyName())},
                                 {"modifiers", std::move(modifiers)}};
}

// The key "A" with ["shift", "command"] becomes the code of "a" and the mask 0x200 | 0x100 =
// 0x300. Reading it back through shortcutValue lists command first, whatever order was sent.
CaptureShortcut AutomationNative::parseShortcut(const AutomationValue& value) {
  const AutomationValue::Object* object = value.object();
  if (!object) throw AutomationFailure::invalid("A shortcut requires key and modifiers.");
  requireKnownArguments({"key", "modifiers"}, *object);
  std::string key = stringArgument("key", std::nullopt, *object);
  // Only ASCII letters are lowered, independent of the locale. Modifier names are not, so
  // "Command" is refused below.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const AutomationValue::Array modifiers = arrayArgument("modifiers", *object);

  std::optional<std::uint32_t> code;
  // The table is searched by name because keyName only maps codes to names; the lowest matching
  // code wins. An empty key skips the search, so it cannot match a code whose name is empty.
  if (!key.empty())
    for (std::uint32_t candidate = 0; candidate < 128; ++candidate)
      if (CaptureShortcut::keyName(candidate) == key) {
        code = candidate;
        break;
      }
  if (!code)
    throw AutomationFailure::invalid(
        "This key is not supported by the native capture shortcut control.");

  std::uint32_t mask = 0;
  std::set<std::string> seen;
  for (const AutomationValue& element : modifiers) {
    const std::string* name = element.string();
    // insert reports whether the name is new, so a repeated modifier is refused here, as is an
    // element that is not a string.
    if (!name || !seen.insert(*name).second)
      throw AutomationFailure::invalid("Shortcut modifiers must be distinct names.");
    const ModifierName* found = nullptr;
    for (const ModifierName& modifier : modifierNames)
      if (*name == modifier.name) found = &modifier;
    if (!found) throw AutomationFailure::invalid("Unknown shortcut modifier.");
    mask |= found->bit;
  }
  // Shift alone gives 0x200 & 0x1900 = 0 and is refused; Command with Shift gives 0x300 & 0x1900 =
  // 0x100 and passes.
  if ((mask & globalModifiers) == 0)
    throw AutomationFailure::invalid("Global capture shortcuts need Command, Control or Option.");
  return CaptureShortcut{*code, mask};
}

AutomationValue AutomationNative::preferences() const {
  AutomationValue::Object toolDefaults;
  for (Tool tool : allCases<Tool>())
    toolDefaults.emplace(toolID(tool), AutomationCatalog::toolDefaultSettings(
                                           settings.defaultAnnotation(tool, 0, 0)));
  // The status is read once, so the two login keys below describe the same moment and are never
  // both true. Without a closure both are false, and without an updater so are the two update
  // keys.
  const LoginItemStatus login = loginStatus ? loginStatus() : LoginItemStatus::notFound;
  return AutomationValue::Object{
      {"setup_completed", !settings.needsSetupWizard()},
      {"appearance", appearanceName(settings.appearance())},
      {"shape_kind", toolID(settings.shapeKind())},
      {"annotation_snapping", settings.annotationSnapping()},
      {"copy_closes_editor", settings.copyClosesEditor()},
      {"composition_defaults",
       AutomationCatalog::compositionSettings(settings.compositionDefaults())},
      {"tool_defaults", std::move(toolDefaults)},
      {"area_shortcut", shortcutValue(settings.areaShortcut())},
      {"full_shortcut", shortcutValue(settings.fullShortcut())},
      {"launch_at_login", login == LoginItemStatus::enabled},
      {"launch_at_login_requires_approval", login == LoginItemStatus::requiresApproval},
      {"automatic_update_checks", updates && updates->automaticallyChecksForUpdates()},
      {"automatic_update_downloads", updates && updates->automaticallyDownloadsUpdates()},
  };
}

// Hashes the canonical text of all preferences. The login status and updater values are part of
// it, so a change made outside this class, for instance in the desktop's login settings, also
// makes an earlier version stale.
std::string AutomationNative::preferencesVersion() const {
  // The request fingerprint's form, so that versions read as every other.
  const AutomationValue request(
      AutomationValue::Object{{"tool", "preferences"}, {"arguments", preferences()}});
  return sha256Hex(QByteArray::fromStdString(request.canonicalData())).toStdString();
}

AutomationValue AutomationNative::updatePreferences(const AutomationValue::Object& changes,
                                                    const std::string& expectedVersion,
                                                    bool validateOnly) {
  requireKnownArguments(changeKeys(), changes);
  // Compared before any value is parsed, so a stale version is reported as a conflict even when a
  // value is invalid too.
  if (preferencesVersion() != expectedVersion)
    throw AutomationFailure("REVISION_CONFLICT",
                            "App preferences changed. Read get_app_state before updating them.",
                            Committed::no, Retryable::no);
  // A null pointer means the key was not sent, which leaves that preference alone. A key sent with
  // a JSON null gives a real pointer, which the composition and tool branches treat as a reset.
  const auto find = [&changes](std::string_view key) -> const AutomationValue* {
    const auto found = changes.find(key);
    return found == changes.end() ? nullptr : &found->second;
  };
  const auto flag = [&find](std::string_view key) -> std::optional<bool> {
    if (const AutomationValue* value = find(key)) return AutomationCatalog::boolean(*value);
    return std::nullopt;
  };

  // Everything is validated before anything is applied.
  const std::optional<bool> setupCompleted = flag("setup_completed");
  std::optional<std::int64_t> appearance;
  if (const AutomationValue* value = find("appearance")) {
    const std::string* text = value->string();
    if (text && *text == "light") appearance = 0;
    else if (text && *text == "dark") appearance = 1;
    else if (text && *text == "system") appearance = 2;
    else throw AutomationFailure::invalid("appearance must be light, dark or system.");
  }
  std::optional<Tool> shapeKind;
  if (const AutomationValue* value = find("shape_kind")) {
    const std::string* text = value->string();
    const auto& tools = AutomationCatalog::tools();
    const auto found = text ? tools.find(*text) : tools.end();
    // A known tool that is not a shape is refused just like an unknown name.
    if (found == tools.end() || !isShape(found->second))
      throw AutomationFailure::invalid("shape_kind must be rectangle or circle.");
    shapeKind = found->second;
  }
  const std::optional<bool> snapping = flag("annotation_snapping");
  const std::optional<bool> copyCloses = flag("copy_closes_editor");
  std::optional<Composition> composition;
  if (const AutomationValue* value = find("composition_defaults")) {
    // Null replaces the composition with the factory one, while an object is applied on top of the
    // current defaults.
    if (value->isNull()) composition = AppSettings::factoryComposition();
    else if (const AutomationValue::Object* object = value->object())
      composition =
          AutomationCatalog::applyCompositionSettings(*object, settings.compositionDefaults());
    else
      throw AutomationFailure::invalid(
          "composition_defaults must be an object or null for native defaults.");
  }
  std::vector<std::pair<Tool, std::vector<ToolStyleChange>>> toolChanges;
  if (const AutomationValue* value = find("tool_defaults")) {
    const AutomationValue::Object* object = value->object();
    if (!object || object->size() > std::size_t(EnumerationRange<Tool>::count))
      throw AutomationFailure::invalid("tool_defaults must map tool IDs to settings.");
    // The object's keys are already in code-point order.
    for (const auto& [id, entry] : *object) {
      const auto found = AutomationCatalog::tools().find(id);
      if (found == AutomationCatalog::tools().end())
        throw AutomationFailure::invalid("Unknown tool default ID.");
      const Tool tool = found->second;
      // A null entry queues the changes that reset this one tool; tools that are not named keep
      // their styles.
      if (entry.isNull()) {
        toolChanges.emplace_back(tool, ToolStyleChange::resetChanges(tool));
        continue;
      }
      const AutomationValue::Object* toolSettings = entry.object();
      if (!toolSettings)
        throw AutomationFailure::invalid(
            "Tool defaults must be settings objects, or null to reset that tool.");
      // Checked before applySettings, so a setting that belongs to a single annotation stops the
      // whole update.
      for (const auto& [setting, ignored] : *toolSettings)
        if (!AutomationCatalog::supportsGlobalDefault(setting, tool))
          throw AutomationFailure::invalid(
              setting + " is an annotation control, not a global default for this tool.");
      // The changes are worked out against the current default but only collected here; they are
      // saved after the services have accepted.
      toolChanges.emplace_back(tool, AutomationCatalog::applySettings(
                                         *toolSettings, settings.defaultAnnotation(tool, 0, 0)));
    }
  }
  const CaptureShortcut storedArea = settings.areaShortcut();
  const CaptureShortcut storedFull = settings.fullShortcut();
  const AutomationValue* areaValue = find("area_shortcut");
  const CaptureShortcut area = areaValue ? parseShortcut(*areaValue) : storedArea;
  const AutomationValue* fullValue = find("full_shortcut");
  const CaptureShortcut full = fullValue ? parseShortcut(*fullValue) : storedFull;
  // Compares the resulting pair, so sending only full_shortcut with the stored area shortcut is
  // refused. Swapping the two works when both are sent in one update.
  if (area == full) throw AutomationFailure::invalid("The two capture shortcuts must be different.");
  const std::optional<bool> launchAtLogin = flag("launch_at_login");
  const std::optional<bool> updateChecks = flag("automatic_update_checks");
  const std::optional<bool> updateDownloads = flag("automatic_update_downloads");
  // Sending either key is refused when the updater is unavailable, even with the value false.
  // Passing this block is also what guarantees that updates is not null when it is used near the
  // end.
  if (updateChecks || updateDownloads) {
    if (!updates || !updates->website() || !updates->isAvailable())
      unsupported("Software update preferences are unavailable in this edition/configuration.");
    if (updateDownloads && !updates->allowsAutomaticUpdates())
      unsupported("Automatic downloads are unavailable.");
  }
  // A null result means the values are acceptable. It does not promise that the shortcuts or the
  // login change will be accepted, because those services are first asked below.
  if (validateOnly) return nullptr;

  // The two services that may refuse go first, so that a refusal leaves every
  // stored value as it was and the previous hot keys registered.
  const bool shortcutsChanged = area != storedArea || full != storedFull;
  // Must not throw: it runs inside the catch blocks below, and an escaping exception would replace
  // the SETTINGS_FAILED they report.
  const auto restoreShortcuts = [&] {
    try {
      registerShortcuts(storedArea, storedFull);
    } catch (...) {
      // The stored pair is what a restart registers; nothing more to try here.
    }
  };
  if (shortcutsChanged) {
    try {
      registerShortcuts(area, full);
    } catch (...) {
      // The old pair is registered again even though the new one was refused, which also covers a
      // closure that failed after changing only one of the two.
      restoreShortcuts();
      settingsFailed();
    }
  }
  if (launchAtLogin) {
    try {
      setLoginEnabled(*launchAtLogin);
    } catch (...) {
      // The new shortcuts were already registered at this point, so they are undone; no setting
      // has been written yet.
      if (shortcutsChanged) restoreShortcuts();
      settingsFailed();
    }
  }

  if (setupCompleted) {
    settings.writeBool(*setupCompleted, setupCompletedKey);
    if (setupCompletionChanged) setupCompletionChanged(*setupCompleted);
  }
  if (appearance) settings.setAppearance(*appearance);
  if (shapeKind) settings.setShapeKind(*shapeKind);
  if (snapping) settings.setAnnotationSnapping(*snapping);
  if (copyCloses) settings.setCopyClosesEditor(*copyCloses);
  if (composition) settings.setCompositionDefaults(*composition);
  // Each change is saved silently, so a batch of many changes is announced once, by the post
  // below.
  for (const auto& [tool, list] : toolChanges)
    for (const ToolStyleChange& change : list)
      settings.saveToolStyle(change, tool, nullptr, AppSettings::Posting::silent);
  // Stored only now that registration has succeeded, so the settings do not name a pair that was
  // refused.
  if (shortcutsChanged) {
    settings.setAreaShortcut(area);
    settings.setFullShortcut(full);
  }
  if (updateChecks) updates->setAutomaticallyChecksForUpdates(*updateChecks);
  if (updateDownloads) updates->setAutomaticallyDownloadsUpdates(*updateDownloads);

  // Posted after all the writes, so observers read the final values. Both go out on every applied
  // update, whichever keys were sent.
  NotificationCenter::shared().post(SettingsNotifications::toolStylesChanged, &settings);
  NotificationCenter::shared().post(SettingsNotifications::alignmentChanged, &settings);

  // Read again after the changes, so the returned version can serve as expectedVersion for the
  // next update without another read in between.
  AutomationValue after = preferences();
  std::string version = preferencesVersion();
  return AutomationValue::Object{{"preferences", std::move(after)},
                                 {"preferences_version", std::move(version)},
                                 {"committed", true}};
}

}  // namespace quillmark
