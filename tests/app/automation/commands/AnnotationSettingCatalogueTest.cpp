/*
 * Checks the catalogue of annotation settings: which settings exist, which tools take them, and
 * what kind, range and options they carry. The tests share no state; they read the catalogue
 * through its list, its lookup by identifier, accepts() and options(), and compare the answers
 * with tables written out by hand. Because those tables are spelled out rather than computed, a
 * change to the settings they cover has to be repeated here before the tests pass again.
 */
#include "app/automation/commands/AnnotationSettingCatalogue.h"
#include "app/automation/commands/StyleIdentifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace Catalog = AutomationCatalog;

// Splits on whitespace, so an empty text gives no words. The tables below are built from adjacent
// string literals, which the compiler joins: a literal followed by another must end in a space, or
// two identifiers would fuse into one.
std::vector<std::string> sortedWords(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> result;
  for (std::string word; stream >> word;) result.push_back(word);
  std::ranges::sort(result);
  return result;
}

// Filters the whole catalogue on each setting's own tool set without calling accepts(), so the two
// ways of asking are tested apart. Sorting makes the result comparable with sortedWords().
std::vector<std::string> identifiersFor(Tool tool) {
  std::vector<std::string> identifiers;
  for (const Catalog::AnnotationSetting& setting : Catalog::annotationSettings())
    if (setting.tools.contains(tool)) identifiers.emplace_back(setting.identifier);
  std::ranges::sort(identifiers);
  return identifiers;
}

TEST(AnnotationSettingCatalogue, ListsSeventySevenUniqueSettings) {
  std::set<std::string_view> identifiers;
  for (const Catalog::AnnotationSetting& setting : Catalog::annotationSettings()) {
    EXPECT_TRUE(identifiers.insert(setting.identifier).second) << setting.identifier;
    // A range is required for the kind number and forbidden for all other kinds, so whoever reads
    // the kind knows whether a range is there.
    EXPECT_EQ(setting.range.has_value(), setting.kind == "number") << setting.identifier;
    // Compares addresses, not contents: the lookup has to hand out the very entry that sits in the
    // list. A second entry with the same identifier would fail here too, since one identifier
    // leads to only one address.
    EXPECT_EQ(Catalog::annotationSetting(setting.identifier), &setting);
  }
  EXPECT_EQ(identifiers.size(), 77u);
  EXPECT_EQ(Catalog::annotationSettings().front().identifier, "freehand_style");
  EXPECT_EQ(Catalog::annotationSettings().back().identifier, "shadow");
}

TEST(AnnotationSettingCatalogue, EachToolTakesItsOwnSettings) {
  struct Row {
    Tool tool;
    const char* identifiers;
  };
  const Row rows[] = {
      {Tool::arrow,
       "arrow_glow_color arrow_glow_amount arrow_stroke arrow_length arrow_rotation arrow_path "
       "arrow_curvature arrow_straighten arrow_shadow arrow_glow color width head flip_curve "
       "fade_tail arrow_border arrow_border_width arrow_preset shadow"},
      {Tool::text,
       "banner_title_color banner_icon banner_icon_visible banner_icon_color banner_border_color "
       "text_backdrop text_backdrop_rounding handwriting_weight color font size text_scale bold "
       "italic underline banner text_alignment banner_gradient text_rotation banner_colors "
       "shadow"},
      {Tool::counter,
       "color size counter_scale foreground counter_border counter_border_width "
       "counter_treatment counter_shadow counter_rotation shadow"},
      {Tool::rectangle,
       "shape_kind shape_glow shape_opacity shape_border_style color width filled "
       "shape_fill_color shape_size rectangle_rounding shape_shadow shadow"},
      {Tool::circle,
       "shape_kind shape_glow shape_opacity shape_border_style color width filled "
       "shape_fill_color shape_size shape_shadow shadow"},
      {Tool::spotlight,
       "color width filled shape_fill_color shape_size spotlight_intensity "
       "spotlight_fill_intensity spotlight_glow_intensity spotlight_zoom"},
      {Tool::redact,
       "shape_size rectangle_rounding redaction_treatment redaction_color redaction_padding "
       "redaction_pattern_size redaction_shows_label redaction_label_text "
       "redaction_custom_color redaction_text_size"},
      {Tool::highlight,
       "highlight_color highlight_intensity highlight_style highlight_snap color shape_size "
       "rectangle_rounding"},
      {Tool::freehand,
       "freehand_style freehand_mode freehand_glow freehand_opacity freehand_smoothing "
       "freehand_glow_color freehand_inner_color color width shadow"},
  };
  // Paired with rows by position: index 4 is the circle with 11 settings, one fewer than the
  // rectangle, which also takes rectangle_rounding. A new row needs its count at the same place,
  // since the loop's bound comes from rows alone.
  const std::size_t counts[] = {19, 21, 10, 12, 11, 9, 10, 7, 10};
  for (std::size_t index = 0; index < std::size(rows); ++index) {
    const Row& row = rows[index];
    EXPECT_EQ(identifiersFor(row.tool), sortedWords(row.identifiers)) << title(row.tool);
    EXPECT_EQ(identifiersFor(row.tool).size(), counts[index]) << title(row.tool);
  }
}

TEST(AnnotationSettingCatalogue, AcceptanceFollowsTheRowsAlone) {
  struct Row {
    const char* identifier;
    std::vector<Tool> tools;
  };
  // Tools left out of a row are expected to be refused. The empty rows opacity and zoom say that
  // no tool may take those names, although shape_opacity and spotlight_zoom are real settings: a
  // name has to match in full.
  const Row rows[] = {
      {"size", {Tool::text, Tool::counter}},
      {"counter_scale", {Tool::counter}},
      {"text_scale", {Tool::text}},
      {"shape_size",
       {Tool::rectangle, Tool::circle, Tool::spotlight, Tool::redact, Tool::highlight}},
      {"rectangle_rounding", {Tool::rectangle, Tool::redact, Tool::highlight}},
      {"filled", {Tool::rectangle, Tool::circle, Tool::spotlight}},
      {"shape_kind", {Tool::rectangle, Tool::circle}},
      {"color",
       {Tool::arrow, Tool::text, Tool::rectangle, Tool::counter, Tool::circle, Tool::spotlight,
        Tool::highlight, Tool::freehand}},
      {"width", {Tool::arrow, Tool::rectangle, Tool::circle, Tool::spotlight, Tool::freehand}},
      {"opacity", {}},
      {"zoom", {}},
  };
  for (const Row& row : rows)
    for (Tool tool : allCases<Tool>())
      EXPECT_EQ(Catalog::accepts(tool, row.identifier), std::ranges::count(row.tools, tool) == 1)
          << row.identifier << " " << title(tool);
  EXPECT_EQ(Catalog::annotationSetting("opacity"), nullptr);
}

TEST(AnnotationSettingCatalogue, RowsCarryTheirKindsAndRanges) {
  const auto* width = Catalog::annotationSetting("width");
  // ASSERT leaves the test when the entry or its range is missing, because the next line
  // dereferences both.
  ASSERT_TRUE(width && width->range);
  EXPECT_EQ(*width->range, (AutomationArgumentRange{0.5, 96}));
  EXPECT_EQ(Catalog::annotationSetting("arrow_length")->range,
            (AutomationArgumentRange{1, 1000000}));
  EXPECT_EQ(Catalog::annotationSetting("arrow_curvature")->range,
            (AutomationArgumentRange{0, 0.6}));
  EXPECT_EQ(Catalog::annotationSetting("banner_icon")->kind, "BannerIcon");
  EXPECT_EQ(Catalog::annotationSetting("handwriting_weight")->kind, "optional_bool");
  EXPECT_EQ(Catalog::annotationSetting("banner_colors")->kind, "colors");
  EXPECT_EQ(Catalog::annotationSetting("redaction_label_text")->kind, "string");
}

TEST(AnnotationSettingCatalogue, OptionsFollowTheirKinds) {
  const AutomationValue::Array icons = Catalog::options("BannerIcon");
  // The size is asserted first because front(), back() and [1] need a filled array. The leading
  // null is one of the 38 and stands for having no icon.
  ASSERT_EQ(icons.size(), 38u);
  EXPECT_TRUE(icons.front().isNull());
  EXPECT_EQ(icons[1], AutomationValue("info"));
  EXPECT_EQ(icons.back(), AutomationValue("shield"));

  EXPECT_EQ(AutomationValue(Catalog::options("TextBannerStyle")).canonicalData(),
            R"(["none","solid","outline","filled","marker_note","lock_card","comic_burst",)"
            R"("retro_letterpress","title_info","handwritten","gradient_border","gradient_fill",)"
            R"("shadow","glow","pill","sticky","gradient_text","ribbon","caption","white","pink",)"
            R"("blue","bracket","underline","corner_fold","tape","holographic","neon","glass"])");
  EXPECT_EQ(AutomationValue(Catalog::options("ShapeKind")).canonicalData(),
            R"(["rectangle","circle"])");
  EXPECT_EQ(AutomationValue(Catalog::options("ArrowHeadStyle")).canonicalData(),
            R"(["filled","open","double_ended","double_open","none"])");
  EXPECT_EQ(AutomationValue(Catalog::options("FreehandInkStyle")).canonicalData(),
            R"(["pen","marker","pencil","dashed","calligraphy","atomic_glow"])");
  // These kinds have no list of choices, and options() answers with an empty array instead of
  // failing. ShadowElevation and Tool are spelled like enumerations yet offer nothing here, so by
  // the check below no catalogue row may have them as its kind.
  for (const char* kind : {"number", "bool", "optional_bool", "color", "optional_color", "font",
                           "string", "colors", "shadow", "ShadowElevation", "Tool"})
    EXPECT_TRUE(Catalog::options(kind).empty()) << kind;

  // Every enumeration kind of the catalogue offers something.
  for (const Catalog::AnnotationSetting& setting : Catalog::annotationSettings()) {
    // An upper-case first letter marks an enumeration kind: BannerIcon is checked, optional_bool
    // is skipped.
    if (setting.kind.front() >= 'A' && setting.kind.front() <= 'Z') {
      EXPECT_FALSE(Catalog::options(setting.kind).empty()) << setting.kind;
    }
  }
}

}  // namespace
}  // namespace quillmark
