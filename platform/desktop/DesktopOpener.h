#pragma once

// Opening URLs and revealing files through the desktop, never a shell: the
// desktop's handler (xdg-open) with the URL as its one argument, and the file
// manager's FileManager1 interface over D-Bus.

#include <QString>
#include <QUrl>

namespace quillmark::DesktopOpener {

// Starts the handler when one can take the URL: web and mail links, files
// that exist, and schemes that have a registered handler. False otherwise.
bool openURL(const QUrl& url);

// Selects the file or folder in a file-manager window; false when no file
// manager answers on the session bus.
bool reveal(const QString& path);

// The application's bundle folder (<bundle>/Contents/MacOS/<program>).
QString bundlePath();

}  // namespace quillmark::DesktopOpener
