#pragma once

#include "platform/base/Expected.h"

#include <QString>

namespace quillmark {

// What the update state needs of a driver; another driver may be handed to
// the update state in place of UpdateDriver.
class UpdateDriving {
 public:
  virtual ~UpdateDriving() = default;
  virtual bool canCheckForUpdates() const = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
  virtual bool automaticallyDownloadsUpdates() const = 0;
  virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
  virtual bool allowsAutomaticUpdates() const = 0;
  // Fails with the description of what stopped the updater.
  virtual Expected<void, QString> start() = 0;
  virtual void checkForUpdates() = 0;
  virtual void checkForUpdatesInBackground() = 0;
};

}  // namespace quillmark
