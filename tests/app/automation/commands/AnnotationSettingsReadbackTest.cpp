/*
 * Checks the way from an annotation back to settings: settings() turns an annotation into an
 * object of values, and toolDefaultSettings() gives the part of it that may serve as a tool's
 * default. The keys are compared with the catalogue, the values with the annotation's own fields.
 * The last test closes the circle by feeding a read-back object into applyingSettings() and
 * reading the result again. Only the font registry is shared state, and the test that changes it
 * undoes that through a scoped guard.
 */
#include "app/automation/commands/AnnotationSettingCatalogue.h"
#include "app/automation/commands/AnnotationSettings.h"
#include "app/automation/commands/CapabilityCatalog.h"
#include "platform/text/FontRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace Catalog = AutomationCatalog;
using Change = ToolStyleChange;

std::set<std::string> keysOf(const AutomationValue::Object& object) {
  std::set<std::string> keys;
  for (const auto& member : object) keys.insert(member.first);
  return keys;
}

std::set<std::string> catalogueIdentifiers(Tool tool) {
  std::set<std::string> identifiers;
  for (const Catalog::AnnotationSetting& setting : Catalog::annotationSettings())
    if (setting.tools.contains(tool)) identifiers.emplace(setting.identifier);
  return identifiers;
}

// Hides font faces for the length of a scope. The destructor also runs when a failed ASSERT
// returns early, so later tests do not inherit the hidden faces. It sets an empty list rather than
// the earlier one, so guards are not meant to be nested.
struct HiddenFaces {
  explicit HiddenFaces(const QStringList& names) { FontRegistry::hideFacesForTesting(names); }
  ~HiddenFaces() { FontRegistry::hideFacesForTesting({}); }
};

// Set equality fails in both directions: for a catalogue row that gives no read-back value, and
// for a key the catalogue does not list for that tool.
TEST(AnnotationSettingsReadback, EveryToolReadsBackExactlyItsSettings) {
  for (Tool tool : allCases<Tool>())
    EXPECT_EQ(keysOf(Catalog::settings(Catalog::factoryAnnotation(tool))),
              catalogueIdentifiers(tool))
        << title(tool);
}

TEST(AnnotationSettingsReadback, ValuesAreTheAnnotationsOwnNotThePlaceholders) {
  Annotation arrow = Catalog::factoryAnnotation(Tool::arrow);
  arrow.apply(Change::width(17));
  // A removed shadow still has to be read back as an explicit null; at() would throw if the key
  // were dropped.
  arrow.shadow.reset();
  const AutomationValue::Object arrowSettings = Catalog::settings(arrow);
  EXPECT_EQ(arrowSettings.at("width"), AutomationValue(17));
  EXPECT_EQ(arrowSettings.at("arrow_length"), AutomationValue(arrow.length()));
  EXPECT_TRUE(arrowSettings.at("shadow").isNull());

  Annotation freehand = Catalog::factoryAnnotation(Tool::freehand);
  freehand.apply(Change::freehandStyle(FreehandInkStyle::atomicGlow));
  freehand.apply(Change::width(9));
  EXPECT_EQ(Catalog::settings(freehand).at("freehand_style"), AutomationValue("atomic_glow"));
  EXPECT_EQ(Catalog::settings(freehand).at("width"), AutomationValue(9));

  Annotation text = Catalog::factoryAnnotation(Tool::text);
  text.bannerIcon.reset();
  text.fontName = QStringLiteral("DejaVu Sans");
  const AutomationValue::Object textSettings = Catalog::settings(text);
  EXPECT_TRUE(textSettings.at("banner_icon").isNull());
  EXPECT_EQ(textSettings.at("font"), AutomationValue("DejaVu Sans"));
  // The fallback to an empty string avoids dereferencing a missing string, and it still fails the
  // comparison with none.
  EXPECT_EQ(textSettings.at("banner").string() ? *textSettings.at("banner").string() : "", "none");

  Annotation counter = Catalog::factoryAnnotation(Tool::counter);
  AnnotationShadow shadow;
  shadow.elevation = ShadowElevation::sticker;
  counter.shadow = shadow;
  EXPECT_EQ((*Catalog::settings(counter).at("shadow")["elevation"]), AutomationValue("sticker"));
}

// The font setting's placeholder only picks its change case, so the setting
// stays where the placeholder name does not resolve on this system.
TEST(AnnotationSettingsReadback, FontIsReadBackWithoutThePlaceholderFont) {
  const HiddenFaces hidden({QStringLiteral("Nimbus Sans")});
  // The test only means something while Helvetica does not resolve, so it stops here if another
  // face still answers for that name.
  ASSERT_FALSE(FontRegistry::exists(QStringLiteral("Helvetica")));
  Annotation text = Catalog::factoryAnnotation(Tool::text);
  text.fontName = QStringLiteral("DejaVu Sans");
  const AutomationValue::Object readBack = Catalog::settings(text);
  ASSERT_TRUE(readBack.contains("font"));
  EXPECT_EQ(readBack.at("font"), AutomationValue("DejaVu Sans"));
  EXPECT_TRUE(Catalog::toolDefaultSettings(text).contains("font"));
}

TEST(AnnotationSettingsReadback, ToolDefaultsLeaveOutAnnotationControls) {
  const Annotation highlight = Catalog::factoryAnnotation(Tool::highlight);
  EXPECT_TRUE(Catalog::settings(highlight).contains("color"));
  EXPECT_TRUE(Catalog::settings(highlight).contains("shape_size"));
  EXPECT_FALSE(Catalog::toolDefaultSettings(highlight).contains("color"));
  EXPECT_FALSE(Catalog::toolDefaultSettings(highlight).contains("shape_size"));

  for (Tool tool : allCases<Tool>()) {
    const AutomationValue::Object defaults =
        Catalog::toolDefaultSettings(Catalog::factoryAnnotation(tool));
    // The three controls are refused as defaults for each tool, including the arrow and the
    // rectangle, whose annotations do have them.
    for (const char* control : {"arrow_length", "arrow_rotation", "shape_kind"}) {
      EXPECT_FALSE(defaults.contains(control)) << title(tool) << " " << control;
      EXPECT_FALSE(Catalog::supportsGlobalDefault(control, tool));
    }
    // Everything else the tool reads back may be a default.
    for (const std::string& key : keysOf(Catalog::settings(Catalog::factoryAnnotation(tool))))
      EXPECT_EQ(defaults.contains(key), Catalog::supportsGlobalDefault(key, tool)) << key;
  }
  EXPECT_TRUE(Catalog::supportsGlobalDefault("color", Tool::arrow));
  // The answer is made by exclusion: a name that is not excluded for the tool gets true, even if
  // no such setting exists. A true result is therefore no proof that the setting is known.
  EXPECT_TRUE(Catalog::supportsGlobalDefault("no_such_setting", Tool::highlight));
}

// What an assistant reads it can send back unchanged: applying an annotation's
// read-back settings to it leaves its read-back as it was.
TEST(AnnotationSettingsReadback, ReadBackSettingsApplyBackUnchanged) {
  std::vector<Annotation> annotations;
  for (Tool tool : allCases<Tool>()) annotations.push_back(Catalog::factoryAnnotation(tool));
  AnnotationShadow shadow;
  // With a blur of 20, inside the accepted 0 to 48, the value read back can pass the range check
  // when it is sent in again.
  shadow.elevation = ShadowElevation::custom;
  shadow.blur = 20;
  for (Tool tool : allCases<Tool>()) {
    Annotation restyled = Catalog::factoryAnnotation(tool);
    // Each tool gets the same ten changes, including those meant for other tools, such as a
    // counter rotation on an arrow. The order matters for the shadows: the simple shape amount
    // clears an explicit shadow, so Change::shadow has to follow Change::shapeShadow.
    restyled.apply(std::vector<Change>{
        Change::color(Ink{0.1, 0.2, 0.9, 1}), Change::arrowPreset(ArrowPreset::cartoon),
        Change::arrowGlow(true), Change::banner(TextBannerStyle::pill),
        Change::bannerIcon(BannerIcon::star), Change::shapeShadow(0.4), Change::shadow(shadow),
        Change::freehandStyle(FreehandInkStyle::atomicGlow),
        Change::redactionTreatment(RedactionTreatment::labeled), Change::counterRotation(45)});
    annotations.push_back(restyled);
  }
  for (const Annotation& annotation : annotations) {
    const Tool tool = annotation.tool;
    const AutomationValue::Object readBack = Catalog::settings(annotation);
    // The read-back names a preset or banner next to the single values it would style, such as
    // width or color. The round trip holds only if those single values win over what the preset
    // brings.
    const Annotation applied = Catalog::applyingSettings(readBack, annotation);
    // Compares the serialised settings, not the annotations, so a difference that no setting
    // exposes would not show up here.
    EXPECT_EQ(AutomationValue(Catalog::settings(applied)).canonicalData(),
              AutomationValue(readBack).canonicalData())
        << title(tool);
  }
}

}  // namespace
}  // namespace quillmark
