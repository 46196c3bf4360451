#pragma once

// The desktop's settings portal (org.freedesktop.portal.Settings on the
// session bus): the few values the appearance and accessibility providers
// read, and a signal when one of them changes. Without a session bus or a
// portal every read answers none. Main thread only.

#include <QDBusVariant>
#include <QObject>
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
  bool connectOnce();

 private slots:
  void onSettingChanged(const QString& settingsNamespace, const QString& key,
                        const QDBusVariant& value);

 private:
  bool m_tried = false;
  bool m_available = false;
};

}  // namespace quillmark
