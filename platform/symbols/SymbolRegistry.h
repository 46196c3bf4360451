#pragma once

// System symbol names, as the rest of the system uses them, drawn from the
// vendored SVG icons of the Symbols folder: rendered at a pixel size and
// tinted with one colour. An unknown name draws nothing. Safe to use from any
// thread: nothing is shared between calls.

#include <QString>
#include <QStringList>

class QColor;
class QImage;
class QSize;

namespace quillmark {

class SymbolRegistry {
 public:
  // <application folder>/../Resources/Symbols, the bundle layout.
  static QString defaultFolder();

  explicit SymbolRegistry(QString folder = defaultFolder());

  const QString& folder() const { return m_folder; }

  // Every symbol name of the table, in table order.
  static QStringList names();
  static bool contains(const QString& name);

  // The SVG file standing in for the symbol; empty for an unknown name.
  QString svgPath(const QString& name) const;

  // The symbol rendered into a transparent premultiplied image of that size,
  // centred and scaled to fit, every drawn pixel in the tint colour (its
  // coverage times the tint's alpha). A null image for an unknown name, a
  // missing or broken file, or a size outside 1...maximumSide.
  QImage image(const QString& name, const QSize& pixelSize, const QColor& tint) const;

  static constexpr int maximumSide = 4096;

 private:
  QString m_folder;
};

}  // namespace quillmark
