// The File and Tools menus of the main menu. Their actions have no target:
// each acts on the key editor window when it runs. The letters are shown in
// the shortcut column but registered nowhere, so the window's own key
// handling stays the one place that reads them.

#include "app/editor/EditorWindow.h"
#include "app/editor/MenuKeys.h"

#include "platform/symbols/SymbolRegistry.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>

namespace quillmark {

namespace {

// The kind has to travel with the tag, because a tag is a Tool number under the first and a
// composition settings number, such as 3 or 9, under the second.
enum class MenuAction : int { annotationTool = 1, compositionSettings = 2 };

// Null when no window is active or when the active one is not an editor, such as a dialog; callers
// have to allow for that.
EditorWindow* keyEditorWindow() {
  return dynamic_cast<EditorWindow*>(QApplication::activeWindow());
}

QString titleWithKey(const QString& title, const QString& key) {
  // QMenu shows what follows the tab in its shortcut column without registering a shortcut.
  // "Background" with "b" becomes "Background", a tab and "B".
  return key.isEmpty() ? title : title + u'\t' + key.toUpper();
}

constexpr char symbolProperty[] = "quillmarkMenuSymbol";
// The menu's symbol tint, and whether its symbols wear it yet.
constexpr char tintProperty[] = "quillmarkMenuSymbolTint";
constexpr char tintedProperty[] = "quillmarkMenuSymbolsTinted";

// The symbol in the menu's text colour, and white on a highlighted row.
QIcon symbolIcon(const QString& name, const QColor& tint) {
  // Built on the first call and shared by the later ones.
  static const SymbolRegistry registry;
  QIcon icon;
  for (const auto& [colour, mode] :
       {std::pair{tint, QIcon::Normal}, std::pair{QColor(Qt::white), QIcon::Active}}) {
    const QImage image = registry.image(name, QSize(32, 32), colour);
    // One missing image gives up the whole icon, so a row has both its normal and its highlighted
    // symbol or none.
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    // 32 pixels at a ratio of 2 make a symbol 16 units wide that stays sharp on high-density
    // screens.
    pixmap.setDevicePixelRatio(2);
    icon.addPixmap(pixmap, mode);
  }
  return icon;
}

QAction* addRoutedAction(QMenu& menu, const QString& title, const QString& key,
                         const QString& symbol, int tag, MenuAction kind) {
  // The symbol is only noted as a property here; drawMenuSymbols turns it into an icon later, when
  // the tint is known. The window is looked up when the action runs, so one menu serves whichever
  // editor is active then.
  QAction* action = menu.addAction(titleWithKey(title, key));
  action->setData(tag);
  action->setProperty("quillmarkMenuAction", int(kind));
  action->setProperty(symbolProperty, symbol);
  QObject::connect(action, &QAction::triggered, action, [tag, kind] {
    EditorWindow* window = keyEditorWindow();
    if (!window) return;
    if (kind == MenuAction::annotationTool) {
      window->selectAnnotationTool(tag);
    } else {
      window->selectCompositionSettings(tag);
    }
  });
  return action;
}

// Draws the menu's symbols in its tint, unless they already are.
void drawMenuSymbols(QMenu& menu) {
  if (menu.property(tintedProperty).toBool()) return;
  menu.setProperty(tintedProperty, true);
  const QColor tint = menu.property(tintProperty).value<QColor>();
  for (QAction* action : menu.actions()) {
    // An action without the symbol property yields an empty string and keeps the icon it has.
    const QString symbol = action->property(symbolProperty).toString();
    if (!symbol.isEmpty()) action->setIcon(symbolIcon(symbol, tint));
  }
}

}  // namespace

QMenu* EditorWindow::makeFileMenu(QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("File"), parent);
  QAction* open = menu->addAction(QStringLiteral("Open Image/PDF…"));
  // The object name is also the name handed to validateMenuAction and performMenuAction below, so
  // changing it changes what the window is asked to do.
  open->setObjectName(QStringLiteral("openImage"));
  setMenuKey(*open, QKeySequence(Qt::CTRL | Qt::Key_O));
  QAction* save = menu->addAction(QStringLiteral("Save As…"));
  save->setObjectName(QStringLiteral("saveAs"));
  setMenuKey(*save, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  menu->addSeparator();
  QAction* close = menu->addAction(QStringLiteral("Close Window"));
  close->setObjectName(QStringLiteral("performClose"));
  setMenuKey(*close, QKeySequence(Qt::CTRL | Qt::Key_W));
  // Each acts on the key editor window, which asks its delegate.
  for (QAction* action : {open, save}) {
    QObject::connect(action, &QAction::triggered, action, [action] {
      EditorWindow* window = keyEditorWindow();
      const std::string name = action->objectName().toStdString();
      // Validated again on running, as the state set when the menu last opened may be out of date.
      // Without an editor window, or with either callback unset, nothing happens.
      if (window && window->validateMenuAction && window->validateMenuAction(name) &&
          window->performMenuAction)
        window->performMenuAction(name);
    });
  }
  QObject::connect(close, &QAction::triggered, close, [] {
    // Closing goes to whichever window is active, editor or not, and so passes by the editor's
    // validation.
    if (QWidget* window = QApplication::activeWindow()) window->close();
  });
  QObject::connect(menu, &QMenu::aboutToShow, menu, [open, save, close] {
    // The enabled states are worked out afresh at each opening, because the menu is not told when
    // the active window changes.
    EditorWindow* window = keyEditorWindow();
    for (QAction* action : {open, save}) {
      action->setEnabled(window && window->validateMenuAction &&
                         window->validateMenuAction(action->objectName().toStdString()));
    }
    close->setEnabled(QApplication::activeWindow() != nullptr);
  });
  return menu;
}

QMenu* EditorWindow::makeToolsMenu(QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("Tools"), parent);
  for (const Tool tool : toolDockOrder()) {
    // The rows follow the dock's order, with Background put in just before the rectangle tool. The
    // row depends on that tool being in toolDockOrder.
    if (tool == Tool::rectangle) {
      addRoutedAction(*menu, QStringLiteral("Background"), QStringLiteral("b"),
                      QStringLiteral("square.3.layers.3d"), 3, MenuAction::compositionSettings);
    }
    addRoutedAction(
        *menu, QString::fromUtf8(dockTitle(tool).data(), qsizetype(dockTitle(tool).size())),
        QString::fromUtf8(shortcutKey(tool).data(), qsizetype(shortcutKey(tool).size())),
        QString::fromUtf8(dockSymbolName(tool).data(), qsizetype(dockSymbolName(tool).size())),
        int(tool), MenuAction::annotationTool);
  }
  addRoutedAction(*menu, QStringLiteral("Watermark"), QStringLiteral("w"),
                  QStringLiteral("water.waves"), 9, MenuAction::compositionSettings);
  // Tag 0 stands for a row without a letter: selectCompositionSettings looks up no key for it and
  // goes to selectCompositionTool.
  addRoutedAction(*menu, QStringLiteral("Background Presentation"), QString(),
                  QStringLiteral("square.3.layers.3d"), 0, MenuAction::compositionSettings);
  // The symbols are drawn when the menu first opens, in the tint of then.
  menu->setProperty(tintProperty, QColor(0x3A, 0x3F, 0x4A));
  // Validated before it opens, against the key editor window.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
    EditorWindow* window = keyEditorWindow();
    // One answer covers every routed row, since choosing a tool or a settings section rests on the
    // same canSelectToolNow check.
    const bool enabled = window && window->canSelectToolNow();
    for (QAction* action : menu->actions()) {
      if (action->property("quillmarkMenuAction").isValid()) action->setEnabled(enabled);
    }
    drawMenuSymbols(*menu);
  });
  return menu;
}

void EditorWindow::tintMenuSymbols(QMenu& menu, const QColor& tint) {
  // An unchanged tint returns early and keeps the icons already drawn.
  if (menu.property(tintProperty).value<QColor>() == tint) return;
  menu.setProperty(tintProperty, tint);
  // Clearing the mark makes the next opening draw the symbols again. A menu that is already
  // showing has its aboutToShow behind it, so it is redrawn at once.
  menu.setProperty(tintedProperty, false);
  if (menu.isVisible()) drawMenuSymbols(menu);
}

void EditorWindow::selectAnnotationTool(int tag) {
  if (!canSelectToolNow()) return;
  // The range is half open and tested before the cast, so no Tool is made from a number outside
  // the enumeration. With a first of 1 and a count of 8, tags 1 to 8 would pass and 9 would not.
  if (tag < EnumerationRange<Tool>::first ||
      tag >= EnumerationRange<Tool>::first + EnumerationRange<Tool>::count)
    return;
  const Tool tool = Tool(tag);
  // With selectLetterTool set, the tool is chosen by its letter; selectTool is the direct way when
  // it is not.
  if (selectLetterTool) {
    const std::string_view key = shortcutKey(tool);
    selectLetterTool(QString::fromUtf8(key.data(), qsizetype(key.size())));
  } else {
    selectTool(tool);
  }
}

void EditorWindow::selectCompositionSettings(int tag) {
  if (!canSelectToolNow()) return;
  // A tag without a letter, or a window without selectLetterTool, falls through to
  // selectCompositionTool, which takes the number itself.
  const std::optional<std::string_view> key = tag == 0 ? std::nullopt : toolShortcutKey(tag);
  if (key && selectLetterTool) {
    selectLetterTool(QString::fromUtf8(key->data(), qsizetype(key->size())));
  } else if (selectCompositionTool) {
    selectCompositionTool(tag);
  }
}

}  // namespace quillmark
