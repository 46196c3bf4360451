#pragma once

// The one driver: it exists only when the bundle configures updates (an https
// feed and a 32-byte signing key) and an engine is at hand, forwards the
// update state's operations to the engine, and answers the engine so that
// updates it leaves to the application reach the application's own reminder.

#include "app/updates/UpdateDriving.h"
#include "app/updates/UpdateFramework.h"
#include "platform/coding/KeyedValue.h"

#include <QPointer>

#include <memory>
#include <string_view>

namespace quillmark {

class AppUpdates;

class UpdateDriver final : public UpdateDriving, private UpdateFrameworkEvents {
 public:
  static constexpr std::string_view feedURLKey = "QuillmarkUpdateFeedURL";
  static constexpr std::string_view publicKeyKey = "QuillmarkUpdatePublicKey";

  // The configuration error's text.
  static QString configurationError();

  // The bundle's update configuration, or none when it is incomplete or unsafe.
  static std::optional<UpdateConfiguration> configuration(const KeyedValue& infoDictionary);

  // Fails with configurationError() when the bundle's configuration is
  // refused, updates are disabled in this build, or no engine is made.
  static Expected<std::unique_ptr<UpdateDriver>, QString> create(
      AppUpdates* owner, const KeyedValue& infoDictionary,
      const UpdateFrameworkFactory& factory = defaultUpdateFrameworkFactory());
  // The same from the running program's bundle.
  static Expected<std::unique_ptr<UpdateDriver>, QString> create(AppUpdates* owner);

  bool canCheckForUpdates() const override;
  bool automaticallyChecksForUpdates() const override;
  void setAutomaticallyChecksForUpdates(bool value) override;
  bool automaticallyDownloadsUpdates() const override;
  void setAutomaticallyDownloadsUpdates(bool value) override;
  bool allowsAutomaticUpdates() const override;
  Expected<void, QString> start() override;
  void checkForUpdates() override;
  void checkForUpdatesInBackground() override;

  // The engine's side, for whoever drives it (the engine, or a test).
  UpdateFrameworkEvents& events() { return *this; }

 private:
  explicit UpdateDriver(AppUpdates* owner);

  bool supportsGentleScheduledUpdateReminders() override;
  bool shouldShowScheduledUpdate(const UpdateItem& update) override;
  void willHandleShowingUpdate(bool engineShowsIt, const UpdateItem& update) override;
  void willFinishUpdateSession() override;
  bool willInstallUpdateOnQuit(const UpdateItem& update, std::function<void()> installNow) override;
  void didAbort(const QString& error) override;
  void willRelaunch() override;
  void propertiesChanged() override;

  QPointer<AppUpdates> m_owner;
  std::unique_ptr<UpdateFramework> m_framework;
};

}  // namespace quillmark
