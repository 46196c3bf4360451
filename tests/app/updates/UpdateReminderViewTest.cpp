#include "app/chrome/ControlImage.h"
#include "app/updates/AppUpdates.h"
#include "app/updates/UpdateReminderView.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>

namespace quillmark {
namespace {

// A driver that is always ready to check.
struct ReadyDriver final : UpdateDriving {
  bool canCheckForUpdates() const override { return true; }
  bool automaticallyChecksForUpdates() const override { return false; }
  void setAutomaticallyChecksForUpdates(bool) override {}
  bool automaticallyDownloadsUpdates() const override { return false; }
  void setAutomaticallyDownloadsUpdates(bool) override {}
  bool allowsAutomaticUpdates() const override { return true; }
  Expected<void, QString> start() override { return {}; }
  void checkForUpdates() override { ++checks; }
  void checkForUpdatesInBackground() override {}
  int checks = 0;
};

class ReminderView : public testing::Test {
 protected:
  void SetUp() override {
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
    auto made = std::make_unique<ReadyDriver>();
    driver = made.get();
    updates = std::make_unique<AppUpdates>(true, defaults, std::move(made));
    updates->start();
  }
  UserDefaults defaults{"reminder-test"};
  ReadyDriver* driver = nullptr;
  std::unique_ptr<AppUpdates> updates;
};

QString full(QLabel* label) {
  return label->property("fullText").toString();
}

TEST_F(ReminderView, TextsFollowTheState) {
  UpdateReminderView canvas(*updates, UpdateReminderView::Style::canvas);
  UpdateReminderView welcome(*updates, UpdateReminderView::Style::welcome);
  canvas.resize(640, 64);
  EXPECT_TRUE(canvas.isHidden());

  updates->noteAvailableUpdate("2.4", "240");
  EXPECT_FALSE(canvas.isHidden());
  EXPECT_EQ(full(canvas.titleLabel()), QStringLiteral("Quillmark 2.4 is available"));
  EXPECT_EQ(full(canvas.detailLabel()), QStringLiteral("See what’s new when you’re ready."));
  EXPECT_EQ(full(welcome.detailLabel()), QStringLiteral("See what’s new in this update."));
  EXPECT_EQ(canvas.actionTitle(), QStringLiteral("View Update…"));
  static_cast<QAbstractButton*>(canvas.actionButton())->click();
  EXPECT_EQ(driver->checks, 1);

  int installs = 0;
  updates->noteReadyToInstall("2.4", "240", [&] { ++installs; });
  EXPECT_EQ(full(canvas.titleLabel()), QStringLiteral("Quillmark 2.4 is ready to install"));
  EXPECT_EQ(full(canvas.detailLabel()), QStringLiteral("Restart when you’re ready to update."));
  EXPECT_EQ(canvas.actionTitle(), QStringLiteral("Restart to Update"));
  EXPECT_EQ(
      canvas.dismissButton()->toolTip(),
      QStringLiteral("Hide this reminder. The prepared update installs when Quillmark quits."));

  updates->restartToUpdate();
  EXPECT_EQ(canvas.actionTitle(), QStringLiteral("Saving…"));
  EXPECT_EQ(full(canvas.detailLabel()), QStringLiteral("Saving your work before restarting…"));
  EXPECT_FALSE(canvas.actionButton()->isEnabled());
  EXPECT_FALSE(canvas.dismissButton()->isEnabled());
  QCoreApplication::processEvents();  // no preparation hook: back to ready
  EXPECT_TRUE(canvas.actionButton()->isEnabled());

  // One dismissal hides every banner, since all follow the same state.
  static_cast<QAbstractButton*>(welcome.dismissButton())->click();
  EXPECT_TRUE(canvas.isHidden());
  EXPECT_TRUE(welcome.isHidden());
  updates->resetSession();
  updates->noteAvailableUpdate("2.5", "250");
  EXPECT_FALSE(welcome.isHidden());
}

TEST_F(ReminderView, CompactBelow440Points) {
  updates->noteAvailableUpdate("2.4", "240");
  UpdateReminderView view(*updates, UpdateReminderView::Style::canvas);
  EXPECT_EQ(UpdateReminderView::preferredHeight(439), 96);
  EXPECT_EQ(UpdateReminderView::preferredHeight(440), 64);
  view.resize(439, 96);
  // The button on its own row at the bottom right; text up to the dismiss mark.
  EXPECT_EQ(view.actionButton()->geometry().bottom() + 1, 96 - 11);
  EXPECT_EQ(view.actionButton()->geometry().right() + 1, 439 - 16);
  EXPECT_EQ(view.titleLabel()->geometry(), QRect(60, 14, 439 - 42 - 60, 18));
  view.resize(440, 64);
  const QRect button = view.actionButton()->geometry();
  EXPECT_EQ(button.right() + 1, 440 - 46);
  EXPECT_EQ(button.top(), 16);
  EXPECT_EQ(view.titleLabel()->geometry().right() + 1, button.left() - 14);
  EXPECT_EQ(view.titleLabel()->geometry().top(), 15);
}

TEST_F(ReminderView, ScreenshotsLightAndDark) {
  updates->noteAvailableUpdate("2.4", "240");
  const QString folder = QStringLiteral(QUILLMARK_BINARY_DIR "/screenshots/update-reminder");
  QDir().mkpath(folder);
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    AppearanceManager::shared().setApplicationAppearance(appearance);
    const QString suffix = appearance == Appearance::dark ? "dark" : "light";
    QWidget host;
    host.resize(760, 420);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, appearance == Appearance::dark ? QColor(0x1E, 0x20, 0x25)
                                                                      : QColor(0xEC, 0xEE, 0xF2));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    UpdateReminderView wide(*updates, UpdateReminderView::Style::canvas, &host);
    wide.setGeometry(20, 20, 620, 64);
    UpdateReminderView compact(*updates, UpdateReminderView::Style::canvas, &host);
    compact.setGeometry(20, 110, 400, 96);
    UpdateReminderView welcome(*updates, UpdateReminderView::Style::welcome, &host);
    welcome.setGeometry(20, 240, 620, 64);
    int installs = 0;
    UserDefaults otherDefaults{"reminder-test-ready"};
    AppUpdates ready(true, otherDefaults, std::make_unique<ReadyDriver>());
    ready.start();
    ready.noteReadyToInstall("2.4", "240", [&] { ++installs; });
    UpdateReminderView readyView(ready, UpdateReminderView::Style::canvas, &host);
    readyView.setGeometry(20, 330, 620, 64);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.grab().save(folder + "/reminders-" + suffix + ".png"));
  }
}

}  // namespace
}  // namespace quillmark
