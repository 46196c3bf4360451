/*
 * Hosts controls in the editor's toolbar and paints the toolbar's own buttons, popups and brand
 * button. A host takes over a content widget, works out its width, centres it vertically and
 * repeats that on resize, reparenting and appearance change. It also decides where presses go: to
 * a drag handle if it holds one, otherwise up to the parent. Buttons and popups share
 * drawToolbarControl for their background, so their shape and shadow stay alike.
 */
#include "app/chrome/EditorToolbar.h"

#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/ImageDragHandle.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quillmark {

using namespace chrome;

namespace {

// The thin vertical line before a hosted control.
class ToolbarDivider : public RedrawsOnAppearanceChange<QWidget> {
 public:
  using RedrawsOnAppearanceChange::RedrawsOnAppearanceChange;

 protected:
  void paintEvent(QPaintEvent*) override {
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::separator().resolved());
  }
};

// Rounds up so that a fractional width is not cut short: 80.2 becomes 81. NaN and infinity become
// 0, as converting them to int is undefined.
int ceilToInt(double value) {
  return std::isfinite(value) ? static_cast<int>(std::ceil(value)) : 0;
}

}  // namespace

// With a divider the inset is 12 whatever leadingInset says. The first size uses the plain control
// width; sizeHint() reports any extra width the content needs. The tooltip is copied once, so
// later changes to the content's tooltip do not reach the host.
EditorToolbarHost::EditorToolbarHost(QWidget* content, bool showsDivider,
                                     std::optional<double> horizontalContentPadding,
                                     QSizeF controlDimensions, double leadingInset, QWidget* parent)
    : QWidget(parent),
      m_content(content),
      m_controlDimensions(controlDimensions),
      m_leadingInset(showsDivider ? 12 : leadingInset),
      m_horizontalContentPadding(horizontalContentPadding) {
  if (showsDivider) m_divider = new ToolbarDivider(this);
  resize(ceilToInt(m_leadingInset + controlDimensions.width()), static_cast<int>(hostHeight));
  if (m_content) {
    m_content->setParent(this);
    setToolTip(m_content->toolTip());
  }
  applyContentAppearance();
  layoutContent();
}

// The control width is a minimum, and the content's own size counts only for a button with padding
// set. With padding 24 and a minimum of 80, a button hinting 70 gets 94, while one hinting 40 gets
// 80 rather than 64. A negative hint counts as 0.
double EditorToolbarHost::contentWidth() const {
  const auto* button = qobject_cast<const QAbstractButton*>(m_content);
  if (m_horizontalContentPadding && button) {
    const double natural = button->sizeHint().width();
    return std::max(*m_horizontalContentPadding + std::ceil(std::max(natural, 0.0)),
                    m_controlDimensions.width());
  }
  return m_controlDimensions.width();
}

bool EditorToolbarHost::hostsDragHandle() const {
  return qobject_cast<const ImageDragHandle*>(m_content) != nullptr;
}

bool EditorToolbarHost::mouseDownCanMoveWindow() const {
  return !hostsDragHandle();
}

// The point is in host coordinates. With a drag handle the whole host answers as the handle,
// margins included. Otherwise the result is the content's child under the point, then the content,
// then the host; a point outside gives null.
QWidget* EditorToolbarHost::hitTest(QPointF point) const {
  if (!rect().contains(point.toPoint())) return nullptr;
  if (hostsDragHandle()) return m_content;
  if (m_content && m_content->geometry().contains(point.toPoint())) {
    QWidget* child = m_content->childAt(m_content->mapFromParent(point.toPoint()));
    return child ? child : m_content;
  }
  return const_cast<EditorToolbarHost*>(this);
}

QSize EditorToolbarHost::sizeHint() const {
  return QSize(ceilToInt(contentWidth() + m_leadingInset), static_cast<int>(hostHeight));
}

QSize EditorToolbarHost::minimumSizeHint() const {
  return sizeHint();
}

void EditorToolbarHost::layoutContent() {
  if (!m_content) return;
  const double width = contentWidth();
  // Checked before setGeometry, while the old width can still be read. The half-point tolerance
  // stops rounding to whole pixels from asking the parent layout for a new size each time.
  if (std::abs(m_content->width() - width) > 0.5) updateGeometry();
  const double top = (height() - m_controlDimensions.height()) / 2;
  m_content->setGeometry(QRectF(m_leadingInset, top, width, m_controlDimensions.height()).toRect());
  // The line is 26 high and centred: in a 40-point host it starts at 7.
  if (m_divider) m_divider->setGeometry(QRectF(0, (height() - 26) / 2, 1, 26).toRect());
}

void EditorToolbarHost::applyContentAppearance() {
  auto* button = qobject_cast<SidebarChoiceButton*>(m_content);
  // EditorActionButton is also a SidebarChoiceButton, so it has to be excluded by name to keep its
  // bezel untouched.
  if (!button || qobject_cast<EditorActionButton*>(button)) return;
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  if (appearance == Appearance::dark) {
    // This is a colour fixed for one appearance, which is why event() calls this method again when
    // the appearance changes.
    button->setBezelColor(EditorPalette::cardFill().resolve(appearance));
  } else {
    button->setBezelColor(std::nullopt);
  }
}

bool EditorToolbarHost::event(QEvent* event) {
  if (isAppearanceChange(event)) {
    applyContentAppearance();
    updateGeometry();
    layoutContent();
    update();
    return true;
  }
  // The new parent's layout has to learn the size hint. Unlike the appearance change, this event
  // still goes on to QWidget, which needs it.
  if (event->type() == QEvent::ParentChange) {
    updateGeometry();
    layoutContent();
  }
  return QWidget::event(event);
}

void EditorToolbarHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContent();
}

void EditorToolbarHost::mousePressEvent(QMouseEvent* event) {
  if (hostsDragHandle() && m_content) {
    // Any press in the host starts the handle's drag instead of moving the window.
    const QPointF local = m_content->mapFromParent(event->position());
    QMouseEvent forwarded(event->type(), local, event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers());
    QApplication::sendEvent(m_content, &forwarded);
    event->accept();
    return;
  }
  event->ignore();
}

// The order matters: the panel fill casts the shadow, the raised surface goes on top, and the
// pressed shade comes last so that it darkens both. In dark the shadow is the same for enabled and
// disabled controls; in light a disabled one drops from 0.13 to 0.04.
void drawToolbarControl(QPainter& painter, const QRectF& bounds, bool enabled, bool pressed) {
  const QPainterPath path = roundedRect(bounds.adjusted(0.5, EditorToolbarLayout::verticalInset,
                                                        -0.5, -EditorToolbarLayout::verticalInset),
                                        6);
  const bool dark = isDarkEditorAppearance();
  const QColor shadow = dark      ? rgb(0, 0, 0, 0.24)
                        : enabled ? rgbF(0.23, 0.35, 0.56, 0.13)
                                  : rgbF(0.23, 0.35, 0.56, 0.04);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  fillWithShadow(painter, path, EditorPalette::panelFill().resolved(), Shadow{shadow, 2, {0, -1}});
  painter.restore();
  drawRaisedControl(painter, path);
  if (pressed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, rgb(0, 0, 0, dark ? 0.16 : 0.05));
    painter.restore();
  }
}

void EditorToolbarButton::drawRect(QPainter& painter) {
  const QRectF bounds(rect());
  drawToolbarControl(painter, bounds, isEnabled(), isDown());
  cell()->drawInterior(painter, bounds);
  // The focus ring goes on last, so the background and the title cannot cover it.
  if (hasFocus()) {
    painter.strokePath(roundedRect(bounds.adjusted(0.5, 3, -0.5, -3), 6),
                       QPen(SystemColors::controlAccent().resolved(0.5), 2.5));
  }
}

void EditorToolbarPopup::drawRect(QPainter& painter) {
  const QRectF bounds(rect());
  // The popup looks pressed for as long as its list is showing, not just while the mouse button is
  // down.
  drawToolbarControl(painter, bounds, isEnabled(), view() && view()->isVisible());
  drawInterior(painter, bounds);
}

QFont EditorBrandView::nameFont() {
  return systemFont(16, QFont::DemiBold);
}

EditorBrandView::EditorBrandView(QWidget* parent) : SidebarChoiceButton(parent) {
  setBordered(false);
  setButtonType(ButtonType::momentaryPushIn);
  setAccessibleName(QStringLiteral("Open Quillmark Settings"));
  setToolTip(QStringLiteral("Open Quillmark Settings"));
}

// The 48 is where drawRect starts the name, and 8 is left free after it: a 90-point name gives
// 146. Change the 48 in both places together.
double EditorBrandView::contentWidth() const {
  return measureText(productName(), nameFont()).width() + 48 + 8;
}

QSize EditorBrandView::sizeHint() const {
  return QSize(ceilToInt(contentWidth()), static_cast<int>(EditorToolbarLayout::controlHeight));
}

void EditorBrandView::drawRect(QPainter& painter) {
  const QRectF bounds(rect());
  AppBrandIcon::draw(painter, QRectF(0, bounds.center().y() - iconSide / 2, iconSide, iconSide));
  // The same font as in contentWidth(), so the name fits the width reserved for it.
  const QFont font = nameFont();
  const QSizeF size = measureText(productName(), font);
  // The name's line box ends 12 points above the bottom.
  drawText(painter, productName(), font, EditorPalette::primaryText().resolved(),
           QPointF(48, bounds.height() - 12 - size.height()));
}

}  // namespace quillmark
