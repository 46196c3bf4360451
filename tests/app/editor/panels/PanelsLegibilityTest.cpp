#include "app/chrome/ControlImage.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/editor/panels/CompositionSidebar.h"
#include "app/editor/panels/EditorWatermarkOptionsView.h"
#include "app/model/ImageRef.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

CaptureSnapshot snapshotWith(const Composition& composition) {
  QImage image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 90, 160));
  CaptureSnapshot snapshot{Uuid(), 0, ImageRef::make(std::move(image))};
  snapshot.composition = composition;
  return snapshot;
}

struct PanelRow {
  std::string name;
  QSize size;
  std::function<QWidget*()> build;
};

std::vector<PanelRow> panelRows() {
  std::vector<PanelRow> rows;
  for (const bool framed : {false, true}) {
    rows.push_back({framed ? "Sidebar framed" : "Sidebar floating", {300, 1900}, [framed] {
                      Composition composition;
                      composition.presentationMode = framed ? ScreenshotPresentationMode::framed
                                                            : ScreenshotPresentationMode::floating;
                      composition.borderEnabled = framed;
                      return static_cast<QWidget*>(new CompositionSidebar(
                          CompositionSidebarState(snapshotWith(composition)), framed, framed));
                    }});
  }
  for (const bool single : {false, true}) {
    rows.push_back({single ? "Watermark single" : "Watermark tiled", {300, 900}, [single] {
                      Composition composition;
                      composition.customWatermark = QStringLiteral("Made with care");
                      WatermarkStyle style;
                      style.type = single ? WatermarkType::single : WatermarkType::tiled;
                      composition.watermarkStyle = style;
                      auto* panel = new EditorWatermarkOptionsView();
                      panel->content()->setText(composition.customWatermark);
                      panel->update(composition, false);
                      return static_cast<QWidget*>(panel);
                    }});
  }
  return rows;
}

TEST(PanelsLegibility, TheSidebarAndTheWatermarkPanelReadInLightAndDarkStartedOrSwitched) {
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  std::vector<std::string> failures;
  for (const PanelRow& row : panelRows()) {
    for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
      const auto lines =
          test::illegibleTexts([&](Appearance) { return row.build(); }, legibilityCase,
                               test::Hosting::inWindow, row.size, row.name);
      failures.insert(failures.end(), lines.begin(), lines.end());
    }
  }
  EXPECT_TRUE(failures.empty()) << test::illegibleReport(failures);
}

}  // namespace
}  // namespace quillmark
