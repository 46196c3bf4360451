#pragma once

// What the MCP helper knows of its installation when the application does not
// answer: where it is, whether the user stopped it, and how to start it.

#include "platform/tasks/Task.h"

namespace quillmark {

class AutomationAppLauncher {
 public:
  virtual ~AutomationAppLauncher() = default;

  // Derives the installation again from the running helper, so that a moved
  // application is followed; throws its AutomationFailure.
  virtual void locateInstallation() = 0;
  // The flag that an assistant quit the application: while it is set the
  // helper does not start the application on its own.
  virtual bool launchStopped() = 0;
  virtual void setLaunchStopped(bool stopped) = 0;
  // Starts the application without activating it, with `--automation-server`;
  // throws when it cannot (AutomationFailure INSTALLATION_CONFLICT when a
  // copy from another place would answer instead). Main thread.
  virtual Task<> openApp() = 0;
};

}  // namespace quillmark
