/*
 * Checks how a Composition is written out as a settings object and how the schema advertises the
 * same keys. compositionSettings turns a composition into key and value pairs, and
 * applyCompositionSettings reads such an object back, which gives the round trip its two halves.
 * compositionSchema lists an entry for each key with its type and default. The tests tie the two
 * together: the schema's defaults must equal what Composition::defaults() is described as, and its
 * backdrop options must leave out lavender, which applying refuses.
 */
#include "app/automation/commands/CompositionSettings.h"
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

TEST(CompositionDescription, TheDefaultCompositionReadsAsItsDefaults) {
  // Compares the whole canonical text, so an added, dropped or renamed key fails here as surely as
  // a changed default.
  EXPECT_EQ(AutomationValue(Catalog::compositionSettings(Composition::defaults())).canonicalData(),
            R"({"background":"quillmark","border_enabled":false,"border_style":"gradient",)"
            R"("border_width":null,"crop":0,"crop_offset":[0,0],"floating_shadow":36,)"
            R"("inner_corner_radius":60,"outer_corner_radius":60,"padding":32,)"
            R"("presentation_mode":"floating","shadow_lighting":null,)"
            R"("spotlight_dim_background":true,"watermark":"","watermark_intensity":0.65,)"
            R"("watermark_style":null,"widescreen_alignment":"center","widescreen_level":0})");
}

TEST(CompositionDescription, EffectiveValuesStandInForUnsetOnes) {
  // The widescreen flag alone, with no level set here, must read as level 3, and a cleared
  // floating shadow reads as 36 instead of null.
  Composition legacy;
  legacy.widescreen = true;
  legacy.floatingShadow.reset();
  const Object described = Catalog::compositionSettings(legacy);
  EXPECT_EQ(described.at("widescreen_level"), AutomationValue(3));
  EXPECT_EQ(described.at("widescreen_alignment"), AutomationValue("center"));
  EXPECT_EQ(described.at("floating_shadow"), AutomationValue(36));

  Composition styled;
  styled.background = Background::iridescent;
  styled.shadowLighting = ShadowLighting{90, 0.5};
  styled.watermarkStyle = WatermarkStyle::defaultStyle;
  styled.cropOffset = Point{0.5, -0.25};
  const Object again = Catalog::compositionSettings(styled);
  // The sent identifier need not match the enumerator's name: iridescent is known to callers as
  // sunset.
  EXPECT_EQ(again.at("background"), AutomationValue("sunset"));
  EXPECT_EQ(again.at("shadow_lighting").canonicalData(), R"({"angle":90,"elevation":0.5})");
  EXPECT_EQ(again.at("crop_offset"), (Array{0.5, -0.25}));
  EXPECT_EQ(again.at("watermark_style").canonicalData(),
            R"({"angle":-30,"appearance":"subtle","color_mode":"adaptive","insets":24,)"
            R"("placement":"bottom_right","scale":1,"size":18,"spacing":120,"type":"tiled",)"
            R"("weight":1})");
  // What is described applies back to the same description.
  EXPECT_EQ(Catalog::compositionSettings(Catalog::applyCompositionSettings(again, {})), again);
}

TEST(CompositionDescription, UnofferedBackdropsAreDescribedButNotAcceptedBack) {
  // A composition may already hold lavender, so describing it must not fail; the refusal comes
  // only when the description is applied, which means this object does not round-trip.
  Composition lavender;
  lavender.background = Background::lavender;
  const Object described = Catalog::compositionSettings(lavender);
  EXPECT_EQ(described.at("background"), AutomationValue("lavender"));
  EXPECT_EQ(test::failureOf([&] { Catalog::applyCompositionSettings(described, {}); }),
            (test::ThrownFailure{"UNSUPPORTED_STYLE",
                                 "Unknown background. Use the current background catalog."}));
}

TEST(CompositionDescription, TheSchemaDescribesEachKeyInAscendingOrder) {
  const Array schema = Catalog::compositionSchema();
  std::vector<std::string> ids;
  // Relies on each entry holding a text id: both the lookup and the string are dereferenced.
  for (const AutomationValue& entry : schema) ids.push_back(*entry["id"]->string());
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "background", "border_enabled", "border_style", "border_width", "crop",
                     "crop_offset", "floating_shadow", "inner_corner_radius", "outer_corner_radius",
                     "padding", "presentation_mode", "shadow_lighting", "spotlight_dim_background",
                     "watermark", "watermark_intensity", "watermark_style", "widescreen_alignment",
                     "widescreen_level"}));

  const Object defaults = Catalog::compositionSettings(Composition::defaults());
  for (const AutomationValue& entry : schema) {
    EXPECT_EQ(*entry["default"], defaults.at(*entry["id"]->string())) << *entry["id"]->string();
    const std::string type = *entry["type"]->string();
    // The clear hint must be present exactly when a value can be reset: border_width is
    // nullable_number and has it, padding is a plain number and must not, and string entries count
    // as clearable too.
    EXPECT_EQ(entry["clear"] != nullptr, type.starts_with("nullable_") || type == "string")
        << *entry["id"]->string();
  }

  EXPECT_EQ(entryOf(schema, "padding").canonicalData(),
            R"({"default":32,"id":"padding","maximum":400,"minimum":0,"type":"number",)"
            R"("units":"points"})");
  EXPECT_EQ(entryOf(schema, "border_width").canonicalData(),
            R"({"clear":"null restores the native automatic/default value.","default":null,)"
            R"("id":"border_width","maximum":72,"minimum":0,"type":"nullable_number",)"
            R"("units":"points"})");
  EXPECT_EQ(entryOf(schema, "crop_offset").canonicalData(),
            R"({"default":[0,0],"id":"crop_offset","maximum":1,"minimum":-1,"type":"point",)"
            R"("units":"normalized crop translation [x,y]"})");

  const Array& backgrounds = *entryOf(schema, "background")["options"]->array();
  // Stops here on a wrong count, so front() is not called on an empty list.
  ASSERT_EQ(backgrounds.size(), 23u);
  EXPECT_EQ(backgrounds.front(), AutomationValue("prism"));
  for (const char* never : {"solid", "blur", "lavender"})
    EXPECT_EQ(std::ranges::count(backgrounds, AutomationValue(never)), 0) << never;
  EXPECT_EQ(entryOf(schema, "border_style")["options"]->array()->size(), 27u);
  // Tests that the member exists, since the lookup yields a pointer; its content is not compared.
  EXPECT_TRUE(entryOf(schema, "border_style")["selection_effects"]);
  EXPECT_EQ(entryOf(schema, "watermark")["maximum_length"]->number(), 1000);
}

}  // namespace
}  // namespace quillmark
