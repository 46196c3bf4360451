#pragma once

// The port to a software-update engine: it reads a signed feed, checks on a
// schedule and on request, downloads, and installs on quit or relaunch. The
// driver is its only user; tests put a fake behind it. No engine ships with
// this build, so the default factory makes none.

#include "platform/base/Expected.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace quillmark {

// One update the feed offers.
struct UpdateItem {
  std::string displayVersion;
  std::string versionString;
  bool critical = false;
  bool informationOnly = false;

  bool operator==(const UpdateItem&) const = default;
};

// What the engine asks and reports; called on the main thread, except
// propertiesChanged, which may come from any thread.
class UpdateFrameworkEvents {
 public:
  virtual ~UpdateFrameworkEvents() = default;
  // The application shows its own quiet reminders for scheduled finds.
  virtual bool supportsGentleScheduledUpdateReminders() = 0;
  // Whether the engine itself shows an update that a scheduled check found.
  virtual bool shouldShowScheduledUpdate(const UpdateItem& update) = 0;
  virtual void willHandleShowingUpdate(bool engineShowsIt, const UpdateItem& update) = 0;
  virtual void willFinishUpdateSession() = 0;
  // A downloaded update will install on quit; `installNow` installs it and
  // relaunches. True takes the installation over.
  virtual bool willInstallUpdateOnQuit(const UpdateItem& update,
                                       std::function<void()> installNow) = 0;
  virtual void didAbort(const QString& error) = 0;
  virtual void willRelaunch() = 0;
  // Whether a check can start, or one of the two automatic settings, changed.
  virtual void propertiesChanged() = 0;
};

// The engine's updater, created without being started.
class UpdateFramework {
 public:
  virtual ~UpdateFramework() = default;
  // Fails with the engine's own description.
  virtual Expected<void, QString> startUpdater() = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
  virtual bool automaticallyDownloadsUpdates() const = 0;
  virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
  virtual bool allowsAutomaticUpdates() const = 0;
  // A check the engine conducts with the user.
  virtual void checkForUpdates() = 0;
  virtual void checkForUpdatesInBackground() = 0;
};

// The engine's configuration, taken from the bundle.
struct UpdateConfiguration {
  QString feedURL;
  QByteArray publicKey;  // 32 bytes
};

using UpdateFrameworkFactory = std::function<std::unique_ptr<UpdateFramework>(
    const UpdateConfiguration& configuration, UpdateFrameworkEvents& events)>;

// The factory of this build: no engine, so always none.
UpdateFrameworkFactory defaultUpdateFrameworkFactory();

}  // namespace quillmark
