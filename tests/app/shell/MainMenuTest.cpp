/*
 * Checks the menu description that buildMainMenu returns as plain data, without opening a real
 * menu. The application, Edit, Window and Help submenus are flattened into rows of title, action
 * and shortcut and compared in order with written-out lists, so an added, removed or moved entry
 * fails a test. The targetsUpdates and firstResponder flags aren't part of a row and are checked
 * on the entries themselves.
 */
#include "app/shell/MainMenu.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

struct Row {
  QString title;
  std::string action;
  QKeySequence key;
};

// A separator is read as the title "-" whatever title it holds, but its action and shortcut are
// copied as they are. An expected {"-", "", {}} therefore also requires that the separator has
// neither.
std::vector<Row> rows(const MenuModel& menu) {
  std::vector<Row> read;
  for (const MenuItemModel& entry : menu.items) {
    read.push_back(
        {entry.separator ? QStringLiteral("-") : entry.title, entry.action, entry.keyEquivalent});
  }
  return read;
}

void expectRows(const MenuModel& menu, const std::vector<Row>& expected) {
  const std::vector<Row> read = rows(menu);
  // Stops this helper before the loop could index past the end of the shorter list. It returns
  // from the helper only, so the calling test carries on with its next check.
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t index = 0; index < read.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(read[index].title, expected[index].title);
    EXPECT_EQ(read[index].action, expected[index].action);
    EXPECT_EQ(read[index].key, expected[index].key);
  }
}

MenuModel captureMenu() {
  MenuModel capture;
  MenuItemModel area;
  area.title = QStringLiteral("Capture Area");
  area.action = "captureArea";
  capture.items.push_back(area);
  return capture;
}

TEST(MainMenu, TheBarReadsLeftToRight) {
  const MenuModel main = buildMainMenu(captureMenu(), false);
  std::vector<QString> titles;
  for (const MenuItemModel& entry : main.items) titles.push_back(entry.title);
  // The application menu comes first and has an empty title, which is why the tests reach it as
  // items[0] while the others are looked up by title.
  EXPECT_EQ(titles, (std::vector<QString>{QString(), "Capture", "File", "Edit", "Tools", "Window",
                                          "Help"}));
  EXPECT_EQ(main.items[1].submenu->items[0].action, "captureArea");
}

TEST(MainMenu, TheApplicationMenuWithAndWithoutUpdates) {
  const std::vector<Row> plain = {
      {"About Quillmark", "about", {}},
      {"Set Up Screenshots…", "setUpScreenshots", {}},
      {"-", "", {}},
      {"Settings…", "openSettings", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
      {"-", "", {}},
      {"Quit Quillmark", "quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  expectRows(*buildMainMenu(captureMenu(), false).items[0].submenu, plain);
  std::vector<Row> website = plain;
  // Goes in at index 1, between About and Set Up, which is the entry whose targetsUpdates flag is
  // read below. The remaining rows must stay as they are without updates.
  website.insert(website.begin() + 1, {"Check for Updates…", "checkForUpdates:", {}});
  const MenuModel withUpdates = buildMainMenu(captureMenu(), true);
  expectRows(*withUpdates.items[0].submenu, website);
  EXPECT_TRUE(withUpdates.items[0].submenu->items[1].targetsUpdates);
}

TEST(MainMenu, EditWindowAndHelpActOnTheFocusedWidgetOrTheController) {
  const MenuModel main = buildMainMenu(captureMenu(), false);
  expectRows(*main.findTitle("Edit")->submenu,
             {
                 {"Undo", "undo:", QKeySequence(Qt::CTRL | Qt::Key_Z)},
                 {"Redo", "redo:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                 {"-", "", {}},
                 {"Cut Text", "cut:", QKeySequence(Qt::CTRL | Qt::Key_X)},
                 {"Paste Text", "paste:", QKeySequence(Qt::CTRL | Qt::Key_V)},
                 {"Select All Text", "selectAll:", QKeySequence(Qt::CTRL | Qt::Key_A)},
             });
  EXPECT_EQ(main.findTitle("Edit")->submenu->find("copy:"), nullptr);
  expectRows(*main.findTitle("Window")->submenu,
             {
                 {"Minimize", "performMiniaturize:", QKeySequence(Qt::CTRL | Qt::Key_M)},
                 {"Zoom", "performZoom:", {}},
             });
  expectRows(*main.findTitle("Help")->submenu, {{"Help & Support…", "openHelp", {}}});
  for (const char* title : {"Edit", "Window"}) {
    for (const MenuItemModel& entry : main.findTitle(title)->submenu->items) {
      // Separators are exempt because they trigger nothing; the Edit menu has one between Redo and
      // Cut Text.
      EXPECT_TRUE(entry.separator || entry.firstResponder) << entry.title.toStdString();
    }
  }
  EXPECT_FALSE(main.findTitle("Help")->submenu->items[0].firstResponder);
}

}  // namespace
}  // namespace quillmark
