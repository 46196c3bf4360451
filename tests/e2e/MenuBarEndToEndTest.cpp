// The editor window's menu bar on a real display: an arrow drawn, taken back
// and restored with the keys, then with clicks on Edit and its items. With
// QUILLMARK_SCREENSHOT_DIR set it saves the bar with each menu open, light
// and dark.

#include "app/canvas/AnnotationCanvas.h"
#include "app/chrome/EditorPalette.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/shell/EditorMenuBar.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/e2e/CanvasDriving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>

namespace quillmark {
namespace {

using e2e::Clock;
using e2e::pump;
using e2e::xdotool;

// Moving and clicking in a single xdotool command puts the pointer on the point, given in global
// screen coordinates, before button 1 goes down.
bool click(QPoint point) {
  return xdotool(
      {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

// The window under test lives in this process, so the wait pumps in 20 ms slices instead of
// sleeping, which would leave the input just sent unhandled.
template <typename Ready>
bool waitFor(Ready ready) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!ready() && Clock::now() < deadline) pump(std::chrono::milliseconds(20));
  // Asking once more counts a condition that came true during the last pump. It also means ready()
  // runs again after a success, so it must have no side effects.
  return ready();
}

class MenuBarEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    controller = std::make_unique<AppController>(&settings, nullptr,
                                                 std::make_unique<test::NullHotKeyService>());
    // The picture is large enough to hold both ends of the arrow that drawArrow() draws, (300,
    // 200) and (700, 500).
    controller->openEditor(test::picture(QColor(0x4A, 0x7F, 0xB5), {1200, 760}));
    ASSERT_TRUE(controller->editor());
    window = controller->editor()->window();
    bar = window->findChild<EditorMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // Keys sent by xdotool go to whichever window has the focus, so no test may start before the
    // editor is active.
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    pump(std::chrono::milliseconds(300));
  }

  // GoogleTest calls this even when SetUp() stopped early, so the controller or its editor may not
  // exist.
  void TearDown() override {
    if (controller && controller->editor()) controller->editor()->window()->close();
    pump();
  }

  std::size_t annotations() const {
    return controller->editor()->captureDocument().annotations().size();
  }

  // The ends are given in picture coordinates and mapped through the view to the screen, so the
  // arrow lands on the same part of the picture wherever the window is. An ASSERT in here only
  // leaves this helper; the caller notices a missing arrow by waiting for annotations().
  void drawArrow() {
    AnnotationCanvas& canvas = controller->editor()->canvas();
    const QPoint from = canvas.mapToGlobal(canvas.viewPoint(Point{300, 200})).toPoint();
    const QPoint to = canvas.mapToGlobal(canvas.viewPoint(Point{700, 500})).toPoint();
    ASSERT_TRUE(xdotool(
        {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"}));
    // Moves in fifths so that the canvas sees motion while the button is down. For an offset of
    // (400, 300) each step adds (80, 60), and step 5 lands exactly on the end.
    for (int step = 1; step <= 5; ++step) {
      const QPoint p = from + (to - from) * step / 5;
      ASSERT_TRUE(xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}));
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
  }

  // Clicks the menu's title in the bar and waits until it shows.
  bool openMenu(EditorMenuBar::Role role) {
    QMenu* menu = bar->menu(role);
    const QRect title = bar->actionGeometry(menu->menuAction());
    // A failed click returns at once, without the five-second wait.
    return click(bar->mapToGlobal(title.center())) && waitFor([&] { return menu->isVisible(); });
  }

  // The menu must already be open, since the click goes to the item's place on the screen. The
  // index counts separators too and is not range checked. Returning true means the menu has
  // closed, not that the command has taken effect, so callers wait for that themselves.
  bool chooseItem(EditorMenuBar::Role role, int index) {
    QMenu* menu = bar->menu(role);
    QAction* item = menu->actions()[index];
    return click(menu->mapToGlobal(menu->actionGeometry(item).center())) &&
           waitFor([&] { return !menu->isVisible(); });
  }

  // Declared in order of dependence: settings uses defaults and the controller uses settings, so
  // destruction in reverse order takes the controller down first.
  UserDefaults defaults{"menubar-e2e"};
  AppSettings settings{defaults};
  std::unique_ptr<AppController> controller;
  EditorWindow* window = nullptr;
  EditorMenuBar* bar = nullptr;
};

// The colour of the icon's most opaque pixel.
QColor symbolColour(const QAction& action) {
  const QImage image =
      action.icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
  QColor best;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      // An unset QColor reports full alpha, so without the isValid() test no pixel would ever win.
      // Fully transparent pixels are passed over, and softened edges lose to the solid part of the
      // symbol. An empty icon returns an invalid colour.
      if (colour.alpha() > (best.isValid() ? best.alpha() : 0)) best = colour;
    }
  }
  return best;
}

// Each round changes the appearance while the menus are closed and opens Tools before any other
// menu, so icons still tinted for the previous appearance would show up here.
TEST_F(MenuBarEndToEnd, TheToolsMenuOpenedFirstAfterASwitchShowsItsSymbolsInTheNewAppearance) {
  for (const auto& [appearance, shown] : {std::pair{std::int64_t(1), Appearance::dark},
                                          std::pair{std::int64_t(0), Appearance::light}}) {
    SCOPED_TRACE(int(shown));
    settings.setAppearance(appearance);
    pump(std::chrono::milliseconds(200));
    ASSERT_TRUE(openMenu(EditorMenuBar::Role::tools));
    QMenu& tools = *bar->menu(EditorMenuBar::Role::tools);
    const QColor tint = EditorPalette::secondaryText().resolve(shown);
    const QColor symbol = symbolColour(*tools.actions().front());
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(symbol.rgb() & 0xffffff, tint.rgb() & 0xffffff)
        << symbol.name().toStdString() << " for " << tint.name().toStdString();
    // The menu has to be gone before the next round, which opens it again with a click on its
    // title.
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return !tools.isVisible(); }));
  }
}

TEST_F(MenuBarEndToEnd, UndoAndRedoByKeyAndFromTheEditMenu) {
  drawArrow();
  ASSERT_TRUE(waitFor([&] { return annotations() == 1; }));
  ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
  EXPECT_TRUE(waitFor([&] { return annotations() == 0; }));
  ASSERT_TRUE(xdotool({"key", "shift+ctrl+z"}));
  EXPECT_TRUE(waitFor([&] { return annotations() == 1; }));

  ASSERT_TRUE(openMenu(EditorMenuBar::Role::edit));
  QMenu& edit = *bar->menu(EditorMenuBar::Role::edit);
  // The tab separates the item's name from its shortcut, so the check covers the whole name and
  // leaves the shortcut open.
  EXPECT_TRUE(edit.actions()[0]->text().startsWith(QStringLiteral("Undo Add Arrow\t")));
  ASSERT_TRUE(chooseItem(EditorMenuBar::Role::edit, 0));
  EXPECT_TRUE(waitFor([&] { return annotations() == 0; }));

  ASSERT_TRUE(openMenu(EditorMenuBar::Role::edit));
  // The only arrow has just been undone, so nothing is left to undo and item 1 now offers the
  // redo.
  EXPECT_FALSE(edit.actions()[0]->isEnabled());
  EXPECT_TRUE(edit.actions()[1]->text().startsWith(QStringLiteral("Redo Add Arrow\t")));
  ASSERT_TRUE(chooseItem(EditorMenuBar::Role::edit, 1));
  EXPECT_TRUE(waitFor([&] { return annotations() == 1; }));

  // The checks end here; the rest only saves pictures.
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  for (const auto& [appearance, name] : {std::pair{0, "light"}, std::pair{1, "dark"}}) {
    settings.setAppearance(appearance);
    pump(std::chrono::milliseconds(300));
    for (std::size_t index = 0; index < bar->menus().size(); ++index) {
      // Relies on menus() following the order of the Role values, because the loop opens a menu by
      // role and then reads it by index.
      const auto role = EditorMenuBar::Role(index);
      ASSERT_TRUE(openMenu(role));
      // The first item highlighted, as under the pointer.
      QMenu* menu = bar->menus()[index];
      const QPoint first =
          menu->mapToGlobal(menu->actionGeometry(menu->actions().front()).center());
      ASSERT_TRUE(xdotool({"mousemove", QString::number(first.x()), QString::number(first.y())}));
      pump(std::chrono::milliseconds(250));
      const QRect frame = window->frameGeometry();
      const QRect shown(frame.topLeft(), QSize(760, 560));
      // Window 0 is the whole screen, so the open menu, a window of its own, is in the picture
      // along with the editor.
      window->screen()
          ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
          .save(QString::fromUtf8(folder) +
                QStringLiteral("/menubar-%1-%2.png")
                    .arg(bar->menus()[index]->title().toLower(), QString::fromUtf8(name)));
      ASSERT_TRUE(xdotool({"key", "Escape"}));
      ASSERT_TRUE(waitFor([&] { return !bar->menus()[index]->isVisible(); }));
    }
  }
}

}  // namespace
}  // namespace quillmark
