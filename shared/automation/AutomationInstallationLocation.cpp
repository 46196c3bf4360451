#include "shared/automation/AutomationInstallationLocation.h"

#include <unistd.h>

namespace quillmark {

AutomationInstallationLocation::AutomationInstallationLocation(AutomationInstallation installation,
                                                               ExecutableLocator runningExecutable)
    : m_installation(std::move(installation)), m_runningExecutable(std::move(runningExecutable)) {}

Expected<AutomationInstallation, AutomationFailure> AutomationInstallationLocation::current() {
  std::lock_guard lock(m_lock);
  const AutomationInstallation copy = m_installation;
  auto located = m_runningExecutable ? copy.locationFromExecutable(m_runningExecutable())
                                     : copy.currentProcessLocation();
  if (located) m_installation = *located;
  return located;
}

}  // namespace quillmark
