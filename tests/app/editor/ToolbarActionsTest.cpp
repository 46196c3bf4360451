/*
 * Covers the editor's toolbar row and its document menu: item order, what leaves when space runs
 * out, the routes to settings, and what export locks. Tests act through the same editor entry
 * points as the controls, such as historyClicked() and toggleSidebar(), or trigger the menu and
 * brand view directly. Export is one shared switch, and the buttons, the validated actions, the
 * menu and the canvas all have to follow it. Layout is checked on a bare row by calling
 * layoutItems() after each resize, and once in a shown window.
 */
#include "EditorTestSupport.h"
#include "app/editor/EditorToolbarRow.h"
#include "app/chrome/EditorToolbar.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/editor/EditorToolbarRow.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/window/SplitView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace quillmark {
namespace {

// The cast is unchecked, so it relies on the editor's toolbar widget being an EditorToolbarRow.
EditorToolbarRow& toolbar(EditorFixture& fixture) {
  return *static_cast<EditorToolbarRow*>(fixture.editor->toolbar());
}

struct MenuRow {
  QString title;
  QKeySequence key;
};

// A separator becomes a row titled with a dash, so its position is compared like that of any other
// entry. Actions without a shortcut give an empty key sequence.
std::vector<MenuRow> rows(const QMenu& menu) {
  std::vector<MenuRow> result;
  for (const QAction* action : menu.actions()) {
    result.push_back(
        {action->isSeparator() ? QStringLiteral("—") : action->text(), action->shortcut()});
  }
  return result;
}

TEST(ToolbarActions, ItemsInOrderWithTheirPriorities) {
  EditorFixture fixture;
  EditorToolbarRow& row = toolbar(fixture);
  EXPECT_EQ(row.objectName(), "QuillmarkEditorToolbar");
  EXPECT_EQ(row.itemIdentifiers(),
            (std::vector<QString>{"sidebar", "utility", EditorToolbarRow::flexibleSpace, "history",
                                  "paste", "drag", "share", "more", "done"}));
  // Lower numbers leave first when the row is too narrow: paste and drag at -1000, then history at
  // 1000, and the items at 2000 last.
  const std::pair<const char*, int> priorities[] = {
      {"sidebar", 2000}, {"utility", 2000}, {"history", 1000}, {"paste", -1000},
      {"drag", -1000},   {"share", 2000},   {"more", 2000},    {"done", 2000}};
  for (const auto& [identifier, priority] : priorities) {
    EXPECT_EQ(row.item(identifier)->priority, priority) << identifier;
  }
  EXPECT_EQ(row.item("done")->view->sizeHint().height(), 44);
  EXPECT_GE(row.item("paste")->view->sizeHint().width(), 24 + 4);
}

TEST(ToolbarActions, LowPriorityItemsLeaveFirstIntoTheOverflowMenu) {
  EditorFixture fixture;
  EditorToolbarRow& row = toolbar(fixture);
  row.resize(row.sizeHint());
  row.layoutItems();
  EXPECT_TRUE(row.overflowIdentifiers().empty());
  const int paste = row.item("paste")->view->sizeHint().width();
  const int drag = row.item("drag")->view->sizeHint().width();
  // Leaves room for all but paste and drag, with 20 pixels to spare. With a full width of 900 and
  // 40 for each of the two, the row becomes 840 wide.
  row.resize(row.sizeHint().width() - paste - drag + 20, row.height());
  row.layoutItems();
  EXPECT_EQ(row.overflowIdentifiers(), (std::vector<QString>{"paste", "drag"}));
  // Takes away 62 more pixels, 778 in the same example, so that history no longer fits either.
  row.resize(row.sizeHint().width() - paste - drag + 20 - 62, row.height());
  row.layoutItems();
  // The list keeps the toolbar's order and not the order of leaving, so history stands first
  // although it went last.
  EXPECT_EQ(row.overflowIdentifiers(), (std::vector<QString>{"history", "paste", "drag"}));
  const std::unique_ptr<QMenu> overflow = row.makeOverflowMenu();
  ASSERT_FALSE(overflow->actions().isEmpty());
  EXPECT_EQ(overflow->actions().front()->text(), "Edit");
  EXPECT_NE(row.overflowButton(), nullptr);
}

TEST(ToolbarActions, TheDocumentActionsMenu) {
  EditorFixture fixture;
  std::unique_ptr<QMenu> menu(fixture.editor->makeDocumentActionsMenu());
  EXPECT_EQ(menu->title(), "Document actions");
  const std::vector<MenuRow> expected = {
      {"Open Image/PDF…", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"Copy Image", {}},
      {"Save As…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {"—", {}},
      {"Reset All Settings…", {}},
      {"—", {}},
      {"Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
  };
  const std::vector<MenuRow> actual = rows(*menu);
  // Sizes must match before the loop, which uses one index for both lists.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(actual[index].title, expected[index].title);
    EXPECT_EQ(actual[index].key, expected[index].key) << index;
  }
  EXPECT_TRUE(menu->actions()[1]->isEnabled()) << "Copy Image";
}

// Finds the first action whose text matches exactly, or null. The action belongs to the menu, so
// the pointer is good only while the menu lives.
QAction* menuItem(QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) return action;
  }
  return nullptr;
}

// The menu's "Settings…" and the toolbar's brand view both reach the shell's
// settings hook, on an idle editor as on any other.
TEST(ToolbarActions, SettingsAndTheBrandViewOpenTheSettingsWindow) {
  // Both routes share one check, so a new way to open settings needs only another row here.
  const std::pair<const char*, std::function<void(EditorFixture&)>> routes[] = {
      {"menu",
       [](EditorFixture& fixture) {
         std::unique_ptr<QMenu> menu(fixture.editor->makeDocumentActionsMenu());
         QAction* settings = menuItem(*menu, QStringLiteral("Settings…"));
         // A failed assertion returns from this lambda only; the test goes on, and the count of 1
         // below then fails as well.
         ASSERT_NE(settings, nullptr);
         EXPECT_TRUE(settings->isEnabled());
         settings->trigger();
       }},
      {"brand",
       [](EditorFixture& fixture) {
         auto* brand = fixture.editor->toolbar()->findChild<EditorBrandView*>();
         ASSERT_NE(brand, nullptr);
         EXPECT_TRUE(brand->isEnabled());
         brand->click();
       }},
  };
  for (const auto& [route, choose] : routes) {
    EditorFixture fixture;
    int opened = 0;
    fixture.editor->onOpenSettings = [&] { ++opened; };
    choose(fixture);
    EXPECT_EQ(opened, 1) << route;

    // The brand view is locked during export whichever route was used, and has to come back
    // afterwards.
    fixture.editor->setExporting(true);
    auto* brand = fixture.editor->toolbar()->findChild<EditorBrandView*>();
    EXPECT_FALSE(brand->isEnabled()) << route;
    fixture.editor->setExporting(false);
    EXPECT_TRUE(brand->isEnabled()) << route;
  }
}

TEST(ToolbarActions, ExportingLocksEveryControlAndAction) {
  EditorFixture fixture;
  Annotation arrow(Tool::arrow, {10, 10}, {80, 60});
  fixture.document->setAnnotations({arrow}, "Add Arrow");
  // The annotation was set on the document directly, so the editor is told to bring its undo state
  // up to date.
  fixture.editor->refreshUndoState();
  // Checked before the export so that the later refusals can be put down to the lock and not to an
  // empty history.
  EXPECT_TRUE(fixture.editor->validateAction("undoAnnotation"));
  EXPECT_TRUE(fixture.editor->validateAction("copyScreenshot"));

  fixture.editor->setExporting(true);
  for (QWidget* control : fixture.editor->actionButtons()) EXPECT_FALSE(control->isEnabled());
  for (const char* action : {"undoAnnotation", "redoAnnotation", "copyScreenshot", "saveAs",
                             "share:", "resetAllSettings", "openSettings", "menuToolClicked:"}) {
    EXPECT_FALSE(fixture.editor->validateAction(action)) << action;
  }
  // The menu is built while exporting, so its entries have to take the lock into account when they
  // are created.
  std::unique_ptr<QMenu> menu(fixture.editor->makeDocumentActionsMenu());
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) {
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
  }
  EXPECT_TRUE(fixture.canvas().isFrozen());

  // Unlocking must restore the actions with no further refresh, and the undo step from before the
  // export is still there.
  fixture.editor->setExporting(false);
  EXPECT_TRUE(fixture.editor->validateAction("undoAnnotation"));
  EXPECT_TRUE(fixture.editor->actionButtons().back()->isEnabled()) << "Copy + Close";
  EXPECT_TRUE(fixture.editor->validateAction("share:"));
  EXPECT_TRUE(fixture.editor->validateAction("saveAs"));
}

TEST(ToolbarActions, HistoryUndoesAndRedoesAndADisabledSegmentDoesNothing) {
  EditorFixture fixture;
  // Segment 0 undoes and 1 redoes. Here there is no history yet, so the click must leave the
  // document as it is.
  fixture.editor->historyClicked(0);
  EXPECT_TRUE(fixture.document->annotations().empty());
  Annotation arrow(Tool::arrow, {10, 10}, {80, 60});
  fixture.document->setAnnotations({arrow}, "Add Arrow");
  fixture.editor->historyClicked(0);
  EXPECT_TRUE(fixture.document->annotations().empty());
  fixture.editor->historyClicked(1);
  EXPECT_EQ(fixture.document->annotations().size(), 1u);
  fixture.editor->setExporting(true);
  // There is a step to undo this time, so the arrow survives only because export blocks the click.
  fixture.editor->historyClicked(0);
  EXPECT_EQ(fixture.document->annotations().size(), 1u);
}

TEST(ToolbarActions, TheSidebarToggles) {
  EditorFixture fixture;
  // Compares with the starting state, so the test holds whether the sidebar begins open or
  // collapsed.
  const bool before = fixture.editor->split().isCollapsed();
  fixture.editor->toggleSidebar();
  EXPECT_NE(fixture.editor->split().isCollapsed(), before);
  fixture.editor->toggleSidebar();
  EXPECT_EQ(fixture.editor->split().isCollapsed(), before);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

TEST(ToolbarActions, TheToolbarSitsAboveTheWorkspace) {
  EditorFixture fixture;
  fixture.window().resize(1220, 900);
  fixture.window().show();
  // Lets the pending show and resize events run, so that positions and sizes are read after
  // layout.
  QApplication::processEvents();
  QWidget* row = fixture.editor->toolbar();
  ASSERT_TRUE(row->isVisible());
  EXPECT_EQ(row->height(), 52);
  // Both origins are mapped into the window, since positions relative to different parents could
  // not be compared.
  const QPoint rowTop = row->mapTo(&fixture.window(), QPoint(0, 0));
  const QPoint splitTop = fixture.editor->split().mapTo(&fixture.window(), QPoint(0, 0));
  EXPECT_LT(rowTop.y(), splitTop.y());
  EXPECT_EQ(row->width(), fixture.window().width());
}

}  // namespace
}  // namespace quillmark
