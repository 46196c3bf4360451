/*
 * Watches the whole application for widgets being shown and hangs shortcuts on each window that
 * qualifies. The constructor takes pairs of key and action name, which applicationMenuKeys can
 * draw from the menu model. From then on the event filter passes each shown widget to equip, and a
 * pressed key goes from the window's shortcut through a modality check to m_perform.
 */
#include "app/shell/ApplicationKeys.h"

#include "app/shell/capture/StatusMenus.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace quillmark {

namespace {

constexpr char equippedProperty[] = "quillmarkApplicationKeys";

// Close Window's key, as the editor's File menu shows it.
const QKeySequence closeWindowKey(Qt::CTRL | Qt::Key_W);

// Only application modality counts: a window-modal sheet can be the active modal widget too, yet
// its keys must still run.
bool applicationModalRunning() {
  const QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->windowModality() == Qt::ApplicationModal;
}

}  // namespace

ApplicationKeys::ApplicationKeys(std::vector<Key> keys,
                                 std::function<void(const std::string&)> perform, QObject* parent)
    : QObject(parent), m_keys(std::move(keys)), m_perform(std::move(perform)) {
  if (QCoreApplication* application = QCoreApplication::instance())
    application->installEventFilter(this);
}

ApplicationKeys::~ApplicationKeys() {
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(this);
}

std::vector<ApplicationKeys::Key> ApplicationKeys::applicationMenuKeys(const MenuModel& mainMenu) {
  std::vector<Key> keys;
  if (mainMenu.items.empty() || !mainMenu.items.front().submenu) return keys;
  for (const MenuItemModel& item : mainMenu.items.front().submenu->items) {
    if (item.separator || item.firstResponder || item.targetsUpdates || item.action.empty() ||
        item.keyEquivalent.isEmpty())
      continue;
    keys.push_back({item.keyEquivalent, item.action});
  }
  return keys;
}

bool ApplicationKeys::hearsKeys(const QWidget& window) {
  if (!window.isWindow()) return false;
  const Qt::WindowType type = window.windowType();
  if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet) return false;
  const Qt::WindowFlags flags = window.windowFlags();
  if (flags.testFlag(Qt::FramelessWindowHint) || flags.testFlag(Qt::X11BypassWindowManagerHint))
    return false;
  return !window.findChild<QMenuBar*>();
}

void ApplicationKeys::equip(QWidget& window) {
  // The mark is set only once the test has passed, so a refused window is tested again at its next
  // show. An equipped one is skipped, since a second shortcut for the same key would make both
  // ambiguous and neither would activate.
  if (window.property(equippedProperty).toBool() || !hearsKeys(window)) return;
  window.setProperty(equippedProperty, true);
  QPointer<QWidget> weak(&window);
  const auto add = [&](const QKeySequence& key, std::function<void()> run) {
    auto* shortcut = new QShortcut(key, &window);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, &window, [run = std::move(run)] {
      // A dialog that holds the whole application answers first.
      if (!applicationModalRunning()) run();
    });
  };
  add(closeWindowKey, [weak] {
    if (weak) weak->close();
  });
  // The shortcuts belong to the window and can outlive this object; the guarded pointer then
  // leaves them without effect.
  QPointer<ApplicationKeys> self(this);
  for (const Key& key : m_keys) {
    add(key.key, [self, action = key.action] {
      if (self && self->m_perform) self->m_perform(action);
    });
  }
}

bool ApplicationKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType())
    equip(*static_cast<QWidget*>(watched));
  return false;
}

}  // namespace quillmark
