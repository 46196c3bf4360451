#include "platform/text/TextAttributes.h"

#include "platform/geometry/Size.h"

#include <QString>
#include <QStringBuilder>

#include <charconv>
#include <cmath>

namespace quillmark {

std::optional<double> layoutFontSize(double fontSize) {
  if (!std::isfinite(fontSize) || fontSize <= 0) return std::nullopt;
  return std::min(fontSize, maximumTextLayoutFontSize);
}

QString shortestNumberText(double value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  QString text = QString::fromLatin1(buffer, result.ptr - buffer);
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

namespace {

// Free-form strings carry their length, so no text can pass for other fields.
QString counted(const QString& text) {
  return QString::number(text.size()) % u':' % text;
}

QString colorText(const std::optional<TextColor>& color) {
  if (!color) return QStringLiteral("~");
  return shortestNumberText(color->r) % u',' % shortestNumberText(color->g) % u',' %
         shortestNumberText(color->b) % u',' % shortestNumberText(color->a);
}

// The face by its PostScript name and traits, and by the file it comes from:
// the same PostScript name can name copies in two formats.
QString faceText(const std::optional<FontFace>& face) {
  if (!face) return QStringLiteral("~default");
  return counted(face->postScriptName) % u'-' % QString::number(face->weight) % u'-' %
         (face->italic ? u'i' : u'r') % u'-' % counted(face->file) % u'#' %
         QString::number(face->index);
}

QString spacingText(const TextLineSpacing& spacing) {
  return shortestNumberText(spacing.lineHeightMultiple) % u',' %
         shortestNumberText(spacing.minimumLineHeight) % u',' %
         shortestNumberText(spacing.maximumLineHeight);
}

}  // namespace

QString textFrameKey(const QString& text, const TextAttributes& attributes, const Size& container) {
  // The sRGB colour space is the only one used; its name is kept in the key
  // so that a second space could not collide.
  const QString colorSpace = attributes.foreground ? QStringLiteral("sRGB") : QStringLiteral("~");
  return counted(text) % u'-' % faceText(attributes.face) % u'-' %
         shortestNumberText(attributes.fontSize) % u'-' % shortestNumberText(container.width) %
         u'-' % shortestNumberText(container.height) % u'-' %
         shortestNumberText(attributes.outlineWidth) % u'-' %
         (attributes.underline ? QStringLiteral("true") : QStringLiteral("false")) % u'-' %
         QString::number(static_cast<int>(attributes.alignment)) % u'-' %
         spacingText(attributes.lineSpacing) % u'-' % colorSpace % u'-' %
         colorText(attributes.foreground) % u'-' % colorText(attributes.strokeColor);
}

QString textSizeKey(const QString& text, const TextAttributes& attributes, double widthConstraint) {
  return counted(text) % u'-' % faceText(attributes.face) % u'-' %
         shortestNumberText(attributes.fontSize) % u'-' %
         QString::number(static_cast<int>(attributes.alignment)) % u'-' %
         spacingText(attributes.lineSpacing) % u'-' % shortestNumberText(widthConstraint);
}

}  // namespace quillmark
