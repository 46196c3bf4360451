#pragma once

// One installation for long-lived objects (the listener, the broker's
// delegates, the helper's bridge), derived again from the running executable
// whenever asked, so that an application moved while running is still found.

#include "platform/base/Expected.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace quillmark {

class AutomationInstallationLocation {
 public:
  // Where the running component's executable is; by default /proc/self/exe.
  // Tests stand in an executable inside a bundle they built.
  using ExecutableLocator = std::function<std::optional<std::filesystem::path>()>;

  explicit AutomationInstallationLocation(AutomationInstallation installation,
                                          ExecutableLocator runningExecutable = {});
  AutomationInstallationLocation(const AutomationInstallationLocation&) = delete;
  AutomationInstallationLocation& operator=(const AutomationInstallationLocation&) = delete;

  // Re-derives the installation from the running executable, stores and
  // returns it; on failure the stored one stays and the failure is returned.
  // Concurrent callers each get a complete installation.
  Expected<AutomationInstallation, AutomationFailure> current();

 private:
  std::mutex m_lock;
  AutomationInstallation m_installation;
  ExecutableLocator m_runningExecutable;
};

}  // namespace quillmark
