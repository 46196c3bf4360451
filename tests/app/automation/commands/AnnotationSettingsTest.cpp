/*
 * Checks how a settings object sent from outside becomes style changes on an annotation.
 * applySettings() turns the object into an ordered list of changes, and applyingSettings() gives
 * the annotation that results from them; the first test holds both against one expected list.
 * Further tests cover which value wins when a preset and a single key disagree, and which failure
 * is raised when a key or value is refused. The last one goes the other way, from a change to the
 * value that is reported for it. All tests start from fresh annotations and share nothing else.
 */
#include "app/automation/commands/AnnotationSettingCatalogue.h"
#include "app/automation/commands/AnnotationSettings.h"
#include "app/model/PresetChangeLists.h"
#include "platform/text/FontRegistry.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"
#include "tests/app/model/ToolStyleChangePrinting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace Catalog = AutomationCatalog;
using Change = ToolStyleChange;
using test::failureOf;
using test::invalid;
using test::unsupportedStyle;

// Builds a 100 by 80 annotation and gives it the tool's default style, so that expected shadows
// and colours can be taken from a second annotation made the same way.
Annotation annotationOf(Tool tool) {
  Annotation annotation(tool, Point{10, 10}, Point{110, 90});
  annotation.apply(Change::defaultChanges(tool));
  return annotation;
}

// Takes the first list by value and appends to that copy. The order is kept because later changes
// override earlier ones when the list is applied.
std::vector<Change> concatenated(std::vector<Change> first, const std::vector<Change>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The ink for #EF4444: EF is 239, so red is 239/255 or about 0.937, and 44 is 68, so green and
// blue are about 0.267. Writing the divisions out avoids a rounded decimal that would not compare
// equal.
constexpr Ink red500{0xEF / 255.0, 0x44 / 255.0, 0x44 / 255.0, 1};

TEST(AnnotationSettings, ObjectsBecomeTheirChangeLists) {
  struct Row {
    const char* name;
    Tool tool;
    std::string settings;
    std::vector<Change> changes;
  };
  const Annotation text = annotationOf(Tool::text);
  // A partial shadow object is laid over the shadow the annotation effectively has. The expected
  // value therefore starts from that shadow and changes the blur alone.
  const AnnotationShadow shadow = annotationOf(Tool::arrow).effectiveShadow();
  AnnotationShadow blurred = shadow;
  blurred.blur = 10;
  // The blur is not set here although the whole shadow row sends 12, so that row also relies on 12
  // being the default arrow's blur. Intensity 15, extent 1, distance 0 and opacity 0.4 all sit on
  // an end of their accepted range, which shows that the ends are included.
  AnnotationShadow custom = shadow;
  custom.elevation = ShadowElevation::custom;
  custom.intensity = 15;
  custom.extent = 1;
  custom.distance = 0;
  custom.opacity = 0.4;
  custom.tint = Ink{0, 0, 1, 1};
  // The longest label that is accepted; the refusal test sends 129 characters.
  const std::string label128(128, 'x');
  // When an object holds both shape_shadow and shadow, the partial shadow builds on the result of
  // the simple amount, not on the annotation as it came in. The expected shadow is therefore taken
  // after applying 0.5, and only then is the blur changed.
  Annotation lightlyShadowed = annotationOf(Tool::rectangle);
  lightlyShadowed.apply(Change::shapeShadow(0.5));
  AnnotationShadow shapeShadowBlurred = lightlyShadowed.effectiveShadow();
  shapeShadowBlurred.blur = 10;
  // The changes lists are order-sensitive. Keys run in byte order whatever their order in the
  // text, so arrow_glow comes before arrow_glow_amount, and arrow_curvature before width. The
  // explicit shadow is the exception: by bytes shadow would precede shape_shadow, since d sorts
  // before p, yet its change is expected last. A preset expands into its whole list of changes,
  // and a banner into its own change followed by the style's.
  const Row rows[] = {
      {"empty", Tool::arrow, "{}", {}},
      {"preset alone", Tool::arrow, R"({"arrow_preset": "cartoon"})",
       styleChanges(ArrowPreset::cartoon)},
      {"preset then width", Tool::arrow, R"({"width": 10, "arrow_preset": "cartoon"})",
       concatenated(styleChanges(ArrowPreset::cartoon), {Change::width(10)})},
      {"banner then colour", Tool::text, R"({"color": "#EF4444", "banner": "pill"})",
       concatenated(concatenated({Change::banner(TextBannerStyle::pill)},
                                 styleChanges(TextBannerStyle::pill)),
                    {Change::color(red500)})},
      {"keys in byte order",
       Tool::arrow,
       R"({"arrow_glow_amount": 0.5, "arrow_glow": true})",
       {Change::arrowGlow(true), Change::arrowGlowAmount(0.5)}},
      {"width on a rectangle", Tool::rectangle, R"({"width": 2})", {Change::width(2)}},
      {"bounds are inclusive",
       Tool::arrow,
       R"({"width": 72, "arrow_curvature": 0.6})",
       {Change::arrowCurvature(0.6), Change::width(72)}},
      {"optional colour cleared",
       Tool::arrow,
       R"({"arrow_glow_color": null})",
       {Change::arrowGlowColor(std::nullopt)}},
      {"airbrush alias",
       Tool::freehand,
       R"({"freehand_style": "airbrush"})",
       {Change::freehandStyle(FreehandInkStyle::atomicGlow)}},
      {"glow ink by name",
       Tool::freehand,
       R"({"freehand_style": "atomic_glow"})",
       {Change::freehandStyle(FreehandInkStyle::atomicGlow)}},
      {"freehand glow", Tool::freehand, R"({"freehand_glow": 0.5})", {Change::shapeGlow(0.5)}},
      {"shape glow", Tool::circle, R"({"shape_glow": 0.5})", {Change::shapeGlow(0.5)}},
      {"shape kind",
       Tool::rectangle,
       R"({"shape_kind": "circle"})",
       {Change::shapeKind(Tool::circle)}},
      // Acceptance looks at the tool passed in, not at the circle the object
      // has made of the rectangle by then.
      {"acceptance by the incoming tool",
       Tool::rectangle,
       R"({"shape_kind": "circle", "rectangle_rounding": 0.5})",
       {Change::rectangleRounding(0.5), Change::shapeKind(Tool::circle)}},
      {"label of 128",
       Tool::redact,
       R"({"redaction_label_text": ")" + label128 + R"("})",
       {Change::redactionLabelText(QString::fromStdString(label128))}},
      {"label with a line break",
       Tool::redact,
       R"({"redaction_label_text": "top\nsecret"})",
       {Change::redactionLabelText(QStringLiteral("top secret"))}},
      {"custom redaction colour made opaque",
       Tool::redact,
       R"({"redaction_custom_color": [0.2, 0.4, 0.6, 0.5]})",
       {Change::redactionCustomColor(Ink{0.2, 0.4, 0.6, 1})}},
      {"no banner icon",
       Tool::text,
       R"({"banner_icon": null})",
       {Change::bannerIcon(std::nullopt)}},
      {"handwriting weight cleared",
       Tool::text,
       R"({"handwriting_weight": null})",
       {Change::handwritingWeight(std::nullopt)}},
      {"partial shadow", Tool::arrow, R"({"shadow": {"blur": 10}})", {Change::shadow(blurred)}},
      {"whole shadow",
       Tool::arrow,
       R"({"shadow": {"elevation": "custom", "intensity": 15, "extent": 1, "blur": 12,
                      "distance": 0, "opacity": 0.4, "tint": "#0000FF"}})",
       {Change::shadow(custom)}},
      // The simple amount clears an explicit shadow: the explicit one comes last.
      {"explicit shadow after the simple amount",
       Tool::rectangle,
       R"({"shadow": {"blur": 10}, "shape_shadow": 0.5})",
       {Change::shapeShadow(0.5), Change::shadow(shapeShadowBlurred)}},
      {"shadow removed", Tool::arrow, R"({"shadow": null})", {Change::shadow(std::nullopt)}},
      {"banner text colour removed",
       Tool::text,
       R"({"banner_colors": {"text": null}})",
       {Change::bannerColors(std::nullopt, text.bannerBackgroundColor)}},
      {"installed font",
       Tool::text,
       R"({"font": "DejaVu Sans"})",
       {Change::font(QStringLiteral("DejaVu Sans"))}},
  };
  for (const Row& row : rows) {
    const Annotation annotation = annotationOf(row.tool);
    const AutomationValue::Object settings = test::objectOf(row.settings);
    // The change list is checked first, then the annotation it leads to. Comparing with
    // applyChanges() on the same list keeps the two entry points from drifting apart.
    EXPECT_EQ(Catalog::applySettings(settings, annotation), row.changes) << row.name;
    EXPECT_EQ(Catalog::applyingSettings(settings, annotation),
              Catalog::applyChanges(row.changes, annotation))
        << row.name;
  }
}

// Here the preset and the banner stand first in the text, while the rows above send them last; the
// single key has to win either way.
TEST(AnnotationSettings, ExplicitKeysOverridePresetsAndBannerStyles) {
  const Annotation arrow = Catalog::applyingSettings(
      test::objectOf(R"({"arrow_preset": "cartoon", "width": 10})"), annotationOf(Tool::arrow));
  EXPECT_EQ(arrow.arrowWidth, 10);
  // The preset's name stays on the arrow even though the width no longer comes from it.
  EXPECT_EQ(arrow.arrowPreset, ArrowPreset::cartoon);

  const Annotation text = Catalog::applyingSettings(
      test::objectOf(R"({"banner": "pill", "color": "#EF4444"})"), annotationOf(Tool::text));
  EXPECT_EQ(text.textBanner, TextBannerStyle::pill);
  // The empty ink only selects which property is asked for; currentValue() answers with a change
  // holding the colour the text has now.
  EXPECT_EQ(Change::color(Ink{}).currentValue(text), Change::color(red500));
}

TEST(AnnotationSettings, TheFirstFailingKeyRefusesTheWholeObject) {
  struct Row {
    Tool tool;
    std::string settings;
    test::ThrownFailure failure;
  };
  // Limits depend on the tool: a width of 2 suits a rectangle but is below the arrow's 3, and 100
  // is too much for both. Values are not converted, so 1 is no boolean and "45" no number. Null is
  // refused for color, while arrow_glow_color accepts it above. With opacity 0.5 and blur 49 both
  // are out of range, and the blur is reported because its key sorts first.
  const Row rows[] = {
      {Tool::text, R"({"arrow_preset": "cartoon", "bold": true})",
       invalid("arrow_preset applies to arrows.")},
      {Tool::arrow, R"({"arrow_preset": "Cartoon"})", unsupportedStyle()},
      {Tool::rectangle, R"({"width": 100})", invalid("Value must be in 0.5...96.0.")},
      {Tool::arrow, R"({"width": 100})", invalid("Value must be in 3.0...72.0.")},
      {Tool::arrow, R"({"width": 2})", invalid("Value must be in 3.0...72.0.")},
      {Tool::freehand, R"({"width": 0.5})", invalid("Value must be in 1.0...64.0.")},
      {Tool::arrow, R"({"color": null})", invalid("Color components must be [r,g,b,a].")},
      {Tool::arrow, R"({"arrow_rotation": "45"})", invalid("Value must be in -90.0...90.0.")},
      {Tool::arrow, R"({"arrow_shadow": 1})", invalid("Value must be a boolean.")},
      {Tool::text, R"({"handwriting_weight": "yes"})", invalid("Value must be a boolean.")},
      {Tool::rectangle, R"({"freehand_glow": 0.5})",
       invalid("Setting freehand_glow is not supported for rectangle.")},
      {Tool::freehand, R"({"shape_glow": 0.5})",
       invalid("Setting shape_glow is not supported for freehand.")},
      {Tool::arrow, R"({"zoom": 2})", invalid("Setting zoom is not supported for arrow.")},
      {Tool::spotlight, R"({"shape_kind": "circle"})",
       invalid("Setting shape_kind is not supported for spotlight.")},
      {Tool::rectangle, R"({"shape_kind": "ellipse"})",
       invalid("shape_kind must be rectangle or circle.")},
      {Tool::rectangle, R"({"shape_kind": 1})", invalid("shape_kind must be rectangle or circle.")},
      {Tool::redact, R"({"redaction_label_text": ")" + std::string(129, 'x') + R"("})",
       invalid("Redaction labels must contain at most 128 characters.")},
      {Tool::redact, R"({"redaction_label_text": 5})",
       invalid("Redaction labels must contain at most 128 characters.")},
      {Tool::arrow, R"({"shadow": {"blur": 10, "spread": 2}})",
       invalid("Unknown parameter: spread.")},
      // Keys are checked before any value is read.
      {Tool::arrow, R"({"shadow": {"blur": 99, "spread": 2}})",
       invalid("Unknown parameter: spread.")},
      {Tool::arrow, R"({"shadow": 3})", invalid("shadow must be an object or null.")},
      {Tool::arrow, R"({"shadow": {"blur": 49}})", invalid("Value must be in 0.0...48.0.")},
      {Tool::arrow, R"({"shadow": {"opacity": 0.5, "blur": 49}})",
       invalid("Value must be in 0.0...48.0.")},
      {Tool::arrow, R"({"shadow": {"extent": 0.5}})", invalid("Value must be in 1.0...3.0.")},
      {Tool::arrow, R"({"shadow": {"tint": null}})",
       invalid("Color components must be [r,g,b,a].")},
      {Tool::arrow, R"({"shadow": {"elevation": "high"}})", unsupportedStyle()},
      {Tool::text, R"({"banner_colors": "red"})", invalid("banner_colors must be an object.")},
      {Tool::text, R"({"banner_colors": {"border": "red"}})",
       invalid("Unknown parameter: border.")},
      {Tool::text, R"({"font": "No Such Font Family"})",
       invalid("Font is not installed on this Mac.")},
      {Tool::text, R"({"font": ")" + std::string(257, 'A') + R"("})",
       invalid("Font is not installed on this Mac.")},
      {Tool::text, R"({"font": 12})", invalid("Font is not installed on this Mac.")},
      // A later bad key refuses the good ones before it.
      {Tool::text, R"({"bold": true, "zoom": 1})",
       invalid("Setting zoom is not supported for text.")},
  };
  for (const Row& row : rows) {
    const Annotation annotation = annotationOf(row.tool);
    // The lambda drops the returned list, since a refusal is raised as a failure and no partial
    // list comes back.
    EXPECT_EQ(failureOf([&] { Catalog::applySettings(test::objectOf(row.settings), annotation); }),
              row.failure)
        << row.settings;
  }
}

TEST(AnnotationSettings, EveryCatalogueIdentifierHasAReader) {
  // A value of the wrong kind is refused by the identifier's own reader, never
  // as an unknown setting.
  const Annotation arrow = annotationOf(Tool::arrow);
  // Calls applySetting() directly, which skips the tool check, so one arrow can serve for
  // identifiers that belong to other tools. An empty array suits no setting: it is neither a
  // scalar nor an object, and it lacks the components of a colour.
  for (const Catalog::AnnotationSetting& setting : Catalog::annotationSettings()) {
    const auto failure = failureOf(
        [&] { Catalog::applySetting(setting.identifier, AutomationValue::Array{}, arrow); });
    // The failure is dereferenced on the next line, so the test has to stop if nothing was thrown.
    ASSERT_TRUE(failure) << setting.identifier;
    // rfind with position 0 looks only at the start of the message: it returns 0 when the message
    // begins with that prefix, so anything else means that a reader was found.
    EXPECT_NE(failure->message.rfind("Unknown annotation setting", 0), 0u) << setting.identifier;
  }
  // The single-setting call reports a name without a reader as unknown, whereas applySettings()
  // reports such a name as not supported for the tool.
  EXPECT_EQ(failureOf([&] { Catalog::applySetting("opacity", 1, arrow); }),
            invalid("Unknown annotation setting: opacity."));
}

TEST(AnnotationSettings, ChangesReadBackAsTheValuesAnAssistantSends) {
  struct Row {
    Change change;
    const char* json;
  };
  // Distance, opacity and tint are left unset on purpose. The expected text shows them filled in,
  // as 4, 0.14 and the ink 15, 23, 42 out of 255, so a reader gets a complete shadow.
  AnnotationShadow shadow;
  shadow.elevation = ShadowElevation::floating;
  shadow.intensity = 40;
  shadow.blur = 10;
  // A missing value is written as null rather than left out: clearing the banner background still
  // gives a background member. Object members come out sorted by key, so background precedes text
  // although the change takes the text colour first.
  const Row rows[] = {
      {Change::width(2.5), "2.5"},
      {Change::bold(true), "true"},
      {Change::handwritingWeight(std::nullopt), "null"},
      {Change::handwritingWeight(false), "false"},
      {Change::color(Ink{1, 0, 0, 1}), "[1,0,0,1]"},
      {Change::arrowGlowColor(std::nullopt), "null"},
      {Change::font(QStringLiteral("Kalam")), R"("Kalam")"},
      {Change::freehandStyle(FreehandInkStyle::atomicGlow), R"("atomic_glow")"},
      {Change::head(ArrowHeadStyle::doubleEnded), R"("double_ended")"},
      {Change::bannerIcon(std::nullopt), "null"},
      {Change::bannerIcon(BannerIcon::questionMark), R"("question_mark")"},
      {Change::shapeKind(Tool::circle), R"("circle")"},
      {Change::bannerColors(Ink{0, 0, 0, 1}, std::nullopt),
       R"({"background":null,"text":[0,0,0,1]})"},
      {Change::shadow(std::nullopt), "null"},
      // The shadow's resolved values: intensity clamped to 15, extent 1 when absent.
      {Change::shadow(shadow),
       R"({"blur":10,"distance":4,"elevation":"floating","extent":1,"intensity":15,)"
       R"("opacity":0.14,"tint":[0.058823529411764705,0.09019607843137255,0.16470588235294117,1]})"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Catalog::settingValue(row.change).canonicalData(), row.json) << row.json;
}

}  // namespace
}  // namespace quillmark
