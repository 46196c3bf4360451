/*
 * Launches a real AppController with its windows replaced by hooks and looks at its tray menu and
 * icon. It checks that menus outlive the action they deliver, how clicks open them, and that text,
 * glyph and submenu indicators stand out in light and dark. StatusFixture builds the application,
 * and the helpers emit aboutToShow before reading items, since that signal brings them up to date.
 * Colours are judged by grabbing widgets into images and comparing QColor lightness, which runs
 * from 0 to 255. The appearance override belongs to a shared manager, so a fixture sets it when
 * built and clears it when destroyed.
 */
#include "ShellTestSupport.h"
#include "app/capture/CaptureService.h"
#include "app/chrome/BundleResources.h"
#include "app/chrome/ControlImage.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/shell/StatusItemAppearance.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSystemTrayIcon>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace quillmark {
namespace {

// Raised once per fixture, so two fixtures in one process never share a defaults name. The process
// id in that name separates test runs that overlap.
int fixtureCount = 0;

// The application launched with a last capture to offer, its status item in
// place.
struct StatusFixture {
  // Declaration order matters: the settings are built on the defaults, and the controller receives
  // the address of the settings, so both are declared before it.
  TestLoop loop;
  UserDefaults defaults{"status-item-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++fixtureCount)};
  AppSettings settings{defaults};
  // No archive file is given, and the encoder answers with the same three bytes for every image,
  // so these tests never pay for real encoding.
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  std::unique_ptr<AppController> controller;
  int terminations = 0;

  // Without an appearance the setting stays as the fresh defaults have it. A given one is written
  // before the controller exists, so the controller starts with it instead of seeing a change.
  explicit StatusFixture(std::optional<Appearance> desktop = Appearance::light,
                         std::optional<std::int64_t> appearance = std::nullopt) {
    AppearanceManager::shared().setSystemAppearanceOverride(desktop);
    settings.markSetupWizardCompleted();
    if (appearance) settings.setAppearance(*appearance);
    controller = std::make_unique<AppController>(&settings, store,
                                                 std::make_unique<test::NullHotKeyService>());
    // Screen access is answered here, so the outcome does not depend on the permission of the
    // desktop that runs the test.
    controller->captureService().permissionCheck = [] { return true; };
    controller->captureService().permissionRequest = [] {};
    // These hooks swallow the windows a menu choice would present. The file panel's completion is
    // dropped as well, so an open request stays without an answer.
    controller->presentEditor = [](EditorWindowController&) {};
    controller->presentAuxiliaryWindow = [](QWidget&) {};
    controller->presentAbout = [] {};
    controller->presentFileOpenPanel = [](QFileDialog&, std::function<void(std::optional<QUrl>)>) {
    };
    // Choosing quit raises a count and the test process lives on. The lambda keeps this, so the
    // fixture must stay at one address.
    controller->termination().terminate = [this] { ++terminations; };
    // Tracked before the launch, so the first menu already has a capture to offer. The size 120 by
    // 90 is what the annotations check looks for later.
    store->track(test::picture(Qt::darkYellow, {120, 90}));
    controller->applicationDidFinishLaunching({});
    loop.runUntilIdle();
  }
  ~StatusFixture() {
    // The controller goes first, so it is no longer there to react when the override is cleared.
    controller.reset();
    AppearanceManager::shared().setSystemAppearanceOverride(std::nullopt);
  }

  // Asks the status item anew on each call, so a caller sees the present menu even if a choice led
  // to another one.
  QMenu* menu() const { return controller->statusItem()->contextMenu(); }
};

// The titles that lead to each item that runs something, submenus entered.
void collectItems(QMenu& menu, const QStringList& path, std::vector<QStringList>& into) {
  // Walks depth first in menu order. An item B inside a submenu A is recorded as {A, B}; A itself
  // is not recorded, because choosing it only opens the submenu.
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    const QStringList here = path + QStringList{action->text()};
    if (QMenu* submenu = action->menu()) {
      collectItems(*submenu, here, into);
    } else {
      into.push_back(here);
    }
  }
}

// Compares the exact text on this level only and returns the first match, or null. Reaching a
// nested item takes one call per title.
QAction* findAction(QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) return action;
  }
  return nullptr;
}

// The first fixture only gathers the paths. Each path then gets an application of its own, because
// running one item can change what the others find.
TEST(StatusItem, EveryItemChosenOnTheMenuLeavesThatMenuStandingUntilTheChoiceReturns) {
  std::vector<QStringList> items;
  {
    StatusFixture fixture;
    emit fixture.menu()->aboutToShow();
    // Titles are kept instead of actions, since the actions die with this fixture.
    collectItems(*fixture.menu(), {}, items);
  }
  // With an empty list the loop below would pass without trying anything.
  ASSERT_GE(items.size(), 10u);
  bool offeredLastCapture = false;
  for (const QStringList& path : items) {
    SCOPED_TRACE(path.join(" ▸ ").toStdString());
    StatusFixture fixture;
    // As the tray opens it: the items come up to date first.
    QPointer<QMenu> top = fixture.menu();
    emit top->aboutToShow();
    // A QPointer turns null when its object is destroyed, which is how a menu deleted during the
    // delivery is noticed.
    QPointer<QMenu> delivering = top;
    QAction* action = nullptr;
    // Follows one title per level. The last title has no submenu, so delivering ends as the menu
    // that directly holds the chosen action.
    for (const QString& title : path) {
      action = findAction(*delivering, title);
      ASSERT_NE(action, nullptr);
      if (action->menu()) delivering = action->menu();
    }
    // Gathered over all the paths under this title: one enabled item is enough for the check after
    // the loop.
    if (path.front() == "Open Last Capture") offeredLastCapture |= action->isEnabled();
    QPointer<QAction> chosen = action;
    // A disabled action ignores trigger(), so for such an item the pass shows only that the menus
    // stand.
    action->trigger();
    EXPECT_TRUE(chosen && delivering && top) << "a menu went while its item was delivered";

    fixture.loop.runUntilIdle();
    // Deferred deletions are Qt events, which are sent here explicitly. From this point a menu may
    // be replaced, so the checks ask the fixture for it again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(fixture.menu(), nullptr);
    EXPECT_FALSE(fixture.menu()->actions().isEmpty()) << "the tray still has its menu";
    if (path.back() == "With Annotations") {
      ASSERT_NE(fixture.controller->editor(), nullptr);
      EXPECT_EQ(fixture.controller->editor()->captureDocument().image().image().size(),
                QSize(120, 90));
    }
  }
  EXPECT_TRUE(offeredLastCapture);
}

TEST(StatusItem, ALeftClickOpensTheMenuThatARightClickOpens) {
  StatusFixture fixture;
  QSystemTrayIcon& item = *fixture.controller->statusItem();
  // Emits the signal the tray host would send; Trigger is the plain click.
  emit item.activated(QSystemTrayIcon::Trigger);
  ASSERT_NE(fixture.menu(), nullptr);
  EXPECT_TRUE(fixture.menu()->isVisible());
  EXPECT_NE(findAction(*fixture.menu(), "Capture Screen Area"), nullptr) << "brought up to date";
  // Closed first, so that the check after the right click can tell whether the handler opened it
  // again.
  fixture.menu()->hide();
  // The tray host opens the menu itself on a right click.
  emit item.activated(QSystemTrayIcon::Context);
  EXPECT_FALSE(fixture.menu()->isVisible());
}

// The icon as a panel of this colour shows it: the largest difference in
// lightness from the panel, and the lightness of the glyph (its most opaque
// pixel).
struct OnPanel {
  int contrast = 0;
  // Stays -1 until a pixel has been read, a value no lightness can have.
  int glyph = -1;
};

// Paints the icon twice: over the panel colour to measure contrast, and alone to read its alpha,
// which is lost once it is blended with the opaque panel.
OnPanel onPanel(const QIcon& icon, QColor panel) {
  QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
  image.fill(panel);
  {
    // The braces end the painter before the image is read.
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, 18, 18));
  }
  const QImage alone = icon.pixmap(QSize(18, 18)).toImage();
  OnPanel seen;
  // Starting below zero lets even a fully transparent first pixel count. The strict comparison
  // then keeps the first of several equally opaque pixels.
  int opaque = -1;
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 18; ++x) {
      seen.contrast =
          std::max(seen.contrast, std::abs(image.pixelColor(x, y).lightness() - panel.lightness()));
      const QColor pixel = alone.pixelColor(x, y);
      if (pixel.alpha() > opaque) {
        opaque = pixel.alpha();
        seen.glyph = pixel.lightness();
      }
    }
  }
  return seen;
}

TEST(StatusItem, TheIconReadsOnLightAndDarkPanelsAndFollowsTheDesktop) {
  const ControlImage artwork = BundleResources::menuBarIconTemplate(
      QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Icons/MenuBarIconTemplate.svg"));
  ASSERT_FALSE(artwork.isNull());
  // Their lightness is 242 and 34, the mean of the largest and smallest channel.
  const QColor panels[] = {QColor(0xf2, 0xf2, 0xf2), QColor(0x20, 0x21, 0x24)};
  for (const Appearance desktop : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(desktop == Appearance::dark ? "dark desktop" : "light desktop");
    const QIcon icon = statusItemIcon(desktop, artwork);
    ASSERT_FALSE(icon.isNull());
    // The panel of the desktop's scheme gets the glyph of the other shade.
    EXPECT_EQ(onPanel(icon, panels[0]).glyph > 128, desktop == Appearance::dark);
    for (const QColor& panel : panels) {
      SCOPED_TRACE(panel.name().toStdString());
      // Both icons must pass on both panels. A white glyph differs from the light panel by only
      // 255 - 242 = 13, so there another part of the icon has to supply the contrast.
      EXPECT_GT(onPanel(icon, panel).contrast, 100) << "the icon does not read on this panel";
    }
  }
  // Without artwork the icon is null instead of a blank square.
  EXPECT_TRUE(statusItemIcon(Appearance::light, ControlImage()).isNull());
}

// The menu need not be visible: polishing applies its style and adjustSize gives it its size
// before the grab.
int menuBackgroundLightness(QMenu& menu) {
  menu.ensurePolished();
  menu.adjustSize();
  const QImage shot = menu.grab().toImage();
  // Three pixels from the left edge at half height is taken as bare background.
  return shot.pixelColor(3, shot.height() / 2).lightness();
}

// The tray menu and its submenus as they open: brought up to date, polished
// and laid out.
std::vector<QMenu*> openedMenus(QMenu& top) {
  // The top menu is updated before its actions are read, as the update may change them. Layout
  // comes last so that sizes count the final items. Only one level of submenus is entered.
  std::vector<QMenu*> menus{&top};
  emit top.aboutToShow();
  for (QAction* action : top.actions()) {
    if (QMenu* submenu = action->menu()) {
      emit submenu->aboutToShow();
      menus.push_back(submenu);
    }
  }
  for (QMenu* menu : menus) {
    menu->ensurePolished();
    menu->adjustSize();
  }
  return menus;
}

// Failures are gathered over all cases, so one run names every text that cannot be read.
TEST(StatusItem, TheMenuAndItsSubmenusReadInLightAndDarkStartedOrSwitched) {
  std::vector<std::string> failures;
  for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
    const bool dark = legibilityCase.appearance == Appearance::dark;
    const bool switched = legibilityCase.arrival == test::AppearanceArrival::switched;
    // The desktop is the other appearance, so only the setting can give this one.
    StatusFixture fixture(dark ? Appearance::light : Appearance::dark,
                          std::int64_t(switched ? !dark : dark));
    if (switched) {
      // Opened once in the old appearance, so the switch meets menus that are already polished and
      // laid out.
      openedMenus(*fixture.menu());
      fixture.settings.setAppearance(dark ? 1 : 0);
    }
    for (QMenu* menu : openedMenus(*fixture.menu())) {
      const std::string where = "tray menu " +
                                (menu->title().isEmpty() ? std::string("top")
                                                         : menu->title().toStdString()) +
                                " " + test::describe(legibilityCase);
      const auto lines = test::illegibleTexts(*menu, where);
      failures.insert(failures.end(), lines.begin(), lines.end());
    }
  }
  std::string all;
  for (const std::string& line : failures) all += line + "\n";
  EXPECT_TRUE(failures.empty()) << all;
}

// How far the pixels at the right end of an item's row stand out from the
// menu's background: the largest difference of lightness.
int rightEndInk(QMenu& menu, QAction& action) {
  // Needs a menu that is laid out. The sample is 20 columns wide: with a right edge at 199 it
  // covers x from 175 to 194, leaving out the outer pixels of the row.
  const QImage shot = menu.grab().toImage();
  const QRect row = menu.actionGeometry(&action);
  const QColor background = shot.pixelColor(3, shot.height() / 2);
  int ink = 0;
  for (int y = row.top() + 2; y < row.bottom() - 1; ++y) {
    for (int x = row.right() - 24; x < row.right() - 4; ++x) {
      ink = std::max(ink, std::abs(shot.pixelColor(x, y).lightness() - background.lightness()));
    }
  }
  return ink;
}

TEST(StatusItem, AnItemWithASubmenuDrawsAnIndicatorInLightAndDark) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The desktop is light in both rounds, so the dark round gets its colours from the setting:
    // false becomes 0 and true becomes 1.
    StatusFixture fixture(Appearance::light, std::int64_t(dark));
    QMenu& menu = *fixture.menu();
    openedMenus(menu);
    QAction* withSubmenu = findAction(menu, QStringLiteral("Open Last Capture"));
    ASSERT_NE(withSubmenu, nullptr);
    ASSERT_NE(withSubmenu->menu(), nullptr);
    // The last enabled item without a submenu remains. Disabled ones are passed over.
    QAction* plain = nullptr;
    for (QAction* action : menu.actions()) {
      if (!action->isSeparator() && !action->menu() && action->isEnabled()) plain = action;
    }
    ASSERT_NE(plain, nullptr);
    // The gap between 60 and 20 ties the ink to the indicator: were it part of every row, the
    // plain item would fail its bound.
    EXPECT_GE(rightEndInk(menu, *withSubmenu), 60);
    EXPECT_LT(rightEndInk(menu, *plain), 20) << plain->text().toStdString();
  }
}

TEST(StatusItem, SavesTheMenuAndItsSubmenuLightAndDark) {
  // With QUILLMARK_SCREENSHOT_DIR set, the menu is saved there.
  const QString folder = QString::fromLocal8Bit(qgetenv("QUILLMARK_SCREENSHOT_DIR"));
  // An unset variable reads as empty, so it skips the test just as an empty one does.
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  for (const bool dark : {false, true}) {
    StatusFixture fixture(Appearance::light, std::int64_t(dark));
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    QMenu& menu = *fixture.menu();
    openedMenus(menu);
    QAction* last = findAction(menu, QStringLiteral("Open Last Capture"));
    // Highlights the row, so the picture shows a selected item too.
    if (last) menu.setActiveAction(last);
    menu.grab().save(folder + QStringLiteral("/tray-menu") + suffix + QStringLiteral(".png"));
    if (last && last->menu()) {
      last->menu()->grab().save(folder + QStringLiteral("/tray-menu-last-capture") + suffix +
                                QStringLiteral(".png"));
    }
  }
}

TEST(StatusItem, TheMenuFollowsTheAppearanceSettingElseTheDesktop) {
  struct Row {
    Appearance desktop;
    std::int64_t appearance;
    bool darkMenu;
  };
  // The setting: 0 light, 1 dark, anything else the desktop's.
  const Row rows[] = {
      {Appearance::light, 2, false},
      {Appearance::dark, 2, true},
      {Appearance::light, 1, true},
      {Appearance::dark, 0, false},
  };
  // The last two rows set the setting against the desktop, which shows that the setting wins.
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "desktop " << (row.desktop == Appearance::dark ? "dark" : "light")
                 << ", setting " << row.appearance);
    StatusFixture fixture(row.desktop, row.appearance);
    emit fixture.menu()->aboutToShow();
    const int background = menuBackgroundLightness(*fixture.menu());
    EXPECT_EQ(background < 128, row.darkMenu) << background;
  }
}

TEST(StatusItem, TheMenuFollowsAChangeOfTheSettingOrTheDesktop) {
  // Setting 2 follows the desktop, so the menu starts light.
  StatusFixture fixture(Appearance::light, 2);
  ASSERT_GT(menuBackgroundLightness(*fixture.menu()), 128);
  // Changes the desktop under a living menu. No aboutToShow is emitted, so the new colours must
  // arrive without the menu being opened.
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::dark);
  EXPECT_LT(menuBackgroundLightness(*fixture.menu()), 128);
  // Setting 0 asks for light while the desktop override is still dark.
  fixture.settings.setAppearance(0);
  EXPECT_GT(menuBackgroundLightness(*fixture.menu()), 128);
}

}  // namespace
}  // namespace quillmark
