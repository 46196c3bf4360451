/*
 * Keeps the update state and steers a driver that does the checking. start() obtains and starts
 * the driver; its events come back through the note, reset and abort methods, which change the
 * state and post it so that whoever shows it can refresh. A stored install block turns the check
 * command into a restart, and a token marks each restart attempt so that a late answer to an
 * abandoned one is ignored. start() and checkForUpdates() do nothing outside the website edition.
 */
#include "app/updates/AppUpdates.h"

#include "app/updates/AppDistribution.h"
#include "app/updates/UpdateDriver.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace quillmark {

AppUpdates::AppUpdates(bool website, UserDefaults& defaults, std::unique_ptr<UpdateDriving> driver,
                       QObject* parent)
    : QObject(parent), m_website(website), m_defaults(defaults), m_driver(std::move(driver)) {
  showError = [](const QString& text) {
    QMessageBox::warning(nullptr, QStringLiteral("Quillmark"), text);
  };
  makeDriver = [](AppUpdates& owner) -> Expected<std::unique_ptr<UpdateDriving>, QString> {
    auto driver = UpdateDriver::create(&owner);
    if (!driver) return unexpected(driver.error());
    return std::unique_ptr<UpdateDriving>(std::move(*driver));
  };
}

AppUpdates::~AppUpdates() = default;

AppUpdates& AppUpdates::shared() {
  // Allocated and not deleted, so no destructor runs for it during static teardown at exit.
  static AppUpdates* instance =
      new AppUpdates(AppDistribution::isWebsite, UserDefaults::standard());
  return *instance;
}

bool AppUpdates::canCheckForUpdates() const {
  // A waiting install block is enough by itself, since the same command then restarts; the driver
  // is asked only without one.
  if (!m_started || m_isRestarting) return false;
  return bool(m_restartHandler) || (m_driver && m_driver->canCheckForUpdates());
}

bool AppUpdates::isAvailable() const {
  // A failed start leaves its driver in place, so the error has to be tested too.
  return m_driver && !m_startupError;
}

std::optional<UpdateNotice> AppUpdates::visibleNotice() const {
  // Dismissal hides one build, not the reminder as a whole: with "41" dismissed, a notice for "41"
  // stays hidden even once it is ready to install, while "42" shows.
  if (m_notice && m_dismissedBuild && m_notice->build == *m_dismissedBuild) return std::nullopt;
  return m_notice;
}

QString AppUpdates::menuTitle() const {
  return m_restartHandler ? QStringLiteral("Restart to Update")
                          : QStringLiteral("Check for Updates…");
}

bool AppUpdates::allowsAutomaticUpdates() const {
  return m_driver && m_driver->allowsAutomaticUpdates();
}

bool AppUpdates::automaticallyChecksForUpdates() const {
  return m_driver && m_driver->automaticallyChecksForUpdates();
}

void AppUpdates::setAutomaticallyChecksForUpdates(bool value) {
  // Without a driver the value is dropped and the getter still answers false, but the change is
  // posted all the same.
  if (m_driver) m_driver->setAutomaticallyChecksForUpdates(value);
  postChange();
}

bool AppUpdates::automaticallyDownloadsUpdates() const {
  return m_driver && m_driver->automaticallyDownloadsUpdates();
}

void AppUpdates::setAutomaticallyDownloadsUpdates(bool value) {
  if (m_driver) m_driver->setAutomaticallyDownloadsUpdates(value);
  postChange();
}

void AppUpdates::automaticChecksChanged(bool on) {
  setAutomaticallyChecksForUpdates(on);
}
void AppUpdates::automaticDownloadsChanged(bool on) {
  setAutomaticallyDownloadsUpdates(on);
}

void AppUpdates::start() {
  if (!m_website || m_started) return;
  // A driver handed in, or kept from an earlier failed start, is used again.
  if (!m_driver) {
    auto made = makeDriver ? makeDriver(*this)
                           : Expected<std::unique_ptr<UpdateDriving>, QString>(
                                 unexpected(UpdateDriver::configurationError()));
    if (!made) {
      m_startupError = made.error();
      postChange();
      return;
    }
    m_driver = std::move(*made);
  }
  if (auto started = m_driver->start(); !started) {
    m_startupError = started.error();
    postChange();
    return;
  }
  // Set only once the driver has started, so after a failure the next start() or checkForUpdates()
  // tries again.
  m_started = true;
  m_startupError.reset();
  if (m_driver->automaticallyChecksForUpdates() && m_driver->canCheckForUpdates())
    m_driver->checkForUpdatesInBackground();
  postChange();
}

void AppUpdates::checkForUpdates() {
  if (!m_website) return;
  if (!m_started) start();
  if (m_restartHandler) {
    restartToUpdate();
    return;
  }
  // No install block is left at this point, so a true answer also means that m_driver exists.
  if (canCheckForUpdates()) {
    m_driver->checkForUpdates();
    return;
  }
  if (m_startupError && showError) showError(*m_startupError);
}

void AppUpdates::restartToUpdate() {
  if (m_isRestarting || !m_restartHandler) return;
  // The attempt keeps the block it began with, even if a newer one arrives.
  auto installNow = m_restartHandler;
  const QUuid token = QUuid::createUuid();
  m_restartGeneration = token;
  m_isRestarting = true;
  postChange();
  // The reply can arrive after this object is gone, so the callbacks hold a guarded pointer
  // instead of a bare one.
  QPointer<AppUpdates> self(this);
  // The zero delay lets the caller return to the event loop before the application is asked to
  // prepare.
  QTimer::singleShot(0, this, [self, token, installNow] {
    if (!self) return;
    if (!self->prepareToRestart) {
      // Only the attempt that still owns the token may clear the flag; otherwise it would end a
      // newer one.
      if (self->m_restartGeneration == token) {
        self->m_isRestarting = false;
        self->postChange();
      }
      return;
    }
    self->prepareToRestart([self, token, installNow](bool allowed) {
      // Anything that abandoned the attempt meanwhile changed the token.
      if (!self || self->m_restartGeneration != token) return;
      // m_isRestarting stays true once installing begins, which blocks new checks and a second
      // restart until resetSession() or updateAborted() clears it.
      if (allowed) {
        installNow();
        return;
      }
      // A refusal keeps the install block, so the menu goes on offering the restart.
      self->m_isRestarting = false;
      self->postChange();
    });
  });
}

void AppUpdates::noteAvailableUpdate(const QString& version, const QString& build) {
  // While an install block waits, a mere offer must not replace the notice that says the update is
  // ready.
  if (!m_website || m_restartHandler) return;
  m_notice = UpdateNotice{version, build, false};
  postChange();
}

void AppUpdates::noteReadyToInstall(const QString& version, const QString& build,
                                    std::function<void()> installNow) {
  if (!m_website) return;
  m_notice = UpdateNotice{version, build, true};
  m_restartHandler = std::move(installNow);
  postChange();
}

void AppUpdates::dismissReminder() {
  // Without a notice this clears the earlier dismissal.
  m_dismissedBuild = m_notice ? std::optional<QString>(m_notice->build) : std::nullopt;
  postChange();
}

void AppUpdates::resetSession() {
  // The new token makes a pending restart reply fall through. The dismissed build is kept, so the
  // same build stays hidden in the next session.
  m_restartGeneration = QUuid::createUuid();
  m_notice.reset();
  m_restartHandler = nullptr;
  m_isRestarting = false;
  postChange();
}

void AppUpdates::updateAborted() {
  m_restartGeneration = QUuid::createUuid();
  // The restart will not happen, so the request to reopen the editor after it must not survive to
  // a later launch. Notice and install block are left alone here.
  m_defaults.removeObject(reopenEditorAfterUpdateKey);
  m_isRestarting = false;
  postChange();
}

void AppUpdates::setReopenEditorAfterUpdate(bool value) {
  m_defaults.set(reopenEditorAfterUpdateKey, KeyedValue(value));
}

bool AppUpdates::takeReopenEditorAfterUpdate() {
  if (!m_website) return false;
  // Read before removal, so that the stored request is consumed by one call.
  const bool value = m_defaults.boolForKey(reopenEditorAfterUpdateKey);
  m_defaults.removeObject(reopenEditorAfterUpdateKey);
  return value;
}

QAction* AppUpdates::makeMenuItem(QObject* parent) {
  auto* action = new QAction(menuTitle(), parent);
  action->setEnabled(canCheckForUpdates());
  // The title and enabled state above are a snapshot; validateMenuItem() brings them up to date
  // later.
  connect(action, &QAction::triggered, this, [this] { checkForUpdates(); });
  return action;
}

void AppUpdates::validateMenuItem(QAction& action) const {
  action.setText(menuTitle());
  action.setEnabled(canCheckForUpdates());
}

void AppUpdates::postChange() {
  NotificationCenter::shared().post(didChangeNotification, this);
}

}  // namespace quillmark
