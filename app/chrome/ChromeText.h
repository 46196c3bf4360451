#pragma once

// Text as the kit draws it: the system font at a size in points (as the
// desktop's logical pixels), measured and drawn from a top-left origin.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QColor;
class QPainter;

namespace quillmark {

// The system font (Inter here) at `points` and weight.
QFont systemFont(double points, QFont::Weight weight = QFont::Normal);
// For read-outs whose digits must not shift as they change: a sans face whose
// plain digits are tabular (Inter's are proportional), at the same logical size.
QFont monospacedDigitSystemFont(double points, QFont::Weight weight = QFont::Normal);
// The width of the text and the height of its line.
QSizeF measureText(const QString& text, const QFont& font);
// One line whose line box starts at `topLeft`.
void drawText(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
              QPointF topLeft);
// Wrapped by words into `rect`, top-aligned, clipped to it.
void drawWrappedText(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
                     const QRectF& rect, Qt::Alignment alignment = Qt::AlignLeft);

}  // namespace quillmark
