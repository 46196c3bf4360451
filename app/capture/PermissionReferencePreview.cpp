/*
 * Draws one row of a settings screenshot, fitted into a rounded panel with an oval around its
 * switch. A paint first calls updateSample, which asks imageURL for the location and reloads when
 * the answer differs from the cached one. The crop, the fit and the oval come from static
 * functions that work in proportions, so they hold for other screenshot and view sizes. With no
 * sample held, the panel shows the placeholder text.
 */
#include "app/capture/PermissionReferencePreview.h"

#include "app/capture/PermissionAccessibility.h"
#include "app/capture/PermissionPalette.h"
#include "app/chrome/ChromeDrawing.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// Screenshots beyond this are not a settings pane; refuse them before decoding.
constexpr int kMaximumSide = 8192;

}  // namespace

PermissionReferencePreview::PermissionReferencePreview(QWidget* parent)
    : PermissionStyledView(parent) {
  // Before the name: the first query fixes the element the tools see.
  markAsImageElement(this);
  setAccessibleName(accessibilityLabel());
}

QString PermissionReferencePreview::accessibilityLabel() {
  return QStringLiteral(
      "Example settings screenshot: Quillmark’s screen access switch is on. The switch is "
      "circled. On X11 no permission is asked.");
}

QString PermissionReferencePreview::placeholderText() {
  return QStringLiteral("Quillmark needs an X11 session or XWayland windows.");
}

// The proportions refer to a 976 × 1244 screenshot, where the crop is exactly 24, 701, 928 × 134.
// The left and top round down, the right and bottom up, so no part of the row is cut. At 1000 ×
// 1000 the edges 24.6 and 975.4 become 24 and 976, a width of 952.
QRect PermissionReferencePreview::cropRect(QSize size) {
  const double width = size.width();
  const double height = size.height();
  const double x = width * 24 / 976;
  const double y = height * 701 / 1244;
  const double w = width * 928 / 976;
  const double h = height * 134 / 1244;
  const int left = static_cast<int>(std::floor(x));
  const int top = static_cast<int>(std::floor(y));
  const int right = static_cast<int>(std::ceil(x + w));
  const int bottom = static_cast<int>(std::ceil(y + h));
  return QRect(left, top, right - left, bottom - top);
}

// Fits the sample into the ground, centred and undistorted: the width that fills the ground's
// height is capped at the ground's width. A 928 × 134 sample in a 400 × 50 ground comes out about
// 346 × 50. An empty sample gives an empty rectangle, which avoids dividing by zero.
QRectF PermissionReferencePreview::drawnRect(const QRectF& ground, QSizeF sampleSize) {
  if (!(sampleSize.width() > 0) || !(sampleSize.height() > 0)) return {};
  const double width =
      std::min(ground.height() * sampleSize.width() / sampleSize.height(), ground.width());
  const double height = width * sampleSize.height() / sampleSize.width();
  return QRectF(ground.center().x() - width / 2, ground.center().y() - height / 2, width, height);
}

// Measured from the right edge, where the row has its switch. For a 1000 × 100 rectangle at the
// origin the oval is 897, 21, 83 × 43, which leaves 20 to its right.
QRectF PermissionReferencePreview::switchCircle(const QRectF& drawn) {
  return QRectF(drawn.right() - 0.103 * drawn.width(), drawn.top() + 0.21 * drawn.height(),
                0.083 * drawn.width(), 0.43 * drawn.height());
}

void PermissionReferencePreview::updateSample() {
  const std::optional<QUrl> url = imageURL ? imageURL() : std::nullopt;
  if (url == m_cachedURL) return;
  // Stored before loading, so a file that fails to load is not tried again on each paint. It also
  // means that a file replaced under the same URL is not read again.
  m_cachedURL = url;
  m_sample.reset();
  if (!url || !url->isLocalFile()) return;
  QImageReader reader(url->toLocalFile());
  // Asks for the size before the pixels are decoded; a reader that cannot tell the size gives an
  // invalid one and is refused too.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaximumSide || size.height() > kMaximumSide) return;
  const QImage image = reader.read();
  if (image.isNull()) return;
  const QRect crop = cropRect(image.size()).intersected(image.rect());
  if (crop.isEmpty()) return;
  QImage sample = image.copy(crop);
  if (sample.isNull()) return;
  // Points equal the crop's pixels.
  sample.setDevicePixelRatio(1);
  m_sample = std::move(sample);
}

void PermissionReferencePreview::paintEvent(QPaintEvent*) {
  updateSample();
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ground = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.fillPath(chrome::roundedRect(ground, 10), PermissionPalette::panelTop().resolved());
  if (m_sample) {
    const QRectF drawn = drawnRect(ground, QSizeF(m_sample->size()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(drawn, *m_sample);
    QPainterPath oval;
    // Computed from the fitted rectangle and stroked after the image, so the oval follows the
    // switch at any view size and lies on top.
    oval.addEllipse(switchCircle(drawn));
    painter.strokePath(oval, QPen(PermissionPalette::accent().resolved(), 3));
  } else {
    drawText(painter, placeholderText(), ground.adjusted(12, 12, -12, -12), 15, QFont::Normal,
             PermissionPalette::primaryText().resolved());
  }
}

}  // namespace quillmark
