/*
 * Joins the update state to an update engine. create() checks the bundle's settings, then makes a
 * driver and hands it to the engine factory as the receiver of events. Calls from the update state
 * go straight to the engine, while the engine's events are translated into calls on the owner. The
 * owner is held weakly, so events that arrive after its end change no state.
 */
#include "app/updates/UpdateDriver.h"

#include "app/updates/AppDistribution.h"
#include "app/updates/AppUpdates.h"
#include "platform/coding/Base64.h"
#include "shared/automation/AutomationBundle.h"

#include <QMetaObject>

namespace quillmark {

namespace {
constexpr qsizetype kPublicKeyBytes = 32;
}

UpdateFrameworkFactory defaultUpdateFrameworkFactory() {
  return [](const UpdateConfiguration&, UpdateFrameworkEvents&) {
    return std::unique_ptr<UpdateFramework>();
  };
}

QString UpdateDriver::configurationError() {
  return QStringLiteral("Updates are not configured for this build.");
}

std::optional<UpdateConfiguration> UpdateDriver::configuration(const KeyedValue& infoDictionary) {
  const KeyedValue* feed = infoDictionary.find(feedURLKey);
  // A missing entry and one of another type are treated alike: there is no configuration, and the
  // caller reports a single error text.
  if (!feed || !feed->isString()) return std::nullopt;
  const auto feedURL = AppDistribution::validatedWebURL(&feed->asString());
  if (!feedURL) return std::nullopt;
  const KeyedValue* key = infoDictionary.find(publicKeyKey);
  if (!key || !key->isString()) return std::nullopt;
  const auto decoded = decodeBase64(key->asString());
  // The length is checked after decoding: 44 Base64 characters ending in one "=" give 32 bytes and
  // pass, while a key that decodes to 31 or 33 bytes is refused.
  if (!decoded || decoded->size() != kPublicKeyBytes) return std::nullopt;
  return UpdateConfiguration{feedURL->toString(), *decoded};
}

UpdateDriver::UpdateDriver(AppUpdates* owner) : m_owner(owner) {}

Expected<std::unique_ptr<UpdateDriver>, QString> UpdateDriver::create(
    AppUpdates* owner, const KeyedValue& infoDictionary, const UpdateFrameworkFactory& factory) {
  const auto settings = configuration(infoDictionary);
  if (!settings || AppDistribution::updatesDisabled || !factory)
    return unexpected(configurationError());
  // The driver comes first because the factory needs its event receiver. It lives on the heap, so
  // the reference given to the engine stays valid when the pointer is moved to the caller.
  std::unique_ptr<UpdateDriver> driver(new UpdateDriver(owner));
  // Made without starting: no check runs before start() succeeds.
  driver->m_framework = factory(*settings, driver->events());
  // A driver without an engine is not handed out; the forwarding methods below rely on this and
  // use m_framework without a test.
  if (!driver->m_framework) return unexpected(configurationError());
  return driver;
}

Expected<std::unique_ptr<UpdateDriver>, QString> UpdateDriver::create(AppUpdates* owner) {
  const auto bundle = AutomationBundle::main();
  // Without a bundle an empty dictionary is passed, which configuration() refuses, so this case
  // ends in the same error as a missing key.
  return create(owner, bundle ? bundle->infoDictionary : KeyedValue::dictionary());
}

bool UpdateDriver::canCheckForUpdates() const {
  return m_framework->canCheckForUpdates();
}
bool UpdateDriver::automaticallyChecksForUpdates() const {
  return m_framework->automaticallyChecksForUpdates();
}
void UpdateDriver::setAutomaticallyChecksForUpdates(bool value) {
  m_framework->setAutomaticallyChecksForUpdates(value);
}
bool UpdateDriver::automaticallyDownloadsUpdates() const {
  return m_framework->automaticallyDownloadsUpdates();
}
void UpdateDriver::setAutomaticallyDownloadsUpdates(bool value) {
  m_framework->setAutomaticallyDownloadsUpdates(value);
}
bool UpdateDriver::allowsAutomaticUpdates() const {
  return m_framework->allowsAutomaticUpdates();
}
Expected<void, QString> UpdateDriver::start() {
  return m_framework->startUpdater();
}
void UpdateDriver::checkForUpdates() {
  m_framework->checkForUpdates();
}
void UpdateDriver::checkForUpdatesInBackground() {
  m_framework->checkForUpdatesInBackground();
}

bool UpdateDriver::supportsGentleScheduledUpdateReminders() {
  return true;
}

bool UpdateDriver::shouldShowScheduledUpdate(const UpdateItem& update) {
  // Critical and information-only updates answer true; an ordinary scheduled update answers false,
  // which leaves it to the application's reminder.
  return update.critical || update.informationOnly;
}

void UpdateDriver::willHandleShowingUpdate(bool engineShowsIt, const UpdateItem& update) {
  // An update the engine shows itself gets no notice, or the user would be told of it twice.
  if (engineShowsIt || !m_owner) return;
  m_owner->noteAvailableUpdate(QString::fromStdString(update.displayVersion),
                               QString::fromStdString(update.versionString));
}

void UpdateDriver::willFinishUpdateSession() {
  // Drops the notice and the install block along with the session they belong to.
  if (m_owner) m_owner->resetSession();
}

bool UpdateDriver::willInstallUpdateOnQuit(const UpdateItem& update,
                                           std::function<void()> installNow) {
  if (m_owner)
    m_owner->noteReadyToInstall(QString::fromStdString(update.displayVersion),
                                QString::fromStdString(update.versionString),
                                std::move(installNow));
  // The application takes the installation over, with or without its state.
  return true;
}

void UpdateDriver::didAbort(const QString&) {
  if (!m_owner) return;
  // Both calls are needed: the first withdraws the request to reopen the editor, the second drops
  // the notice and the install block, which the first leaves in place.
  m_owner->updateAborted();
  m_owner->resetSession();
}

void UpdateDriver::willRelaunch() {
  // The hook is optional, so an unset one is skipped; calling an empty std::function would throw.
  if (m_owner && m_owner->willRelaunch) m_owner->willRelaunch();
}

void UpdateDriver::propertiesChanged() {
  // May arrive on any thread: the post happens on the owner's, if it lives.
  if (!m_owner) return;
  // Queued even when already on the owner's thread, so observers run after this engine call has
  // returned. Qt discards the call if the owner is destroyed before it is delivered.
  QMetaObject::invokeMethod(
      m_owner.data(),
      [owner = m_owner] {
        if (owner) owner->postChange();
      },
      Qt::QueuedConnection);
}

}  // namespace quillmark
