/*
 * Builds and runs the menu bar of one editor window. The constructor makes a menu for each top
 * entry of the controller's model, and the items follow when a menu first opens or a key is first
 * looked for. Opening a menu and pressing a key both pass through validate, which brings the items
 * up to date from a fresh model or from the widget in focus. A chosen item comes back through
 * perform, which sends it to the focused text or window, or else to the controller. The bar
 * measures and paints itself, while the menus take a style sheet.
 */
#include "app/shell/EditorMenuBar.h"

#include "app/canvas/AnnotationTextView.h"
#include "app/chrome/EditorPalette.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/MenuKeys.h"
#include "app/model/CaptureDocument.h"
#include "app/shell/AppController.h"
#include "app/updates/AppUpdates.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/undo/UndoManager.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTextEdit>

namespace quillmark {

namespace {

constexpr char actionProperty[] = "quillmarkAction";

std::string actionOf(const QAction& action) {
  return action.property(actionProperty).toString().toStdString();
}

// The text widget that cut, paste and select all act on, if the focus is one.
QWidget* textWidget(QWidget* focus) {
  // A spin box holds the focus itself, but its text lives in a line edit inside it, and that is
  // what the text actions need.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) return spin->findChild<QLineEdit*>();
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
      qobject_cast<QPlainTextEdit*>(focus) || dynamic_cast<AnnotationTextView*>(focus))
    return focus;
  return nullptr;
}

bool clipboardHasText() {
  return !QApplication::clipboard()->text().isEmpty();
}

// Widgets with an undo history of their own; the canvas's text view has none
// (its edit becomes a step of the document when the canvas finishes it).
// A field whose typing the document records says so with the property
// "recordsOwnUndo" set to false.
bool keepsOwnUndo(const QWidget* widget) {
  // An unset property also reads as false, so isValid keeps ordinary fields, which never set it,
  // out of this case. A null widget falls through and gives false.
  if (widget && widget->property("recordsOwnUndo").isValid() &&
      !widget->property("recordsOwnUndo").toBool())
    return false;
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget);
}

// The two document-based text widgets answer alike.
template <typename Edit>
bool documentCan(const std::string& action, const Edit& text) {
  if (action == "undo:") return text.document()->isUndoAvailable();
  if (action == "redo:") return text.document()->isRedoAvailable();
  if (action == "cut:") return text.textCursor().hasSelection() && !text.isReadOnly();
  if (action == "paste:") return text.canPaste();
  if (action == "selectAll:") return !text.document()->isEmpty();
  return false;
}

bool textCan(const std::string& action, QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    if (action == "undo:") return line->isUndoAvailable();
    if (action == "redo:") return line->isRedoAvailable();
    // A line edit copies nothing out while its echo mode hides the text, so cut is offered in
    // Normal mode only.
    if (action == "cut:")
      return line->hasSelectedText() && !line->isReadOnly() &&
             line->echoMode() == QLineEdit::Normal;
    if (action == "paste:") return !line->isReadOnly() && clipboardHasText();
    if (action == "selectAll:") return !line->text().isEmpty();
  }
  if (auto* text = qobject_cast<QTextEdit*>(widget)) return documentCan(action, *text);
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) return documentCan(action, *text);
  // Undo and redo have no case here and give false; for this view keepsOwnUndo is false as well,
  // so they go to the window instead.
  if (auto* text = dynamic_cast<AnnotationTextView*>(widget)) {
    if (action == "cut:") return text->selectionLength() > 0;
    if (action == "paste:") return clipboardHasText();
    if (action == "selectAll:") return !text->string().isEmpty();
  }
  return false;
}

// Callers validate the action first, so the widget is not null here. The standard widgets are
// called by slot name with the final colon taken off: "selectAll:" invokes selectAll.
void textPerform(const std::string& action, QWidget* widget) {
  if (auto* text = dynamic_cast<AnnotationTextView*>(widget)) {
    if (action == "cut:") text->cut();
    if (action == "paste:") text->paste();
    if (action == "selectAll:") text->selectAll();
    return;
  }
  // The standard text widgets' slots carry the actions' names.
  const std::string slot = action.substr(0, action.size() - 1);
  QMetaObject::invokeMethod(widget, slot.c_str());
}

// With the name "Crop" the verb "Undo" becomes "Undo Crop"; without a name the verb stands alone.
QString historyTitle(const QString& verb, const std::string& name) {
  return name.empty() ? verb : verb + u' ' + QString::fromStdString(name);
}

// The bar's measures, the ones its style sheet once gave: 6 × 2 points
// around the items, 6 between them, each item padded 10 × 4 inside a margin
// of 1 above and below.
constexpr int itemPaddingX = 10;
// sizeFromContents adds these paddings and margins and paintEvent takes them off again, so both
// must use the same values.
constexpr int itemPaddingY = 4;
constexpr int itemMarginY = 1;
constexpr int itemRadius = 5;

class MenuBarStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_MenuBarPanelWidth:
        return 0;
      case PM_MenuBarHMargin:
      case PM_MenuBarItemSpacing:
        return 6;
      case PM_MenuBarVMargin:
        return 2;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    // A title measuring 60 × 16 gives an item of 80 × 26: 2 × 10 more in width, 2 × (4 + 1) more
    // in height.
    if (type == CT_MenuBarItem)
      return size + QSize(2 * itemPaddingX, 2 * (itemPaddingY + itemMarginY));
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }
};

// One for every bar; its base is the application's style.
QStyle& menuBarStyle() {
  // setStyle does not take ownership, so the application owns the shared style. If a bar owned it,
  // closing that editor would take the style from all the others.
  static MenuBarStyle* style = [] {
    auto* made = new MenuBarStyle;
    made->setParent(qApp);
    return made;
  }();
  return *style;
}

}  // namespace

MenuBarColours menuBarColours(Appearance appearance) {
  const bool dark = appearance == Appearance::dark;
  // The last two colours, for hover and separator, are translucent so that the background shows
  // through: white over the dark bar, black over the light one. An alpha of 0x1f is 31 of 255,
  // about 12 percent.
  return {EditorPalette::headerBackground().resolve(appearance),
          EditorPalette::primaryText().resolve(appearance),
          dark ? QColor(0xff, 0xff, 0xff, 0x1f) : QColor(0, 0, 0, 0x14),
          dark ? QColor(0xff, 0xff, 0xff, 0x26) : QColor(0, 0, 0, 0x1f)};
}

QString menuStyleSheet(Appearance appearance) {
  const auto hex = [appearance](const DynamicColor& color) {
    // HexArgb writes the alpha as well; the default form of name would drop it and turn the
    // translucent colours opaque.
    return color.resolve(appearance).name(QColor::HexArgb);
  };
  const bool dark = appearance == Appearance::dark;
  const MenuBarColours colours = menuBarColours(appearance);
  const QString bar = colours.background.name(QColor::HexArgb);
  const QString text = colours.text.name(QColor::HexArgb);
  const QString disabled = hex(EditorPalette::disabledText());
  const QString accent = hex(EditorPalette::accent());
  const QString panel = dark ? QStringLiteral("#ff2b2d31") : QStringLiteral("#fffbfbfc");
  const QString border = dark ? QStringLiteral("#ff45474d") : QStringLiteral("#ffd3d5da");
  const QString hover = colours.hover.name(QColor::HexArgb);
  const QString separator = colours.separator.name(QColor::HexArgb);
  // The places are filled by number, so a colour can serve several rules, as %2 and %8 do. The
  // disabled rule must stay after the selected one: both weigh the same and the later wins, which
  // keeps a disabled item under the pointer from lighting up.
  return QStringLiteral(
             "QMenuBar { background: %1; color: %2; border: none; border-bottom: 1px solid %8;"
             " padding: 2px 6px; }"
             "QMenuBar::item { background: transparent; padding: 4px 10px; margin: 1px 0px;"
             " border-radius: 5px; }"
             "QMenuBar::item:selected, QMenuBar::item:pressed { background: %7; }"
             "QMenu { background: %5; color: %2; border: 1px solid %6; padding: 5px 0px; }"
             "QMenu::item { padding: 4px 22px 4px 14px; margin: 0px 5px; border-radius: 5px;"
             " background: transparent; }"
             "QMenu::item:selected { background: %4; color: #ffffffff; }"
             "QMenu::item:disabled { color: %3; background: transparent; }"
             "QMenu::icon { padding-left: 8px; }"
             "QMenu::separator { height: 1px; background: %8; margin: 5px 12px; }"
             "QMenu::right-arrow { width: 9px; height: 9px; right: 9px; }")
      .arg(bar, text, disabled, accent, panel, border, hover, separator);
}

EditorMenuBar::EditorMenuBar(AppController& controller, EditorWindowController& editor)
    : QMenuBar(editor.window()), m_controller(&controller), m_editor(&editor) {
  setNativeMenuBar(false);
  setObjectName(QStringLiteral("mainMenuBar"));
  // Measured and painted here rather than by a style sheet, which would
  // cost the bar a style sheet style's polish and sizing on every editor.
  setStyle(&menuBarStyle());
  // Only the titles: the controller's items are filled in from its model when
  // a menu first opens or a key equivalent is first looked for.
  const MenuModel model = controller.mainMenu();
  // A menu's position in m_menus is its Role and also its index in the model. Each top entry must
  // therefore add exactly one menu, in the model's order, even when it has no items yet.
  for (const MenuItemModel& top : model.items) {
    QMenu* menu = nullptr;
    if (top.title == u"File") {
      menu = EditorWindow::makeFileMenu(this);
    } else if (top.title == u"Tools") {
      menu = EditorWindow::makeToolsMenu(this);
    } else {
      // The application menu has no title of its own; here it shows the
      // application's name.
      menu = new QMenu(top.title.isEmpty() ? QStringLiteral("Quillmark") : top.title, this);
      // File and Tools must not get this connection: validate emits aboutToShow for them, which
      // would lead back into menuWillOpen and never end.
      QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuWillOpen(*menu); });
    }
    // A menu is a window of its own and would not otherwise inherit the bar's font and palette.
    menu->setAttribute(Qt::WA_WindowPropagation);
    // Styled as it opens: a menu's sheet and symbols follow the bar's
    // appearance when it is first shown.
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { styleMenu(*menu); });
    addMenu(menu);
    m_menus.push_back(menu);
  }
  applyAppearance();
  // Items not filled in yet take the new state when they are.
  const auto updatesChanged = [this](const Notification&) {
    if (m_itemsFilled) validate(*menu(Role::application));
  };
  m_updatesObservation = NotificationCenter::shared().addObserver(
      std::string(AppUpdates::didChangeNotification), &controller.updates(), updatesChanged);
}

// Runs once for each bar; later changes arrive through validate. File and Tools are passed over
// because EditorWindow makes them.
void EditorMenuBar::fillItems() {
  if (m_itemsFilled) return;
  m_itemsFilled = true;
  const MenuModel model = currentModel();
  for (std::size_t index = 0; index < model.items.size() && index < m_menus.size(); ++index) {
    const Role role = Role(index);
    if (role == Role::file || role == Role::tools || !model.items[index].submenu) continue;
    applyModel(*m_menus[index], *model.items[index].submenu);
  }
}

void EditorMenuBar::styleMenu(QMenu& menu) {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  // The property remembers the appearance last applied, so that reopening a menu does not parse
  // and polish the sheet again. An unset property would read as 0, hence the isValid test.
  const QVariant styled = menu.property("quillmarkStyledAppearance");
  if (styled.isValid() && styled.toInt() == int(appearance)) return;
  menu.setProperty("quillmarkStyledAppearance", int(appearance));
  menu.setStyleSheet(menuStyleSheet(appearance));
}

EditorMenuBar::Role EditorMenuBar::roleOf(const QMenu& menu) const {
  for (std::size_t index = 0; index < m_menus.size(); ++index) {
    if (m_menus[index] == &menu) return Role(index);
  }
  // A menu that is not directly on the bar, such as a submenu, would count as help, so callers
  // pass only menus from m_menus.
  return Role::help;
}

EditorWindow* EditorMenuBar::editorWindow() const {
  return m_editor ? m_editor->window() : nullptr;
}

// Each call reads the controller's menus and state afresh. Without a controller the model is
// empty, and validate then leaves the items as they are.
MenuModel EditorMenuBar::currentModel() const {
  if (!m_controller) return {};
  MenuModel model = m_controller->mainMenu();
  const MenuState state = m_controller->menuState();
  refreshCaptureItems(model, state);
  if (state.updates && !model.items.empty() && model.items.front().submenu) {
    refreshUpdateMenuItems(*model.items.front().submenu, *state.updates);
  }
  return model;
}

MenuTrigger EditorMenuBar::trigger() {
  // The menu items keep this function, so it holds the bar weakly and does nothing once the bar is
  // gone.
  QPointer<EditorMenuBar> weak(this);
  return [weak](const std::string& action, const QString& represented) {
    if (weak) weak->perform(action, represented);
  };
}

void EditorMenuBar::applyModel(QMenu& menu, const MenuModel& model) {
  // Items and actions are matched by position, and the menu is filled again only when their number
  // differs. With 8 actions and 8 items the actions are updated in place; a ninth item calls
  // populateMenu. Separators and submenus must therefore keep their places as long as the count
  // stays the same.
  if (menu.actions().size() != qsizetype(model.items.size())) populateMenu(menu, model, trigger());
  const QList<QAction*> actions = menu.actions();
  for (qsizetype index = 0; index < actions.size(); ++index) {
    QAction& action = *actions[index];
    const MenuItemModel& item = model.items[std::size_t(index)];
    if (item.separator) continue;
    action.setEnabled(item.enabled);
    if (item.submenu && action.menu()) {
      applyModel(*action.menu(), *item.submenu);
      continue;
    }
    action.setProperty(actionProperty, QString::fromStdString(item.action));
    // perform looks actions up in this set, so an item must have passed through here before it can
    // be sent to the focus.
    if (item.firstResponder) m_firstResponderActions.insert(item.action);
    action.setText(shownMenuTitle(item.title));
    // The key is shown, and left to the router rather than to a shortcut.
    action.setShortcut({});
    setMenuKey(action, item.keyEquivalent);
  }
}

// Brings one menu up to date just before it is shown or one of its keys is run. Items are filled
// in first, since a key can arrive before any menu was opened.
void EditorMenuBar::validate(QMenu& menu) {
  fillItems();
  switch (roleOf(menu)) {
    case Role::application:
    case Role::capture:
    case Role::help: {
      const MenuModel model = currentModel();
      const std::size_t index = std::size_t(roleOf(menu));
      if (index < model.items.size() && model.items[index].submenu)
        applyModel(menu, *model.items[index].submenu);
      break;
    }
    // Emitting the signal runs their own validation even when a key was pressed and the menu never
    // appears.
    case Role::file:
    case Role::tools:
      // These validate themselves as they open.
      emit menu.aboutToShow();
      break;
    case Role::edit:
    case Role::window:
      validateFirstResponder(menu);
      break;
  }
}

void EditorMenuBar::menuWillOpen(QMenu& menu) {
  const Role role = roleOf(menu);
  // The controller is told before validate reads its model, so anything it updates on this call
  // shows in the menu being opened. A key equivalent goes straight to validate and does not tell
  // it.
  if (m_controller && (role == Role::application || role == Role::capture)) {
    m_controller->menuWillOpen();
  }
  validate(menu);
}

void EditorMenuBar::validateFirstResponder(QMenu& menu) {
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    QString title;
    action->setEnabled(validateFirstResponder(actionOf(*action), &title));
    if (!title.isEmpty()) {
      // The key is read before the new title goes in and set again after it, so the item ends up
      // with both. Only undo and redo supply a title; other items keep theirs.
      const QKeySequence key = menuKey(*action);
      action->setText(title);
      setMenuKey(*action, key);
    }
  }
}

// The title must not be null, because undo and redo write to it. Unknown and empty action names
// give false, which disables the item.
bool EditorMenuBar::validateFirstResponder(const std::string& action, QString* title) const {
  EditorWindow* window = editorWindow();
  if (!window) return false;
  // The window's own focus widget stays the same while a menu is open or another window is active,
  // unlike the application's focus.
  QWidget* text = textWidget(window->focusWidget());
  if (action == "undo:" || action == "redo:") {
    const bool undo = action == "undo:";
    const QString verb = undo ? QStringLiteral("Undo") : QStringLiteral("Redo");
    if (keepsOwnUndo(text)) {
      *title = verb;
      return textCan(action, text);
    }
    // Outside such a field undo belongs to the document: its manager supplies the name, and the
    // window must also agree before the item is enabled. Without a manager the bare verb is shown,
    // disabled.
    UndoManager* manager = window->undoManager ? window->undoManager() : nullptr;
    *title = historyTitle(verb, !manager ? std::string()
                                : undo   ? manager->undoActionName()
                                         : manager->redoActionName());
    return manager && window->validateMenuAction && window->validateMenuAction(action);
  }
  if (action == "cut:" || action == "paste:" || action == "selectAll:") {
    return text && textCan(action, text);
  }
  if (action == "performMiniaturize:") return window->isVisible() && !window->isMinimized();
  if (action == "performZoom:") {
    // Equal minimum and maximum sizes mean a fixed window, which has nothing to zoom to.
    return window->isVisible() && window->minimumSize() != window->maximumSize();
  }
  return false;
}

void EditorMenuBar::performFirstResponder(const std::string& action) {
  EditorWindow* window = editorWindow();
  if (!window) return;
  QString title;
  // Asked again because the focus or selection may have changed since the menu was validated. It
  // also guarantees that text is not null for cut, paste and select all below.
  if (!validateFirstResponder(action, &title)) return;
  QWidget* text = textWidget(window->focusWidget());
  if (action == "undo:" || action == "redo:") {
    if (keepsOwnUndo(text)) {
      textPerform(action, text);
    } else if (window->performMenuAction) {
      window->performMenuAction(action);
    }
  } else if (action == "cut:" || action == "paste:" || action == "selectAll:") {
    textPerform(action, text);
  } else if (action == "performMiniaturize:") {
    window->showMinimized();
  } else if (action == "performZoom:") {
    if (window->isMaximized()) {
      window->showNormal();
    } else {
      window->showMaximized();
    }
  }
}

void EditorMenuBar::perform(const std::string& action, const QString& represented) {
  if (m_firstResponderActions.contains(action)) {
    performFirstResponder(action);
  } else if (m_controller) {
    m_controller->performMenuAction(action, represented);
  }
}

bool EditorMenuBar::performKeyEquivalent(const QKeyEvent& event) {
  const QKeySequence pressed = keyEquivalentOf(event);
  // Items without a key have an empty sequence too, so an empty press would match the first of
  // them.
  if (pressed.isEmpty()) return false;
  fillItems();
  for (QMenu* menu : m_menus) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || menuKey(*action) != pressed) continue;
      // Only the menu holding the match is validated, not all of them on each key press. The first
      // match decides: if it is disabled the search ends and the key is reported as not handled.
      // Submenu items are not searched.
      validate(*menu);
      if (!action->isEnabled()) return false;
      action->trigger();
      return true;
    }
  }
  return false;
}

bool EditorMenuBar::event(QEvent* event) {
  if (event->type() == AppearanceChangeEvent::eventType()) applyAppearance();
  return QMenuBar::event(event);
}

void EditorMenuBar::applyAppearance() {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  // paintEvent draws from m_colours, so a change of palette alone would not recolour the bar; both
  // are set here.
  m_colours = menuBarColours(appearance);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, m_colours.background);
  palette.setColor(QPalette::WindowText, m_colours.text);
  palette.setColor(QPalette::ButtonText, m_colours.text);
  setPalette(palette);
  update();
  // An open menu follows at once, the others as they open.
  for (QMenu* menu : m_menus) {
    if (menu->isVisible()) styleMenu(*menu);
  }
  // The size test covers a model with too few top entries to reach Tools.
  if (m_menus.size() > std::size_t(Role::tools)) {
    EditorWindow::tintMenuSymbols(*menu(Role::tools),
                                  EditorPalette::secondaryText().resolve(appearance));
  }
}

// Draws everything itself without calling the base class. The order matters: background, separator
// line on the last pixel row, then each item's highlight with its title on top.
void EditorMenuBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), m_colours.background);
  painter.fillRect(QRect(0, height() - 1, width(), 1), m_colours.separator);
  painter.setRenderHint(QPainter::Antialiasing);
  for (QAction* action : actions()) {
    const QRect item = actionGeometry(action);
    if (item.isEmpty() || !action->isVisible() || !event->rect().intersects(item)) continue;
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    // Undoes the sums of sizeFromContents: an item of 80 × 26 has a highlight of 80 × 24 and
    // leaves 60 × 16 for the title.
    const QRect box = item.adjusted(0, itemMarginY, 0, -itemMarginY);
    if (option.state & (QStyle::State_Selected | QStyle::State_Sunken)) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(m_colours.hover);
      painter.drawRoundedRect(box, itemRadius, itemRadius);
    }
    painter.setPen(option.state & QStyle::State_Enabled
                       ? m_colours.text
                       : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(box.adjusted(itemPaddingX, itemPaddingY, -itemPaddingX, -itemPaddingY),
                     Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine,
                     option.text);
  }
}

// The bar is a child of the window, which owns and deletes it; the returned pointer is only for
// use, and is null when the editor has no window.
EditorMenuBar* installEditorMenuBar(AppController& controller, EditorWindowController& editor) {
  EditorWindow* window = editor.window();
  if (!window) return nullptr;
  auto* bar = new EditorMenuBar(controller, editor);
  if (QLayout* layout = window->layout()) layout->setMenuBar(bar);
  QPointer<EditorMenuBar> weak(bar);
  // The window keeps this function, so the bar is held weakly; once it is gone, keys are answered
  // as not handled.
  window->performMenuKeyEquivalent = [weak](const QKeyEvent& event) {
    return weak && weak->performKeyEquivalent(event);
  };
  return bar;
}

}  // namespace quillmark
