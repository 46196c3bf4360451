/*
 * Shows a content widget in a frameless window beside an anchor and does the closing that a popup
 * would otherwise do. showRelativeTo places the window by the size set earlier and filters the
 * whole application's events; deactivation, Escape or a press outside then calls close. Hiding the
 * window leads through hideEvent to finishClose, which removes the filter and tells the owner. The
 * m_shown flag ties this together, so onWillClose runs at most once per showing.
 */
#include "app/editor/options/PopoverHost.h"

#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmark {

namespace {

constexpr int gap = 4;

}  // namespace

// Not a Qt::Popup: a popup grabs the pointer, so a companion window (the
// colour panel) could not be used while it is open.
PopoverHost::PopoverHost(QWidget* parent)
    : RedrawsOnAppearanceChange(parent,
                                Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  resize(m_contentSize);
}

PopoverHost::~PopoverHost() {
  // A popover destroyed while shown still tells its owner it closed.
  if (m_shown) finishClose();
}

// The popover is the parent of its current content and deletes it with itself. Content that is
// replaced is only hidden and detached, so from then on the caller has to take care of it.
void PopoverHost::setContent(QWidget* content) {
  if (m_content == content) return;
  if (m_content) {
    layout()->removeWidget(m_content);
    m_content->hide();
    m_content->setParent(nullptr);
  }
  m_content = content;
  if (m_content) {
    m_content->setParent(this);
    layout()->addWidget(m_content);
    m_content->show();
  }
}

void PopoverHost::setContentSize(QSize size) {
  m_contentSize = size;
  setFixedSize(size);
}

QPoint PopoverHost::placement(const QRect& anchor, QSize size, const QRect& available,
                              PopoverEdge edge) {
  if (edge == PopoverEdge::left) {
    const int left = anchor.left() - gap - size.width();
    const int right = anchor.right() + 1 + gap;
    const bool fitsLeft = left >= available.left();
    const bool fitsRight = right + size.width() <= available.right() + 1;
    // The preferred side gives way only when the other one fits. With an anchor from x = 100 to
    // 149, a width of 200 and a screen starting at 0, the left position is -104, so the popover
    // goes to 154.
    int x = fitsLeft || !fitsRight ? left : right;
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. A popover wider than the screen is aligned to its left edge.
    x = std::clamp(x, available.left(),
                   std::max(available.left(), available.right() + 1 - size.width()));
    const int y = std::clamp(anchor.center().y() - size.height() / 2, available.top(),
                             std::max(available.top(), available.bottom() + 1 - size.height()));
    return QPoint(x, y);
  }
  const int x = std::clamp(anchor.center().x() - size.width() / 2, available.left(),
                           std::max(available.left(), available.right() + 1 - size.width()));
  const int below = anchor.bottom() + 1 + gap;
  const int above = anchor.top() - gap - size.height();
  const bool fitsBelow = below + size.height() <= available.bottom() + 1;
  const bool fitsAbove = above >= available.top();
  int y;
  if (edge == PopoverEdge::below) {
    y = fitsBelow || !fitsAbove ? below : above;
  } else {
    y = fitsAbove || !fitsBelow ? above : below;
  }
  // When neither side fits, the preferred one was kept above and is now moved onto the screen,
  // where it may cover the anchor.
  y = std::clamp(y, available.top(),
                 std::max(available.top(), available.bottom() + 1 - size.height()));
  return QPoint(x, y);
}

void PopoverHost::showRelativeTo(QWidget& anchor, const QRect& anchorRect, PopoverEdge edge) {
  m_anchor = &anchor;
  m_anchorRect = anchorRect;
  setFixedSize(m_contentSize);
  const QRect global(anchor.mapToGlobal(anchorRect.topLeft()), anchorRect.size());
  QScreen* screen = anchor.screen() ? anchor.screen() : QGuiApplication::primaryScreen();
  const QRect available =
      screen ? screen->availableGeometry() : QRect(global.topLeft(), QSize(4096, 4096));
  move(placement(global, m_contentSize, available, edge));
  // Set before show, because finishClose and the event filter do nothing while it is false.
  m_shown = true;
  qApp->installEventFilter(this);
  show();
  raise();
  activateWindow();
  // If the window did not become visible, the filter is removed and the owner is told at once.
  if (!isVisible()) finishClose();
}

void PopoverHost::performClose() {
  close();
}

void PopoverHost::finishClose() {
  if (!m_shown) return;
  // Cleared before the callback, so an owner that closes the popover again from there does not get
  // a second call.
  m_shown = false;
  qApp->removeEventFilter(this);
  if (onWillClose) onWillClose();
}

bool PopoverHost::eventFilter(QObject* watched, QEvent* event) {
  if (!m_shown) return false;
  if (event->type() == QEvent::ApplicationDeactivate) {
    close();
    return false;
  }
  // Qt also delivers a key press to the window object behind the widgets; the cast waits for the
  // delivery to a widget.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && qobject_cast<QWidget*>(watched)) {
    // Escape closes it wherever the keyboard focus is in this application.
    close();
    return true;
  }
  if (event->type() != QEvent::MouseButtonPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  const QWidget* window = widget->window();
  if (window == this || (isCompanionWindow && isCompanionWindow(*window))) return false;
  const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  // Worked out before close, since the owner's callback may change the anchor. Only a press inside
  // the anchor rectangle is swallowed; elsewhere it closes the popover and still reaches its
  // widget.
  const bool onAnchor =
      m_anchor && m_anchor->isVisible() && m_anchorRect.contains(m_anchor->mapFromGlobal(global));
  close();
  // The anchor's own click would open the popover again.
  return onAnchor;
}

void PopoverHost::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PopoverHost::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  finishClose();
}

void PopoverHost::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Square: without a compositor a popup window has no transparent corners.
  painter.fillRect(rect(), EditorPalette::panelFill().resolved());
  painter.setPen(QPen(EditorPalette::controlBorder().resolved(), 1));
  // The half pixel inset puts the one pixel line on whole pixels inside the window.
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace quillmark
