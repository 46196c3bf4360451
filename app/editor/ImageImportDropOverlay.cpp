#include "app/editor/ImageImportDropOverlay.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/WelcomePalette.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"
#include "platform/symbols/SymbolRegistry.h"
#include "platform/window/WindowSheets.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

const QString titleText = QStringLiteral("Drop image or PDF here");
const QString importText = QStringLiteral("Release to import and annotate.");
const QString replaceText = QStringLiteral("Release to replace the current image.");
const QString undoText = QStringLiteral("You can undo this change.");

// No compositor blurs what lies behind a window here: the sheet is a
// translucent fill of the dark material the blur would have given.
const QColor backdropColor(30, 33, 40, int(0.76 * 0.72 * 255));

QLabel* makeLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// The document icon for PDF files: a page with a folded corner and a red
// band naming the type.
void drawPDFIcon(QPainter& painter, const QRectF& rect) {
  const double side = std::min(rect.width() / 0.82, rect.height());
  const QRectF page(rect.center().x() - side * 0.38, rect.center().y() - side / 2, side * 0.76,
                    side);
  const double fold = page.width() * 0.28;
  QPainterPath outline;
  outline.moveTo(page.topLeft());
  outline.lineTo(page.right() - fold, page.top());
  outline.lineTo(page.right(), page.top() + fold);
  outline.lineTo(page.bottomRight());
  outline.lineTo(page.bottomLeft());
  outline.closeSubpath();
  painter.save();
  painter.setPen(QPen(QColor(0, 0, 0, 40), std::max(side / 90, 0.6)));
  painter.setBrush(QColor(252, 252, 253));
  painter.drawPath(outline);
  QPainterPath corner;
  corner.moveTo(page.right() - fold, page.top());
  corner.lineTo(page.right() - fold, page.top() + fold);
  corner.lineTo(page.right(), page.top() + fold);
  corner.closeSubpath();
  painter.setBrush(QColor(220, 224, 230));
  painter.drawPath(corner);
  const QRectF band(page.left() + page.width() * 0.1, page.top() + page.height() * 0.56,
                    page.width() * 0.8, page.height() * 0.22);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(226, 60, 48));
  painter.drawRoundedRect(band, side * 0.03, side * 0.03);
  painter.setPen(Qt::white);
  painter.setFont(systemFont(band.height() * 0.62, QFont::Bold));
  painter.drawText(band, Qt::AlignCenter, QStringLiteral("PDF"));
  painter.restore();
}

}  // namespace

// --- Overlay ---

ImageImportDropOverlay::ImageImportDropOverlay(bool replacesCurrentImage, QWidget* parent)
    : QWidget(parent),
      m_replaces(replacesCurrentImage),
      m_dimming(new QWidget(this)),
      m_card(new ImageImportDropCard(replacesCurrentImage, this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_dimming->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_dimming->setAutoFillBackground(true);
  QPalette dim = m_dimming->palette();
  dim.setColor(QPalette::Window, QColor(0, 0, 0, 128));
  m_dimming->setPalette(dim);
  m_dimming->setVisible(replacesCurrentImage);
  if (replacesCurrentImage)
    AppearanceManager::shared().setWidgetAppearance(m_card, Appearance::light);
  setAccessibleName(replacesCurrentImage ? titleText + ". " + replaceText + " " + undoText
                                         : titleText + ". " + importText);
  hide();
}

QRectF ImageImportDropOverlay::cardFrame(QSizeF overlay) {
  const double width = std::max(std::min(overlay.width() - 48, 440.0), 0.0);
  const double height = std::max(std::min({width * 0.71, 310.0, overlay.height() - 48}), 0.0);
  return {overlay.width() / 2 - width / 2, overlay.height() / 2 - height / 2, width, height};
}

QString ImageImportDropOverlay::title() const {
  return titleText;
}

QString ImageImportDropOverlay::message() const {
  return m_replaces ? replaceText : importText;
}

QString ImageImportDropOverlay::detail() const {
  return m_replaces ? undoText : QString();
}

void ImageImportDropOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_dimming->setGeometry(rect());
  m_card->setGeometry(cardFrame(size()).toAlignedRect());
}

void ImageImportDropOverlay::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), backdropColor);
}

// --- Card ---

ImageImportDropCard::ImageImportDropCard(bool replacesCurrentImage, QWidget* parent)
    : QWidget(parent),
      m_replaces(replacesCurrentImage),
      m_title(makeLabel(titleText, this)),
      m_subtitle(makeLabel(replacesCurrentImage ? replaceText : importText, this)),
      m_undoHint(makeLabel(undoText, this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_undoHint->setVisible(replacesCurrentImage);
  applyColors();
}

ImageImportDropCard::Layout ImageImportDropCard::layoutFor(QSizeF card, bool showsUndoHint) {
  const double w = card.width(), h = card.height();
  const double k = std::min(w / 440, 1.0);
  const double centre = w / 2;
  Layout layout;
  layout.pdf = {centre + 1 * k, 51 * k, 94 * k, 104 * k};
  layout.photo = {centre - 98 * k, 69 * k, 112 * k, 96 * k};
  layout.titleSize = std::max(25 * k, 17.0);
  layout.subtitleSize = std::max(16 * k, 12.0);
  layout.undoHintSize = std::max(13 * k, 11.0);
  layout.title = {16, h * (showsUndoHint ? 0.63 : 0.68), w - 32, 34};
  layout.subtitle = {16, layout.title.bottom() + 4, w - 32, 24};
  layout.undoHint = {16, layout.subtitle.bottom() + 14 * k, w - 32, 20};
  return layout;
}

void ImageImportDropCard::applyLayout() {
  m_layout = layoutFor(size(), !m_undoHint->isHidden());
  m_title->setFont(systemFont(m_layout.titleSize, QFont::Bold));
  m_subtitle->setFont(systemFont(m_layout.subtitleSize));
  m_undoHint->setFont(systemFont(m_layout.undoHintSize));
  m_title->setGeometry(m_layout.title.toRect());
  m_subtitle->setGeometry(m_layout.subtitle.toRect());
  m_undoHint->setGeometry(m_layout.undoHint.toRect());
}

void ImageImportDropCard::applyColors() {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  const auto colour = [](QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
  };
  colour(m_title, SystemColors::label().resolve(appearance));
  colour(m_subtitle, WelcomePalette::secondaryText().resolve(appearance));
  colour(m_undoHint, WelcomePalette::secondaryText().resolve(appearance));
}

bool ImageImportDropCard::event(QEvent* event) {
  if (event->type() == AppearanceChangeEvent::eventType()) {
    applyColors();
    update();
  }
  return QWidget::event(event);
}

void ImageImportDropCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyLayout();
}

void ImageImportDropCard::paintEvent(QPaintEvent*) {
  const DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());

  QPainterPath shape;
  shape.addRoundedRect(bounds.adjusted(3, 3, -3, -3), 25, 25);
  // A gradient at −65°: from the upper left towards the lower right.
  const double angle = 65.0 * M_PI / 180.0;
  const QPointF direction(std::cos(angle), std::sin(angle));
  const double reach =
      std::abs(bounds.width() / 2 * direction.x()) + std::abs(bounds.height() / 2 * direction.y());
  QLinearGradient fill(bounds.center() - direction * reach, bounds.center() + direction * reach);
  fill.setColorAt(0, dynamicColor(0xFFFFFF, 0x2A3A52).resolved());
  fill.setColorAt(1, dynamicColor(0xE8F2FF, 0x1C293E).resolved());
  painter.fillPath(shape, fill);
  painter.strokePath(shape, QPen(QColor(255, 255, 255, int(0.75 * 255)), 5));

  QPainterPath inner;
  inner.addRoundedRect(bounds.adjusted(10, 10, -10, -10), 19, 19);
  QPen dashes(SystemColors::systemBlue().resolved(), 2);
  dashes.setCapStyle(Qt::RoundCap);
  // Qt's dash lengths are in pen widths.
  dashes.setDashPattern({7.0 / 2, 5.0 / 2});
  painter.strokePath(inner, dashes);

  drawPDFIcon(painter, m_layout.pdf);
  const double ratio = devicePixelRatioF();
  const QSize pixels = (m_layout.photo.size() * ratio).toSize();
  QImage photo = chromeSymbols().image(QStringLiteral("photo.on.rectangle.angled"), pixels,
                                       SystemColors::systemBlue().resolved());
  if (!photo.isNull()) {
    photo.setDevicePixelRatio(ratio);
    painter.drawImage(m_layout.photo, photo);
  }
}

void showAlert(const QString& message, QWidget* window) {
  auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillmark"),
                                QStringLiteral("Quillmark"), QMessageBox::Ok, window);
  alert->setInformativeText(message);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  if (window) {
    WindowSheets::begin(*window, *alert);
  } else {
    alert->setWindowModality(Qt::ApplicationModal);
    alert->show();
  }
}

}  // namespace quillmark
