/*
 * Formats a byte count in decimal units, with no decimals for KB, one for MB and two from GB up.
 */
#include "app/editor/output/ByteCountFormat.h"

#include <cmath>

namespace quillmark {

QString formatFileByteCount(std::int64_t bytes) {
  if (bytes <= 0) return QStringLiteral("Zero KB");
  if (bytes == 1) return QStringLiteral("1 byte");
  if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = double(bytes) / 1000;
  int unit = 0;
  // A value that would round up to 1,000 moves to the next unit.
  while (unit < 5) {
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    const double scale = std::pow(10.0, decimals);
    // 999,950 bytes are 999.95 KB, which rounds to 1000, so the loop moves on to 0.99995 MB and
    // the result is "1 MB"; 999,499 bytes stay at "999 KB".
    if (std::round(value * scale) / scale < 1000) break;
    value /= 1000;
    ++unit;
  }
  const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
  QString number = QString::number(value, 'f', decimals);
  // "2.0 MB" reads as "2 MB".
  if (decimals > 0) {
    while (number.endsWith(u'0')) number.chop(1);
    if (number.endsWith(u'.')) number.chop(1);
  }
  return number + u' ' + QLatin1String(units[unit]);
}

}  // namespace quillmark
