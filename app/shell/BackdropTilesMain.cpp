// Writes the gallery tiles' renditions of the backdrop images: each image of
// the source folder decoded at the renderer's tile size, as the renderer
// would decode it, so opening a gallery reads a few small files.
//   quillmark-backdrop-tiles <image folder> <tile folder>

#include "app/render/BackdropDrawing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 3) {
    std::fprintf(stderr, "usage: quillmark-backdrop-tiles <image folder> <tile folder>\n");
    return 2;
  }
  if (!QDir().mkpath(arguments[2])) {
    std::fprintf(stderr, "quillmark-backdrop-tiles: cannot make %s\n", qPrintable(arguments[2]));
    return 1;
  }
  const QFileInfoList images =
      QDir(arguments[1]).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  for (const QFileInfo& file : images) {
    const std::optional<QImage> tile = quillmark::CompositionRenderer::loadBackdropImage(
        arguments[1], file.completeBaseName(), std::nullopt,
        quillmark::CompositionRenderer::tileRenditionSize);
    const QString target = arguments[2] + QLatin1Char('/') + file.fileName();
    // The artworks are opaque; a tile without alpha is a third smaller.
    if (!tile || !tile->convertToFormat(QImage::Format_RGB32).save(target, "png")) {
      std::fprintf(stderr, "quillmark-backdrop-tiles: cannot write %s\n", qPrintable(target));
      return 1;
    }
  }
  return 0;
}
