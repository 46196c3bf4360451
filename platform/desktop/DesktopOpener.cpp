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
  return openURLReportingFailure(url, {});
}

bool openURLReportingFailure(const QUrl& url, std::function<void()> failed) {
  const auto refuse = [&failed] {
    if (failed) failed();
    return false;
  };
  if (!url.isValid() || url.scheme().isEmpty()) return refuse();
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("file")) {
    if (!QFileInfo::exists(url.toLocalFile())) return refuse();
  } else if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https") &&
             scheme != QStringLiteral("mailto") && !hasSchemeHandler(scheme)) {
    return refuse();
  }
  // Watched to its end for its exit status. It holds no pipe of ours (its
  // diagnostics go to our standard error), so it outlives this process
  // unharmed; the object is never destroyed while it runs, which would kill it.
  auto* process = new QProcess;
  process->setProgram(QStringLiteral("xdg-open"));
  process->setArguments({url.toString(QUrl::FullyEncoded)});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QObject::connect(process, &QProcess::finished, process,
                   [process, failed](int exitCode, QProcess::ExitStatus status) {
                     process->deleteLater();
                     if ((exitCode != 0 || status != QProcess::NormalExit) && failed) failed();
                   });
  process->start();
  if (!process->waitForStarted(30'000)) {
    // Still starting: its end is reported as above.
    if (process->state() != QProcess::NotRunning) return true;
    // Never started: nothing runs, so nothing is killed.
    delete process;
    return refuse();
  }
  return true;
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
