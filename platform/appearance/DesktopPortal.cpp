#include "platform/appearance/DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace quillmark {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
// A portal that does not answer quickly must not hold up the first paint.
constexpr int kTimeoutMilliseconds = 250;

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

bool DesktopPortal::connectOnce() {
  if (m_tried) return m_available;
  m_tried = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  m_available = bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  return m_available;
}

std::optional<QVariant> DesktopPortal::read(const QString& settingsNamespace, const QString& key) {
  if (!connectOnce()) return std::nullopt;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  call << settingsNamespace << key;
  const QDBusMessage reply =
      QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMilliseconds);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  return unwrap(reply.arguments().first());
}

void DesktopPortal::onSettingChanged(const QString& settingsNamespace, const QString& key,
                                     const QDBusVariant& value) {
  emit settingChanged(settingsNamespace, key, unwrap(value.variant()));
}

}  // namespace quillmark
