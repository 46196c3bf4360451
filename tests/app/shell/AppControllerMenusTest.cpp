#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/updates/AppUpdates.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace quillmark {
namespace {

struct MenusFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  UserDefaults defaults{"shell-menus-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  int terminations = 0;

  MenusFixture() {
    controller.presentEditor = [](EditorWindowController&) {};
    controller.termination().terminate = [this] { ++terminations; };
  }

  std::optional<QString> prepareToQuit() {
    std::optional<std::optional<QString>> answer;
    startTask([&]() -> Task<> { answer = co_await controller.prepareToQuit(); });
    loop.runUntilIdle();
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::nullopt);
  }
};

TEST(AppControllerMenus, TheStatusMenuReadsTheControllersState) {
  MenusFixture fixture;
  MenuModel menu = fixture.controller.rebuildStatusMenu();
  EXPECT_EQ(menu.find("captureArea")->keyEquivalent, fixture.settings.areaShortcut().keySequence());
  EXPECT_FALSE(menu.findTitle("Open Last Capture")->enabled);
  EXPECT_EQ(menu.findTitle("Documents"), nullptr);
  EXPECT_TRUE(menu.find("openSettings")->enabled);
  EXPECT_TRUE(menu.find("openHelp")->enabled);
  EXPECT_TRUE(menu.find("openFile")->enabled);
  EXPECT_TRUE(menu.find("captureActiveWindow")->enabled);
  EXPECT_TRUE(menu.find("quit")->enabled);

  const std::shared_ptr<CaptureDocument> recovered = test::picture(Qt::darkGreen, {160, 100});
  fixture.controller.recoveredDocuments()[QString::fromStdString(recovered->id().string())] =
      recovered;
  menu = fixture.controller.rebuildStatusMenu();
  ASSERT_NE(menu.findTitle("Documents"), nullptr);
  EXPECT_EQ(menu.findTitle("Documents")->submenu->items.size(), 1u);
}

TEST(AppControllerMenus, OnlyTheWebsiteEditionOffersUpdatesInTheMenuAndTheEditor) {
  for (const bool website : {false, true}) {
    MenusFixture fixture;
    AppUpdates updates(website, fixture.defaults);
    fixture.controller.setUpdates(updates);
    const MenuModel menu = fixture.controller.rebuildStatusMenu();
    const MenuItemModel* item = menu.find("checkForUpdates:");
    fixture.controller.openEditor(test::picture(Qt::darkGreen, {160, 100}));
    QWidget* reminder = fixture.controller.editor()->updateReminder();
    if (!website) {
      EXPECT_EQ(item, nullptr);
      EXPECT_EQ(reminder, nullptr);
      continue;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(item->enabled);  // the updater has not started
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(reminder->isHidden());  // nothing offered yet

    updates.noteAvailableUpdate(QStringLiteral("2.1"), QStringLiteral("210"));
    EXPECT_FALSE(reminder->isHidden());
    fixture.controller.editor()->present();
    QWidget& canvas = *reminder->parentWidget();
    canvas.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(reminder->geometry(),
              EditorWindowController::updateReminderFrame(canvas.size(), reminder->height()));
    EXPECT_EQ(reminder->width(), std::min(500, canvas.width() - 32));
    EXPECT_EQ(reminder->geometry().bottom() + 1, canvas.height() - 92);
  }
}

TEST(AppControllerMenus, ScreenshotsOfTheEditorWithBannerAndReminder) {
  // With QUILLMARK_SCREENSHOT_DIR set, the editor is saved light and dark.
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  for (const auto& [appearance, name] : {std::pair{0, "light"}, std::pair{1, "dark"}}) {
    MenusFixture fixture;
    fixture.settings.setAppearance(appearance);
    AppUpdates updates(true, fixture.defaults);
    fixture.controller.setUpdates(updates);
    fixture.controller.openEditor(test::picture(Qt::darkGreen, {160, 100}));
    EditorWindowController& editor = *fixture.controller.editor();
    editor.showScreenshotSetupBanner(true);
    updates.noteAvailableUpdate(QStringLiteral("2.1"), QStringLiteral("210"));
    editor.present();
    for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents();
    EXPECT_TRUE(editor.window()->grab().save(QString::fromUtf8(folder) + "/editor-banner-" + name +
                                             ".png"));
  }
}

TEST(AppControllerMenus, QuitWaitsForTheSaveAndRefusesWhileTheEditorExports) {
  MenusFixture fixture;
  const std::shared_ptr<CaptureDocument> shown = test::picture(Qt::darkGreen, {160, 100});
  fixture.controller.openEditor(shown);
  ASSERT_NE(fixture.controller.editor(), nullptr);

  fixture.controller.editor()->setExporting(true);
  EXPECT_EQ(fixture.prepareToQuit(),
            "Finish the current capture, import, or export before quitting or restarting "
            "Quillmark.");
  fixture.controller.editor()->setExporting(false);

  EXPECT_EQ(fixture.prepareToQuit(), std::nullopt);
  EXPECT_EQ(fixture.store->trackedDocument(), shown);

  fixture.controller.performMenuAction("quit", {});
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 1);
}

}  // namespace
}  // namespace quillmark
