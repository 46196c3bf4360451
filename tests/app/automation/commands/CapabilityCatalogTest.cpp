/*
 * Checks the report that tells a client what the application can do: tools with their settings,
 * backgrounds, borders, colours and the composition schema. capabilities() gives the whole report
 * and toolCapabilities() the entry for a single tool, with a schema for each setting and the
 * factory values. The tests walk these nested values by key and by id and compare them with
 * literals or with the catalogue functions behind them. One test ties the report to the catalogue
 * text embedded in the input schema, so the two have to change together.
 */
#include "app/automation/commands/AnnotationSettingCatalogue.h"
#include "app/automation/commands/AnnotationSettings.h"
#include "app/automation/commands/CapabilityCatalog.h"
#include "app/automation/commands/CompositionSettings.h"
#include "shared/automation/AutomationInputSchema.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace Catalog = AutomationCatalog;
using test::entryOf;
using Array = AutomationValue::Array;
using Object = AutomationValue::Object;

// Keeps the list's order, which the callers compare. It dereferences without checks, so the value
// must be an array whose entries all have a string id.
std::vector<std::string> idsOf(const AutomationValue& list) {
  std::vector<std::string> ids;
  for (const AutomationValue& entry : *list.array()) ids.push_back(*entry["id"]->string());
  return ids;
}

// The application's catalogue and the one the MCP helper publishes without
// asking the application are the same catalogue, byte for byte.
TEST(CapabilityCatalog, TheHelpersEmbeddedCatalogueIsThisOne) {
  EXPECT_EQ(AutomationInputSchema::compactCatalog(Catalog::capabilities()).canonicalData(),
            AutomationInputSchema::catalogText());
}

TEST(CapabilityCatalog, HasItsFiveMembersInTheirOrders) {
  const AutomationValue report = Catalog::capabilities();
  std::vector<std::string> keys;
  for (const auto& member : *report.object()) keys.push_back(member.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"annotations", "backgrounds", "borders", "colors",
                                            "composition"}));
  EXPECT_EQ(idsOf(*report["annotations"]),
            (std::vector<std::string>{"arrow", "text", "rectangle", "counter", "circle",
                                      "spotlight", "redact", "highlight", "freehand"}));
  EXPECT_EQ(*entryOf(*report["annotations"], "spotlight")["title"], AutomationValue("Spotlight"));
  EXPECT_EQ(report["backgrounds"]->array()->size(), 23u);
  EXPECT_EQ(report["borders"]->array()->size(), 27u);
  EXPECT_EQ(*report["composition"], AutomationValue(Catalog::compositionSchema()));
  EXPECT_EQ(idsOf(*report["colors"]),
            (std::vector<std::string>{"red", "orange", "yellow", "green", "magenta", "blue",
                                      "indigo", "teal", "charcoal", "white"}));
  // Components are fractions of 255, so red is 255, 59, 48 with full alpha.
  EXPECT_EQ(*entryOf(*report["colors"], "red")["rgba"], (Array{1.0, 59.0 / 255, 48.0 / 255, 1.0}));
}

TEST(CapabilityCatalog, BackdropsAndBordersNameTheirPairs) {
  const AutomationValue report = Catalog::capabilities();
  // The entry offered as none takes its title from Background::transparent, so the public id
  // differs from the name in code. It has no partner among the borders, which is reported as null
  // instead of being left out.
  const AutomationValue& none = entryOf(*report["backgrounds"], "none");
  EXPECT_EQ(*none["title"], AutomationValue(std::string(title(Background::transparent))));
  EXPECT_TRUE(none["matching_border"]->isNull());
  EXPECT_EQ(*entryOf(*report["backgrounds"], "electric")["matching_border"],
            AutomationValue("neon"));
  // These names must not be offered as backgrounds at all; a count of 0 checks that without fixing
  // the rest of the list.
  for (const char* never : {"solid", "blur", "lavender"})
    EXPECT_EQ(std::ranges::count(idsOf(*report["backgrounds"]), never), 0) << never;
  EXPECT_EQ(idsOf(*report["backgrounds"]).front(), "prism");
  EXPECT_EQ(*entryOf(*report["borders"], "white_frame")["title"],
            AutomationValue(std::string(title(ImageBorderStyle::whiteFrame))));
}

TEST(CapabilityCatalog, ToolEntriesDescribeEachAcceptedSetting) {
  const AutomationValue arrow = Catalog::toolCapabilities(Tool::arrow);
  const std::vector<std::string> arrowSettings = idsOf(*arrow["settings"]);
  // The 19 matches the arrow's count in the catalogue test. It is asserted because the next line
  // takes the first three entries.
  ASSERT_EQ(arrowSettings.size(), 19u);
  EXPECT_EQ(std::vector<std::string>(arrowSettings.begin(), arrowSettings.begin() + 3),
            (std::vector<std::string>{"arrow_border", "arrow_border_width", "arrow_curvature"}));
  // Entries are ordered by id, unlike the catalogue itself, whose first row is freehand_style.
  EXPECT_TRUE(std::ranges::is_sorted(arrowSettings));
  // The limits are the tool's own: the catalogue gives width 0.5 to 96, but the arrow reports 3 to
  // 72, the same bounds that applySettings() enforces. A setting without choices still has an
  // empty options array.
  EXPECT_EQ(entryOf(*arrow["settings"], "width").canonicalData(),
            R"({"id":"width","maximum":72,"minimum":3,"options":[],)"
            R"("supports_global_default":true,"type":"number"})");
  EXPECT_EQ(*entryOf(*Catalog::toolCapabilities(Tool::freehand)["settings"], "width")["minimum"],
            AutomationValue(1));
  const AutomationValue rectangle = Catalog::toolCapabilities(Tool::rectangle);
  const AutomationValue& rectangleWidth = entryOf(*rectangle["settings"], "width");
  EXPECT_EQ(*rectangleWidth["minimum"], AutomationValue(0.5));
  EXPECT_EQ(*rectangleWidth["maximum"], AutomationValue(96));

  const AutomationValue highlight = Catalog::toolCapabilities(Tool::highlight);
  for (const char* control : {"color", "shape_size"})
    EXPECT_EQ(*entryOf(*highlight["settings"], control)["supports_global_default"],
              AutomationValue(false))
        << control;
  EXPECT_EQ(*entryOf(*arrow["settings"], "arrow_length")["supports_global_default"],
            AutomationValue(false));

  const AutomationValue text = Catalog::toolCapabilities(Tool::text);
  EXPECT_TRUE((*entryOf(*text["settings"], "banner_icon")["options"]->array())[0].isNull());
  EXPECT_TRUE(entryOf(*text["settings"], "font")["options"]->array()->empty());
  // The object as a whole may not be null, but its two members may, as their type optional_color
  // says. Refusing additional properties matches the reader, which rejects a member such as border
  // as an unknown parameter.
  const AutomationValue& colors = entryOf(*text["settings"], "banner_colors");
  EXPECT_EQ(*colors["nullable"], AutomationValue(false));
  EXPECT_EQ(*colors["additional_properties"], AutomationValue(false));
  EXPECT_EQ(colors["properties"]->canonicalData(),
            R"({"background":{"type":"optional_color"},"text":{"type":"optional_color"}})");
  EXPECT_EQ(*entryOf(*Catalog::toolCapabilities(Tool::redact)["settings"],
                     "redaction_label_text")["maximum_length"],
            AutomationValue(128));

  // Only the shadow is nullable.
  for (Tool tool : allCases<Tool>()) {
    // Held in a local because the loop walks an array inside it. Before C++23 a temporary in the
    // range expression would be destroyed ahead of the first pass.
    const AutomationValue capabilities = Catalog::toolCapabilities(tool);
    for (const AutomationValue& schema : *capabilities["settings"]->array()) {
      // The lookup gives a null pointer when a schema has no such member, and those settings are
      // passed over. Where it exists, it must be true for shadow and false for others, such as
      // banner_colors.
      if (const AutomationValue* nullable = schema["nullable"]) {
        EXPECT_EQ(*nullable, AutomationValue(*schema["id"] == AutomationValue("shadow")));
      }
    }
  }
}

TEST(CapabilityCatalog, FactoryDefaultsAreTheFactoryAnnotationsSettings) {
  for (Tool tool : allCases<Tool>()) {
    const Annotation factory = Catalog::factoryAnnotation(tool);
    // A factory annotation must not carry automation data, since it stands for what a tool makes
    // before anyone has changed it.
    EXPECT_FALSE(factory.automation);
    EXPECT_EQ(*Catalog::toolCapabilities(tool)["factory_defaults"],
              AutomationValue(Catalog::settings(factory)))
        << title(tool);
  }
  // Geometry-dependent settings describe the 100 x 100 annotation.
  const AutomationValue arrow = Catalog::toolCapabilities(Tool::arrow);
  EXPECT_EQ(*(*arrow["factory_defaults"])["arrow_length"],
            AutomationValue(Catalog::factoryAnnotation(Tool::arrow).length()));
}

TEST(CapabilityCatalog, CompoundValuesDescribeTheirMembers) {
  // A setting with a plain value has no members to describe and gives no value, rather than an
  // empty object.
  EXPECT_EQ(Catalog::properties("width"), std::nullopt);
  const std::optional<AutomationValue> shadow = Catalog::properties("shadow");
  ASSERT_TRUE(shadow);
  // These are the limits that the settings reader enforces: a blur of 49 is refused because the
  // maximum is 48, and an extent of 0.5 because the minimum is 1. The elevation lists its choices
  // right here, since options() gives nothing for ShadowElevation. The tint is a plain color, so
  // null is not accepted for it.
  EXPECT_EQ(shadow->canonicalData(),
            R"({"blur":{"maximum":48,"minimum":0,"type":"number"},)"
            R"("distance":{"maximum":24,"minimum":0,"type":"number"},)"
            R"("elevation":{"options":["none","subtle","floating","sticker","custom"],)"
            R"("type":"enum"},"extent":{"maximum":3,"minimum":1,"type":"number"},)"
            R"("intensity":{"maximum":15,"minimum":0,"type":"number"},)"
            R"("opacity":{"maximum":0.4,"minimum":0,"type":"number"},"tint":{"type":"color"}})");
}

}  // namespace
}  // namespace quillmark
