#pragma once

// The little key cap a dock button shows with its single-key shortcut.

#include <QSizeF>
#include <QString>

class QFont;
class QPainter;
class QRectF;

namespace quillmark {

struct KeycapBadge {
  QString key;
  bool selected = false;
  bool enabled = true;

  bool operator==(const KeycapBadge&) const = default;

  static constexpr QSizeF size{14, 14};
  // The bold system font at 8.5 points, made once.
  static const QFont& font();
  // Into a 14 × 14 rect of the painter.
  static void draw(QPainter& painter, const KeycapBadge& badge, const QRectF& rect);
};

}  // namespace quillmark
