#pragma once

// The desktop's settings portal (org.freedesktop.portal.Settings on the
// session bus): the few values the appearance and accessibility providers
// read, and a signal when one of them changes. Without a session bus or a
// portal every read answers none. A portal that is still starting (the bus
// activates it on the first call, which takes a second or more) answers
// later: the read answers none at once, and the value, once it comes, is
// announced as a change. Main thread only.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace quillmark {

class DesktopPortal : public QObject {
  Q_OBJECT

 public:
  static DesktopPortal& shared();

  // The value under namespace and key, unwrapped from its D-Bus variants.
  std::optional<QVariant> read(const QString& settingsNamespace, const QString& key);

 signals:
  void settingChanged(const QString& settingsNamespace, const QString& key, const QVariant& value);

 private:
  DesktopPortal();
  void watchChanges(QDBusConnection& bus);
  void readLater(const QString& settingsNamespace, const QString& key);

 private slots:
  void onSettingChanged(const QString& settingsNamespace, const QString& key,
                        const QDBusVariant& value);

 private:
  // Set once the change signal is connected; until then each read tries again.
  bool m_connected = false;
  // Reads that are waiting for a portal still starting, one per setting.
  QSet<QString> m_pending;
};

}  // namespace quillmark
