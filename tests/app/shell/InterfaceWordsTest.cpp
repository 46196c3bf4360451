// What the user reads speaks of the Linux desktop: no text of a window, menu,
// help article, alert, tool tip or accessibility label names the other
// platform's things (its name, its file manager, its image viewer, its
// settings application, its menu bar, its key symbols). The texts come from
// the tables the code keeps them in and from every widget the application
// builds, walked offscreen: their texts, tool tips, accessible names and
// descriptions, menus, and the text they draw themselves, the pictures of a
// settings window included. Only the texts that assistants and other programs
// read are kept as they are.

#include "ShellTestSupport.h"
#include "app/automation/connection/AutomationConnectionController.h"
#include "app/capture/CaptureError.h"
#include "app/capture/CaptureService.h"
#include "app/capture/PermissionAccessibility.h"
#include "app/capture/PermissionCopy.h"
#include "app/capture/PermissionDeniedView.h"
#include "app/capture/PermissionReferencePreview.h"
#include "app/capture/PermissionSettingsIllustration.h"
#include "app/capture/ScreenPermissionView.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/editor/output/CopyConfirmationToast.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/SavePanel.h"
#include "app/model/Annotation.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/ShortcutError.h"
#include "app/shell/AppController.h"
#include "app/shell/ShellWindows.h"
#include "app/windows/HelpArticle.h"
#include "app/windows/SettingsAboutCard.h"
#include "app/windows/WelcomeWindowController.h"
#include "platform/appearance/Appearance.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/shell/TextRecorder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>

#include <set>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// The other platform's words. "Preview" is its image viewer only where it
// stands as an application; a preview of an image is no such word.
const QRegularExpression& otherPlatformWords() {
  // Case is ignored, so "Menu Bar" counts as much as "menu bar". The word boundaries let "machine"
  // pass while "this Mac" is caught, and "Preview" counts only in the listed phrases: "Open in
  // Preview" is caught, "a preview of the image" is not. A new word belongs here with boundaries
  // if it can be part of a longer one.
  static const QRegularExpression words(
      QStringLiteral(
          "macOS|\\bMac\\b|\\bFinder\\b|System Settings|System Preferences|"
          "Privacy & Security|System Audio Recording|menu bar|About This Mac|Apple menu|⌘|⌥|"
          "\\bOption key\\b|\\bOption\\+|\\bCommand\\+|"
          "\\b(?:in|with|to|open) Preview\\b|\\bPreview (?:app|application|is)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  return words;
}

// Texts of the automation contract, which assistants read and which stay as
// they are wherever a window shows them.
const std::set<QString>& contractTexts() {
  // Compared with the whole text after Gathered::add has tidied it, not searched for as a piece. A
  // longer sentence that contains one of these is still checked, and a change of a single
  // character in the contract's text has to be repeated here.
  static const std::set<QString> texts = {
      QStringLiteral("Finish the native interaction and ensure Preview is installed."),
      QStringLiteral("Font is not installed on this Mac."),
  };
  return texts;
}

// A tidied text and the path by which it was reached, such as window, widget class and property.
// The path is what a failure prints, so it should be enough to find the text in the code.
struct Found {
  std::string where;
  QString text;
};

// Collects texts from tables, menu models and live widgets into one list, which is searched at the
// end. The list grows over the whole test, while the sets of visited widgets and actions last for
// one addWidget call only. Everything passes through add, so the search sees one form of text
// whatever its source.
class Gathered {
 public:
  // As the user reads it: markup dropped, and the lines a layout broke it
  // into joined again.
  void add(const std::string& where, const QString& text) {
    // Simplifying turns line breaks and runs of spaces into single spaces. A label drawn as
    // "System" and "Settings" with a line break between them is stored as "System Settings", which
    // the search for that phrase can then find. Empty texts are left out, since most widgets lack
    // a tool tip or a description.
    QString plain = text;
    if (Qt::mightBeRichText(text)) {
      QTextDocument document;
      document.setHtml(text);
      plain = document.toPlainText();
    }
    plain = plain.simplified();
    if (!plain.isEmpty()) m_texts.push_back({where, plain});
  }

  // Works on the application's own menu description, before any QMenu exists, and calls itself for
  // submenus, adding the item's title to the path.
  void addMenu(const std::string& where, const MenuModel& menu) {
    add(where + " title", menu.title);
    for (const MenuItemModel& item : menu.items) {
      add(where + " item", item.title);
      add(where + " item tool tip", item.toolTip);
      if (item.submenu) addMenu(where + " › " + item.title.toStdString(), *item.submenu);
    }
  }

  void addActions(const std::string& where, const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      // An action may belong to several widgets, and a menu it opens may list actions met before.
      // Visiting each action once per walk keeps the list short and ends the mutual calls between
      // walk and addActions.
      if (!m_actions.insert(action).second) continue;
      add(where + " action", action->text());
      add(where + " action tool tip", action->toolTip());
      add(where + " action status tip", action->statusTip());
      add(where + " action what's this", action->whatsThis());
      if (QMenu* menu = action->menu()) walk(where + " menu", menu);
    }
  }

  // The widget and its descendants, as they are now.
  void addWidget(const std::string& where, QWidget* root) {
    // Forgetting the earlier visits lets the same widget be gathered again after it has changed,
    // as the permission guide is in each of its states. Without it, the second call would skip the
    // widget as already seen.
    m_widgets.clear();
    m_actions.clear();
    walk(where, root);
  }

  // Every window the application holds now.
  void addWindows(const std::string& where) {
    // Qt lists hidden windows here too, so a window need not be on the screen to be read. A dialog
    // with a parent can be gathered twice, once by itself and once among its parent's children;
    // that only repeats a text in the list.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      addWidget(where + ", " + window->metaObject()->className(), window);
    }
  }

  std::vector<Found> otherPlatformTexts() const {
    std::vector<Found> found;
    for (const Found& text : m_texts) {
      // The exemption is tested first because both contract texts would match: one holds "Preview
      // is", the other "Mac".
      if (contractTexts().count(text.text)) continue;
      if (otherPlatformWords().match(text.text).hasMatch()) found.push_back(text);
    }
    return found;
  }

  // Case counts here, unlike in the search for the other platform's words, and the piece may stand
  // anywhere in a text.
  bool holds(const QString& piece) const {
    for (const Found& text : m_texts) {
      if (text.text.contains(piece)) return true;
    }
    return false;
  }

 private:
  // findChildren already returns descendants at every depth, so the loop needs no recursion of its
  // own. A menu opened by an action need not be a child of the widget that shows the action, which
  // is why addActions comes back here for it.
  void walk(const std::string& where, QWidget* root) {
    std::vector<QWidget*> widgets{root};
    for (QWidget* child : root->findChildren<QWidget*>()) widgets.push_back(child);
    for (QWidget* widget : widgets) {
      if (!m_widgets.insert(widget).second) continue;
      const std::string name =
          where + " / " + widget->metaObject()->className() +
          (widget->objectName().isEmpty() ? "" : " " + widget->objectName().toStdString());
      add(name + " window title", widget->windowTitle());
      add(name + " tool tip", widget->toolTip());
      add(name + " status tip", widget->statusTip());
      add(name + " what's this", widget->whatsThis());
      add(name + " accessible name", widget->accessibleName());
      add(name + " accessible description", widget->accessibleDescription());
      if (auto* label = qobject_cast<QLabel*>(widget)) add(name + " text", label->text());
      if (auto* button = qobject_cast<QAbstractButton*>(widget))
        add(name + " text", button->text());
      if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        add(name + " text", line->text());
        add(name + " placeholder", line->placeholderText());
      }
      if (auto* edit = qobject_cast<QTextEdit*>(widget)) add(name + " text", edit->toPlainText());
      if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        add(name + " text", edit->toPlainText());
      }
      if (auto* box = qobject_cast<QComboBox*>(widget)) {
        // A closed box draws only its current item, so the others have to be read from the box
        // itself.
        for (int index = 0; index < box->count(); ++index)
          add(name + " item", box->itemText(index));
      }
      if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        add(name + " text", box->text());
        add(name + " informative text", box->informativeText());
      }
      addActions(name, widget->actions());
      addDrawn(name, widget);
    }
  }

  // The text the widget draws itself, without its children.
  void addDrawn(const std::string& where, QWidget* widget) {
    // A widget without an area would draw nothing, and a recorder of that size would be no surface
    // to paint on.
    if (widget->size().isEmpty()) return;
    test::TextRecorder recorder(widget->size());
    // The flags leave out DrawChildren, which Qt sets by default. Each child is rendered in its
    // own turn by walk, so its text is reported under its own name and not again under every
    // ancestor's.
    widget->render(&recorder, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    for (const test::DrawnText& drawn : recorder.texts()) add(where + " drawn", drawn.text);
  }

  std::vector<Found> m_texts;
  std::set<QWidget*> m_widgets;
  std::set<QAction*> m_actions;
};

// A whole application for the test, with a controller on its own defaults, no store for the last
// capture and no real hot keys. The order of the members matters: the owned widgets are destroyed
// first, then the controller, then the settings and defaults it was built on, and the loop last.
struct Application {
  TestLoop loop;
  // The process number keeps test processes that run side by side from sharing one set of
  // defaults.
  UserDefaults defaults{"interface-words-" + std::to_string(::getpid())};
  AppSettings settings{defaults};
  AppController controller{&settings, nullptr, std::make_unique<test::NullHotKeyService>()};
  std::vector<std::unique_ptr<QWidget>> owned;

  // Screen access counts as granted, and asking for it does nothing, so no system prompt can
  // interrupt the walk. Editors and auxiliary windows are really shown, because their layout has
  // to be final before they are read; the About window is suppressed, and its features are read
  // from their table.
  Application() {
    controller.captureService().permissionCheck = [] { return true; };
    controller.captureService().permissionRequest = [] {};
    controller.presentEditor = [](EditorWindowController& editor) {
      if (editor.window()) editor.window()->show();
    };
    controller.presentAuxiliaryWindow = [](QWidget& window) { window.show(); };
    controller.presentAbout = [] {};
  }

  ~Application() {
    // Message boxes that are still open would otherwise outlive the test as top-level windows.
    // They are only marked for deletion here, so the list being walked stays valid.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(window)) window->deleteLater();
    }
    CopyConfirmationToast::shared().dismiss();
  }

  // Keeps the concrete type, so a view can be created, owned and configured without a cast.
  template <typename View>
  View& own(View* view) {
    owned.emplace_back(view);
    return *view;
  }
};

// Covers the texts that can be read without opening a window. That includes alerts for errors and
// connection states that the walk through the windows does not bring about, so a new error or
// status text has to be added to these lists by hand.
void gatherTables(Gathered& gathered, const AppSettings& settings) {
  for (const HelpArticle& article : HelpArticle::catalogue(settings)) {
    const std::string where = "help article " + article.id.toStdString();
    gathered.add(where + " title", article.title);
    gathered.add(where + " answer", article.answer);
    for (const QString& keyword : article.keywords) gathered.add(where + " keyword", keyword);
  }
  for (const auto& feature : SettingsAboutCard::features()) {
    gathered.add("about feature", feature.title);
    gathered.add("about feature", feature.text);
  }
  for (const QString& text : {ScreenPermissionCopy::title(), ScreenPermissionCopy::subtitle(),
                              ScreenPermissionCopy::privacy(), ScreenPermissionCopy::settingsPane(),
                              ScreenPermissionCopy::variationNote()}) {
    gathered.add("permission copy", text);
  }
  for (int step = 0; step <= 3; ++step) {
    gathered.add("settings illustration label",
                 PermissionSettingsIllustration::accessibilityLabel(step));
  }
  gathered.add("reference preview label", PermissionReferencePreview::accessibilityLabel());
  gathered.add("reference preview placeholder", PermissionReferencePreview::placeholderText());
  gathered.add("denied illustration label", PermissionDeniedIllustration::accessibilityLabel());
  for (const CaptureError error : {CaptureError::permission, CaptureError::display,
                                   CaptureError::empty, CaptureError::window}) {
    gathered.add("capture alert", QString::fromUtf8(errorDescription(error).data()));
  }
  for (const ShortcutError& error :
       {ShortcutError::sameShortcuts(), ShortcutError::handlerUnavailable(),
        ShortcutError::alreadyInUse(CaptureShortcut::defaultArea, -9878)}) {
    gathered.add("shortcut alert", QString::fromStdString(error.message));
  }
  using Connection = AutomationConnectionController;
  for (const std::string_view text :
       {Connection::offText, Connection::approvalText, Connection::connectedText,
        Connection::newGrantText, Connection::notRecoveredText, Connection::retryRecoveryText,
        Connection::reconnectingText, Connection::unavailableText}) {
    // A string view carries its length and need not end in a zero byte, so the length is passed
    // along.
    gathered.add("assistant connection status", QString::fromUtf8(text.data(), text.size()));
  }
  for (const SettingsPage page : {SettingsPage::general, SettingsPage::shortcuts,
                                  SettingsPage::appearance, SettingsPage::about}) {
    const SettingsPageInfo info = SettingsPageInfo::of(page);
    for (const QString& text : {info.title, info.sidebarSubtitle, info.headerSubtitle}) {
      gathered.add("settings page", text);
    }
  }
}

void gatherMenus(Gathered& gathered, AppController& controller) {
  gathered.addMenu("status menu", controller.rebuildStatusMenu());
  gathered.addMenu("capture menu", controller.makeCaptureMenu());
  gathered.addMenu("main menu", controller.mainMenu());
}

// Opens the windows first and gathers them together, then builds the views that appear only in
// passing, such as the share picker and the permission guide. The editor comes after the settings
// pages, so it is not gathered again for each of them.
void gatherWindows(Gathered& gathered, Application& application) {
  AppController& controller = application.controller;
  controller.openWelcome();
  controller.showSetupWizard();
  controller.openHelp();
  controller.showAssistantConnections();
  controller.openSettings();
  QCoreApplication::processEvents();
  if (SettingsWindowController* settings = controller.settingsWindow()) {
    // Every page is opened in turn and the windows are read after each, so a page that is built or
    // filled only when it is visited is read as well.
    for (int page = 0; page <= 3; ++page) {
      settings->navigate(page);
      QCoreApplication::processEvents();
      gathered.addWindows("settings page " + std::to_string(page));
    }
  }

  controller.openEditor(test::picture(Qt::darkCyan, {640, 400}));
  QCoreApplication::processEvents();
  application.loop.runUntilIdle();
  gathered.addWindows("windows");

  // The editor's share picker, with a default viewer to offer.
  if (EditorWindowController* editor = controller.editor()) {
    // Both lists are replaced by fixed entries, so the picker offers a viewer and a second
    // application whatever is installed on the machine. The test later asks for "Open in Image
    // Viewer", which needs a default viewer to be offered.
    editor->defaultImageViewer = [] {
      return std::optional(DesktopApplications::Application{"viewer.desktop", "Viewer", {}});
    };
    editor->imageApplications = [] {
      return std::vector<DesktopApplications::Application>{{"viewer.desktop", "Viewer", {}},
                                                           {"mail.desktop", "Mail", {}}};
    };
    editor->share(nullptr);
    application.loop.runUntilIdle();
    if (QMenu* picker = editor->sharingPicker()) gathered.addWidget("share picker", picker);
  }

  // Each tool's options.
  for (int raw = EnumerationRange<Tool>::first;
       raw < EnumerationRange<Tool>::first + EnumerationRange<Tool>::count; ++raw) {
    // The range ends before first + count: with a first value of 0 and a count of 3 the loop
    // visits 0, 1 and 2. A tool added to the enumeration's range is thus covered without a change
    // here.
    const auto tool = static_cast<Tool>(raw);
    auto& options = application.own(new EditorToolOptionsView());
    options.configure(tool, Annotation(tool, {}, {}), true, std::nullopt, Size{100, 100}, 1);
    options.resize(300, 600);
    gathered.addWidget("tool options " + std::string(title(tool)), &options);
  }

  // The Save As form, the copy toast and the permission guide in each of its states.
  SavePanel panel;
  panel.nameFieldStringValue = QStringLiteral("Shot.png");
  gathered.addWidget("save form", &application.own(new EditorExportOptions(&panel, std::nullopt)));
  CopyConfirmationToast::shared().show(nullptr, Appearance::light);
  gathered.addWidget("copy toast", &CopyConfirmationToast::shared().panel());
  gathered.addWidget("permission denied", &application.own(new PermissionDeniedView()));
  auto& guide = application.own(new ScreenPermissionView());
  guide.resize(900, 1200);
  const struct {
    ScreenPermissionState state;
    bool restart;
  } states[] = {{ScreenPermissionState::intro, false},
                {ScreenPermissionState::waiting, false},
                {ScreenPermissionState::notDetected, true},
                {ScreenPermissionState::success, false}};
  for (const auto& row : states) {
    guide.present(row.state, row.restart);
    // Four states, each read with the settings opened and not opened, make eight readings of the
    // same guide. The troubleshooting part is expanded each time, so its text is drawn in every
    // one of them.
    for (const bool opened : {true, false}) {
      guide.settingsOpened(opened);
      guide.expandTroubleshooting();
      gathered.addWidget("permission guide", &guide);
    }
  }
  controller.showPermissionGuide();
  QCoreApplication::processEvents();
  gathered.addWindows("permission guide window");
}

// Gathers everything first and judges afterwards, so that one run reports all the wrong texts
// together.
TEST(InterfaceWords, EveryTextTheUserReadsNamesTheLinuxDesktopsThings) {
  Application application;
  Gathered gathered;
  gatherTables(gathered, application.settings);
  gatherMenus(gathered, application.controller);
  gatherWindows(gathered, application);

  // The walk reached the windows, menus and texts it is meant to hold.
  for (const QString& piece :
       {QStringLiteral("Launch at Login"), QStringLiteral("Follow System"),
        QStringLiteral("Capture Screen Area"), QStringLiteral("Copy + Close"),
        QStringLiteral("Save to"), QStringLiteral("Open in Image Viewer"),
        QStringLiteral("Show in Folder"), QStringLiteral("How do I take a screenshot?"),
        QStringLiteral("Copied to Clipboard"), QStringLiteral("Assistant Connections"),
        QStringLiteral("X11 session")}) {
    // A walk that reached nothing would find no foreign word either and pass. Each piece here
    // comes from a different corner, so a window or menu that stops being gathered is noticed by
    // name.
    EXPECT_TRUE(gathered.holds(piece)) << "no text holds " << piece.toStdString();
  }
  // Each find is a failure of its own that does not stop the test, and it names the path to the
  // text.
  for (const Found& found : gathered.otherPlatformTexts()) {
    ADD_FAILURE() << found.where << ": " << found.text.toStdString();
  }
}

}  // namespace
}  // namespace quillmark
