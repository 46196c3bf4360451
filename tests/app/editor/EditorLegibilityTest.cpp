/*
 * Shows the setup wizard and two of the editor's sheets under each legibility case and collects
 * the texts that cannot be read. Both tests load the chrome symbols first, then loop over the
 * cases and add every complaint to one list. Only the closing expectation looks at that list, so a
 * single run reports the trouble in all cases together. The wizard is its own window, while a
 * sheet needs a host window to be shown on.
 */
#include "app/chrome/ControlImage.h"
#include "app/chrome/ResetEditsConfirmation.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/settings/AppSettings.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <functional>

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
    // Declared outside the factory because the factory returns a bare pointer: the wizard has to
    // live until illegibleTexts is done. It is also declared after the settings it refers to, so
    // it is destroyed before them.
    std::unique_ptr<SetupWizardWindowController> wizard;
    const auto lines = test::illegibleTexts(
        [&](Appearance) -> QWidget* {
          wizard = std::make_unique<SetupWizardWindowController>(settings);
          return wizard.get();
        },
        legibilityCase, test::Hosting::ownWindow, QSize(760, 866), "Setup wizard");
    failures.insert(failures.end(), lines.begin(), lines.end());
  }
  EXPECT_TRUE(failures.empty()) << test::illegibleReport(failures);
}

struct SheetRow {
  std::string name;
  // Presents the sheet on the window and gives its dialog.
  std::function<QDialog*(QWidget& window)> present;
};

TEST(EditorLegibility, TheSheetsReadInLightAndDarkStartedOrSwitched) {
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  const std::vector<SheetRow> rows = {
      {"Reset All Settings sheet",
       [](QWidget& window) -> QDialog* {
         auto* confirmation = new ResetEditsConfirmation();
         confirmation->present(&window, [](bool) {});
         return confirmation->panel();
       }},
      {"Alert sheet",
       [](QWidget& window) -> QDialog* {
         showAlert(QStringLiteral("The image could not be opened."), &window);
         // showAlert's result is not used here, so the box is looked up among the window's
         // children.
         return window.findChild<QMessageBox*>();
       }},
  };
  std::vector<std::string> failures;
  for (const SheetRow& row : rows) {
    for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
      QWidget window;
      test::startIn(window, legibilityCase);
      window.resize(900, 700);
      window.show();
      QApplication::processEvents();
      QDialog* sheet = row.present(window);
      ASSERT_NE(sheet, nullptr) << row.name;
      QApplication::processEvents();
      // Runs with the sheet already open, so whatever the case changes here must reach a sheet
      // that is on screen.
      test::arrive(window, legibilityCase);
      const auto lines =
          test::illegibleTexts(*sheet, row.name + " (" + test::describe(legibilityCase) + ")");
      failures.insert(failures.end(), lines.begin(), lines.end());
      sheet->reject();
      QApplication::processEvents();
    }
  }
  // The appearance manager is shared by the whole process, so the override is set back to light
  // for the tests that follow.
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
  EXPECT_TRUE(failures.empty()) << test::illegibleReport(failures);
}

}  // namespace
}  // namespace quillmark
