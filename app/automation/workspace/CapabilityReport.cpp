/*
 * Builds the answer that tells an assistant which features, limits and native actions it can use.
 * The path starts from the static catalogue, narrows it to one category if asked, and then lays
 * the members common to every answer on top. Installed fonts are listed only when the fonts
 * category is named, and that listing is the one step that waits, so access and cancellation are
 * checked again after it. A separate helper gives the sorted PostScript names of the installed
 * faces.
 */
#include "app/automation/commands/CapabilityCatalog.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/FreehandStroke.h"
#include "app/model/RasterBudget.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/text/FontCatalogue.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

#include <algorithm>

namespace quillmark {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

AutomationValue nativeActionDescriptors() {
  AutomationValue::Array descriptors;
  for (const std::string& action : AutomationContract::nativeActions()) {
    // Quitting is set apart from the lists: it reports requires_human as false even if
    // completedNativeActions does not name it, and it needs preferences access.
    const bool quit = action == "quit_application";
    descriptors.push_back(AutomationValue::Object{
        {"id", action},
        {"requires_document", contains(AutomationContract::documentActions(), action)},
        {"requires_human",
         !quit && !contains(AutomationContract::completedNativeActions(), action)},
        {"requires_preferences", quit || action == "reset_all_settings" ||
                                     action == "undo_document" || action == "redo_document"},
    });
  }
  return descriptors;
}

// Entries taken from constants follow a change to those constants; preview_pixels and
// highlight_regions are plain numbers here and have to be edited by hand.
AutomationValue limits() {
  return AutomationValue::Object{
      {"message_bytes", AutomationContract::maximumMessageBytes},
      {"documents", AutomationContract::maximumDocuments},
      {"preview_pixels", 1600},
      {"operations_per_edit", AutomationContract::maximumOperations},
      {"annotations_per_document", AutomationContract::maximumAnnotations},
      {"pending_stages", AutomationContract::maximumStages},
      {"stage_seconds", AutomationContract::stageLifetime},
      {"receipt_seconds", AutomationContract::receiptLifetime},
      {"retained_operations", AutomationWorkspace::retainedOperationLimit},
      {"freehand_points", FreehandStroke::maximumPointCount},
      {"highlight_regions", 1024},
      {"retained_raster_and_pdf_bytes", 2 * RasterBudget::maximumSourceBytes},
      {"workspace_disk_bytes", AutomationJournal::maximumBytes},
  };
}

// The catalogue members each category keeps.
std::optional<std::vector<std::string>> categoryMembers(const AutomationValue& category) {
  // A category that is not a string gives a null pointer and ends as nullopt, just like an unknown
  // name.
  const std::string* name = category.string();
  if (name) {
    if (*name == "annotations") return std::vector<std::string>{"annotations"};
    if (*name == "composition") return std::vector<std::string>{"composition"};
    if (*name == "styles") return std::vector<std::string>{"backgrounds", "borders", "colors"};
    // An empty list is still a known category: it drops every catalogue member, and the caller
    // adds the fonts itself. Returning nullopt here would make "fonts" an invalid argument.
    if (*name == "fonts") return std::vector<std::string>{};
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> installedFontPostScriptNames() {
  std::vector<std::string> names;
  for (const FontFace& face : installedFontFaces()) {
    // Faces without a PostScript name are left out rather than listed as empty strings.
    if (!face.postScriptName.isEmpty()) names.push_back(face.postScriptName.toStdString());
  }
  std::sort(names.begin(), names.end());
  // unique only drops neighbours that are equal, so the sort has to come first: B, A, B becomes A,
  // B, B and then A, B.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Task<AutomationValue> AutomationWorkspace::getCapabilities(AutomationValue::Object arguments,
                                                           Uuid grant, CancellationToken token) {
  requireKnownArguments({"category"}, arguments);
  const AutomationValue catalogue = AutomationCatalog::capabilities();
  AutomationValue::Object report =
      catalogue.object() ? *catalogue.object() : AutomationValue::Object{};
  const auto category = arguments.find("category");
  bool fonts = false;
  if (category != arguments.end()) {
    const std::optional<std::vector<std::string>> kept = categoryMembers(category->second);
    if (!kept) throw AutomationFailure::invalid("Unknown capability category.");
    // Filtering runs before the common members are added, so api_version, limits and the rest
    // appear in the answer whatever the category.
    std::erase_if(report, [&](const auto& member) { return !contains(*kept, member.first); });
    // categoryMembers gives a list only for a string value, so string() cannot be null here.
    fonts = *category->second.string() == "fonts";
  }
  if (fonts) {
    const auto list = installedFontNames;
    std::vector<std::string> names = co_await runInBackground(list);
    // The grant may have changed while the fonts were being listed, so it is checked before any of
    // them is reported.
    requireAccess(grant, Committed::no);
    token.throwIfCancelled();
    std::sort(names.begin(), names.end());
    // Taken before the resize, which would hide the overflow. Since the names are already sorted,
    // the cut keeps the first maximumFonts in order and not an arbitrary selection.
    const bool truncated = names.size() > maximumFonts;
    if (truncated) names.resize(maximumFonts);
    AutomationValue::Array listed(names.begin(), names.end());
    report["fonts"] = std::move(listed);
    report["fonts_truncated"] = truncated;
  }
  report["api_version"] = AutomationContract::version;
  report["native_actions"] = nativeActionDescriptors();
  // begin and end come from two calls, so implementedTools has to hand out the same container each
  // time.
  report["implemented_tools"] = AutomationValue::Array(
      AutomationContract::implementedTools().begin(), AutomationContract::implementedTools().end());
  report["trust"] =
      "Native grants cover local assistants collectively. Launcher names and session IDs do not "
      "authenticate a client application.";
  report["limits"] = limits();
  co_return AutomationValue(std::move(report));
}

}  // namespace quillmark
