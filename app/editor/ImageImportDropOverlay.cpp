/*
 * Paints a translucent drop hint over a widget's whole area and, separately, shows warning alerts.
 * The flag given at construction picks the wording; each repaint asks title(), message() and
 * detail() for it and draws the three lines around the card's centre. The widget starts hidden, so
 * nothing appears until it is shown. The alert function shares no state with the overlay.
 */
#include "app/editor/ImageImportDropOverlay.h"

#include "app/chrome/ChromeText.h"
#include "platform/window/WindowSheets.h"

#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>

namespace quillmark {

ImageImportDropOverlay::ImageImportDropOverlay(bool replacesCurrentImage, QWidget* parent)
    : QWidget(parent), m_replaces(replacesCurrentImage) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

QString ImageImportDropOverlay::title() const {
  return QStringLiteral("Drop image or PDF here");
}

QString ImageImportDropOverlay::message() const {
  return m_replaces ? QStringLiteral("Release to replace the current image.")
                    : QStringLiteral("Release to open it.");
}

// Empty when nothing is replaced; paintEvent still draws it, and the two lines above keep their
// places.
QString ImageImportDropOverlay::detail() const {
  return m_replaces ? QStringLiteral("You can undo this change.") : QString();
}

void ImageImportDropOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), QColor(10, 20, 40, 110));
  // A 400 by 300 widget gets a 352 by 252 card.
  const QRectF card = QRectF(rect()).adjusted(24, 24, -24, -24);
  QPainterPath outline;
  outline.addRoundedRect(card, 18, 18);
  QPen dashed(QColor(255, 255, 255, 200), 2, Qt::DashLine);
  painter.setPen(dashed);
  painter.setBrush(QColor(255, 255, 255, 28));
  painter.drawPath(outline);

  painter.setFont(systemFont(20, QFont::DemiBold));
  painter.setPen(Qt::white);
  const QPointF centre = card.center();
  // Measured from the centre, the rows run from -44 to -12, -4 to 18 and 20 to 42, so they do not
  // overlap.
  painter.drawText(QRectF(card.left(), centre.y() - 44, card.width(), 32), Qt::AlignCenter,
                   title());
  painter.setFont(systemFont(13));
  painter.drawText(QRectF(card.left(), centre.y() - 4, card.width(), 22), Qt::AlignCenter,
                   message());
  painter.setPen(QColor(255, 255, 255, 180));
  painter.drawText(QRectF(card.left(), centre.y() + 20, card.width(), 22), Qt::AlignCenter,
                   detail());
}

void showAlert(const QString& message, QWidget* window) {
  auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillmark"),
                                QStringLiteral("Quillmark"), QMessageBox::Ok, window);
  alert->setInformativeText(message);
  // The box deletes itself once closed; without a window it has no parent to do so.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  if (window) {
    WindowSheets::begin(*window, *alert);
  } else {
    alert->setWindowModality(Qt::ApplicationModal);
    alert->show();
  }
}

}  // namespace quillmark
