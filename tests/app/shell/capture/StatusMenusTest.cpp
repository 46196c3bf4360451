#include "app/shell/capture/StatusMenus.h"

#include "app/chrome/AppBrandIcon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>

namespace quillmark {
namespace {

std::vector<QString> titles(const MenuModel& menu) {
  std::vector<QString> result;
  for (const MenuItemModel& item : menu.items) {
    result.push_back(item.separator ? QStringLiteral("—") : item.title);
  }
  return result;
}

MenuState::Document document(const char* uuid, std::optional<QString> name = std::nullopt) {
  return {*Uuid::parse(uuid), std::move(name)};
}

MenuState withEditor(bool exporting = false) {
  MenuState state;
  state.editor = MenuState::Editor{document("9F000000-0000-4000-8000-000000000000"), exporting};
  return state;
}

TEST(StatusMenuTest, ItemsInOrderWithTheirKeys) {
  MenuState state;
  state.areaShortcut = CaptureShortcut::defaultArea;
  state.fullShortcut = CaptureShortcut::defaultFullScreen;
  const MenuModel menu = rebuildStatusMenu(state);
  EXPECT_EQ(titles(menu),
            (std::vector<QString>{"Open Quillmark", "Capture Screen Area", "Capture Full Screen",
                                  "Capture Active Window", "—", "Open a file…",
                                  "Open from Clipboard", "Open Last Capture", "—", "Settings…",
                                  "Help & Support…", "—", "Quit Quillmark"}));
  EXPECT_EQ(menu.find("openWelcome")->toolTip, "Show the Quillmark welcome screen");
  EXPECT_EQ(menu.find("captureArea")->keyEquivalent,
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
  EXPECT_EQ(menu.find("captureFull")->keyEquivalent,
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1));
  EXPECT_TRUE(menu.find("captureActiveWindow")->keyEquivalent.isEmpty());
  EXPECT_EQ(menu.find("openSettings")->keyEquivalent, QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(menu.find("quit")->keyEquivalent, QKeySequence(Qt::CTRL | Qt::Key_Q));
  const MenuItemModel* last = menu.findTitle("Open Last Capture");
  ASSERT_TRUE(last && last->submenu);
  EXPECT_EQ(titles(*last->submenu),
            (std::vector<QString>{"With Annotations", "Without Annotations"}));
  EXPECT_EQ(menu.find("checkForUpdates:"), nullptr) << "no update item without the website";
}

TEST(StatusMenuTest, AChangedAreaShortcutShowsOnTheNextMenuButNeverInTheCaptureMenu) {
  MenuState state;
  // Control-Option-5.
  state.areaShortcut = CaptureShortcut{23, 0x1000 | 0x800};
  EXPECT_EQ(rebuildStatusMenu(state).find("captureArea")->keyEquivalent,
            QKeySequence(Qt::META | Qt::ALT | Qt::Key_5));
  const MenuModel capture = makeCaptureMenu(state);
  EXPECT_EQ(capture.title, "Capture");
  EXPECT_EQ(titles(capture), (std::vector<QString>{"Capture Screen Area", "Capture Full Screen",
                                                   "Capture Active Window", "—", "Open a file…",
                                                   "Open from Clipboard", "—",
                                                   "Most recent screenshot, with annotations",
                                                   "Most recent screenshot, without annotations"}));
  for (const MenuItemModel& item : capture.items) EXPECT_TRUE(item.keyEquivalent.isEmpty());
}

TEST(StatusMenuTest, DocumentsListEveryEditorSortedWithTheCurrentOneChecked) {
  MenuState state = withEditor();
  EXPECT_EQ(rebuildStatusMenu(state).findTitle("Documents"), nullptr)
      << "no Documents item with only the current editor";

  state.retained = {document("1A2B3C4D-0000-4000-8000-000000000000")};
  state.recovered = {document("5E000000-0000-4000-8000-000000000000", QStringLiteral("Report")),
                     document("1A2B3C4D-0000-4000-8000-000000000000", QStringLiteral("Stale"))};
  const MenuModel menu = rebuildStatusMenu(state);
  ASSERT_EQ(titles(menu)[1], "Documents");
  const MenuModel& documents = *menu.items[1].submenu;
  EXPECT_EQ(titles(documents), (std::vector<QString>{"Image 1A2B3C", "Report", "Image 9F0000"}));
  EXPECT_EQ(documents.items[0].representedObject, "1A2B3C4D-0000-4000-8000-000000000000");
  EXPECT_EQ(documents.items[0].action, "restoreRetainedEditor:");
  EXPECT_FALSE(documents.items[0].checked);
  EXPECT_FALSE(documents.items[1].checked);
  EXPECT_TRUE(documents.items[2].checked);
}

TEST(StatusMenuTest, EnabledStatesFollowTheState) {
  struct Case {
    const char* name;
    MenuState state;
    bool openFile, clipboard, lastCapture;
  };
  MenuState idle;
  idle.clipboardImportable = true;
  MenuState tracked = idle;
  tracked.lastCaptureTracked = true;
  MenuState capturing = idle;
  capturing.capturing = true;
  MenuState opening = idle;
  opening.fileOpenTask = true;
  MenuState exporting = withEditor(true);
  exporting.clipboardImportable = true;
  MenuState exportingWithPanel = exporting;
  exportingWithPanel.editor->openPanelShowing = true;
  MenuState emptyClipboard;
  const Case cases[] = {
      {"idle", idle, true, true, false},
      {"last capture tracked", tracked, true, true, true},
      {"capturing", capturing, false, false, false},
      {"opening a file", opening, false, false, false},
      {"editor exporting", exporting, false, false, false},
      {"exporting with a panel up", exportingWithPanel, true, false, false},
      {"nothing to import", emptyClipboard, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuModel status = rebuildStatusMenu(c.state);
    const MenuModel capture = makeCaptureMenu(c.state);
    for (const MenuModel* menu : {&status, &capture}) {
      EXPECT_EQ(menu->find("openFile")->enabled, c.openFile);
      EXPECT_EQ(menu->find("captureFromClipboard")->enabled, c.clipboard);
      EXPECT_EQ(menu->find("reviewClean")->enabled, c.lastCapture);
    }
    EXPECT_EQ(status.findTitle("Open Last Capture")->enabled, c.lastCapture);
    EXPECT_TRUE(status.find("captureArea")->enabled);
  }
}

TEST(StatusMenuTest, TheUpdateItemIsRetitledInPlace) {
  MenuState state;
  state.updates = MenuState::Updates{QStringLiteral("Check for Updates…"), true};
  MenuModel menu = rebuildStatusMenu(state);
  ASSERT_NE(menu.find("checkForUpdates:"), nullptr);
  EXPECT_EQ(titles(menu)[10], "Check for Updates…");
  refreshUpdateMenuItems(menu, {QStringLiteral("Restart to Update"), false});
  EXPECT_EQ(menu.find("checkForUpdates:")->title, "Restart to Update");
  EXPECT_FALSE(menu.find("checkForUpdates:")->enabled);
}

TEST(StatusMenuTest, AQMenuCarriesTheModel) {
  MenuState state;
  state.areaShortcut = CaptureShortcut::defaultArea;
  QMenu menu;
  std::vector<std::string> chosen;
  populateMenu(menu, rebuildStatusMenu(state),
               [&chosen](const std::string& action, const QString&) { chosen.push_back(action); });
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 13);
  EXPECT_EQ(actions[1]->text(), "Capture Screen Area");
  EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
  EXPECT_TRUE(actions[4]->isSeparator());
  EXPECT_FALSE(actions[7]->isEnabled()) << "Open Last Capture without a last capture";
  // Shown with its ampersand, not as a mnemonic.
  EXPECT_EQ(actions[10]->text(), QStringLiteral("Help && Support…"));
  EXPECT_NE(actions[7]->menu(), nullptr);
  actions[3]->trigger();
  EXPECT_EQ(chosen, std::vector<std::string>{"captureActiveWindow"});
}

// An icon whose top half is red and bottom half blue, so that an image drawn
// upside down shows.
QImage twoToneIcon() {
  QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&icon);
  painter.fillRect(0, 0, 64, 32, Qt::red);
  painter.fillRect(0, 32, 64, 32, Qt::blue);
  return icon;
}

TEST(StatusMenuTest, OpenQuillmarkShowsTheIconUprightInTwentyPoints) {
  for (const double ratio : {1.0, 2.0}) {
    MenuState state;
    state.brandIcon = twoToneIcon();
    state.devicePixelRatio = ratio;
    const QImage image = rebuildStatusMenu(state).find("openWelcome")->image;
    ASSERT_FALSE(image.isNull()) << ratio;
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(20, 20)) << ratio;
    EXPECT_EQ(image.size(), QSize(int(20 * ratio), int(20 * ratio)));
    const int side = image.width();
    EXPECT_EQ(image.pixelColor(side / 2, 1), QColor(Qt::red)) << ratio;
    EXPECT_EQ(image.pixelColor(side / 2, side - 2), QColor(Qt::blue)) << ratio;
  }
}

TEST(StatusMenuTest, AWideIconIsFittedAndCentred) {
  MenuState state;
  state.brandIcon = QImage(40, 20, QImage::Format_ARGB32_Premultiplied);
  state.brandIcon.fill(Qt::green);
  const QImage image = rebuildStatusMenu(state).find("openWelcome")->image;
  ASSERT_EQ(image.size(), QSize(20, 20));
  // Drawn as the square that fits: every pixel of the rect is covered, none beyond.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(19, 19), QColor(Qt::green));
}

TEST(StatusMenuTest, TheShippedIconReachesTheMenuItemAndNoOtherItemHasAnImage) {
  const AppBrandIcon::Loaded loaded =
      AppBrandIcon::load(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Icons/AppIcon.icns"));
  ASSERT_FALSE(loaded.trimmed.isNull());
  MenuState state;
  state.brandIcon = loaded.trimmed;
  const MenuModel model = rebuildStatusMenu(state);
  const QImage image = model.find("openWelcome")->image;
  ASSERT_EQ(image.size(), QSize(20, 20));
  EXPECT_GT(image.pixelColor(10, 10).alpha(), 200) << "the artwork fills the centre";
  QMenu menu;
  populateMenu(menu, model, [](const std::string&, const QString&) {});
  const QList<QAction*> actions = menu.actions();
  ASSERT_FALSE(actions.isEmpty());
  EXPECT_FALSE(actions[0]->icon().isNull());
  for (qsizetype index = 1; index < actions.size(); ++index) {
    EXPECT_TRUE(actions[index]->icon().isNull()) << actions[index]->text().toStdString();
  }
}

TEST(StatusMenuTest, WithoutAnIconOpenQuillmarkHasNoImage) {
  MenuState state;
  const MenuModel model = rebuildStatusMenu(state);
  EXPECT_TRUE(model.find("openWelcome")->image.isNull());
  QMenu menu;
  populateMenu(menu, model, [](const std::string&, const QString&) {});
  EXPECT_TRUE(menu.actions()[0]->icon().isNull());
}

}  // namespace
}  // namespace quillmark
