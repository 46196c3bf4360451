/*
 * Checks that the texts of a canvas container stay readable in every legibility case the test
 * support lists, building a new document for each case and gathering the texts that fail.
 */
#include "app/canvas/CanvasContainer.h"
#include "app/chrome/ControlImage.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

TEST(CanvasLegibility, TheSizeLabelAndTheZoomValueReadInLightAndDarkStartedOrSwitched) {
  // Set before the first container is built, so its symbols come from the source tree.
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  UserDefaults defaults("canvas-legibility");
  AppSettings settings(defaults);
  std::vector<std::string> failures;
  for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
    QImage image(QSize(900, 600), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 240));
    CaptureDocument::Setup setup{ImageRef::make(std::move(image))};
    setup.density = 1;
    const std::shared_ptr<CaptureDocument> document = CaptureDocument::make(std::move(setup));
    // The factory builds a new container on each call and ignores the appearance it is given.
    const auto lines = test::illegibleTexts(
        [&](Appearance) { return static_cast<QWidget*>(new CanvasContainer(document, settings)); },
        legibilityCase, test::Hosting::inWindow, QSize(1000, 700), "Canvas container");
    // Failures are collected over all the cases, so one run reports every unreadable text instead
    // of stopping at the first.
    failures.insert(failures.end(), lines.begin(), lines.end());
  }
  EXPECT_TRUE(failures.empty()) << test::illegibleReport(failures);
}

}  // namespace
}  // namespace quillmark
