/*
 * Looks for texts that can't be read against their background in the inspector, the banner gallery
 * and the colour popover. Every surface is run through the cases of everyLegibilityCase, and the
 * illegible texts found are gathered in `failures`, so a single assertion at the end reports them
 * together. The inspector test is driven by a table of tools and style variants. The popover test
 * sets up its own window, because the popover has to be opened by a click between the start of a
 * case and its arrival.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"
#include "tests/support/Legibility.h"

#include "app/editor/options/BannerGallery.h"
#include "app/editor/options/ColorPaletteButton.h"
#include "app/editor/options/PopoverHost.h"

#include "app/model/FreehandInkStyle.h"
#include "app/model/HighlightStyle.h"
#include "app/model/RedactionTreatment.h"
#include "app/model/TextBannerStyle.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// One inspector to measure. `variant` adjusts the annotation before configure sees it, as the rows
// on show depend on the annotation's style as well as on the tool.
struct InspectorRow {
  std::string name;
  Tool tool;
  std::function<void(Annotation&)> variant;
};

// Lists each tool with its default annotation, then the text, freehand, highlight and redaction
// styles that are measured as well.
std::vector<InspectorRow> inspectorRows() {
  std::vector<InspectorRow> rows;
  // Walks raw values, which works as long as the enumerators have no gaps: a first of 2 and a
  // count of 3 would visit 2, 3 and 4.
  for (int raw = EnumerationRange<Tool>::first;
       raw < EnumerationRange<Tool>::first + EnumerationRange<Tool>::count; ++raw) {
    const Tool tool = static_cast<Tool>(raw);
    rows.push_back({std::string(title(tool)), tool, [](Annotation&) {}});
  }
  // The lambda copies `style`, because it runs long after the loop variable has gone.
  for (const TextBannerStyle style :
       {TextBannerStyle::white, TextBannerStyle::filled, TextBannerStyle::gradientFill,
        TextBannerStyle::sticky, TextBannerStyle::neon}) {
    rows.push_back({"Text banner " + std::to_string(static_cast<int>(style)), Tool::text,
                    [style](Annotation& a) { a.textBanner = style; }});
  }
  for (int raw = EnumerationRange<FreehandInkStyle>::first;
       raw < EnumerationRange<FreehandInkStyle>::first + EnumerationRange<FreehandInkStyle>::count;
       ++raw) {
    const auto style = static_cast<FreehandInkStyle>(raw);
    rows.push_back({"Freehand " + std::string(title(style)), Tool::freehand,
                    [style](Annotation& a) { a.freehandStyle = style; }});
  }
  rows.push_back({"Highlight hand-made", Tool::highlight,
                  [](Annotation& a) { a.highlightStyle = HighlightStyle::handmade; }});
  rows.push_back({"Redact labeled", Tool::redact, [](Annotation& a) {
                    a.redactionTreatment = RedactionTreatment::labeled;
                    a.redactionShowsLabel = true;
                  }});
  rows.push_back({"Redact pattern", Tool::redact,
                  [](Annotation& a) { a.redactionTreatment = RedactionTreatment::pattern; }});
  return rows;
}

TEST(OptionsLegibility, EveryInspectorReadsInLightAndDarkStartedOrSwitched) {
  test::OptionsEnvironment environment;
  std::vector<std::string> failures;
  for (const InspectorRow& row : inspectorRows()) {
    for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
      // Makes a new view per call and ignores the appearance passed in, so the view takes its
      // colours from the application's appearance alone.
      const auto build = [&](Appearance) {
        auto* view = new EditorToolOptionsView();
        Annotation annotation(row.tool, {10, 10}, {210, 110});
        row.variant(annotation);
        view->configure(row.tool, annotation, true, std::nullopt, {1600, 900}, 2);
        return static_cast<QWidget*>(view);
      };
      const auto lines = test::illegibleTexts(build, legibilityCase, test::Hosting::inWindow,
                                              QSize(300, 1400), row.name);
      failures.insert(failures.end(), lines.begin(), lines.end());
    }
  }
  EXPECT_TRUE(failures.empty()) << test::illegibleReport(failures);
}

TEST(OptionsLegibility, TheBannerGalleryReadsInLightAndDarkStartedOrSwitched) {
  test::OptionsEnvironment environment;
  std::vector<std::string> failures;
  for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
    // The gallery is declared outside the builder because the builder returns the address of the
    // gallery's own view, which has to last until measuring is done.
    BannerGalleryViewController gallery(TextBannerStyle::outline, {TextBannerStyle::neon});
    const auto lines = test::illegibleTexts(
        [&](Appearance) {
          QWidget& view = gallery.view();
          view.resize(gallery.preferredContentSize());
          return &view;
        },
        legibilityCase, test::Hosting::inWindow, gallery.preferredContentSize(), "Banner gallery");
    failures.insert(failures.end(), lines.begin(), lines.end());
  }
  EXPECT_TRUE(failures.empty()) << test::illegibleReport(failures);
}

TEST(OptionsLegibility, TheColorPopoverReadsInLightAndDarkStartedOrSwitched) {
  test::OptionsEnvironment environment;
  std::vector<std::string> failures;
  for (const Tool tool : {Tool::rectangle, Tool::text}) {
    for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
      // The layout makes the window the view's parent, so the view goes when the window leaves
      // scope at the end of the case.
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      // Done before the view is made, so the view is built in the appearance the case starts in.
      test::startIn(window, legibilityCase);
      auto* view = new EditorToolOptionsView();
      layout->addWidget(view);
      Annotation annotation(tool, {10, 10}, {210, 110});
      view->configure(tool, annotation, true, std::nullopt, {1600, 900}, 2);
      window.resize(300, 1200);
      window.show();
      QApplication::processEvents();
      const auto palettes = view->findChildren<ColorPaletteButton*>();
      // front() on an empty list is undefined, so a tool without a palette button must end the
      // test here.
      ASSERT_FALSE(palettes.isEmpty());
      palettes.front()->click();
      QApplication::processEvents();
      ASSERT_TRUE(view->colorPopover().isShown());
      // The popover is already open when the case arrives at its final appearance. A switch
      // therefore has to recolour an open popover, not just a newly opened one.
      test::arrive(window, legibilityCase);
      // Guards against an empty pass: a popover with no drawn text would also give no illegible
      // lines.
      EXPECT_FALSE(test::measureDrawnTexts(view->colorPopover()).empty());
      const auto lines = test::illegibleTexts(
          view->colorPopover(), std::string("Colour popover of ") + std::string(title(tool)) +
                                    " (" + test::describe(legibilityCase) + ")");
      failures.insert(failures.end(), lines.begin(), lines.end());
      view->colorPopover().close();
    }
  }
  // The override belongs to the shared manager and outlives this test, so it is put back to light
  // after cases that may have ended in dark.
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
  EXPECT_TRUE(failures.empty()) << test::illegibleReport(failures);
}

}  // namespace
}  // namespace quillmark
