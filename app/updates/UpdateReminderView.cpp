/*
 * Draws the banner that offers an update and turns its two buttons into calls on the update state.
 * State flows one way: a change notification leads to refresh(), which reads the visible notice
 * and sets texts and enabled states, then colours, then geometry. A click goes to AppUpdates and
 * changes nothing in the view directly; the view catches up through refresh(). The two button
 * classes paint themselves from colour fields that applyColors() fills, and paintEvent() draws the
 * surface and icon at the same vertical offset that layoutContent() uses for the text.
 */
#include "app/updates/UpdateReminderView.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/updates/AppUpdates.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/appearance/SystemColors.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace quillmark {

namespace {

const QString kProductName = QStringLiteral("Quillmark");
const QColor kWelcomeBlue = QColor::fromRgbF(0.025f, 0.32f, 0.79f);
constexpr double kCornerRadius = 10;

}  // namespace

// The push button: a filled rounded bezel with a centred title.
class ReminderActionButton : public QAbstractButton {
 public:
  explicit ReminderActionButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(systemFont(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    // Tab focus alone, so a click works the button without taking the keyboard focus from whatever
    // has it.
    setFocusPolicy(Qt::TabFocus);
  }
  // Filled in by applyColors(), which must also call update(), since assigning a plain field
  // repaints nothing.
  QColor bezel;
  QColor titleColor;

  // Leaves 16 points on each side of the title, so a title 90 wide asks for 122.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 32, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // layoutContent() makes the button 32 high; the inset of 2.5 above and below leaves a bezel of
    // 27, and the rest still takes clicks.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    QColor fill = bezel;
    // Disabled is tested first, so a button turned off while held down fades instead of darkening.
    if (!isEnabled())
      fill.setAlphaF(fill.alphaF() * 0.45f);
    else if (isDown())
      fill = fill.darker(112);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, 7, 7);
    painter.setPen(titleColor);
    painter.setFont(font());
    painter.drawText(bounds, Qt::AlignCenter, text());
  }
};

// The small dismiss mark.
class ReminderDismissButton : public QAbstractButton {
 public:
  explicit ReminderDismissButton(QWidget* parent)
      : QAbstractButton(parent), m_image(ControlImage::symbol(QStringLiteral("xmark"), 11)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }
  QColor tint;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Without an image nothing is drawn, yet the button still takes clicks and focus.
    if (m_image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = tint;
    if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.4f);
    const QSizeF side(10, 10);
    // Centres the mark: in the 18 by 24 area that layoutContent() gives, it starts at (4, 7).
    const QRectF target(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2),
                        side);
    m_image.drawTinted(painter, target, color);
  }

 private:
  ControlImage m_image;
};

UpdateReminderView::UpdateReminderView(AppUpdates& updates, Style style, QWidget* parent)
    : QWidget(parent), m_style(style), m_updates(updates) {
  m_titleLabel = new QLabel(this);
  m_detailLabel = new QLabel(this);
  for (QLabel* label : {m_titleLabel, m_detailLabel}) {
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(false);
  }
  m_titleLabel->setFont(systemFont(style == Style::canvas ? 13 : 14, QFont::DemiBold));
  m_detailLabel->setFont(systemFont(11.5, QFont::Normal));
  m_actionButton = new ReminderActionButton(this);
  m_actionButton->setText(QStringLiteral("View Update…"));
  m_dismissButton = new ReminderDismissButton(this);
  m_dismissButton->setAccessibleName(QStringLiteral("Dismiss update reminder"));
  connect(m_actionButton, &QAbstractButton::clicked, this, &UpdateReminderView::performUpdate);
  connect(m_dismissButton, &QAbstractButton::clicked, this, &UpdateReminderView::dismissUpdate);
  m_observation = NotificationCenter::shared().addObserver(
      std::string(AppUpdates::didChangeNotification), &m_updates,
      [this](const Notification&) { refresh(); });
  // Runs last because it writes to the labels and buttons made above. It also picks up a notice
  // that was already there before the observer was added.
  refresh();
}

UpdateReminderView::~UpdateReminderView() = default;

int UpdateReminderView::preferredHeight(int width) {
  // The limit itself counts as wide: 439 gives 96 and 440 gives 64.
  return width < compactWidthLimit ? 96 : 64;
}

QWidget* UpdateReminderView::actionButton() const {
  return m_actionButton;
}
QWidget* UpdateReminderView::dismissButton() const {
  return m_dismissButton;
}
QString UpdateReminderView::actionTitle() const {
  return m_actionButton->text();
}

QSize UpdateReminderView::sizeHint() const {
  // A width of 0 means the view has not been sized yet; preferredHeight(0) would answer 96 and ask
  // for the compact height too early.
  return {compactWidthLimit, width() == 0 ? 64 : preferredHeight(width())};
}

bool UpdateReminderView::isCompact() const {
  // An unsized view counts as wide here, in step with sizeHint().
  return width() > 0 && width() < compactWidthLimit;
}

void UpdateReminderView::refresh() {
  // isHidden() tells the view's own state, not whether its window is on screen, so the comparison
  // at the end also works while the parent is not shown.
  const bool wasHidden = isHidden();
  const auto notice = m_updates.visibleNotice();
  if (!notice) {
    hide();
  } else {
    show();
    const bool restarting = m_updates.isRestarting();
    // The uncut text is kept in a property because layoutContent() replaces the label's text with
    // an elided one; eliding from the label itself would lose the tail for good when the banner
    // widens again. A ready notice with version 2.1 gives "Quillmark 2.1 is ready to install".
    m_titleLabel->setProperty(
        "fullText",
        kProductName + QLatin1Char(' ') + notice->version + QStringLiteral(" is ") +
            (notice->ready ? QStringLiteral("ready to install") : QStringLiteral("available")));
    m_titleLabel->setText(m_titleLabel->property("fullText").toString());
    QString detail;
    // Restarting wins over ready in the detail and the button title, while the title line, tooltip
    // and accessible description follow ready alone.
    if (restarting)
      detail = QStringLiteral("Saving your work before restarting…");
    else if (notice->ready)
      detail = QStringLiteral("Restart when you’re ready to update.");
    else
      detail = m_style == Style::canvas ? QStringLiteral("See what’s new when you’re ready.")
                                        : QStringLiteral("See what’s new in this update.");
    m_detailLabel->setProperty("fullText", detail);
    m_detailLabel->setText(detail);
    m_actionButton->setText(restarting      ? QStringLiteral("Saving…")
                            : notice->ready ? QStringLiteral("Restart to Update")
                                            : QStringLiteral("View Update…"));
    // This governs "Restart to Update" as well, since both titles lead to the same call.
    m_actionButton->setEnabled(m_updates.canCheckForUpdates());
    m_dismissButton->setEnabled(!restarting);
    m_dismissButton->setToolTip(
        notice->ready
            ? QStringLiteral(
                  "Hide this reminder. The prepared update installs when Quillmark quits.")
            : QStringLiteral("Hide this update reminder."));
    m_actionButton->setAccessibleDescription(
        notice->ready
            ? QStringLiteral("Save your work and restart Quillmark to install the update.")
            : QStringLiteral("Show the available update and its release notes."));
  }
  // Colours come after the enabled state, because the welcome style's title colour depends on it,
  // and geometry after the button title, because the button's width comes from it.
  applyColors();
  layoutContent();
  if (wasHidden != isHidden() && parentWidget()) {
    // The host makes room for the banner or closes the gap.
    parentWidget()->updateGeometry();
    parentWidget()->update();
  }
}

void UpdateReminderView::performUpdate() {
  // One call serves both viewing and restarting; the view does not say which of the two its button
  // offered.
  m_updates.checkForUpdates();
}
void UpdateReminderView::dismissUpdate() {
  // The view does not hide itself here; it hides when refresh() finds no visible notice.
  m_updates.dismissReminder();
}

void UpdateReminderView::applyColors() {
  // resolved() is handed no appearance, so the scope for this view is opened before the first
  // colour is asked for and lasts to the end of the method.
  DrawingAppearanceScope scope(this);
  const bool canvas = m_style == Style::canvas;
  const auto setTextColor = [](QLabel* label, const QColor& color) {
    // Starts from the label's own palette so that its other roles stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
  };
  QColor detail = canvas ? SystemColors::secondaryLabel().resolved() : QColor(Qt::white);
  if (!canvas) detail.setAlphaF(0.9f);
  setTextColor(m_titleLabel, canvas ? SystemColors::label().resolved() : QColor(Qt::white));
  setTextColor(m_detailLabel, detail);
  QColor dismiss = canvas ? SystemColors::secondaryLabel().resolved() : QColor(Qt::white);
  if (!canvas) dismiss.setAlphaF(0.85f);
  m_dismissButton->tint = dismiss;
  m_actionButton->bezel = canvas ? SystemColors::systemBlue().resolved() : QColor(Qt::white);
  // The welcome bezel is white in either appearance, so its disabled title takes the light
  // appearance's colour whatever the view's own appearance is.
  if (canvas)
    m_actionButton->titleColor = Qt::white;
  else
    m_actionButton->titleColor =
        m_actionButton->isEnabled()
            ? kWelcomeBlue
            : SystemColors::disabledControlText().resolve(Appearance::light);
  m_actionButton->update();
  m_dismissButton->update();
  update();
}

// Places the children by hand. At 600 by 64 with a button 130 wide, top is 15, the button starts
// at 424 and the text gets 350 points from x 60. At 400 by 96 the button drops to y 53 and the
// text may run to 358, just short of the dismiss mark at 366.
void UpdateReminderView::layoutContent() {
  const int widthPoints = width();
  const int heightPoints = height();
  const bool compact = isCompact();
  const int top = compact ? 14 : (heightPoints - 34) / 2;
  const int buttonWidth = std::max(m_actionButton->sizeHint().width(), 106);
  m_dismissButton->setGeometry(widthPoints - 34, (heightPoints - 24) / 2 - (compact ? 1 : 0), 18,
                               24);
  const int buttonX = compact ? widthPoints - 16 - buttonWidth : widthPoints - 46 - buttonWidth;
  const int buttonY = compact ? heightPoints - 43 : (heightPoints - 32) / 2;
  m_actionButton->setGeometry(buttonX, buttonY, buttonWidth, 32);
  const int right = compact ? widthPoints - 42 : buttonX - 14;
  // A very narrow banner would make this negative; zero keeps the label widths and the elision
  // valid.
  const int textWidth = std::max(right - 60, 0);
  m_titleLabel->setGeometry(60, top, textWidth, 18);
  m_detailLabel->setGeometry(60, top + 20, textWidth, 16);
  // One line each, cut at the tail when the banner is narrow.
  for (QLabel* label : {m_titleLabel, m_detailLabel})
    label->setText(label->fontMetrics().elidedText(label->property("fullText").toString(),
                                                   Qt::ElideRight, textWidth));
  if (compact) {
    // The dismiss mark sits level with the title line.
    m_dismissButton->move(widthPoints - 34, top - 1);
  }
}

bool UpdateReminderView::event(QEvent* event) {
  // The labels and buttons hold colours already resolved to fixed values, so a change of
  // appearance has to set them again.
  if (event->type() == AppearanceChangeEvent::eventType()) applyColors();
  return QWidget::event(event);
}

void UpdateReminderView::resizeEvent(QResizeEvent* event) {
  // The first resize carries an invalid old size of width -1, which counts as wide, as isCompact()
  // does for an unsized view. Crossing 440 changes the preferred height between 64 and 96, so the
  // parent's layout must ask again.
  const bool wasCompact =
      event->oldSize().width() > 0 && event->oldSize().width() < compactWidthLimit;
  QWidget::resizeEvent(event);
  if (wasCompact != isCompact()) updateGeometry();
  layoutContent();
}

void UpdateReminderView::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool canvas = m_style == Style::canvas;
  if (canvas) {
    // Soft shadow under the card, then the tinted surface with a hairline.
    for (int ring = 3; ring >= 1; --ring) {
      // Rings 3, 2 and 1 have alpha 15, 10 and 5 and end 2, 1 and 0 points below the bounds.
      QColor shade(0, 0, 0, 5 * ring);
      painter.setPen(Qt::NoPen);
      painter.setBrush(shade);
      painter.drawRoundedRect(bounds.adjusted(ring - 1, ring + 1, -(ring - 1), ring - 1),
                              kCornerRadius, kCornerRadius);
    }
    const DynamicColor surface = dynamicColor(0xFFFFFF, 0x2B303A);
    QColor border = SystemColors::separator().resolved();
    border.setAlphaF(border.alphaF() * 0.4f);
    painter.setBrush(surface.resolved(0.88));
    painter.setPen(QPen(border, 0.5));
    // The surface stops 2 points short of the bottom, which leaves the lower edge of the shadow
    // showing.
    painter.drawRoundedRect(bounds.adjusted(0, 0, 0, -2), kCornerRadius, kCornerRadius);
    QColor tile = SystemColors::systemBlue().resolved();
    tile.setAlphaF(0.12f);
    // Must stay equal to top in layoutContent(), or the tile and the icon slip out of line with
    // the text.
    const int top = isCompact() ? 14 : (height() - 34) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(16, top + 1, 32, 32), 7, 7);
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kWelcomeBlue);
    painter.drawRoundedRect(bounds, kCornerRadius, kCornerRadius);
  }
  const double side = canvas ? 32 : 28;
  const int top = isCompact() ? 14 : (height() - 34) / 2;
  const ControlImage icon = ControlImage::symbol(
      canvas ? QStringLiteral("arrow.down.circle.fill") : QStringLiteral("arrow.down.circle"),
      canvas ? 21 : 26);
  const double glyph = canvas ? 21 : 26;
  // Both styles centre the icon on one point, at x 32 and 17 below top: a side of 32 starts at x
  // 16, a side of 28 at x 18. In the canvas style the box coincides with the tile.
  const QRectF iconBox(16 + (32 - side) / 2, top + (34 - side) / 2, side, side);
  const QRectF glyphRect(iconBox.center().x() - glyph / 2, iconBox.center().y() - glyph / 2, glyph,
                         glyph);
  if (!icon.isNull())
    icon.drawTinted(painter, glyphRect,
                    canvas ? SystemColors::systemBlue().resolved() : QColor(Qt::white));
}

}  // namespace quillmark
