/*
 * Builds the status and capture menus as plain models from a MenuState, then turns a model into a
 * QMenu. Each command carries an action name, which the trigger passed to populateMenu receives
 * when the item is chosen. The builders end with refreshCaptureItems, which sets the enabled
 * states and can be run again on an existing model when the state changes. A change to a model
 * reaches the screen only when populateMenu fills the QMenu again.
 */
#include "app/shell/capture/StatusMenus.h"

#include "app/chrome/AppBrandIcon.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <map>

namespace quillmark {

namespace {

MenuItemModel command(QString title, std::string action, QKeySequence key = {}) {
  MenuItemModel item;
  item.title = std::move(title);
  item.action = std::move(action);
  item.keyEquivalent = std::move(key);
  return item;
}

// An item that only opens a submenu. It has no action name, so refreshItems has to recognise it by
// its title.
MenuItemModel holder(QString title, std::shared_ptr<MenuModel> submenu) {
  MenuItemModel item;
  item.title = std::move(title);
  item.submenu = std::move(submenu);
  return item;
}

// Merges three sources by identifier, the later one winning: recovered, then retained, then the
// open editor. A document both recovered and retained appears once, with the retained name.
std::shared_ptr<MenuModel> documentsMenu(const MenuState& state) {
  std::map<std::string, MenuState::Document> documents;
  for (const MenuState::Document& document : state.recovered) {
    documents.insert_or_assign(document.id.string(), document);
  }
  // An editor's document replaces a recovered one of the same identifier.
  for (const MenuState::Document& document : state.retained) {
    documents.insert_or_assign(document.id.string(), document);
  }
  if (state.editor)
    documents.insert_or_assign(state.editor->document.id.string(), state.editor->document);

  auto menu = std::make_shared<MenuModel>();
  menu->title = QStringLiteral("Documents");
  menu->autoenablesItems = true;
  // std::map orders by the UUID string already.
  for (const auto& [key, document] : documents) {
    // A document without a name is called by the first six characters of its identifier:
    // "3f2a9c41-…" becomes "Image 3f2a9c". A name that is present but empty is used as it is.
    MenuItemModel item =
        command(document.displayName.value_or(QStringLiteral("Image ") +
                                              QString::fromStdString(key.substr(0, 6))),
                "restoreRetainedEditor:");
    // The whole identifier goes along as the payload, since all these items share one action name
    // and titles may repeat.
    item.representedObject = QString::fromStdString(key);
    item.checked = state.editor && state.editor->document.id == document.id;
    menu->items.push_back(std::move(item));
  }
  return menu;
}

QKeySequence shortcutKey(const CaptureShortcut& shortcut) {
  return shortcut.keySequence();
}

bool editorExporting(const MenuState& state) {
  return state.editor && state.editor->exporting;
}

// Walks the items and their submenus and touches only `enabled`, and only on the items matched
// here; the others keep the value they were built with.
void refreshItems(std::vector<MenuItemModel>& items, const MenuState& state) {
  for (MenuItemModel& item : items) {
    if (item.action == "openFile") {
      // While an open panel is showing, the command stays enabled even during a capture, an export
      // or another file's opening; without one, any of these disables it.
      const bool panel = state.openPanelShowing || (state.editor && state.editor->openPanelShowing);
      item.enabled = panel || (!state.capturing && !state.fileOpenTask && !editorExporting(state));
    } else if (item.action == "captureFromClipboard") {
      item.enabled = !state.capturing && !state.fileOpenTask && !editorExporting(state) &&
                     state.clipboardImportable;
    } else if (item.action == "reviewAnnotated" || item.action == "reviewClean" ||
               item.title == QStringLiteral("Open Last Capture")) {
      // The title must match the one given in rebuildStatusMenu exactly; a change to only one of
      // them leaves the submenu's own item out of the refresh.
      item.enabled = state.lastCaptureTracked;
    }
    if (item.submenu) refreshItems(item.submenu->items, state);
  }
}

}  // namespace

// Searches depth first, so an item inside a submenu is found before a later one at this level. The
// pointer is good only until the items change.
const MenuItemModel* MenuModel::find(const std::string& action) const {
  for (const MenuItemModel& item : items) {
    if (item.action == action) return &item;
    if (item.submenu) {
      if (const MenuItemModel* found = item.submenu->find(action)) return found;
    }
  }
  return nullptr;
}

// Looks at this level only; unlike find, it does not enter submenus.
const MenuItemModel* MenuModel::findTitle(const QString& title) const {
  for (const MenuItemModel& item : items) {
    if (item.title == title) return &item;
  }
  return nullptr;
}

MenuModel rebuildStatusMenu(const MenuState& state) {
  MenuModel menu;
  MenuItemModel open = command(QStringLiteral("Open Quillmark"), "openWelcome");
  open.toolTip = QStringLiteral("Show the Quillmark welcome screen");
  open.semibold = true;
  open.image = statusMenuBrandImage(state.brandIcon, state.devicePixelRatio);
  menu.items.push_back(std::move(open));
  // An editor's document alone does not bring up this submenu, though it is listed once there is
  // another reason to show it.
  if (!state.retained.empty() || !state.recovered.empty()) {
    menu.items.push_back(holder(QStringLiteral("Documents"), documentsMenu(state)));
  }
  menu.items.push_back(command(QStringLiteral("Capture Screen Area"), "captureArea",
                               shortcutKey(state.areaShortcut)));
  menu.items.push_back(command(QStringLiteral("Capture Full Screen"), "captureFull",
                               shortcutKey(state.fullShortcut)));
  menu.items.push_back(command(QStringLiteral("Capture Active Window"), "captureActiveWindow"));
  menu.items.push_back(MenuItemModel::makeSeparator());
  menu.items.push_back(command(QStringLiteral("Open a file…"), "openFile"));
  menu.items.push_back(command(QStringLiteral("Open from Clipboard"), "captureFromClipboard"));
  auto lastCapture = std::make_shared<MenuModel>();
  lastCapture->items.push_back(command(QStringLiteral("With Annotations"), "reviewAnnotated"));
  lastCapture->items.push_back(command(QStringLiteral("Without Annotations"), "reviewClean"));
  menu.items.push_back(holder(QStringLiteral("Open Last Capture"), lastCapture));
  menu.items.push_back(MenuItemModel::makeSeparator());
  menu.items.push_back(
      command(QStringLiteral("Settings…"), "openSettings", QKeySequence(Qt::CTRL | Qt::Key_Comma)));
  // Without an updater the item is left out altogether. Its enabled state comes from the updater,
  // and the refresh at the end does not alter it.
  if (state.updates) {
    MenuItemModel update = command(state.updates->menuTitle, "checkForUpdates:");
    update.targetsUpdates = true;
    update.enabled = state.updates->canCheckForUpdates;
    menu.items.push_back(std::move(update));
  }
  menu.items.push_back(command(QStringLiteral("Help & Support…"), "openHelp"));
  menu.items.push_back(MenuItemModel::makeSeparator());
  menu.items.push_back(
      command(QStringLiteral("Quit Quillmark"), "quit", QKeySequence(Qt::CTRL | Qt::Key_Q)));
  refreshCaptureItems(menu, state);
  return menu;
}

QImage statusMenuBrandImage(const QImage& brandIcon, double devicePixelRatio) {
  if (brandIcon.isNull()) return {};
  constexpr int side = 20;
  // A ratio that is not finite falls back to 1, because clamp lets NaN through and converting that
  // to int is undefined. The upper limit of 4 keeps the image to 80 pixels a side.
  const double ratio =
      std::isfinite(devicePixelRatio) ? std::clamp(devicePixelRatio, 1.0, 4.0) : 1.0;
  // Rounded up so the pixels cover the full 20 points: a ratio of 1.25 gives 25 pixels, 1.33 gives
  // 27 for 26.6.
  const int pixels = int(std::ceil(side * ratio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Has to be set before the painter starts, or the 20-point square would fill only 20 pixels of a
  // larger image.
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  // The painter's space is the image's own, top down, in points.
  AppBrandIcon::draw(painter, QRectF(0, 0, side, side), brandIcon);
  painter.end();
  return image;
}

// Uses the same action names as the status menu, so the same refresh and trigger serve both. It
// shows no keys and puts the two review commands directly in the menu.
MenuModel makeCaptureMenu(const MenuState& state) {
  MenuModel menu;
  menu.title = QStringLiteral("Capture");
  menu.items = {
      command(QStringLiteral("Capture Screen Area"), "captureArea"),
      command(QStringLiteral("Capture Full Screen"), "captureFull"),
      command(QStringLiteral("Capture Active Window"), "captureActiveWindow"),
      MenuItemModel::makeSeparator(),
      command(QStringLiteral("Open a file…"), "openFile"),
      command(QStringLiteral("Open from Clipboard"), "captureFromClipboard"),
      MenuItemModel::makeSeparator(),
      command(QStringLiteral("Most recent screenshot, with annotations"), "reviewAnnotated"),
      command(QStringLiteral("Most recent screenshot, without annotations"), "reviewClean"),
  };
  refreshCaptureItems(menu, state);
  return menu;
}

void refreshCaptureItems(MenuModel& menu, const MenuState& state) {
  refreshItems(menu.items, state);
}

// Changes the update item in place without rebuilding the menu. It is found by its flag, as its
// title is the very thing that changes; submenus are not searched.
void refreshUpdateMenuItems(MenuModel& menu, const MenuState::Updates& updates) {
  for (MenuItemModel& item : menu.items) {
    if (!item.targetsUpdates) continue;
    item.title = updates.menuTitle;
    item.enabled = updates.canCheckForUpdates;
  }
}

// Qt takes a single '&' in a menu title as the mark of a mnemonic and hides it. Doubled, a
// document named "R&D" is passed as "R&&D" and reads "R&D" again.
QString shownMenuTitle(const QString& title) {
  return QString(title).replace(u'&', QStringLiteral("&&"));
}

void populateMenu(QMenu& menu, const MenuModel& model, const MenuTrigger& trigger) {
  // The submenus of the last fill go with their items, once control is back
  // in the event loop: one of them may be delivering the choice that refills.
  for (QAction* action : menu.actions()) {
    if (QMenu* submenu = action->menu(); submenu && submenu->parent() == &menu) {
      submenu->deleteLater();
    }
  }
  menu.clear();
  if (!model.title.isEmpty()) menu.setTitle(model.title);
  menu.setToolTipsVisible(true);
  for (const MenuItemModel& item : model.items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    if (item.submenu) {
      QMenu* submenu = menu.addMenu(shownMenuTitle(item.title));
      populateMenu(*submenu, *item.submenu, trigger);
      // The recursive call puts in the submenu model's own title when it has one, without doubling
      // its '&'; the item's title is restored here.
      submenu->setTitle(shownMenuTitle(item.title));
      submenu->menuAction()->setEnabled(item.enabled);
      continue;
    }
    QAction* action = menu.addAction(shownMenuTitle(item.title));
    action->setEnabled(item.enabled);
    action->setToolTip(item.toolTip);
    if (!item.image.isNull()) action->setIcon(QIcon(QPixmap::fromImage(item.image)));
    if (!item.keyEquivalent.isEmpty()) {
      action->setShortcut(item.keyEquivalent);
      // The menu shows the key; the hot key itself is the global one.
      action->setShortcutContext(Qt::WidgetShortcut);
    }
    if (item.checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (item.semibold) {
      QFont font = action->font();
      font.setWeight(QFont::DemiBold);
      action->setFont(font);
    }
    // Name, payload and trigger are copied into the connection, so the model may be gone by the
    // time the user chooses. With the menu as context, the connection ends when the menu is
    // destroyed.
    const std::string name = item.action;
    const QString represented = item.representedObject;
    QObject::connect(action, &QAction::triggered, &menu,
                     [trigger, name, represented] { trigger(name, represented); });
  }
}

}  // namespace quillmark
