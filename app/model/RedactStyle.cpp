#include "app/model/RedactStyle.h"

#include "app/model/Clamping.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

namespace quillmark::RedactStyle {

namespace {

bool isControl(char32_t codePoint) {
  const QChar::Category category = QChar::category(codePoint);
  return category == QChar::Other_Control || category == QChar::Other_Format;
}

}  // namespace

double clampedPatternSize(double size) {
  return clampedNumber(size, 0, 1, defaultPatternSize);
}

double clampedTextSize(double size) {
  return clampedNumber(size, minimumTextSize, maximumTextSize, defaultTextSize);
}

QString sanitizedLabelText(const QString& text) {
  QString result;
  result.reserve(text.size());
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  int kept = 0;
  while (kept < maximumLabelLength) {
    const qsizetype end = graphemes.toNextBoundary();
    if (end < 0) break;
    const QString cluster = text.mid(start, end - start);
    start = end;
    ++kept;
    // Controls are replaced where they stand on their own or lead a cluster
    // (CR LF gives two spaces); joiners and tags that extend a visible
    // character, as inside an emoji sequence, stay with it.
    const QList<uint> codePoints = cluster.toUcs4();
    const bool leadingControl = !codePoints.isEmpty() && isControl(codePoints.front());
    if (!leadingControl) {
      result.append(cluster);
      continue;
    }
    for (uint codePoint : codePoints) {
      if (isControl(codePoint)) {
        result.append(QLatin1Char(' '));
      } else {
        const char32_t scalar = codePoint;
        result.append(QString::fromUcs4(&scalar, 1));
      }
    }
  }
  return result;
}

}  // namespace quillmark::RedactStyle
