/*
 * Checks that text in the application's windows can be read in both appearances, and that the
 * appearance cards hold their captions. The first test crosses a table of window factories with
 * the legibility cases and gathers the complaints into one report. Each factory builds a window
 * together with everything it depends on and hands ownership to the caller. The second test lays
 * out the settings window at several widths and measures the text drawn in its cards.
 */
#include "app/automation/connection/AutomationConnectionController.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/windows/AssistantConnectionsWindow.h"
#include "app/windows/HelpWindow.h"
#include "app/windows/SettingsControls.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WelcomeWindowController.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/automation/connection/ConnectionTestSupport.h"
#include "tests/app/windows/WindowsTestSupport.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// A window the test builds for an appearance, kept until the row is checked.
struct WindowRow {
  std::string name;
  QSize size;
  // Returns a bare pointer into the object stored in `keep`, so the widget lives only as long as
  // `keep` holds it. The void pointer still destroys the real type.
  std::function<QWidget*(Appearance, std::shared_ptr<void>& keep)> build;
};

// Members are destroyed in reverse order, so the window goes before the updates and settings it
// was given. The other holds keep their window last for the same reason.
struct SettingsHold {
  test::WindowsEnvironment environment;
  std::unique_ptr<AppUpdates> updates = test::makeUpdates(environment.defaults, true);
  std::unique_ptr<SettingsWindowController> window;
};

struct HelpHold {
  test::WindowsEnvironment environment;
  std::unique_ptr<HelpWindowController> help;
};

struct WelcomeHold {
  TestLoop loop;
  test::WindowsEnvironment environment;
  AppUpdates updates{false, environment.defaults};
  MemoryImportPasteboard pasteboard;
  std::unique_ptr<WelcomeWindowController> window;
};

// Has no WindowsEnvironment. The random identifier in the defaults name keeps each hold's store
// apart, and the controller comes after the three members it is built from.
struct AssistantHold {
  TestLoop loop;
  std::shared_ptr<test::FakeServices> services =
      std::make_shared<test::FakeServices>(test::makeTemporaryFolder("legible"));
  test::FakeWorkspace workspace;
  UserDefaults defaults{"legible-" + Uuid::random().string()};
  AutomationConnectionController controller{workspace, defaults, services};
  std::unique_ptr<AssistantConnectionsWindow> window;
};

// Gives eight rows: four settings pages, Help, Welcome, and Assistant Connections off and on. A
// default QSize is invalid and stands for no chosen size.
std::vector<WindowRow> windowRows() {
  std::vector<WindowRow> rows;
  for (int page = 0; page < 4; ++page) {
    // The page is captured by value because the lambda runs after this loop has ended.
    rows.push_back({"Settings page " + std::to_string(page), QSize(920, 720),
                    [page](Appearance appearance, std::shared_ptr<void>& keep) -> QWidget* {
                      auto hold = std::make_shared<SettingsHold>();
                      // The bool becomes 1 for dark and 0 for light.
                      hold->environment.settings.setAppearance(appearance == Appearance::dark);
                      hold->window = std::make_unique<SettingsWindowController>(
                          hold->environment.settings, hold->updates.get());
                      hold->window->navigate(page);
                      // If the same `keep` is passed again, the earlier window and its settings
                      // are destroyed here, after the new ones were built.
                      keep = hold;
                      return hold->window.get();
                    }});
  }
  rows.push_back(
      {"Help", QSize(680, 680), [](Appearance appearance, std::shared_ptr<void>& keep) -> QWidget* {
         auto hold = std::make_shared<HelpHold>();
         hold->environment.settings.setAppearance(appearance == Appearance::dark);
         hold->help = std::make_unique<HelpWindowController>(hold->environment.settings);
         hold->help->content()->questions()->onToggle(QStringLiteral("capture"));
         keep = hold;
         return hold->help->window();
       }});
  rows.push_back(
      {"Welcome", QSize(), [](Appearance appearance, std::shared_ptr<void>& keep) -> QWidget* {
         auto hold = std::make_shared<WelcomeHold>();
         hold->environment.settings.setAppearance(appearance == Appearance::dark);
         hold->window = std::make_unique<WelcomeWindowController>(
             hold->environment.settings, [](const std::string&) {}, WelcomeLayout::Buttons{},
             hold->pasteboard, WelcomeWindowController::Hooks{}, hold->updates, QString(),
             &hold->loop.clock());
         keep = hold;
         return hold->window.get();
       }});
  for (const bool on : {false, true}) {
    // The appearance argument goes unused, as this hold has no settings to store it in.
    rows.push_back({on ? "Assistant Connections on" : "Assistant Connections off", QSize(),
                    [on](Appearance, std::shared_ptr<void>& keep) -> QWidget* {
                      auto hold = std::make_shared<AssistantHold>();
                      // Enabled before the window exists, so the window is built on a controller
                      // already switched on.
                      if (on) hold->controller.setEnabled(true);
                      hold->window = std::make_unique<AssistantConnectionsWindow>(
                          hold->controller, AssistantConnectionsWindow::Actions{});
                      keep = hold;
                      return hold->window.get();
                    }});
  }
  return rows;
}

TEST(WindowsLegibility, EveryWindowReadsInLightAndDarkStartedOrSwitched) {
  std::vector<std::string> failures;
  for (const WindowRow& row : windowRows()) {
    for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
      // Outlives the measuring below and is released before the next case starts.
      std::shared_ptr<void> keep;
      const auto lines =
          test::illegibleTexts([&](Appearance appearance) { return row.build(appearance, keep); },
                               legibilityCase, test::Hosting::ownWindow, row.size, row.name);
      failures.insert(failures.end(), lines.begin(), lines.end());
    }
  }
  // Checked once after all rows, so a single run lists the failures of every window.
  EXPECT_TRUE(failures.empty()) << test::illegibleReport(failures);
}

TEST(WindowsLegibility, TheAppearanceCardsKeepTheirCaptionsInsideAtEveryWidth) {
  for (const int width : {920, 1000, 1200}) {
    SCOPED_TRACE(width);
    SettingsHold hold;
    hold.window =
        std::make_unique<SettingsWindowController>(hold.environment.settings, hold.updates.get());
    // The heights come to 718, 780 and 936.
    hold.window->resize(width, width * 940 / 1204);
    hold.window->show();
    hold.window->navigate(2);
    // Lets the resize and page change take effect before anything is measured.
    QApplication::processEvents();
    int cards = 0;
    for (SettingsButton* card : hold.window->findChildren<SettingsButton*>()) {
      if (card->style() != SettingsButton::Style::appearance || !card->isVisible()) continue;
      ++cards;
      for (const test::DrawnText& text : test::measureDrawnTexts(*card)) {
        // Leaves at least 4 pixels at the right: in a card 200 wide, text may reach 196.
        EXPECT_LE(text.box.right(), card->width() - 4)
            << text.text.toStdString() << " in a card " << card->width() << " wide";
      }
    }
    // Without this count the test would pass when no card was found.
    EXPECT_EQ(cards, 3);
  }
}

}  // namespace
}  // namespace quillmark
