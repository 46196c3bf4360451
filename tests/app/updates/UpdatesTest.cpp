#include "app/updates/AppDistribution.h"
#include "app/updates/AppUpdates.h"
#include "app/updates/UpdateDriver.h"
#include "platform/coding/Base64.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>

#include <atomic>

namespace quillmark {
namespace {

// An engine that records what it is asked and answers as configured.
struct FakeEngine final : UpdateFramework {
  bool canCheck = true;
  bool automaticChecks = false;
  bool automaticDownloads = false;
  bool allowsAutomatic = true;
  std::optional<QString> startFailure;
  int starts = 0, userChecks = 0, backgroundChecks = 0;

  Expected<void, QString> startUpdater() override {
    ++starts;
    if (startFailure) return unexpected(*startFailure);
    return {};
  }
  bool canCheckForUpdates() const override { return canCheck; }
  bool automaticallyChecksForUpdates() const override { return automaticChecks; }
  void setAutomaticallyChecksForUpdates(bool value) override { automaticChecks = value; }
  bool automaticallyDownloadsUpdates() const override { return automaticDownloads; }
  void setAutomaticallyDownloadsUpdates(bool value) override { automaticDownloads = value; }
  bool allowsAutomaticUpdates() const override { return allowsAutomatic; }
  void checkForUpdates() override { ++userChecks; }
  void checkForUpdatesInBackground() override { ++backgroundChecks; }
};

KeyedValue info(std::optional<std::string> feed, std::optional<std::string> key) {
  KeyedValue dictionary = KeyedValue::dictionary();
  if (feed) dictionary.set(std::string(UpdateDriver::feedURLKey), KeyedValue(*feed));
  if (key) dictionary.set(std::string(UpdateDriver::publicKeyKey), KeyedValue(*key));
  return dictionary;
}

std::string keyOf(int bytes) {
  return encodeBase64(QByteArray(bytes, '\x07')).toStdString();
}

const std::string kFeed = "https://updates.example.com/appcast.xml";

// Builds drivers over one fake engine that the test keeps looking at.
struct Rig {
  FakeEngine* engine = nullptr;
  UpdateFrameworkEvents* events = nullptr;

  UpdateFrameworkFactory factory() {
    return [this](const UpdateConfiguration&, UpdateFrameworkEvents& sink) {
      auto made = std::make_unique<FakeEngine>();
      engine = made.get();
      events = &sink;
      return std::unique_ptr<UpdateFramework>(std::move(made));
    };
  }
};

class Updates : public testing::Test {
 protected:
  UserDefaults defaults{"updates-test"};
  Rig rig;

  std::unique_ptr<AppUpdates> make(bool website = true) {
    auto updates = std::make_unique<AppUpdates>(website, defaults);
    updates->makeDriver =
        [this](AppUpdates& owner) -> Expected<std::unique_ptr<UpdateDriving>, QString> {
      auto driver = UpdateDriver::create(&owner, info(kFeed, keyOf(32)), rig.factory());
      if (!driver) return unexpected(driver.error());
      return std::unique_ptr<UpdateDriving>(std::move(*driver));
    };
    updates->showError = [this](const QString& text) { shownErrors.append(text); };
    posts = 0;
    observer = NotificationCenter::shared().addObserver(
        std::string(AppUpdates::didChangeNotification), updates.get(),
        [this](const Notification&) { ++posts; });
    return updates;
  }

  int posts = 0;
  QStringList shownErrors;
  NotificationCenter::Token observer;
};

TEST(AppDistribution, OnlyPlainHttpsAddressesWithAHostPass) {
  struct Case {
    std::optional<std::string> text;
    bool accepted;
  };
  const Case cases[] = {
      {"https://example.com/app", true},
      {"http://example.com/app", false},
      {"HTTPS://example.com/app", false},
      {"https://user@example.com/", false},
      {"https://user:secret@example.com/", false},
      {"https:///path-only", false},
      {"not a url at all", false},
      {std::nullopt, false},
  };
  for (const auto& row : cases) {
    const std::string* text = row.text ? &*row.text : nullptr;
    EXPECT_EQ(AppDistribution::validatedWebURL(text).has_value(), row.accepted)
        << row.text.value_or("(none)");
  }
}

TEST(AppDistribution, PagesAppendToTheBaseOrFallBack) {
  KeyedValue dictionary = KeyedValue::dictionary();
  dictionary.set(std::string(AppDistribution::productPagesKey), "https://example.com/app");
  const auto base = AppDistribution::productPagesBaseURL(dictionary);
  EXPECT_EQ(AppDistribution::privacyURL(base).toString(),
            QStringLiteral("https://example.com/app/privacy/"));
  EXPECT_EQ(AppDistribution::termsURL(base).toString(),
            QStringLiteral("https://example.com/app/terms/"));
  dictionary.set(std::string(AppDistribution::productPagesKey), "http://example.com/app");
  const auto refused = AppDistribution::productPagesBaseURL(dictionary);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(AppDistribution::privacyURL(refused).toString().endsWith("privacy/"));
  EXPECT_EQ(AppDistribution::privacyURL(refused).scheme(), QStringLiteral("https"));
  dictionary.set(std::string(AppDistribution::productPagesKey), KeyedValue(std::int64_t(3)));
  EXPECT_FALSE(AppDistribution::productPagesBaseURL(dictionary));
}

TEST(UpdateDriver, ConfigurationChecks) {
  struct Case {
    std::optional<std::string> feed;
    std::optional<std::string> key;
    bool accepted;
  };
  const Case cases[] = {
      {kFeed, keyOf(32), true},
      {std::nullopt, keyOf(32), false},
      {"http://updates.example.com/feed", keyOf(32), false},
      {"HTTPS://updates.example.com/feed", keyOf(32), false},
      {"https://me:pw@updates.example.com/feed", keyOf(32), false},
      {kFeed, keyOf(31), false},
      {kFeed, keyOf(33), false},
      {kFeed, "not base64!", false},
      {kFeed, std::nullopt, false},
  };
  for (const auto& row : cases) {
    Rig rig;
    const auto driver = UpdateDriver::create(nullptr, info(row.feed, row.key), rig.factory());
    EXPECT_EQ(driver.hasValue(), row.accepted)
        << row.feed.value_or("-") << " " << row.key.value_or("-");
    if (!driver) {
      EXPECT_EQ(driver.error(), QStringLiteral("Updates are not configured for this build."));
    }
  }
  // This build carries no engine: even a complete configuration is refused.
  EXPECT_FALSE(UpdateDriver::create(nullptr, info(kFeed, keyOf(32))));
  // The bundle of this build names no feed.
  EXPECT_FALSE(UpdateDriver::create(nullptr));
}

TEST_F(Updates, BuildWithoutAnEngineReportsTheConfigurationError) {
  AppUpdates updates(true, defaults);
  updates.showError = [this](const QString& text) { shownErrors.append(text); };
  updates.checkForUpdates();
  EXPECT_FALSE(updates.started());
  EXPECT_FALSE(updates.isAvailable());
  EXPECT_FALSE(updates.canCheckForUpdates());
  EXPECT_EQ(shownErrors, QStringList{"Updates are not configured for this build."});
}

TEST_F(Updates, DriverPerformsNoCheckUntilStarted) {
  auto updates = make();
  EXPECT_FALSE(rig.engine);
  updates->start();
  ASSERT_TRUE(rig.engine);
  EXPECT_EQ(rig.engine->starts, 1);
  EXPECT_EQ(rig.engine->backgroundChecks, 0);  // automatic checks are off
  EXPECT_TRUE(updates->started());
  EXPECT_EQ(posts, 1);
  updates->start();  // once per run
  EXPECT_EQ(rig.engine->starts, 1);
  updates->checkForUpdates();
  EXPECT_EQ(rig.engine->userChecks, 1);
}

TEST_F(Updates, StartFailureIsKeptAndShownOnTheUsersCheck) {
  auto updates = make();
  updates->makeDriver =
      [this](AppUpdates& owner) -> Expected<std::unique_ptr<UpdateDriving>, QString> {
    auto driver = UpdateDriver::create(&owner, info(kFeed, keyOf(32)), rig.factory());
    rig.engine->startFailure = QStringLiteral("The feed could not be read.");
    return std::unique_ptr<UpdateDriving>(std::move(*driver));
  };
  updates->start();
  EXPECT_FALSE(updates->started());
  EXPECT_EQ(updates->startupError(), QStringLiteral("The feed could not be read."));
  EXPECT_FALSE(updates->isAvailable());
  updates->checkForUpdates();
  EXPECT_EQ(rig.engine->starts, 2);  // retried before the error is shown
  EXPECT_EQ(shownErrors, QStringList{"The feed could not be read."});
}

TEST_F(Updates, InertOutsideTheWebsiteEdition) {
  auto updates = make(false);
  defaults.set(AppUpdates::reopenEditorAfterUpdateKey, KeyedValue(true));
  updates->start();
  updates->checkForUpdates();
  updates->noteAvailableUpdate("2.0", "200");
  updates->noteReadyToInstall("2.0", "200", [] {});
  EXPECT_FALSE(updates->takeReopenEditorAfterUpdate());
  EXPECT_TRUE(defaults.boolForKey(AppUpdates::reopenEditorAfterUpdateKey));
  EXPECT_FALSE(updates->notice());
  EXPECT_FALSE(rig.engine);
  EXPECT_EQ(posts, 0);
}

TEST_F(Updates, EngineEventsBecomeNoticesAndDismissalIsPerBuild) {
  auto updates = make();
  updates->start();
  auto& events = *rig.events;
  EXPECT_TRUE(events.supportsGentleScheduledUpdateReminders());
  EXPECT_TRUE(events.shouldShowScheduledUpdate({"2.0", "200", true, false}));
  EXPECT_TRUE(events.shouldShowScheduledUpdate({"2.0", "200", false, true}));
  EXPECT_FALSE(events.shouldShowScheduledUpdate({"2.0", "200", false, false}));

  events.willHandleShowingUpdate(true, {"2.0", "200"});  // the engine shows it itself
  EXPECT_FALSE(updates->notice());
  events.willHandleShowingUpdate(false, {"2.0", "200"});
  EXPECT_EQ(updates->visibleNotice(), (UpdateNotice{"2.0", "200", false}));
  EXPECT_EQ(updates->menuTitle(), QStringLiteral("Check for Updates…"));

  updates->dismissReminder();
  EXPECT_FALSE(updates->visibleNotice());
  events.willFinishUpdateSession();  // a reset keeps the dismissal
  EXPECT_EQ(updates->dismissedBuild(), QStringLiteral("200"));
  events.willHandleShowingUpdate(false, {"2.0", "200"});
  EXPECT_FALSE(updates->visibleNotice());
  events.willHandleShowingUpdate(false, {"2.1", "210"});
  EXPECT_EQ(updates->visibleNotice(), (UpdateNotice{"2.1", "210", false}));

  int installs = 0;
  EXPECT_TRUE(events.willInstallUpdateOnQuit({"2.1", "210"}, [&] { ++installs; }));
  EXPECT_EQ(updates->visibleNotice(), (UpdateNotice{"2.1", "210", true}));
  EXPECT_EQ(updates->menuTitle(), QStringLiteral("Restart to Update"));
  events.willHandleShowingUpdate(false, {"2.2", "220"});  // ignored while one waits
  EXPECT_EQ(updates->notice()->build, QStringLiteral("210"));

  const QUuid before = updates->restartGeneration();
  events.didAbort(QStringLiteral("network"));
  EXPECT_NE(updates->restartGeneration(), before);
  EXPECT_FALSE(updates->notice());  // the abort is followed by a reset

  // Without a notice, dismissal clears the dismissed build and still posts.
  const int postsBefore = posts;
  updates->dismissReminder();
  EXPECT_FALSE(updates->dismissedBuild());
  EXPECT_EQ(posts, postsBefore + 1);
}

TEST_F(Updates, RestartWithoutPreparationPostsTwiceAndReturnsToReady) {
  auto updates = make();
  updates->start();
  int installs = 0;
  updates->noteReadyToInstall("2.0", "200", [&] { ++installs; });
  posts = 0;
  updates->checkForUpdates();
  EXPECT_TRUE(updates->isRestarting());
  EXPECT_FALSE(updates->canCheckForUpdates());
  updates->restartToUpdate();  // already restarting: nothing
  EXPECT_EQ(posts, 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(updates->isRestarting());
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(installs, 0);
  EXPECT_TRUE(updates->hasRestartHandler());
}

TEST_F(Updates, GenerationTokenDecidesWhetherThePreparationStillCounts) {
  struct Case {
    const char* name;
    bool resetDuringPreparation;
    bool newerUpdateDuringPreparation;
    bool allowed;
    int firstInstalls, secondInstalls;
    bool restartingAfter;
  };
  const Case cases[] = {
      {"allowed", false, false, true, 1, 0, true},
      {"refused", false, false, false, 0, 0, false},
      {"reset meanwhile", true, false, true, 0, 0, false},
      {"newer update meanwhile", false, true, true, 1, 0, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto updates = make();
    updates->start();
    int first = 0, second = 0;
    updates->noteReadyToInstall("2.0", "200", [&] { ++first; });
    std::function<void(bool)> pending;
    updates->prepareToRestart = [&](std::function<void(bool)> reply) {
      pending = std::move(reply);
    };
    updates->restartToUpdate();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pending);
    if (row.resetDuringPreparation) updates->resetSession();
    if (row.newerUpdateDuringPreparation)
      updates->noteReadyToInstall("2.1", "210", [&] { ++second; });
    pending(row.allowed);
    EXPECT_EQ(first, row.firstInstalls);
    EXPECT_EQ(second, row.secondInstalls);
    EXPECT_EQ(updates->isRestarting(), row.restartingAfter);
  }
}

TEST_F(Updates, AbortClearsTheReopenFlagAndKeepsTheNotice) {
  auto updates = make();
  updates->start();
  updates->noteReadyToInstall("2.0", "200", [] {});
  updates->setReopenEditorAfterUpdate(true);
  updates->updateAborted();
  EXPECT_FALSE(defaults.hasValue(AppUpdates::reopenEditorAfterUpdateKey));
  EXPECT_TRUE(updates->notice());
  updates->setReopenEditorAfterUpdate(true);
  EXPECT_TRUE(updates->takeReopenEditorAfterUpdate());
  EXPECT_FALSE(updates->takeReopenEditorAfterUpdate());
}

TEST_F(Updates, AutomaticSettingsPassThroughAndAlwaysPost) {
  auto updates = make();
  updates->setAutomaticallyChecksForUpdates(true);  // no driver yet
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(updates->automaticallyChecksForUpdates());
  updates->start();
  updates->automaticChecksChanged(true);
  updates->automaticDownloadsChanged(true);
  EXPECT_TRUE(rig.engine->automaticChecks);
  EXPECT_TRUE(updates->automaticallyDownloadsUpdates());
  EXPECT_TRUE(updates->allowsAutomaticUpdates());
}

TEST_F(Updates, AutomaticChecksRunInTheBackgroundAtStart) {
  auto updates = make();
  updates->makeDriver =
      [this](AppUpdates& owner) -> Expected<std::unique_ptr<UpdateDriving>, QString> {
    auto driver = UpdateDriver::create(&owner, info(kFeed, keyOf(32)), rig.factory());
    rig.engine->automaticChecks = true;
    return std::unique_ptr<UpdateDriving>(std::move(*driver));
  };
  updates->start();
  EXPECT_EQ(rig.engine->backgroundChecks, 1);
}

TEST_F(Updates, EngineChangesPostOnTheOwnersThreadAndNotAfterItIsGone) {
  auto updates = make();
  updates->start();
  posts = 0;
  rig.events->propertiesChanged();
  EXPECT_EQ(posts, 0);  // queued
  QCoreApplication::processEvents();
  EXPECT_EQ(posts, 1);

  // The driver outlives its owner: the install question is still answered yes.
  auto driver = UpdateDriver::create(nullptr, info(kFeed, keyOf(32)), rig.factory());
  ASSERT_TRUE(driver);
  int installs = 0;
  EXPECT_TRUE(rig.events->willInstallUpdateOnQuit({"3.0", "300"}, [&] { ++installs; }));
  rig.events->propertiesChanged();
  rig.events->didAbort({});
  EXPECT_EQ(installs, 0);
}

TEST_F(Updates, MenuItemFollowsTheState) {
  auto updates = make();
  QObject owner;
  QAction* item = updates->makeMenuItem(&owner);
  EXPECT_EQ(item->text(), QStringLiteral("Check for Updates…"));
  EXPECT_FALSE(item->isEnabled());
  updates->start();
  updates->noteReadyToInstall("2.0", "200", [] {});
  updates->validateMenuItem(*item);
  EXPECT_EQ(item->text(), QStringLiteral("Restart to Update"));
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_TRUE(updates->isRestarting());
  updates->validateMenuItem(*item);
  EXPECT_FALSE(item->isEnabled());
}

}  // namespace
}  // namespace quillmark
