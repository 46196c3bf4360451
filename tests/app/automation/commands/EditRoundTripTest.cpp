// What an assistant reads of an annotation it can send back unchanged: an
// update carrying the settings its description reports leaves the
// description as it was, whatever valid settings made the annotation.

#include "app/automation/commands/AnnotationDescription.h"
#include "app/automation/commands/AnnotationSettingCatalogue.h"
#include "app/automation/commands/EditOperations.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/Enumeration.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"
#include "tests/app/automation/commands/EditTestSupport.h"
#include "tests/app/automation/commands/SnapshotMaking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace quillmark {
namespace {

namespace Catalog = AutomationCatalog;
using Kind = std::string_view;

// A valid value of the setting for the tool, or none for the kinds left to
// the catalogue's own tests (fonts, which depend on what is installed, and
// the compound banner colours and shadows).
std::optional<AutomationValue> randomValue(const Catalog::AnnotationSetting& setting, Tool tool,
                                           std::mt19937& random) {
  const auto chance = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
  const auto pick = [&](const AutomationValue::Array& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(random)];
  };
  const auto color = [&]() -> AutomationValue {
    if (chance()) return pick({"red", "blue", "white", "charcoal", "yellow"});
    std::uniform_real_distribution<double> unit(0, 1);
    return AutomationValue::Array{unit(random), unit(random), unit(random), 1.0};
  };
  const Kind kind = setting.kind;
  if (kind == Catalog::SettingKind::number) {
    AutomationArgumentRange range = *Catalog::settingRange(setting, tool);
    // A text's size reads back as text_scale too, its percentage of the
    // image's shorter side (300 points here), which must lie in 3...24 to be
    // sent back; larger and smaller sizes are a known gap of the vocabulary.
    if (tool == Tool::text && setting.identifier == "size") range = {9, 72};
    return std::uniform_real_distribution<double>(range.lowerBound,
                                                  std::min(range.upperBound, 500.0))(random);
  }
  if (kind == Catalog::SettingKind::boolean) return chance();
  if (kind == Catalog::SettingKind::optionalBoolean)
    return chance() ? AutomationValue(chance()) : AutomationValue(nullptr);
  if (kind == Catalog::SettingKind::color) return color();
  if (kind == Catalog::SettingKind::optionalColor)
    return chance() ? color() : AutomationValue(nullptr);
  if (kind == Catalog::SettingKind::string) return "Label " + std::to_string(random() % 100);
  if (kind == Catalog::SettingKind::font || kind == Catalog::SettingKind::colors ||
      kind == Catalog::SettingKind::shadow)
    return std::nullopt;
  const AutomationValue::Array options = Catalog::options(kind);
  if (options.empty()) return std::nullopt;
  return pick(options);
}

AutomationValue::Object randomSettings(Tool tool, std::mt19937& random) {
  AutomationValue::Object settings;
  for (const Catalog::AnnotationSetting& setting : Catalog::annotationSettings()) {
    if (!setting.tools.contains(tool) || random() % 2) continue;
    if (std::optional<AutomationValue> value = randomValue(setting, tool, random))
      settings.emplace(std::string(setting.identifier), std::move(*value));
  }
  return settings;
}

const Annotation& withID(const std::vector<Annotation>& annotations, const Uuid& id) {
  for (const Annotation& annotation : annotations)
    if (annotation.id == id) return annotation;
  static const Annotation none(Tool::arrow, {}, {});
  ADD_FAILURE() << "no annotation " << id.string();
  return none;
}

std::string operationsOf(const std::string& id, const AutomationValue::Object& settings) {
  return R"([{"op":"update","id":")" + id + R"(","settings":)" +
         AutomationValue(settings).canonicalData() + "}]";
}

TEST(EditRoundTrip, DescribedSettingsUpdateBackUnchanged) {
  std::mt19937 random(40);
  for (const Tool tool : allCases<Tool>()) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(std::string(title(tool)) + " round " + std::to_string(round));
      // The annotation an assistant added and restyled with random settings.
      CaptureSnapshot snapshot = test::snapshotOf(800, 600, 2);
      // Circles are drawn in the square their box's longer side spans, and a
      // size change squares the box; a square box keeps the geometry
      // described the same whatever the shape kind.
      const std::string end = "[0.6,0.7333333333333333]";
      const std::string add =
          tool == Tool::freehand
              ? R"({"op":"add","tool":"freehand","points":[[0.2,0.2],[0.4,0.5],[0.6,0.3]]})"
              : R"({"op":"add","tool":")" + Catalog::styleID(tool) +
                    R"(","start":[0.2,0.2],"end":)" + end +
                    (tool == Tool::text ? R"(,"text":"Some words")" : "") + "}";
      snapshot.annotations = test::prepared("[" + add + "]", snapshot).annotations;
      const std::string id = snapshot.annotations.back().id.string();
      const AutomationValue::Object settings = randomSettings(tool, random);
      snapshot.annotations = test::prepared(operationsOf(id, settings), snapshot).annotations;

      const AutomationValue described =
          AutomationCommands::describe(snapshot.annotations.back(), snapshot);
      const std::string back = operationsOf(id, *described["settings"]->object());
      const auto failure = test::failureOf([&] { test::prepared(back, snapshot); });
      ASSERT_FALSE(failure) << failure->message << "\nsettings sent first: "
                            << AutomationValue(settings).canonicalData() << "\nsent back: " << back;
      const auto updated = test::prepared(back, snapshot);
      const AutomationValue again = AutomationCommands::describe(
          withID(updated.annotations, snapshot.annotations.back().id), snapshot);
      EXPECT_TRUE(test::nearlyEqual(again, described))
          << again.canonicalData() << "\n"
          << described.canonicalData() << "\n"
          << "settings sent first: " << AutomationValue(settings).canonicalData();
    }
  }
}

}  // namespace
}  // namespace quillmark
