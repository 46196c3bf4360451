/*
 * Turns a window placement into a line of eight whole numbers and back, the parser refusing what
 * it cannot use. Rounding happens on the way out, so a frame with fractions comes back changed.
 */
#include "app/editor/import/WindowFrameString.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace quillmark {

QString WindowFrameString::format() const {
  const std::array<double, 8> numbers{frame.origin.x,
                                      frame.origin.y,
                                      frame.size.width,
                                      frame.size.height,
                                      screenVisibleFrame.origin.x,
                                      screenVisibleFrame.origin.y,
                                      screenVisibleFrame.size.width,
                                      screenVisibleFrame.size.height};
  QStringList parts;
  // Halves round away from zero, so 100.5 becomes 101. A size below 0.5 becomes 0, which parse()
  // refuses.
  for (double number : numbers) parts.append(QString::number(std::llround(number)));
  return parts.join(QLatin1Char(' '));
}

std::optional<WindowFrameString> WindowFrameString::parse(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != 8) return std::nullopt;
  std::array<double, 8> numbers{};
  for (int index = 0; index < 8; ++index) {
    bool ok = false;
    numbers[index] = parts[index].toDouble(&ok);
    if (!ok || !std::isfinite(numbers[index])) return std::nullopt;
  }
  const WindowFrameString result{Rect(numbers[0], numbers[1], numbers[2], numbers[3]),
                                 Rect(numbers[4], numbers[5], numbers[6], numbers[7])};
  // Indexes 2, 3, 6 and 7 are the widths and heights; origins may be zero or negative.
  if (!(numbers[2] > 0 && numbers[3] > 0 && numbers[6] > 0 && numbers[7] > 0)) return std::nullopt;
  return result;
}

}  // namespace quillmark
