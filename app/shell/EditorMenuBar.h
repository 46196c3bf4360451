#pragma once

// The main menu in an editor window. This desktop has no menu bar shared by
// the application, so every editor window carries its own, built from the
// controller's one main menu model: the application menu, Capture, File,
// Edit, Tools, Window and Help. Items that target the controller run its
// actions; the others act on this window (its controller, or the text widget
// that has the keyboard focus). The controller's items are filled in when a
// menu first opens or a key first reaches the bar, and each menu is styled as
// it opens. Each menu is brought up to date just before it opens, and so is
// the menu whose key equivalent is pressed. No item registers a shortcut: the
// window's own key handling sees every key first and passes the rest to
// performKeyEquivalent.

#include "platform/notifications/NotificationCenter.h"

#include <QColor>
#include <QMenuBar>
#include <QPointer>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QKeyEvent;

namespace quillmark {

class AppController;
class EditorWindow;
class EditorWindowController;
struct MenuModel;

enum class Appearance : int;

// The menus' style in an appearance: the editors' bars and the tray's menu.
QString menuStyleSheet(Appearance appearance);

// The bar's own colours in an appearance, as its menus' style sheet names them.
struct MenuBarColours {
  QColor background;
  QColor text;
  QColor hover;
  QColor separator;
};
MenuBarColours menuBarColours(Appearance appearance);

class EditorMenuBar : public QMenuBar {
 public:
  enum class Role : int { application, capture, file, edit, tools, window, help };

  EditorMenuBar(AppController& controller, EditorWindowController& editor);

  // The top menus in bar order.
  const std::vector<QMenu*>& menus() const { return m_menus; }
  QMenu* menu(Role role) const { return m_menus[std::size_t(role)]; }

  // The items' titles and enabled states from the state of this moment.
  void validate(QMenu& menu);
  // What opening a menu does first: the controller's menus end the editor's
  // pending interaction and make its new capture the last capture; then the
  // menu is validated.
  void menuWillOpen(QMenu& menu);
  // The item whose key equivalent the key is: validated, then run when
  // enabled. True when an item ran; a disabled item leaves the key alone.
  bool performKeyEquivalent(const QKeyEvent& event);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Role roleOf(const QMenu& menu) const;
  // Items the controller's model lists, chosen from a menu.
  std::function<void(const std::string&, const QString&)> trigger();
  // Titles, keys and states of the model, onto the menu's items in place.
  void applyModel(QMenu& menu, const MenuModel& model);
  // The controller's menus as its model reads now.
  MenuModel currentModel() const;
  void validateFirstResponder(QMenu& menu);
  bool validateFirstResponder(const std::string& action, QString* title) const;
  void performFirstResponder(const std::string& action);
  void perform(const std::string& action, const QString& represented);
  EditorWindow* editorWindow() const;
  void applyAppearance();
  // The controller's items from its model, once.
  void fillItems();
  // The menu's sheet for the bar's appearance, when it has another.
  void styleMenu(QMenu& menu);

  QPointer<AppController> m_controller;
  QPointer<EditorWindowController> m_editor;
  std::vector<QMenu*> m_menus;
  // The update item is retitled as the update state changes.
  NotificationCenter::Token m_updatesObservation;
  // Actions with no target: they act on this window.
  std::set<std::string> m_firstResponderActions;
  bool m_itemsFilled = false;
  MenuBarColours m_colours;
};

// Gives the editor's window its menu bar above its content, and the bar the
// keys that the window's own handling passes on.
EditorMenuBar* installEditorMenuBar(AppController& controller, EditorWindowController& editor);

}  // namespace quillmark
