#include "platform/symbols/SymbolRegistry.h"

#include "platform/symbols/SymbolEntry.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace quillmark {

namespace {

QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const SymbolEntry* findEntry(const QString& name) {
  if (name.isEmpty()) return nullptr;
  const QByteArray utf8 = name.toUtf8();
  const std::string_view key(utf8.constData(), static_cast<size_t>(utf8.size()));
  for (const SymbolEntry& entry : symbolTable()) {
    if (entry.name == key) return &entry;
  }
  return nullptr;
}

}  // namespace

QString SymbolRegistry::defaultFolder() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../Resources/Symbols"));
}

SymbolRegistry::SymbolRegistry(QString folder) : m_folder(std::move(folder)) {}

QStringList SymbolRegistry::names() {
  QStringList names;
  names.reserve(static_cast<qsizetype>(symbolTable().size()));
  for (const SymbolEntry& entry : symbolTable()) names.push_back(toQString(entry.name));
  return names;
}

bool SymbolRegistry::contains(const QString& name) {
  return findEntry(name) != nullptr;
}

QString SymbolRegistry::svgPath(const QString& name) const {
  const SymbolEntry* entry = findEntry(name);
  if (!entry) return {};
  return QDir(m_folder).filePath(toQString(entry->file));
}

QImage SymbolRegistry::image(const QString& name, const QSize& pixelSize,
                             const QColor& tint) const {
  if (pixelSize.width() < 1 || pixelSize.height() < 1 || pixelSize.width() > maximumSide ||
      pixelSize.height() > maximumSide) {
    return {};
  }
  const QString path = svgPath(name);
  if (path.isEmpty()) return {};
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};

  QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  QSizeF drawn = renderer.viewBoxF().size();
  if (drawn.isEmpty()) drawn = QSizeF(pixelSize);
  drawn.scale(QSizeF(pixelSize), Qt::KeepAspectRatio);
  const QRectF target(
      QPointF((pixelSize.width() - drawn.width()) / 2, (pixelSize.height() - drawn.height()) / 2),
      drawn);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, target);
  // The icons draw in "currentColor"; the tint replaces whatever colour that
  // became and keeps only the coverage.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), tint);
  painter.end();
  return image;
}

}  // namespace quillmark
