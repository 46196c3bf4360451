#pragma once

// An image a control shows: a bitmap, a system symbol, or a drawing handler
// that runs each time the image is drawn (so dynamic colours inside it
// follow the appearance). A template image is drawn as a shape in one tint.
// Copies share the picture.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QColor;
class QPainter;
class QRectF;

namespace quillmark {

class SymbolRegistry;

class ControlImage {
 public:
  using Drawing = std::function<void(QPainter&, const QRectF&)>;

  ControlImage() = default;
  // A bitmap shown at `size` points (its pixel size when empty).
  static ControlImage fromImage(QImage image, QSizeF size = {});
  // A template image of the system symbol, `pointSize` points square; null
  // when the registry does not know the name.
  static ControlImage symbol(const QString& name, double pointSize);
  // A picture drawn by `drawing` into the rect it is given (y down).
  static ControlImage drawn(QSizeF size, Drawing drawing);

  bool isNull() const { return !m_picture; }
  QSizeF size() const;
  bool isTemplate() const;
  // A new image of the same picture with the flag set.
  ControlImage asTemplate(bool isTemplate) const;
  QString symbolName() const;
  QString accessibilityDescription() const;
  void setAccessibilityDescription(const QString& description);

  // Drawn as it is, faded by `fraction`.
  void draw(QPainter& painter, const QRectF& rect, double fraction = 1) const;
  // Drawn in one colour: the picture's coverage filled with `tint`
  // (source-atop over the picture in its own layer).
  void drawTinted(QPainter& painter, const QRectF& rect, const QColor& tint) const;

  bool operator==(const ControlImage& other) const { return m_picture == other.m_picture; }

 private:
  struct Picture;
  std::shared_ptr<Picture> m_picture;
};

// The registry the kit draws its symbols from; its folder may be moved
// (tests and the gallery use the source tree's).
SymbolRegistry& chromeSymbols();
void setChromeSymbolFolder(const QString& folder);

}  // namespace quillmark
