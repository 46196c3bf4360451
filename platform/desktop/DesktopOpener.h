#pragma once

// Opening URLs and revealing files through the desktop, never a shell: the
// desktop's handler (xdg-open) with the URL as its one argument, and the file
// manager's FileManager1 interface over D-Bus.

#include <QString>
#include <QUrl>

#include <functional>

namespace quillmark::DesktopOpener {

// Starts the handler when one can take the URL: web and mail links, files
// that exist, and schemes that have a registered handler. False otherwise.
bool openURL(const QUrl& url);

// openURL that also calls `failed`, on this thread, when nothing could be
// started or when the handler ends in failure (xdg-open finding no program
// for the URL says so only on standard error); a handler that keeps running
// has succeeded.
bool openURLReportingFailure(const QUrl& url, std::function<void()> failed);

// Selects the file or folder in a file-manager window; false when no file
// manager answers on the session bus.
bool reveal(const QString& path);

// The application's bundle folder (<bundle>/Contents/MacOS/<program>).
QString bundlePath();

}  // namespace quillmark::DesktopOpener
