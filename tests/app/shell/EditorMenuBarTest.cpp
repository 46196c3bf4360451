// The main menu in an editor window's menu bar: the bar shows the model,
// menus are brought up to date as they open, keys reach the menus only after
// the window's own handling, and Undo and Redo act on the document.
#include "app/shell/EditorMenuBar.h"

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/AnnotationTextView.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/MenuKeys.h"
#include "app/model/Annotation.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/updates/AppUpdates.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/shell/ShellTestSupport.h"

#include "app/editor/EditorPanels.h"
#include "app/editor/options/MarkedTextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace quillmark {
namespace {

// One line of a menu as the tests compare it. Menus on screen and menu models are both reduced to
// lists of these, so a whole menu is checked with a single equality.
struct Row {
  QString title;
  QKeySequence key;

  bool operator==(const Row&) const = default;
};

// Lets a failed comparison print its rows as text, such as "Undo [Ctrl+Z]", instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.title.toStdString() << " [" << menuKeyText(row.key).toStdString() << "]";
}

// What a menu shows, as a person reads it: "&&" is one ampersand, the key
// column apart.
std::vector<Row> shown(const QMenu& menu) {
  std::vector<Row> rows;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      rows.push_back({QStringLiteral("-"), {}});
      continue;
    }
    // The text holds title and key with a tab between them, so "Undo\tCtrl+Z" gives "Undo".
    QString title = action->text().section(u'\t', 0, 0);
    title.replace(QStringLiteral("&&"), QStringLiteral("&"));
    // The key is read through menuKey, because the actions have no shortcut of their own to ask.
    rows.push_back({title, menuKey(*action)});
  }
  return rows;
}

// The counterpart of shown() for a model. Titles are taken as they are, since the model holds no
// tab and no doubled ampersand to undo. A separator keeps its key, so it equals a shown one only
// if that key is empty.
std::vector<Row> modelRows(const MenuModel& menu) {
  std::vector<Row> rows;
  for (const MenuItemModel& item : menu.items) {
    rows.push_back({item.separator ? QStringLiteral("-") : item.title, item.keyEquivalent});
  }
  return rows;
}

// Finds the first item whose text starts with the prefix, which spares the callers the key after
// the tab and any changing end of a title. The result is null when nothing matches, so callers
// that use it directly rely on the item being there.
QAction* itemTitled(const QMenu& menu, const QString& prefix) {
  for (QAction* action : menu.actions()) {
    if (action->text().startsWith(prefix)) return action;
  }
  return nullptr;
}

// Drops the key column but, unlike shown(), leaves a doubled ampersand as it is.
QString titleOf(const QAction& action) {
  return action.text().section(u'\t', 0, 0);
}

// Holds an application controller with what it needs, and opens one editor on a 400 by 300
// picture. The order of the members matters: they are destroyed in reverse, so the controller goes
// before the updates, store, settings and defaults it was given. A test calls open() before it
// uses window(), bar() or the menus, which all go through the controller's editor.
struct MenuBarFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  // The address in the name keeps two fixtures that are alive together from sharing defaults.
  UserDefaults defaults{"shell-menubar-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  std::unique_ptr<AppUpdates> updates;
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  std::shared_ptr<CaptureDocument> document = test::picture(Qt::darkGreen, {400, 300});
  int terminations = 0;
  int routed = 0;

  MenuBarFixture() {
    controller.presentEditor = [](EditorWindowController& editor) { editor.present(); };
    // Ending is only counted here, so a test can choose Quit and go on running.
    controller.termination().terminate = [this] { ++terminations; };
  }

  ~MenuBarFixture() {
    // The editor goes while the settings it reads are still there.
    if (EditorWindowController* editor = controller.editor()) {
      // The handler put in by open() refers to this fixture; it is emptied first so that nothing
      // during the closing can call it.
      editor->window()->performMenuKeyEquivalent = {};
      editor->closeEditor();
    }
    // Runs the deletions that closing has scheduled now, while the members are still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The fixture owns the updates and the controller is handed a reference, so the object has to
  // outlive the controller; it does because it is declared before it. With `website` true the
  // application menu gains its "Check for" item.
  AppUpdates& useUpdates(bool website) {
    updates = std::make_unique<AppUpdates>(website, defaults);
    controller.setUpdates(*updates);
    return *updates;
  }

  // Opens the document in an editor, makes its window active and gives the canvas the focus, so
  // that keys and text commands start from a known place. The window's key handler is wrapped on
  // the way to count what reaches the menus.
  EditorWindowController& open() {
    controller.openEditor(document);
    EditorWindow& shown = window();
    QApplication::setActiveWindow(&shown);
    // An ASSERT macro returns without a value and cannot be used in a function that has a result,
    // hence EXPECT.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // Counts what the window passes on to the menus.
    auto inner = shown.performMenuKeyEquivalent;
    // The original handler still does the work and decides the result. The count rises before it
    // runs, so a key the menus then refuse is counted as well.
    shown.performMenuKeyEquivalent = [this, inner](const QKeyEvent& event) {
      // A modifier pressed alone is passed on too; it is no menu key.
      if (!keyEquivalentOf(event).isEmpty()) ++routed;
      return inner(event);
    };
    controller.editor()->canvas().setFocus();
    return *controller.editor();
  }
  EditorWindow& window() const { return *controller.editor()->window(); }
  EditorMenuBar& bar() const { return *window().findChild<EditorMenuBar*>(); }
  QMenu& menu(EditorMenuBar::Role role) const { return *bar().menu(role); }
  // The menu after it was opened and closed, as a user looking at it.
  QMenu& opened(EditorMenuBar::Role role) const {
    // popup() returns at once, unlike exec(), and announces the opening through aboutToShow, which
    // is when the items are brought up to date. Hiding the menu leaves those items as they were
    // shown.
    QMenu& shown = menu(role);
    shown.popup(window().mapToGlobal(QPoint(10, 10)));
    shown.hide();
    return shown;
  }
  std::size_t annotations() const { return document->annotations().size(); }
  // Goes through the document, so each arrow is also a step in its undo history.
  void addArrow() { document->addAnnotation(Annotation(Tool::arrow, {20, 20}, {120, 90})); }
};

TEST(EditorMenuBar, EachEditorWindowShowsTheMainMenuModel) {
  for (const bool website : {false, true}) {
    SCOPED_TRACE(website);
    MenuBarFixture fixture;
    fixture.useUpdates(website);
    fixture.open();
    EditorMenuBar& bar = fixture.bar();
    EXPECT_EQ(fixture.window().layout()->menuBar(), &bar);

    const MenuModel model = fixture.controller.mainMenu();
    // The sizes must agree before the loop below uses a role as an index into the model's items.
    ASSERT_EQ(bar.menus().size(), model.items.size());
    std::vector<QString> titles;
    for (const QMenu* menu : bar.menus()) titles.push_back(menu->title());
    EXPECT_EQ(titles, (std::vector<QString>{"Quillmark", "Capture", "File", "Edit", "Tools",
                                            "Window", "Help"}));

    for (const EditorMenuBar::Role role :
         {EditorMenuBar::Role::application, EditorMenuBar::Role::capture, EditorMenuBar::Role::edit,
          EditorMenuBar::Role::window, EditorMenuBar::Role::help}) {
      SCOPED_TRACE(int(role));
      // The role's number picks the submenu, so the order of the roles has to match the order of
      // the model's items.
      EXPECT_EQ(shown(fixture.opened(role)), modelRows(*model.items[std::size_t(role)].submenu));
    }
    // The Capture menu is the status menus' builder's.
    EXPECT_EQ(shown(fixture.menu(EditorMenuBar::Role::capture)),
              modelRows(fixture.controller.makeCaptureMenu()));
    // File and Tools are the editor window's own menus.
    std::unique_ptr<QMenu> file(EditorWindow::makeFileMenu());
    std::unique_ptr<QMenu> tools(EditorWindow::makeToolsMenu());
    EXPECT_EQ(shown(fixture.menu(EditorMenuBar::Role::file)), shown(*file));
    EXPECT_EQ(shown(fixture.menu(EditorMenuBar::Role::tools)), shown(*tools));
    // Pins one row by its literal text and key, because comparing two menus from the same builder
    // would not notice a change in the builder.
    EXPECT_EQ(shown(*file)[0], (Row{"Open Image/PDF…", QKeySequence(Qt::CTRL | Qt::Key_O)}));
    EXPECT_EQ(bool(itemTitled(fixture.menu(EditorMenuBar::Role::application), "Check for")),
              website);

    // Keys are shown, never registered.
    for (const QMenu* menu : bar.menus()) {
      // Qt matches a registered shortcut before it delivers the key press in the ordinary way, so
      // a shortcut here could take a key ahead of the window's own handling.
      for (const QAction* action : menu->actions()) {
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
      }
    }
    // Item 1 is Redo; its text must be exactly title, tab and key, since the key column is part of
    // the text and not drawn from a shortcut.
    EXPECT_EQ(titleOf(*fixture.menu(EditorMenuBar::Role::edit).actions()[1]) + u'\t' +
                  menuKeyText(menuKey(*fixture.menu(EditorMenuBar::Role::edit).actions()[1])),
              fixture.menu(EditorMenuBar::Role::edit).actions()[1]->text());
    EXPECT_EQ(menuKeyText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)), "Ctrl+Shift+Z");
  }
}

TEST(EditorMenuBar, MenusAreValidatedAsTheyOpen) {
  MenuBarFixture fixture;
  AppUpdates& updates = fixture.useUpdates(true);
  EditorWindowController& editor = fixture.open();
  QMenu& edit = fixture.opened(EditorMenuBar::Role::edit);
  // Both pointers are kept through all the cases, so the menu has to update its items in place;
  // rebuilding them would leave these dangling.
  QAction* undo = edit.actions()[0];
  QAction* redo = edit.actions()[1];

  struct Case {
    const char* name;
    std::function<void()> change;
    QString undo;
    bool undoEnabled;
    QString redo;
    bool redoEnabled;
  };
  // The cases share one fixture and build on each other: the arrow added in the second is undone
  // in the third, and the step left to redo is what the export then disables. Exporting turns the
  // item off but keeps its title, "Redo Add Arrow".
  const std::vector<Case> cases = {
      {"nothing done", [] {}, "Undo", false, "Redo", false},
      {"an arrow added", [&] { fixture.addArrow(); }, "Undo Add Arrow", true, "Redo", false},
      {"undone", [&] { fixture.document->undo().undo(); }, "Undo", false, "Redo Add Arrow", true},
      {"while exporting", [&] { editor.setExporting(true); }, "Undo", false, "Redo Add Arrow",
       false},
      {"export over", [&] { editor.setExporting(false); }, "Undo", false, "Redo Add Arrow", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    row.change();
    // Nothing changes the items until the menu opens.
    edit.popup(fixture.window().mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(titleOf(*undo), row.undo);
    EXPECT_EQ(undo->isEnabled(), row.undoEnabled);
    EXPECT_EQ(titleOf(*redo), row.redo);
    EXPECT_EQ(redo->isEnabled(), row.redoEnabled);
    // Closed again so that the next case's popup is a new opening and validates once more.
    edit.hide();
  }

  // The controller's menus read its state as they open, in place.
  QMenu& capture = fixture.menu(EditorMenuBar::Role::capture);
  QAction* openFile = itemTitled(capture, "Open a file");
  editor.setExporting(true);
  // Emitting the signal runs the same validation as an opening, without putting the menu on
  // screen.
  emit capture.aboutToShow();
  EXPECT_FALSE(openFile->isEnabled());
  editor.setExporting(false);
  emit capture.aboutToShow();
  EXPECT_TRUE(openFile->isEnabled());
  EXPECT_TRUE(itemTitled(capture, "Most recent screenshot, with")->isEnabled());

  QMenu& application = fixture.menu(EditorMenuBar::Role::application);
  QAction* update = itemTitled(application, "Check for Updates");
  ASSERT_NE(update, nullptr);
  // A downloaded update retitles the item in place, opened or not.
  updates.noteReadyToInstall(QStringLiteral("2.1"), QStringLiteral("210"), [] {});
  EXPECT_EQ(titleOf(*update), QStringLiteral("Restart to Update"));
  // Still the same action at the same place, so a menu that is already built picks up the new
  // title.
  EXPECT_EQ(application.actions()[1], update);
  EXPECT_TRUE(itemTitled(application, "Settings")->isEnabled());
  EXPECT_TRUE(itemTitled(application, "Quit")->isEnabled());
}

// The menus are first opened after any switch of appearance. A sheet chosen when the window was
// built would pass the first two cases and fail the two that switch.
TEST(EditorMenuBar, AMenuOpenedForTheFirstTimeWearsTheWindowsAppearance) {
  struct Case {
    const char* name;
    std::int64_t started;
    std::optional<std::int64_t> switched;
    Appearance shown;
  };
  const std::vector<Case> cases = {
      {"light", 0, std::nullopt, Appearance::light},
      {"dark", 1, std::nullopt, Appearance::dark},
      {"light switched to dark", 0, 1, Appearance::dark},
      {"dark switched to light", 1, 0, Appearance::light},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    MenuBarFixture fixture;
    fixture.settings.setAppearance(row.started);
    fixture.open();
    if (row.switched) {
      fixture.settings.setAppearance(*row.switched);
      // Delivers whatever the switch has posted before the appearance is checked.
      QCoreApplication::sendPostedEvents();
    }
    ASSERT_EQ(AppearanceManager::shared().effectiveAppearance(&fixture.bar()), row.shown);
    for (const EditorMenuBar::Role role :
         {EditorMenuBar::Role::capture, EditorMenuBar::Role::tools}) {
      SCOPED_TRACE(int(role));
      QMenu& menu = fixture.opened(role);
      EXPECT_EQ(menu.styleSheet(), menuStyleSheet(row.shown));
      // The panel's own colour shows between its items.
      const QImage drawn = menu.grab().toImage();
      EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 2),
                QColor(row.shown == Appearance::dark ? 0x2b2d31 : 0xfbfbfc));
    }
  }
}

// The bar draws itself as the menus' style sheet would draw it: a bar of the
// same titles under that sheet is the same to the pixel, at rest and with an
// item highlighted, light and dark, started so or switched to.
TEST(EditorMenuBar, TheBarLooksAsTheMenuStyleSheetDrawsIt) {
  struct Case {
    std::int64_t started;
    std::int64_t shown;
    Appearance appearance;
  };
  for (const Case& row : {Case{0, 0, Appearance::light}, Case{1, 1, Appearance::dark},
                          Case{0, 1, Appearance::dark}, Case{1, 0, Appearance::light}}) {
    SCOPED_TRACE(testing::Message() << row.started << " then " << row.shown);
    const Appearance appearance = row.appearance;
    MenuBarFixture fixture;
    fixture.settings.setAppearance(row.started);
    fixture.open();
    fixture.settings.setAppearance(row.shown);
    QCoreApplication::sendPostedEvents();
    EditorMenuBar& bar = fixture.bar();
    QWidget host;
    host.resize(bar.size());
    QMenuBar sheet(&host);
    // With a native menu bar the platform may draw it outside the host, and there would be nothing
    // to grab.
    sheet.setNativeMenuBar(false);
    sheet.setStyleSheet(menuStyleSheet(appearance));
    // Only the titles are taken over, as new empty menus, because the bar's look does not depend
    // on what its menus hold.
    for (const QMenu* menu : bar.menus()) sheet.addMenu(menu->title());
    sheet.setGeometry(QRect(QPoint(), bar.size()));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(sheet.sizeHint(), bar.sizeHint());
    // -1 stands for the bar at rest and 2 for its third item, File. Rest has to come first, since
    // nothing clears the highlight afterwards.
    for (const int highlighted : {-1, 2}) {
      SCOPED_TRACE(highlighted);
      if (highlighted >= 0) {
        bar.setActiveAction(bar.actions()[highlighted]);
        sheet.setActiveAction(sheet.actions()[highlighted]);
      }
      for (int index = 0; index < int(bar.actions().size()); ++index)
        EXPECT_EQ(bar.actionGeometry(bar.actions()[index]),
                  sheet.actionGeometry(sheet.actions()[index]));
      // Both images are brought to one format so that their pixel values can be compared directly.
      const QImage drawn = bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage expected = sheet.grab().toImage().convertToFormat(QImage::Format_ARGB32);
      // Equal sizes are required here because the loop reads both images at the drawn one's
      // coordinates.
      ASSERT_EQ(drawn.size(), expected.size());
      // Counts the differences so that a mismatch gives one failure with its extent, not one for
      // every pixel.
      int differing = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
          differing += drawn.pixel(x, y) != expected.pixel(x, y);
      EXPECT_EQ(differing, 0);
    }
  }
}

TEST(EditorMenuBar, TextCommandsFollowTheFocusedTextField) {
  MenuBarFixture fixture;
  fixture.open();
  auto* field = new QLineEdit(&fixture.window());
  fixture.window().layout()->addWidget(field);
  field->show();
  QMenu& edit = fixture.menu(EditorMenuBar::Role::edit);
  // Validates the Edit menu as an opening would, then returns the enabled states without the
  // separators.
  const auto enabled = [&] {
    emit edit.aboutToShow();
    std::vector<bool> states;
    for (QAction* action : edit.actions()) {
      if (!action->isSeparator()) states.push_back(action->isEnabled());
    }
    return states;  // undo, redo, cut, paste, select all
  };

  fixture.addArrow();
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  // With the canvas focused only Undo is on, for the arrow. Paste stays off although the clipboard
  // holds text, because there is no text field to take it.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false}));

  field->setFocus();
  field->setText(QStringLiteral("typed"));
  // The arrow can still be undone in the document, but the menu now speaks for the field. setText
  // clears a QLineEdit's own history, so Undo is off; Cut is off because nothing is selected.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, true, true}));
  field->selectAll();
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true, true}));
  EXPECT_EQ(titleOf(*edit.actions()[0]), QStringLiteral("Undo"));

  // Chosen from the menu, the commands act on the field.
  itemTitled(edit, "Cut Text")->trigger();
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("typed"));
  // The cut has replaced "pasted" on the clipboard with "typed", so that is what comes back.
  itemTitled(edit, "Paste Text")->trigger();
  EXPECT_EQ(field->text(), QStringLiteral("typed"));
  // Undo was disabled at the last validation, and a disabled action ignores trigger(). Validating
  // again sees the field's new edits and turns it on; undoing the paste then empties the field.
  emit edit.aboutToShow();
  edit.actions()[0]->trigger();
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(fixture.annotations(), 1u);  // the document's history is not the field's
}

TEST(EditorMenuBar, KeysReachTheMenusOnlyAfterTheWindowPassesThemOn) {
  struct Case {
    const char* name;
    std::function<void(MenuBarFixture&)> setUp;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // How many key presses the window handed on to the menus; 0 means the key was dealt with
    // before it got that far.
    int routed;
    std::size_t annotations;
  };
  // Each case starts with one arrow, so undo takes the count from 1 to 0, and redo after an undo
  // brings it from 0 back to 1. Undo during an export is still passed on, giving routed 1, but the
  // item is off and the arrow stays. Copy and paste get empty handlers, so the window takes those
  // keys without any effect.
  const std::vector<Case> cases = {
      {"undo", [](MenuBarFixture&) {}, Qt::Key_Z, Qt::ControlModifier, 1, 0},
      {"redo after undo", [](MenuBarFixture& f) { f.document->undo().undo(); }, Qt::Key_Z,
       Qt::ControlModifier | Qt::ShiftModifier, 1, 1},
      {"undo while it is disabled",
       [](MenuBarFixture& f) { f.controller.editor()->setExporting(true); }, Qt::Key_Z,
       Qt::ControlModifier, 1, 1},
      {"a tool letter", [](MenuBarFixture&) {}, Qt::Key_T, Qt::NoModifier, 0, 1},
      {"copy", [](MenuBarFixture& f) { f.window().copyImage = [] {}; }, Qt::Key_C,
       Qt::ControlModifier, 0, 1},
      {"escape", [](MenuBarFixture&) {}, Qt::Key_Escape, Qt::NoModifier, 0, 1},
      {"paste of an image, also Paste Text's key",
       [](MenuBarFixture& f) { f.window().pasteImage = [] {}; }, Qt::Key_V, Qt::ControlModifier, 0,
       1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    MenuBarFixture fixture;
    fixture.open();
    fixture.addArrow();
    // Runs after the arrow is added, because the redo case begins by undoing it.
    row.setUp(fixture);
    QWidget* focus = fixture.window().focusWidget();
    ASSERT_NE(focus, nullptr);
    // Sent to the focused widget, as a real key would be, so the widget and the window get their
    // turn before the menus.
    QTest::keyClick(focus, row.key, row.modifiers);
    EXPECT_EQ(fixture.routed, row.routed);
    EXPECT_EQ(fixture.annotations(), row.annotations);
  }
}

TEST(EditorMenuBar, MenuKeysRunTheControllersAndTheFocusedFieldsCommands) {
  MenuBarFixture fixture;
  fixture.open();
  // Quit is the controller's; it asks and ends.
  QTest::keyClick(fixture.window().focusWidget(), Qt::Key_Q, Qt::ControlModifier);
  // Quit is checked only once the work it may have queued has run.
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 1);

  // Settings is the controller's too: its key opens the settings window.
  EXPECT_TRUE(fixture.bar().performKeyEquivalent(
      QKeyEvent(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","))));
  EXPECT_NE(fixture.controller.settingsWindow(), nullptr);

  // The Window menu's commands act on this window.
  QMenu& window = fixture.menu(EditorMenuBar::Role::window);
  emit window.aboutToShow();
  itemTitled(window, "Zoom")->trigger();
  EXPECT_TRUE(fixture.window().windowState() & Qt::WindowMaximized);
  // Zoom is a toggle: the first choice maximizes the window and the second restores it.
  itemTitled(window, "Zoom")->trigger();
  EXPECT_FALSE(fixture.window().windowState() & Qt::WindowMaximized);
  QTest::keyClick(fixture.window().focusWidget(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(fixture.window().windowState() & Qt::WindowMinimized);
  // The minimized window is brought back before the field inside it is given the focus and a key.
  fixture.window().showNormal();

  auto* field = new QLineEdit(&fixture.window());
  fixture.window().layout()->addWidget(field);
  field->show();
  field->setFocus();
  field->setText(QStringLiteral("one two"));
  // Starts with nothing selected, so a selection found below can only come from the key.
  field->deselect();
  // Quit and Minimize were counted earlier in this test; from zero, the count covers Ctrl+A alone.
  fixture.routed = 0;
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), QStringLiteral("one two"));
  // The selection alone would not tell who made it, as a QLineEdit can select all by itself; the
  // count shows that the key was passed on to the menus.
  EXPECT_EQ(fixture.routed, 1);
}

TEST(EditorMenuBar, UndoAndRedoFromTheMenuStepTheDocumentsHistory) {
  MenuBarFixture fixture;
  EditorWindowController& editor = fixture.open();
  // Compared by address: the window must use the document's own history and not one beside it.
  ASSERT_EQ(fixture.window().undoManager(), &fixture.document->undo());
  fixture.addArrow();
  fixture.addArrow();
  QMenu& edit = fixture.menu(EditorMenuBar::Role::edit);
  // Validates before it triggers, as opening the menu would, because an item left disabled by an
  // earlier state would ignore the trigger.
  const auto choose = [&](int index) {
    emit edit.aboutToShow();
    edit.actions()[index]->trigger();
  };
  // Two arrows go to one and then to none, and the redo brings one back. That leaves one step on
  // each side, which is why both segments of the history control are enabled below.
  choose(0);
  EXPECT_EQ(fixture.annotations(), 1u);
  choose(0);
  EXPECT_EQ(fixture.annotations(), 0u);
  choose(1);
  EXPECT_EQ(fixture.annotations(), 1u);
  // The toolbar's history control follows.
  EXPECT_TRUE(editor.historyControl()->isEnabledForSegment(0));
  EXPECT_TRUE(editor.historyControl()->isEnabledForSegment(1));
  // A disabled item does nothing even when triggered directly.
  editor.setExporting(true);
  choose(0);
  EXPECT_EQ(fixture.annotations(), 1u);
}

// The watermark field keeps no history of its own: Edit ▸ Undo while it has
// the focus takes the document's step, the one its typing made.
TEST(EditorMenuBar, UndoInTheWatermarkFieldStepsTheDocumentsHistory) {
  MenuBarFixture fixture;
  EditorWindowController& editor = fixture.open();
  editor.showWatermarkSettings();
  MarkedTextField& field = *editor.watermarkOptions()->content();
  field.setFocus();
  ASSERT_EQ(fixture.window().focusWidget(), &field);
  QTest::keyClicks(&field, QStringLiteral("Draft"));
  // The typed text has to be in the document already, since the undo below acts there and not in
  // the field.
  ASSERT_EQ(fixture.document->composition().customWatermark, QStringLiteral("Draft"));
  QMenu& edit = fixture.menu(EditorMenuBar::Role::edit);
  emit edit.aboutToShow();
  EXPECT_TRUE(edit.actions()[0]->text().startsWith(QStringLiteral("Undo Typing")));
  // Five letters were typed and one undo removes them all, so the typing counts as a single step;
  // the field must follow the document back to empty.
  edit.actions()[0]->trigger();
  EXPECT_TRUE(fixture.document->composition().customWatermark.isEmpty());
  EXPECT_TRUE(field.text().isEmpty());
}

TEST(EditorMenuBar, TheCanvasTextViewTakesLettersAndTextCommands) {
  MenuBarFixture fixture;
  EditorWindowController& editor = fixture.open();
  editor.canvas().beginTextEditing(Annotation(Tool::text, {40, 40}, {200, 90}), false);
  AnnotationTextView* text = editor.canvas().textEditor();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(fixture.window().focusWidget(), text);
  // Remembered because a letter such as T counts as a tool key when the canvas itself has the
  // focus.
  const Tool before = editor.canvas().drawingTool();

  // Tool letters are typing here, and the menus' text commands act on it.
  QTest::keyClicks(text, QStringLiteral("bat"));
  EXPECT_EQ(text->string(), QStringLiteral("bat"));
  EXPECT_EQ(editor.canvas().drawingTool(), before);
  EXPECT_FALSE(editor.showingBorders());
  EXPECT_EQ(fixture.window().focusWidget(), text);
  QMenu& edit = fixture.menu(EditorMenuBar::Role::edit);
  emit edit.aboutToShow();
  EXPECT_TRUE(itemTitled(edit, "Select All Text")->isEnabled());
  // Nothing is selected after typing, so there is nothing to cut yet.
  EXPECT_FALSE(itemTitled(edit, "Cut Text")->isEnabled());
  QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(text->selectionLength(), 3);
  // Cut was off at the last validation; the menu has to see the new selection before the item can
  // be triggered.
  emit edit.aboutToShow();
  itemTitled(edit, "Cut Text")->trigger();
  EXPECT_EQ(text->string(), QString());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bat"));
}

}  // namespace
}  // namespace quillmark
