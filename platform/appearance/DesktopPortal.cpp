#include "platform/appearance/DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>

namespace quillmark {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
// A portal that does not answer quickly must not hold up the first paint.
constexpr int kTimeoutMilliseconds = 250;
// How long a portal that is starting is waited for in the background.
constexpr int kLateTimeoutMilliseconds = 30000;

// Read answers a variant holding a variant; SettingChanged a single one.
QVariant unwrap(QVariant value) {
  for (int depth = 0; depth < 4; ++depth) {
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
      value = value.value<QDBusVariant>().variant();
    } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
      QDBusVariant inner;
      value.value<QDBusArgument>() >> inner;
      value = inner.variant();
    } else {
      break;
    }
  }
  return value;
}

}  // namespace

DesktopPortal& DesktopPortal::shared() {
  static DesktopPortal* portal = new DesktopPortal();
  return *portal;
}

DesktopPortal::DesktopPortal() = default;

void DesktopPortal::watchChanges(QDBusConnection& bus) {
  if (m_connected) return;
  // The slot's variant argument is matched by its type's name, which is
  // known only once the type is registered; without it the connection
  // fails and no change is ever heard.
  qRegisterMetaType<QDBusVariant>();
  // The match follows the portal's name, whoever owns it now or later.
  m_connected = bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<QVariant> DesktopPortal::read(const QString& settingsNamespace, const QString& key) {
  // A bus not reachable yet is asked again at the next read.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  watchChanges(bus);
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  call << settingsNamespace << key;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMilliseconds);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    return unwrap(reply.arguments().first());
  }
  // Only a portal that has not answered yet is asked again; one that said
  // it has no such setting, or no portal on the bus, is taken at its word.
  if (reply.type() == QDBusMessage::ErrorMessage &&
      reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")) {
    readLater(settingsNamespace, key);
  }
  return std::nullopt;
}

void DesktopPortal::readLater(const QString& settingsNamespace, const QString& key) {
  const QString setting = settingsNamespace + QChar(u'\n') + key;
  if (m_pending.contains(setting)) return;
  m_pending.insert(setting);
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  call << settingsNamespace << key;
  auto* watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(call, kLateTimeoutMilliseconds), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, setting, settingsNamespace, key] {
            watcher->deleteLater();
            m_pending.remove(setting);
            const QDBusMessage reply = watcher->reply();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
            emit settingChanged(settingsNamespace, key, unwrap(reply.arguments().first()));
          });
}

void DesktopPortal::onSettingChanged(const QString& settingsNamespace, const QString& key,
                                     const QDBusVariant& value) {
  emit settingChanged(settingsNamespace, key, unwrap(value.variant()));
}

}  // namespace quillmark
