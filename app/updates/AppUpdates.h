#pragma once

// The application's one update state: whether the updater runs, the update on
// offer, a downloaded update waiting for a restart, a restart under way and
// what the user dismissed. Every change is posted as "QuillmarkUpdatesChanged"
// with this object as sender. Main thread only. Outside the website edition
// it stays inert.

#include "app/updates/UpdateDriving.h"
#include "app/updates/UpdateNotice.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QAction;

namespace quillmark {

class UserDefaults;

class AppUpdates : public QObject {
  Q_OBJECT

 public:
  static constexpr std::string_view didChangeNotification = "QuillmarkUpdatesChanged";
  static constexpr std::string_view reopenEditorAfterUpdateKey = "reopenEditorAfterUpdate";

  // Asked to get ready for a restart; answers through `reply` (true allows it).
  using PrepareToRestart = std::function<void(std::function<void(bool)> reply)>;
  // Makes the driver when none was handed in; the real one by default.
  using DriverFactory =
      std::function<Expected<std::unique_ptr<UpdateDriving>, QString>(AppUpdates& owner)>;

  AppUpdates(bool website, UserDefaults& defaults, std::unique_ptr<UpdateDriving> driver = {},
             QObject* parent = nullptr);
  ~AppUpdates() override;

  // The process's instance: this build's edition, the standard defaults.
  static AppUpdates& shared();

  bool website() const { return m_website; }
  bool started() const { return m_started; }
  bool isRestarting() const { return m_isRestarting; }
  const std::optional<UpdateNotice>& notice() const { return m_notice; }
  const std::optional<QString>& dismissedBuild() const { return m_dismissedBuild; }
  const std::optional<QString>& startupError() const { return m_startupError; }
  QUuid restartGeneration() const { return m_restartGeneration; }
  bool hasRestartHandler() const { return bool(m_restartHandler); }
  UpdateDriving* driver() const { return m_driver.get(); }

  bool canCheckForUpdates() const;
  bool isAvailable() const;
  std::optional<UpdateNotice> visibleNotice() const;
  QString menuTitle() const;
  bool allowsAutomaticUpdates() const;
  bool automaticallyChecksForUpdates() const;
  void setAutomaticallyChecksForUpdates(bool value);
  bool automaticallyDownloadsUpdates() const;
  void setAutomaticallyDownloadsUpdates(bool value);

  void start();
  void checkForUpdates();
  void restartToUpdate();
  void noteAvailableUpdate(const QString& version, const QString& build);
  void noteReadyToInstall(const QString& version, const QString& build,
                          std::function<void()> installNow);
  void dismissReminder();
  void resetSession();
  void updateAborted();
  void setReopenEditorAfterUpdate(bool value);
  bool takeReopenEditorAfterUpdate();

  // A new menu action titled menuTitle(), running checkForUpdates(), enabled
  // when a check can start. `parent` owns it.
  QAction* makeMenuItem(QObject* parent);
  // Retitles and enables an update action from the state (before a menu shows).
  void validateMenuItem(QAction& action) const;

  void postChange();

  // Set at launch.
  PrepareToRestart prepareToRestart;
  std::function<void()> willRelaunch;
  // Shows the start error; an alert without a window by default.
  std::function<void(const QString&)> showError;
  // Replaced in tests to hand in a fake engine.
  DriverFactory makeDriver;

 public slots:
  void automaticChecksChanged(bool on);
  void automaticDownloadsChanged(bool on);

 private:
  const bool m_website;
  UserDefaults& m_defaults;
  std::unique_ptr<UpdateDriving> m_driver;
  bool m_started = false;
  std::function<void()> m_restartHandler;
  std::optional<QString> m_dismissedBuild;
  QUuid m_restartGeneration = QUuid::createUuid();
  std::optional<UpdateNotice> m_notice;
  bool m_isRestarting = false;
  std::optional<QString> m_startupError;
};

}  // namespace quillmark
