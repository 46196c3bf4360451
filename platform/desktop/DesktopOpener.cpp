#include "platform/desktop/DesktopOpener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace quillmark::DesktopOpener {

namespace {

bool hasSchemeHandler(const QString& scheme) {
  // Scheme names are letters, digits, "+", "-" and "."; anything else is not asked about.
  for (QChar character : scheme) {
    if (!character.isLetterOrNumber() && character != u'+' && character != u'-' &&
        character != u'.') {
      return false;
    }
  }
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QStringLiteral("x-scheme-handler/") + scheme});
  if (!query.waitForFinished(2000) || query.exitCode() != 0) return false;
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool openURL(const QUrl& url) {
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("file")) {
    if (!QFileInfo::exists(url.toLocalFile())) return false;
  } else if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https") &&
             scheme != QStringLiteral("mailto") && !hasSchemeHandler(scheme)) {
    return false;
  }
  return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

bool reveal(const QString& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  return bus.send(call);
}

QString bundlePath() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
}

}  // namespace quillmark::DesktopOpener
