#pragma once

// The desktop's applications for a kind of file, as GIO knows them from the
// .desktop entries and mimeapps.list files of the XDG folders: the default
// one (what "Open in Preview" opens images with) and the others (the share
// menu's services). Launching hands the files to the application's command
// line as arguments; no shell ever sees them.

#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillmark::DesktopApplications {

struct Application {
  QString id;    // the .desktop file's name, "org.example.Viewer.desktop"
  QString name;  // as the desktop shows it
  QString iconName;

  bool operator==(const Application&) const = default;
  QIcon icon() const;
};

// The default application for `mimeType` ("image/png"), if any.
std::optional<Application> defaultApplication(const QString& mimeType);
// Every application that opens `mimeType`, the default first; each once.
std::vector<Application> applications(const QString& mimeType);

// Opens the local files with the application; an error text on failure
// (the application is gone, or could not be started).
std::optional<QString> launch(const Application& application, const QStringList& files);

}  // namespace quillmark::DesktopApplications
