#pragma once

// Key equivalents of menu items. A menu shows an item's key in its shortcut
// column but registers nothing: the keys reach the items only through the
// menu bar's router, after the editor window's own key handling, so one place
// decides what each key press does.

#include <QKeySequence>
#include <QString>

class QAction;
class QKeyEvent;

namespace quillmark {

// The Linux names as Qt's native key texts give them, the order every
// shortcut text of ours follows: "Ctrl+Shift+Z", "Ctrl+,". Empty for an
// empty sequence.
QString menuKeyText(const QKeySequence& key);

// Gives the action its key equivalent: kept on the action for the router and
// shown after its title. Setting another key replaces the shown one.
void setMenuKey(QAction& action, const QKeySequence& key);
QKeySequence menuKey(const QAction& action);

// The key press as a key equivalent: its key with Shift, Ctrl, Alt and Meta
// (the keypad and other flags ignored). Empty for a lone modifier key.
QKeySequence keyEquivalentOf(const QKeyEvent& event);

}  // namespace quillmark
