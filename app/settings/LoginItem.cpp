#include "app/settings/LoginItem.h"

#include "platform/files/AtomicWrite.h"
#include "platform/files/FileRemoval.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace quillmark {

namespace {

constexpr char kEntryName[] = "com.torvanel.quillmark.desktop";

// The program as one quoted argument of an Exec line: the characters the
// desktop-entry rules reserve inside quotes are escaped, then every
// backslash again for the string value; "%" would start a field code.
QString quotedExec(const QString& program) {
  QString quoted;
  for (const QChar character : program) {
    if (character == QLatin1Char('"') || character == QLatin1Char('`') ||
        character == QLatin1Char('$') || character == QLatin1Char('\\')) {
      quoted.append(QLatin1Char('\\'));
    }
    quoted.append(character);
  }
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

LoginItem::LoginItem(std::filesystem::path folder, QString program)
    : m_folder(std::move(folder)), m_program(std::move(program)) {
  if (m_program.isEmpty() && QCoreApplication::instance()) {
    m_program = QCoreApplication::applicationFilePath();
  }
}

std::filesystem::path LoginItem::defaultFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::filesystem::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "") / ".config" / "autostart";
}

std::filesystem::path LoginItem::entryPath() const {
  return m_folder / kEntryName;
}

LoginItem::Status LoginItem::status() const {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(entryPath(), error))
             ? Status::enabled
             : Status::notRegistered;
}

Expected<QByteArray, QString> LoginItem::entryContents(const QString& program) {
  if (program.isEmpty() || !program.startsWith(QLatin1Char('/'))) {
    return unexpected(
        QStringLiteral("Quillmark could not find its own program to start at login."));
  }
  // A line break would end the Exec line and start a key of its own.
  for (const QChar character : program) {
    if (character.category() == QChar::Other_Control) {
      return unexpected(
          QStringLiteral("Quillmark cannot start at login from a folder whose name holds control "
                         "characters."));
    }
  }
  const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quillmark\nExec=") +
                       quotedExec(program) +
                       QStringLiteral("\nX-GNOME-Autostart-enabled=true\nNoDisplay=true\n");
  return text.toUtf8();
}

Expected<void, QString> LoginItem::registerItem() {
  const Expected<QByteArray, QString> contents = entryContents(m_program);
  if (!contents) return unexpected(contents.error());
  if (!QDir().mkpath(QString::fromStdString(m_folder.string()))) {
    return unexpected(QStringLiteral("The autostart folder could not be created."));
  }
  const Expected<void, FileError> written = writeFileAtomically(entryPath(), *contents);
  if (!written) return unexpected(QString::fromStdString(written.error().message));
  return {};
}

Expected<void, QString> LoginItem::unregisterItem() {
  if (status() == Status::notRegistered) return {};
  const auto removed = removeFile(entryPath());
  if (!removed) return unexpected(QString::fromStdString(removed.error().message));
  return {};
}

}  // namespace quillmark
