#pragma once
// The status item's menu and the main menu's Capture menu, built fresh from
// the application's state as plain models, then turned into QMenus. Nothing
// keeps a built menu's items: whoever changes what a menu shows builds it
// again, and an opening menu is refreshed from the state of that moment.
#include "app/settings/CaptureShortcut.h"
#include "platform/coding/Uuid.h"

#include <QImage>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace quillmark {

struct MenuModel;

struct MenuItemModel {
  QString title;
  // The controller's action; empty for a separator or a submenu holder.
  std::string action;
  bool separator = false;
  // The key with its modifiers; empty for none.
  QKeySequence keyEquivalent;
  bool enabled = true;
  bool checked = false;
  bool semibold = false;
  QString toolTip;
  // Drawn before the title; null for none. Its device pixel ratio gives its
  // size in points.
  QImage image;
  // For restoreRetainedEditor: the document identifier's UUID string.
  QString representedObject;
  // The update item: its title and state come from the update state.
  bool targetsUpdates = false;
  // No target: the item acts on the focused widget of the key window.
  bool firstResponder = false;
  std::shared_ptr<MenuModel> submenu;

  static MenuItemModel makeSeparator() {
    MenuItemModel item;
    item.separator = true;
    return item;
  }
};

struct MenuModel {
  QString title;
  bool autoenablesItems = false;
  std::vector<MenuItemModel> items;

  const MenuItemModel* find(const std::string& action) const;
  const MenuItemModel* findTitle(const QString& title) const;
};

// What the menus read of the application controller.
struct MenuState {
  struct Document {
    Uuid id;
    std::optional<QString> displayName;
  };
  struct Editor {
    Document document;
    bool exporting = false;
    bool openPanelShowing = false;
  };
  struct Updates {
    QString menuTitle;
    bool canCheckForUpdates = false;
  };

  CaptureShortcut areaShortcut;
  CaptureShortcut fullShortcut;
  bool capturing = false;
  bool fileOpenTask = false;
  bool openPanelShowing = false;
  bool clipboardImportable = false;
  bool lastCaptureTracked = false;
  std::optional<Editor> editor;
  std::vector<Document> retained;
  std::vector<Document> recovered;
  // Present only in the website edition.
  std::optional<Updates> updates;
  // The application's icon as the menus draw it (its trimmed artwork), and
  // the pixel ratio of the screens the menu shows on; a null icon draws no
  // image.
  QImage brandIcon;
  double devicePixelRatio = 1;
};

MenuModel rebuildStatusMenu(const MenuState& state);
// "Open Quillmark"'s image: the icon fitted and centred in 20 × 20 points,
// upright, at the pixel ratio; null without an icon.
QImage statusMenuBrandImage(const QImage& brandIcon, double devicePixelRatio);
MenuModel makeCaptureMenu(const MenuState& state);
// Every item, in submenus too, whose enabled state follows the state.
void refreshCaptureItems(MenuModel& menu, const MenuState& state);
// The menu's own items that target the update state.
void refreshUpdateMenuItems(MenuModel& menu, const MenuState::Updates& updates);

// A model title as a QMenu shows it: an ampersand is a character, not a
// mnemonic ("Help & Support…").
QString shownMenuTitle(const QString& title);

// Fills `menu` (emptied first) from the model; `trigger` gets an item's action
// and represented object when it is chosen.
using MenuTrigger = std::function<void(const std::string& action, const QString& represented)>;
void populateMenu(QMenu& menu, const MenuModel& model, const MenuTrigger& trigger);

}  // namespace quillmark
