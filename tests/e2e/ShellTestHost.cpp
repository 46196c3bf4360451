// The program itself, started as the shipped one starts, with a command
// channel on standard input for end-to-end tests. Each command line is
// answered by lines on standard output that begin with "host ":
//
//   present NAME WIDTH HEIGHT RRGGBB  presents a new document of that size
//                                     and colour, as an assistant would
//   menu                              opens the status menu's model and lists
//                                     its items ("host item DEPTH ENABLED
//                                     CHECKED ACTION [ID] TITLE"), then the
//                                     tracked last capture ("host last ID")
//   choose TITLE                      runs the status menu's item so titled
//   editor                            the current editor's document
//   guide                             whether the permission guide is open
//   guide-state                       the guide's state, whether it offers
//                                     its restart and whether its window
//                                     shows and is the active one ("host
//                                     guide-state STATE restart|-
//                                     active|shown|hidden"), "none" without
//                                     a guide
//   press check|switch|restart        clicks that control of the guide
//   key NAME                          a Boolean user default: true, false or
//                                     absent
//   wizard-done                       the setup wizard counts as completed
//   linger MS                         once its event loop has ended, the
//                                     process takes MS milliseconds more to
//                                     end, as a slow end of a quit would
//   grant                             screen capture is allowed from now on
//   appearance light|dark             the stored appearance
//   desktop light|dark                the desktop's colour scheme, as the
//                                     portal would tell it
//   show assistants                   opens Assistant Connections
//   point-near-duplicate              the pointer just above and left of the
//                                     editor's duplicate button
//   shoot WINDOW PATH                 saves the window as the display shows
//                                     it: guide, editor, wizard, welcome,
//                                     settings, assistants or help
//   request TOOL JSON                 an assistant request with those
//                                     arguments through the workspace's
//                                     request handler, access granted
//                                     ("host response JSON")
//   annotate                          an arrow added to the current editor's
//                                     document, as a stroke on its canvas
//                                     adds one ("host annotated COUNT")
//   annotations                       how many the current editor's document
//                                     holds ("host annotations COUNT|none")
//   tray                              the status item's place on the display
//                                     ("host tray X Y WIDTH HEIGHT"), "none"
//                                     while no tray holds it
//   menu-item TITLE                   the centre of the item so titled in an
//                                     open menu ("host menu-item X Y"),
//                                     "none" while no open menu shows it
//
// Started with --denied, screen capture is refused until "grant": the capture
// service's permission test says no and every read of the screen fails as a
// refused permission does. The denial is handed on to the program's own
// restart through the environment, as the restart passes no switch of ours.

#include "app/automation/workspace/AutomationAccess.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/canvas/CanvasContainer.h"
#include "app/canvas/PreviewActionButton.h"
#include "app/capture/CaptureService.h"
#include "app/capture/PermissionActionButton.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/capture/ScreenPermissionView.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/model/Tool.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/shell/QuillmarkMain.h"
#include "app/shell/ShellWindows.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/Task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr const char* deniedVariable = "QUILLMARK_SHELL_HOST_DENIED";

void say(const QString& line) {
  std::printf("host %s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QString idText(const CaptureDocument& document) {
  return QString::fromStdString(document.id().string());
}

class Host {
 public:
  Host(AppController& controller, bool denied) : m_controller(controller), m_denied(denied) {
    if (denied) installDenial();
    // Owned by the controller, so that it goes before the application object.
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &controller);
    QObject::connect(m_input, &QSocketNotifier::activated, [this] { readInput(); });
  }

 private:
  // Through the capture service's own seams: the preflight test and the read
  // of the screen's content that proves access.
  void installDenial() {
    CaptureService& service = m_controller.captureService();
    service.permissionCheck = [this] { return !m_denied; };
    auto read = service.loadContent;
    service.loadContent = [this, read]() -> Task<Expected<ShareableContent, CaptureFailure>> {
      if (m_denied) co_return unexpected(CaptureFailure(CaptureError::permission));
      co_return co_await read();
    };
  }

  void readInput() {
    char chunk[4096];
    const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count <= 0) {
      // The test went away: nothing is left to drive this process.
      m_input->setEnabled(false);
      QApplication::exit(3);
      return;
    }
    m_pending.append(chunk, int(count));
    int end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
      const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
      m_pending.remove(0, end + 1);
      if (!line.isEmpty()) run(line);
    }
  }

  void run(const QString& line) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString& command = words.front();
    if (command == "present" && words.size() == 5) {
      present(words[1], QSize(words[2].toInt(), words[3].toInt()), words[4]);
    } else if (command == "menu") {
      listMenu();
    } else if (command == "choose" && words.size() > 1) {
      choose(line.section(u' ', 1));
    } else if (command == "editor") {
      describeEditor();
    } else if (command == "guide") {
      say(m_controller.permissionGuide() ? "guide open" : "guide none");
    } else if (command == "guide-state") {
      describeGuide();
    } else if (command == "press" && words.size() == 2) {
      press(words[1]);
    } else if (command == "key" && words.size() == 2) {
      const auto value = m_controller.settings().defaults().objectForKey(words[1].toStdString());
      const QString text = !value                               ? QStringLiteral("absent")
                           : value->isBool() && value->asBool() ? QStringLiteral("true")
                                                                : QStringLiteral("false");
      say("key " + words[1] + " " + text);
    } else if (command == "linger" && words.size() == 2) {
      const unsigned long pause = words[1].toULong();
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, [pause] { QThread::msleep(pause); });
      say("lingering " + words[1]);
    } else if (command == "wizard-done") {
      m_controller.settings().markSetupWizardCompleted();
      say("wizard-done");
    } else if (command == "grant") {
      m_denied = false;
      ::unsetenv(deniedVariable);
      say("granted");
    } else if (command == "appearance" && words.size() == 2) {
      m_controller.settings().setAppearance(words[1] == "dark" ? 1 : 0);
      say("appearance " + words[1]);
    } else if (command == "desktop" && words.size() == 2) {
      AppearanceManager::shared().setSystemAppearanceOverride(
          words[1] == "dark" ? Appearance::dark : Appearance::light);
      say("desktop " + words[1]);
    } else if (command == "point-near-duplicate") {
      pointNearDuplicate();
    } else if (command == "show" && words.size() == 2 && words[1] == "assistants") {
      m_controller.showAssistantConnections();
      say("showing assistants");
    } else if (command == "shoot" && words.size() == 3) {
      shoot(words[1], words[2]);
    } else if (command == "annotate") {
      annotate();
    } else if (command == "annotations") {
      EditorWindowController* editor = m_controller.editor();
      say("annotations " + (editor ? QString::number(editor->captureDocument().annotations().size())
                                   : QStringLiteral("none")));
    } else if (command == "tray") {
      describeTray();
    } else if (command == "menu-item" && words.size() > 1) {
      locateMenuItem(line.section(u' ', 1));
    } else if (command == "request" && words.size() >= 2) {
      request(words[1].toStdString(), line.section(u' ', 2).toStdString());
    } else {
      say("unknown " + line);
    }
  }

  void request(std::string tool, std::string arguments) {
    AutomationWorkspace& workspace = m_controller.automationWorkspace();
    if (!workspace.access.enabled) {
      workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true},
                          std::nullopt);
    }
    AutomationRequest sent(Uuid(), std::move(tool),
                           arguments.empty() ? AutomationValue(AutomationValue::Object{})
                                             : AutomationValue::fromJson(arguments));
    QPointer<AppController> weak(&m_controller);
    startTask([weak, sent = std::move(sent)]() -> Task<> {
      if (!weak) co_return;
      AutomationWorkspace& workspace = weak->automationWorkspace();
      try {
        co_await workspace.restoreFromJournal();
      } catch (const std::exception& failure) {
        say("restore-failed " + QString::fromUtf8(failure.what()));
      }
      if (!weak) co_return;
      const AutomationResponse answer = co_await workspace.requestHandler()(sent, {});
      say("response " + QString::fromStdString(answer.json()));
    });
  }

  void present(const QString& name, QSize size, const QString& colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#") + colour));
    CaptureDocument::Setup setup{ImageRef::make(image)};
    setup.displayName = name;
    setup.composition = m_controller.settings().compositionDefaults();
    auto document = CaptureDocument::make(std::move(setup));
    QPointer<AppController> weak(&m_controller);
    startTask([weak, document, name]() -> Task<> {
      try {
        co_await weak->presentDocument(document);
        say("presented " + name + " " + idText(*document));
      } catch (const std::exception& failure) {
        say("present-failed " + name + " " + QString::fromUtf8(failure.what()));
      }
    });
  }

  static void listItems(const MenuModel& menu, int depth) {
    for (const MenuItemModel& item : menu.items) {
      if (item.separator) continue;
      say(QStringLiteral("item %1 %2 %3 %4 %5%6")
              .arg(depth)
              .arg(item.enabled ? "enabled" : "disabled", item.checked ? "on" : "off",
                   item.action.empty() ? "-" : QString::fromStdString(item.action),
                   item.representedObject.isEmpty() ? QString() : item.representedObject + " ",
                   item.title));
      if (item.submenu) listItems(*item.submenu, depth + 1);
    }
  }

  void listMenu() {
    // As when the user opens the status item's menu.
    m_controller.statusMenuWillOpen();
    listItems(m_controller.rebuildStatusMenu(), 0);
    const auto last = m_controller.lastCapture().trackedDocument();
    say("last " + (last ? idText(*last) : QStringLiteral("none")));
    say("menu-end");
  }

  static const MenuItemModel* findTitle(const MenuModel& menu, const QString& title) {
    for (const MenuItemModel& item : menu.items) {
      if (item.title == title) return &item;
      if (item.submenu)
        if (const MenuItemModel* found = findTitle(*item.submenu, title)) return found;
    }
    return nullptr;
  }

  void choose(const QString& title) {
    m_controller.statusMenuWillOpen();
    const MenuModel menu = m_controller.rebuildStatusMenu();
    const MenuItemModel* item = findTitle(menu, title);
    if (!item || !item->enabled || item->action.empty()) {
      say("cannot-choose " + title);
      return;
    }
    say("chose " + title);
    m_controller.performMenuAction(item->action, item->representedObject);
  }

  // The pointer just above and left of the editor's duplicate button, where
  // a tool's hint beside it would reach over the bottom row's controls.
  void pointNearDuplicate() {
    EditorWindowController* editor = m_controller.editor();
    if (!editor) {
      say("cannot-point");
      return;
    }
    const QWidget& group = *editor->container().duplicateButton().parentWidget();
    const QPoint target = group.mapToGlobal(QPoint(-10, -20));
    QCursor::setPos(target);
    say(QStringLiteral("pointed %1 %2").arg(target.x()).arg(target.y()));
  }

  void annotate() {
    EditorWindowController* editor = m_controller.editor();
    if (!editor) {
      say("cannot-annotate");
      return;
    }
    Annotation arrow = m_controller.settings().defaultAnnotation(Tool::arrow, 20, 20);
    arrow.end = {90, 60};
    editor->sharedDocument()->addAnnotation(arrow);
    say("annotated " + QString::number(editor->captureDocument().annotations().size()));
  }

  void describeTray() {
    const QSystemTrayIcon* item = m_controller.statusItem();
    const QRect place = item ? item->geometry() : QRect();
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !item || !item->isVisible() ||
        place.isEmpty()) {
      say("tray none");
      return;
    }
    say(QStringLiteral("tray %1 %2 %3 %4")
            .arg(place.x())
            .arg(place.y())
            .arg(place.width())
            .arg(place.height()));
  }

  static void locateMenuItem(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(widget);
      if (!menu || !menu->isVisible()) continue;
      for (QAction* action : menu->actions()) {
        if (action->text() != title || !action->isVisible()) continue;
        const QPoint centre = menu->mapToGlobal(menu->actionGeometry(action).center());
        say(QStringLiteral("menu-item %1 %2").arg(centre.x()).arg(centre.y()));
        return;
      }
    }
    say("menu-item none");
  }

  void describeEditor() {
    EditorWindowController* editor = m_controller.editor();
    if (!editor) {
      say("editor none");
      return;
    }
    const CaptureDocument& document = editor->captureDocument();
    const QImage& image = document.image().image();
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    say(QStringLiteral("editor %1 %2x%3 %4 %5")
            .arg(idText(document))
            .arg(image.width())
            .arg(image.height())
            .arg(centre.name().mid(1).toUpper(),
                 editor->window() && editor->window()->isVisible() ? "shown" : "hidden"));
  }

  void describeGuide() {
    ScreenPermissionController* guide = m_controller.permissionGuide();
    if (!guide) {
      say("guide-state none");
      return;
    }
    static const char* const names[] = {"intro", "waiting", "success", "notDetected"};
    const QWidget* window = guide->window();
    const bool shown = window && window->isVisible();
    say(QStringLiteral("guide-state %1 %2 %3")
            .arg(names[int(guide->guide->state())],
                 guide->guide->restart->isHidden() ? "-" : "restart",
                 !shown                     ? "hidden"
                 : window->isActiveWindow() ? "active"
                                            : "shown"));
  }

  // As the user's click on it, so the control's own handler runs.
  void press(const QString& control) {
    ScreenPermissionController* guide = m_controller.permissionGuide();
    QAbstractButton* button = nullptr;
    if (guide && control == "check") button = guide->guide->check;
    if (guide && control == "switch") button = guide->guide->switchOn;
    if (guide && control == "restart") button = guide->guide->restart;
    if (!button || !button->isEnabled()) {
      say("cannot-press " + control);
      return;
    }
    say("pressed " + control);
    button->click();
  }

  void shoot(const QString& what, const QString& path) {
    QWidget* window = nullptr;
    if (what == "guide" && m_controller.permissionGuide())
      window = m_controller.permissionGuide()->window();
    if (what == "editor" && m_controller.editor()) window = m_controller.editor()->window();
    if (what == "wizard") window = m_controller.setupWizard();
    if (what == "welcome") window = m_controller.welcomeWindow();
    if (what == "settings") window = m_controller.settingsWindow();
    if (what == "assistants") window = m_controller.assistantWindow();
    if (what == "help") window = m_controller.helpWindow();
    if (!window || !window->isVisible()) {
      say("cannot-shoot " + what);
      return;
    }
    // Let the window repaint in its current appearance first.
    QPointer<QWidget> shown(window);
    QTimer::singleShot(400, [shown, what, path] {
      if (shown && shown->screen()->grabWindow(shown->winId()).save(path, "PNG"))
        say("shot " + what);
      else
        say("cannot-shoot " + what);
    });
  }

  AppController& m_controller;
  bool m_denied;
  QSocketNotifier* m_input = nullptr;
  QByteArray m_pending;
};

}  // namespace
}  // namespace quillmark

int main(int argc, char** argv) {
  // The host's own switch never reaches the program's argument handling.
  std::vector<char*> arguments;
  const char* inherited = std::getenv(quillmark::deniedVariable);
  bool denied = inherited && std::strcmp(inherited, "1") == 0;
  for (int index = 0; index < argc; ++index) {
    if (index > 0 && std::strcmp(argv[index], "--denied") == 0) {
      denied = true;
      continue;
    }
    arguments.push_back(argv[index]);
  }
  arguments.push_back(nullptr);
  if (denied) ::setenv(quillmark::deniedVariable, "1", 1);
  std::unique_ptr<quillmark::Host> host;
  return quillmark::QuillmarkMain::main(int(arguments.size()) - 1, arguments.data(),
                                        [&host, denied](quillmark::AppController& controller) {
                                          host =
                                              std::make_unique<quillmark::Host>(controller, denied);
                                        });
}
