/*
 * Assembles the main menu as plain data, with no widgets made here. item() makes an entry that
 * names an action, holder() wraps a whole menu as one entry of the bar, and buildMainMenu() fills
 * the menus first and then moves or copies them into their holders.
 */
#include "app/shell/MainMenu.h"

#include <memory>

namespace quillmark {

namespace {

MenuItemModel item(QString title, std::string action, QKeySequence key = {},
                   bool firstResponder = false) {
  MenuItemModel made;
  made.title = std::move(title);
  made.action = std::move(action);
  made.keyEquivalent = std::move(key);
  made.firstResponder = firstResponder;
  return made;
}

MenuItemModel holder(QString title, MenuModel submenu) {
  MenuItemModel made;
  // Copied here because the next line moves the title away; the entry and its submenu both carry
  // it.
  made.title = title;
  submenu.title = std::move(title);
  made.submenu = std::make_shared<MenuModel>(std::move(submenu));
  return made;
}

}  // namespace

MenuModel buildMainMenu(const MenuModel& captureMenu, bool websiteEdition) {
  MenuModel application;
  application.items.push_back(item(QStringLiteral("About Quillmark"), "about"));
  if (websiteEdition) {
    MenuItemModel update = item(QStringLiteral("Check for Updates…"), "checkForUpdates:");
    update.targetsUpdates = true;
    application.items.push_back(update);
  }
  application.items.push_back(item(QStringLiteral("Set Up Screenshots…"), "setUpScreenshots"));
  application.items.push_back(MenuItemModel::makeSeparator());
  application.items.push_back(
      item(QStringLiteral("Settings…"), "openSettings", QKeySequence(Qt::CTRL | Qt::Key_Comma)));
  application.items.push_back(MenuItemModel::makeSeparator());
  application.items.push_back(
      item(QStringLiteral("Quit Quillmark"), "quit", QKeySequence(Qt::CTRL | Qt::Key_Q)));

  MenuModel edit;
  // The last argument, true, marks an entry for the focused widget or window; entries without it,
  // such as openSettings, go to the controller.
  edit.items = {
      item(QStringLiteral("Undo"), "undo:", QKeySequence(Qt::CTRL | Qt::Key_Z), true),
      item(QStringLiteral("Redo"), "redo:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), true),
      MenuItemModel::makeSeparator(),
      item(QStringLiteral("Cut Text"), "cut:", QKeySequence(Qt::CTRL | Qt::Key_X), true),
      item(QStringLiteral("Paste Text"), "paste:", QKeySequence(Qt::CTRL | Qt::Key_V), true),
      item(QStringLiteral("Select All Text"), "selectAll:", QKeySequence(Qt::CTRL | Qt::Key_A),
           true),
  };
  MenuModel window;
  window.items = {
      item(QStringLiteral("Minimize"), "performMiniaturize:", QKeySequence(Qt::CTRL | Qt::Key_M),
           true),
      item(QStringLiteral("Zoom"), "performZoom:", {}, true),
  };
  MenuModel help;
  help.items = {item(QStringLiteral("Help & Support…"), "openHelp")};

  MenuModel main;
  // The order matches EditorMenuBar::Role, which serves as an index into the bar's menus: file is
  // 2 and help is 6. A menu added or moved here needs the same change there. The Capture menu is
  // copied, so the caller's model stays as it was.
  main.items = {
      holder(QString(), std::move(application)),
      holder(QStringLiteral("Capture"), captureMenu),
      holder(QStringLiteral("File"), {}),
      holder(QStringLiteral("Edit"), std::move(edit)),
      holder(QStringLiteral("Tools"), {}),
      holder(QStringLiteral("Window"), std::move(window)),
      holder(QStringLiteral("Help"), std::move(help)),
  };
  return main;
}

}  // namespace quillmark
