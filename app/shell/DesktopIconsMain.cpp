// Writes the application icon into an icon theme folder at the sides desktops
// show it, from the same icon file and by the same scaling as the windows'
// icons, so menus, docks and window lists all show one picture.
//   quillmark-desktop-icons <AppIcon.icns> <theme folder> <icon name>

#include "app/chrome/AppBrandIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 4) {
    std::fprintf(stderr, "usage: quillmark-desktop-icons <icon file> <theme folder> <name>\n");
    return 2;
  }
  const QImage artwork = quillmark::AppBrandIcon::load(arguments[1]).image;
  if (artwork.isNull()) {
    std::fprintf(stderr, "quillmark-desktop-icons: cannot read %s\n", qPrintable(arguments[1]));
    return 1;
  }
  for (const int side : quillmark::AppBrandIcon::desktopSides) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments[2]).arg(side);
    const QString file = QStringLiteral("%1/%2.png").arg(folder, arguments[3]);
    if (!QDir().mkpath(folder) ||
        !quillmark::AppBrandIcon::desktopImage(artwork, side).save(file, "PNG")) {
      std::fprintf(stderr, "quillmark-desktop-icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
