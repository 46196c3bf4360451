/*
 * Builds and runs the window-modal sheet that asks whether to reset all settings. The constructor
 * assembles the panel, styles it through a first appearance event and only then measures it, since
 * the note's text comes from that event. present() opens the sheet and returns at once; the result
 * arrives later through the completion. The panel's cancel routes lead to answer(), which accepts
 * one answer, hides the panel and schedules the confirmation's own deletion. A confirmation must
 * therefore live on the heap and is good for one presentation.
 */
#include "app/chrome/ResetEditsConfirmation.h"
#include "app/chrome/ChromeText.h"

#include "app/chrome/ControlImage.h"
#include "app/chrome/RoundedWindowOutline.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillmark {
namespace {

constexpr int kWidth = 360;
// Shared by the window outline and the tint, whose corners have to coincide.
constexpr double kCornerRadius = 20;

// A gradient across `rect` at `degrees` (counter-clockwise from the x axis,
// y up as the angle is meant).
QLinearGradient angledGradient(const QRectF& rect, double degrees) {
  // Widget y runs down, hence the negated sine. `reach` is half the rect's extent along the
  // direction, so the end colours fall on its outermost edges or corners. At 0 degrees a 68 × 64
  // tile gives a reach of 34, from the left edge to the right.
  const double radians = degrees * M_PI / 180;
  const QPointF direction(std::cos(radians), -std::sin(radians));
  const double reach =
      (std::abs(direction.x()) * rect.width() + std::abs(direction.y()) * rect.height()) / 2;
  const QPointF centre = rect.center();
  return QLinearGradient(centre - direction * reach, centre + direction * reach);
}

// Gives the #rrggbb form that style sheets and rich text accept; any alpha is dropped.
QString colorName(const DynamicColor& color, Appearance appearance) {
  return color.resolve(appearance).name(QColor::HexRgb);
}

}  // namespace

// MARK: - Panel

ResetEditsPanel::ResetEditsPanel(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  // Lets what lies behind the window show outside the tint's rounded corners.
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Reset All Settings"));
  // What the sheet's tint lies over in the editor.
  keepRoundedOutline(*this, kCornerRadius, [this] {
    // Resolved on each call, so the colour follows the panel's current appearance.
    return dynamicColor(0xE9EBF1, 0x23252F)
        .resolve(AppearanceManager::shared().effectiveAppearance(this));
  });
}

void ResetEditsPanel::keyPressEvent(QKeyEvent* event) {
  const bool escape = event->key() == Qt::Key_Escape;
  // The modifiers must match exactly, so adding Shift does not cancel. By default Qt reports the
  // Command key on macOS as Control.
  const bool commandPeriod =
      event->key() == Qt::Key_Period && event->modifiers() == Qt::ControlModifier;
  if (escape || commandPeriod) {
    // Escape is finished here, so QDialog's own handling does not call reject() as well. The panel
    // still exists afterwards, because answer() only schedules deletion.
    if (onCancel) onCancel();
    event->accept();
    return;
  }
  // Return must not reach a default button: Reset has no key equivalent.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closing by the window manager counts as Cancel; it never ends the dialog
// behind the confirmation's back.
void ResetEditsPanel::reject() {
  // QDialog::reject() is not called: answer() hides the panel itself, and ignores the call when
  // the sheet has not been presented.
  if (onCancel) onCancel();
}

// MARK: - Tint

ResetEditsTint::ResetEditsTint(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ResetEditsTint::paintEvent(QPaintEvent*) {
  // Must come before the colours below, since resolved() uses the appearance current for drawing.
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-point inset keeps the 1-point border, centred on the path, inside the widget.
  const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
  // At -75 degrees the colours run mostly from top to bottom, drifting slightly to the right.
  QLinearGradient gradient = angledGradient(rect, -75);
  gradient.setColorAt(0, dynamicColor(0xFFFFFF, 0x283044).resolved(0.72));
  gradient.setColorAt(0.5, dynamicColor(0xF0F2FF, 0x27283D).resolved(0.66));
  gradient.setColorAt(1, dynamicColor(0xFAEFF7, 0x382536).resolved(0.58));
  painter.fillPath(path, gradient);
  painter.setPen(QPen(dynamicColor(0xFFFFFF, 0x6F7487).resolved(0.65), 1));
  painter.drawPath(path);
}

// MARK: - Icon

ResetEditsIcon::ResetEditsIcon(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
  setFixedSize(80, 80);
  // The symbol's coverage; a null image when it cannot be made, and the tile
  // is drawn without it rather than failing the sheet.
  m_symbol = chromeSymbols().image(QStringLiteral("arrow.counterclockwise"), QSize(60, 60),
                                   QColor(Qt::black));
}

void ResetEditsIcon::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The margins leave room for the shadow. Its widest ring reaches 4 points out and sits 2 lower,
  // leaving 2 points free at the sides and 2 at the bottom.
  const QRectF tile = QRectF(rect()).adjusted(6, 8, -6, -8);
  QPainterPath path;
  path.addRoundedRect(tile, 18, 18);

  // A soft blue shadow under the tile, offset downwards.
  QColor shadow = QColor(10, 132, 255);
  // Four rings of alpha 0.045 overlap: next to the tile all four add up to about 0.17, and at the
  // outer rim only one is left, which gives the soft falloff. The corner radius grows with each
  // ring so that the corners stay concentric.
  for (int ring = 4; ring >= 1; --ring) {
    shadow.setAlphaF(0.18 / 4);
    QPainterPath blur;
    blur.addRoundedRect(tile.translated(0, 2).adjusted(-ring, -ring, ring, ring), 18 + ring,
                        18 + ring);
    painter.fillPath(blur, shadow);
  }
  QLinearGradient fill = angledGradient(tile, 0);
  fill.setColorAt(0, dynamicColor(0xE7F5FF, 0x263D5B).resolved());
  fill.setColorAt(1, dynamicColor(0xE6DDFF, 0x463264).resolved());
  painter.fillPath(path, fill);
  painter.setPen(QPen(QColor(255, 255, 255, int(0.8 * 255)), 1));
  painter.drawPath(path);

  if (m_symbol.isNull()) return;
  const QRectF glyph = tile.adjusted(tile.width() * 0.18, tile.height() * 0.18,
                                     -tile.width() * 0.18, -tile.height() * 0.18);
  // The gradient shows through the symbol's coverage only.
  QImage layer(glyph.size().toSize() * 2, QImage::Format_ARGB32_Premultiplied);
  // Lets the layer be painted in points. The glyph is 43.52 × 40.96, rounded to 44 × 41, so the
  // image has 88 × 82 pixels.
  layer.setDevicePixelRatio(2);
  layer.fill(Qt::transparent);
  {
    QPainter layerPainter(&layer);
    layerPainter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF local(QPointF(0, 0), glyph.size());
    // Scaled to fit without distortion and then centred; a square symbol becomes 40.96 × 40.96.
    const QSizeF fitted = QSizeF(m_symbol.size()).scaled(local.size(), Qt::KeepAspectRatio);
    layerPainter.drawImage(
        QRectF(local.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), m_symbol);
    // From here a fill replaces the symbol's colour but is multiplied by its alpha, so the black
    // it was requested in never shows and the surroundings stay transparent.
    layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QLinearGradient tint = angledGradient(local, 0);
    tint.setColorAt(0, QColor::fromRgbF(0.22f, 0.59f, 1, 1));
    tint.setColorAt(1, QColor::fromRgbF(0.43f, 0.23f, 1, 1));
    layerPainter.fillRect(local, tint);
  }
  painter.drawImage(glyph, layer);
}

// MARK: - Confirmation

namespace {

QLabel* wrappingLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Ignoring the width hint keeps a long text from widening the sheet; the text wraps to the width
  // it is given.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  return label;
}

QPushButton* sheetButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setFont(systemFont(14, QFont::DemiBold));
  button->setFixedHeight(36);
  // Equal widths: the row's stretch decides, not the titles.
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // A push button in a dialog is auto-default unless told otherwise, and would then be clicked by
  // Return when focused. With this off, the key passes up to the panel, which swallows it.
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setAccessibleName(title);
  return button;
}

// Colours that follow the panel's appearance.
class SheetContent : public QWidget {
 public:
  SheetContent(QWidget* parent, std::function<void(Appearance)> apply)
      : QWidget(parent), m_apply(std::move(apply)) {}

 protected:
  // The type check comes before the cast, and the event still goes on to QWidget afterwards.
  bool event(QEvent* event) override {
    if (isAppearanceChange(event)) {
      m_apply(static_cast<AppearanceChangeEvent*>(event)->appearance());
    }
    return QWidget::event(event);
  }

 private:
  std::function<void(Appearance)> m_apply;
};

}  // namespace

ResetEditsConfirmation::ResetEditsConfirmation() {
  // Made without a parent, since the window is known only in present(); until then the destructor
  // is what disposes of it.
  m_panel = new ResetEditsPanel();
  // The panel can outlive the confirmation, as the destructor only schedules its deletion, so the
  // callback checks that its target still exists.
  m_panel->onCancel = [self = QPointer<ResetEditsConfirmation>(this)] {
    if (self) self->answer(0);
  };

  auto* outer = new QVBoxLayout(m_panel);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* tint = new ResetEditsTint(m_panel);
  outer->addWidget(tint);
  // Uses labels and a button that are created further down. It runs only on an appearance event,
  // so none may be sent to the content before they exist.
  auto* content = new SheetContent(tint, [this](Appearance appearance) {
    const QString title = colorName(dynamicColor(0x101521, 0xF3F5FB), appearance);
    const QString detail = colorName(dynamicColor(0x3B4254, 0xBEC5D5), appearance);
    const QString keycap = colorName(dynamicColor(0xE0E3ED, 0x41485A), appearance);
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(title));
    m_detailLabel->setStyleSheet(QStringLiteral("color: %1;").arg(detail));
    m_noteLabel->setStyleSheet(QStringLiteral("color: %1;").arg(detail));
    // The key cap's background is part of the rich text itself, so a change of appearance has to
    // rebuild the whole note.
    m_noteLabel->setText(
        QStringLiteral("Your textboxes and other annotations will be kept. You can undo this reset "
                       "with <span style=\"font-family: monospace; font-size: 12px; font-weight: "
                       "500; background-color: %1;\">&#8984;Z</span>.")
            .arg(keycap));
    m_cancelButton->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }")
            .arg(appearance == Appearance::dark ? "#3A4052" : "#FFFFFF", title,
                 appearance == Appearance::dark ? "#4A5166" : "#D5D9E3"));
  });
  auto* tintLayout = new QVBoxLayout(tint);
  tintLayout->setContentsMargins(0, 0, 0, 0);
  tintLayout->addWidget(content);

  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(24, 20, 24, 20);
  stack->setSpacing(16);

  auto* icon = new ResetEditsIcon(content);
  icon->setAccessibleName(QString());
  stack->addWidget(icon, 0, Qt::AlignHCenter);

  m_titleLabel = wrappingLabel(QStringLiteral("Reset all tool and image settings?"), content);
  m_titleLabel->setFont(systemFont(22, QFont::Bold));
  stack->addWidget(m_titleLabel);

  m_detailLabel = wrappingLabel(
      QStringLiteral("Restore first-launch tool colors, sliders, text style history, background, "
                     "border, crop, and watermark settings."),
      content);
  m_detailLabel->setFont(systemFont(14.5));
  // Narrower than the 312 points that the side margins of 24 leave in the 360-point sheet.
  m_detailLabel->setFixedWidth(280);
  // A centred item takes no part in the layout's height-for-width.
  m_detailLabel->setMinimumHeight(m_detailLabel->heightForWidth(280));
  stack->addWidget(m_detailLabel, 0, Qt::AlignHCenter);

  auto* separator = new QFrame(content);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Plain);
  separator->setStyleSheet(QStringLiteral("color: rgba(128, 128, 140, 0.35);"));
  stack->addWidget(separator);

  auto* noteRow = new QHBoxLayout();
  noteRow->setSpacing(12);
  auto* info = new QLabel(content);
  info->setFixedSize(26, 26);
  // Requested at 52 pixels and shown at ratio 2, it fills the 26-point label exactly.
  const QImage infoImage = chromeSymbols().image(QStringLiteral("info.circle.fill"), QSize(52, 52),
                                                 QColor(128, 132, 145));
  if (!infoImage.isNull()) {
    QPixmap pixmap = QPixmap::fromImage(infoImage);
    pixmap.setDevicePixelRatio(2);
    info->setPixmap(pixmap);
  }
  noteRow->addWidget(info, 0, Qt::AlignTop);
  // Starts without text; the appearance callback supplies it.
  m_noteLabel = wrappingLabel(QString(), content);
  m_noteLabel->setTextFormat(Qt::RichText);
  m_noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_noteLabel->setFont(systemFont(13));
  noteRow->addWidget(m_noteLabel, 1);
  stack->addLayout(noteRow);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  m_cancelButton = sheetButton(QStringLiteral("Cancel"), content);
  m_resetButton = sheetButton(QStringLiteral("Reset All Settings"), content);
  m_resetButton->setStyleSheet(
      QStringLiteral("QPushButton { background: rgb(215, 38, 61); color: white; border: none; "
                     "border-radius: 8px; }"));
  // Equal stretch and ignored width hints split the 312 points, less the 12 between them, into 150
  // for each button.
  buttons->addWidget(m_cancelButton, 1);
  buttons->addWidget(m_resetButton, 1);
  stack->addLayout(buttons);

  connect(m_cancelButton, &QPushButton::clicked, this, &ResetEditsConfirmation::cancel);
  connect(m_resetButton, &QPushButton::clicked, this, &ResetEditsConfirmation::reset);

  // Sent synchronously, so the styles and the note's text are in place before the height is
  // measured below; an unfilled note would make the sheet too short.
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(m_panel.data());
  AppearanceChangeEvent initial(appearance);
  QCoreApplication::sendEvent(content, &initial);
  // The stack's fitting height at the sheet's width, its 20 pt margins included.
  m_panel->setFixedWidth(kWidth);
  // Brings the layout up to date at the fixed width before its height is read. Wrapped labels make
  // that height depend on the width.
  m_panel->layout()->activate();
  const int height = outer->hasHeightForWidth() ? outer->totalHeightForWidth(kWidth)
                                                : outer->totalSizeHint().height();
  m_panel->setFixedSize(kWidth, height);
  // Focus given to the panel goes to Cancel, never to the destructive button.
  m_panel->setFocusProxy(m_cancelButton);
}

ResetEditsConfirmation::~ResetEditsConfirmation() {
  // The panel may already be gone, destroyed along with the window it was parented to.
  if (m_panel) m_panel->deleteLater();
}

void ResetEditsConfirmation::present(QWidget* parent, std::function<void(bool)> completion) {
  m_completion = std::move(completion);
  QWidget* window = parent ? parent->window() : nullptr;
  if (window) {
    // Parented, the sheet takes its window's appearance and follows its changes.
    m_panel->setParent(window, m_panel->windowFlags());
    // Centres the sheet horizontally with its top about 40 points below the window's. A 1000 × 800
    // window at (100, 100) has its centre at (599, 499), which puts the sheet at (419, 139).
    // Without a window the panel is not moved.
    const QPoint origin =
        window->geometry().center() - QPoint(m_panel->width() / 2, window->height() / 2 - 40);
    m_panel->move(origin);
  }
  m_panel->setWindowModality(Qt::WindowModal);
  // Set before opening, because answer() ignores anything that arrives while this is false.
  m_presented = true;
  m_panel->open();
  m_cancelButton->setFocus();
}

void ResetEditsConfirmation::answer(int code) {
  // The first answer wins, so the completion runs at most once even if several cancel routes fire.
  if (m_answered || !m_presented) return;
  m_answered = true;
  m_panel->hide();
  // Moved into a local so that the callback survives even if running it destroys this object; no
  // member is touched after the call.
  auto completion = std::move(m_completion);
  deleteLater();
  if (completion) completion(code == 1);
}

}  // namespace quillmark
