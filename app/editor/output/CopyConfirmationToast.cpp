#include "app/editor/output/CopyConfirmationToast.h"

#include "app/chrome/ChromeText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace quillmark {

namespace {

QPointer<CopyConfirmationToast>& shown() {
  static QPointer<CopyConfirmationToast> toast;
  return toast;
}

constexpr int horizontalPadding = 22;
constexpr int cardHeight = 44;
constexpr int bottomMargin = 96;

}  // namespace

CopyConfirmationToast::CopyConfirmationToast(Appearance appearance)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowStaysOnTopHint),
      m_appearance(appearance) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle(text);
  setAccessibleName(text);
  const QFont label = systemFont(14, QFont::DemiBold);
  setFont(label);
  setFixedSize(QFontMetrics(label).horizontalAdvance(text) + 2 * horizontalPadding + 24,
               cardHeight);
}

CopyConfirmationToast* CopyConfirmationToast::current() {
  return shown().data();
}

CopyConfirmationToast* CopyConfirmationToast::show(QScreen* screen, Appearance appearance) {
  if (CopyConfirmationToast* previous = shown().data()) previous->close();
  if (!screen) screen = QGuiApplication::primaryScreen();
  auto* toast = new CopyConfirmationToast(appearance);
  if (screen) {
    const QRect area = screen->availableGeometry();
    toast->move(area.center().x() - toast->width() / 2,
                area.bottom() - bottomMargin - toast->height());
  }
  toast->QWidget::show();
  QTimer::singleShot(duration, toast, &QWidget::close);
  shown() = toast;
  return toast;
}

void CopyConfirmationToast::paintEvent(QPaintEvent*) {
  const bool dark = m_appearance == Appearance::dark;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(card, card.height() / 2, card.height() / 2);
  painter.fillPath(path, dark ? QColor(44, 44, 46, 242) : QColor(255, 255, 255, 245));
  painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 38), 1));
  painter.drawPath(path);

  // A check mark before the text.
  const QColor accent(52, 199, 89);
  const QPointF mark(horizontalPadding + 7, card.center().y());
  painter.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(
      QPolygonF({mark + QPointF(-6, 0), mark + QPointF(-2, 4.5), mark + QPointF(6, -5)}));

  painter.setPen(dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 220));
  painter.drawText(rect().adjusted(horizontalPadding + 24, 0, -horizontalPadding, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace quillmark
