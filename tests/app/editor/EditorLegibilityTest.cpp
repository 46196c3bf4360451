#include "app/chrome/ControlImage.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

TEST(EditorLegibility, TheSetupWizardReadsInLightAndDarkStartedOrSwitched) {
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  std::vector<std::string> failures;
  for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
    UserDefaults defaults("editor-legibility-" + test::describe(legibilityCase));
    AppSettings settings(defaults);
    std::unique_ptr<SetupWizardWindowController> wizard;
    const auto lines = test::illegibleTexts(
        [&](Appearance) -> QWidget* {
          wizard = std::make_unique<SetupWizardWindowController>(settings);
          return wizard.get();
        },
        legibilityCase, test::Hosting::ownWindow, QSize(760, 866), "Setup wizard");
    failures.insert(failures.end(), lines.begin(), lines.end());
  }
  std::string all;
  for (const std::string& line : failures) all += line + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " illegible texts:\n" << all;
}

}  // namespace
}  // namespace quillmark
