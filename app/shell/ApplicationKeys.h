#pragma once

// The keys the menus show as the application's own, heard in each of its
// windows that has no menu bar of its own to hear them: the welcome,
// settings and Assistant Connections windows, help, the setup windows, and a
// sheet over an editor. The application menu's keys (Ctrl+, for Settings,
// Ctrl+Q to quit) run the controller's actions, and Close Window's Ctrl+W
// closes the window. They are the window's shortcuts, so a control that
// claims a key for itself (a shortcut recorder listening) still gets it.
// Left alone: windows with a menu bar (an editor hears its keys through its
// own), windows the window manager does not frame (menus, tool tips, the
// capture overlays), and every key while an application-modal dialog runs.
// Main thread only.

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace quillmark {

struct MenuModel;

class ApplicationKeys : public QObject {
 public:
  struct Key {
    QKeySequence key;
    std::string action;
  };

  // Gives each window of the application the keys as it is first shown.
  ApplicationKeys(std::vector<Key> keys, std::function<void(const std::string&)> perform,
                  QObject* parent = nullptr);
  ~ApplicationKeys() override;

  // The application menu's items that run one of the controller's actions
  // and show a key, in menu order.
  static std::vector<Key> applicationMenuKeys(const MenuModel& mainMenu);

  // Whether the window hears the keys from here.
  static bool hearsKeys(const QWidget& window);
  // Gives the window the keys, once; nothing for a window that does not hear them.
  void equip(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<Key> m_keys;
  std::function<void(const std::string&)> m_perform;
};

}  // namespace quillmark
