// Where the export form's controls sit and what it draws behind them: the
// preview column on the left, the options on the right, the buttons along
// the bottom. Coordinates from the top left.
#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/chrome/SettingsPalette.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/ExportFormViews.h"
#include "platform/appearance/Appearance.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace quillmark {

namespace {

// A negative width or height becomes 0, so a narrow form gives an empty control and not an invalid
// rectangle. The position is not limited, and toRect rounds everything to whole pixels.
void place(QWidget* view, double x, double y, double width, double height) {
  view->setGeometry(QRectF(x, y, std::max(0.0, width), std::max(0.0, height)).toRect());
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, brush);
}

}  // namespace

// Vertical positions are fixed except for the button row, which follows the height. The result
// depends on width, height and format, so a change in one of these needs another call. paintEvent
// repeats the column arithmetic and the matching offsets, so the two methods must be changed
// together.
void EditorExportOptions::layoutControls() {
  const double W = width();
  const double H = height();
  const double L = 0.51 * W;
  const double x0 = L + 24;
  // R is the width of the options column with 24 free on both sides. For W = 1000, L is 510, x0 is
  // 534 and R is 442, so the column ends at 976.
  const double R = W - x0 - 24;
  // Half the width of the painted strip, which starts at 55 and is L - 110 wide. For L = 510 this
  // is 200, so the estimate stands 200 to the right of the dimensions.
  const double a = (L - 110) * 0.5;
  // The 138 is made up of the 90 label column, a gap of 6 and the 42 of the value. R = 442 gives a
  // slider of 304; below R = 208 it stays at 70.
  const double t = std::max(R - 138, 70.0);

  place(m_preview, 24, 76, L - 48, 364);
  place(m_dimensions, 86, 483, a - 30, 20);
  place(m_dimensionsCaption, 86, 505, a - 30, 18);
  place(m_estimate, a + 86, 483, a - 30, 20);
  place(m_estimateCaption, a + 86, 505, a - 30, 18);
  place(m_heading, x0 + 58, 24, R - 58, 34);
  m_intro->setFont(systemFont(W < 850 ? 12 : 14));
  place(m_intro, x0 + 58, 59, R - 58, 30);
  place(m_nameLabel, x0, 102, R, 20);
  // The field sits inside the box that paintEvent draws at y = 126, with 10 free at the sides and
  // 7 above and below.
  place(m_nameControl, x0 + 10, 133, R - 20, 20);
  place(m_filenameWarning, x0, 159, R, 15);
  place(m_folderLabel, x0, 184, 84, 24);
  // Ends at x0 + R - 100, which leaves 12 before the change button.
  place(m_folderControl, x0 + 82, 177, R - 182, 32);
  place(m_changeControl, x0 + R - 88, 176, 88, 34);
  place(m_formatLabel, x0, 242, 90, 24);
  place(m_formatControl, x0 + 90, 233, R - 90, 34);
  place(m_formatHint, x0 + 90, 273, R - 90, 30);
  place(m_sizeLabel, x0, 315, 90, 24);
  place(m_sizeControl, x0 + 90, 307, R - 90, 32);
  place(m_sizeHint, x0 + 90, 344, R - 90, 22);
  place(m_qualityLabel, x0, 381, 90, 24);
  place(m_qualityControl, x0 + 90, 374, t, 28);
  // JPEG needs room for the slider with its value to the right. In the other case the value
  // becomes a line of text across the place of the slider, inset by 10 in the box painted for PNG.
  if (format() == RasterExportFormat::jpeg) {
    place(m_qualityValue, x0 + 90 + t + 6, 381, 42, 24);
  } else {
    place(m_qualityValue, x0 + 100, 381, R - 110, 24);
  }
  place(m_advancedControl, x0, 435, 176, 25);
  place(m_metadataControl, x0 + 20, 470, R - 20, 24);
  place(m_metadataHint, x0 + 40, 496, R - 40, 30);
  place(m_paddingControl, x0 + 20, 528, R - 20, 24);
  place(m_paddingHint, x0 + 40, 553, R - 40, 22);
  place(m_finderControl, 20, H - 52, 155, 34);
  place(m_cancelControl, W - 251, H - 52, 94, 34);
  place(m_saveControl, W - 145, H - 52, 125, 34);
  // Read only after the preview has been placed above, since the spinner is centred on that
  // geometry; 8 is half of its 16 pixels.
  const QRect preview = m_preview->geometry();
  m_progress->move(preview.center().x() - 8, preview.center().y() - 8);
}

// Qt paints child widgets after their parent, so everything drawn here lies behind the controls.
void EditorExportOptions::paintEvent(QPaintEvent*) {
  const DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double W = width();
  const double H = height();
  const double L = 0.51 * W;
  const double x0 = L + 24;

  // The background, top to bottom.
  QLinearGradient background(0, 0, 0, H);
  background.setColorAt(0, SettingsPalette::backgroundStart().resolved());
  background.setColorAt(1, SettingsPalette::backgroundEnd().resolved());
  painter.fillRect(rect(), background);

  // The preview panel.
  QLinearGradient panel(0, 44, 0, 44 + 520);
  panel.setColorAt(0, dynamicColor(0xEAF0FC, 0x263247).resolved());
  panel.setColorAt(1, dynamicColor(0xF0F4FE, 0x222C3E).resolved());
  fillRounded(painter, QRectF(18, 44, L - 36, 520), 12, panel);

  // The strip with the output size and the estimate.
  QColor strip = dynamicColor(0xFFFFFF, 0x303C50).resolved();
  strip.setAlphaF(0.8);
  fillRounded(painter, QRectF(55, 474, L - 110, 60), 10, strip);

  const QColor hairline = dynamicColor(0xDFE5F1, 0x35435A).resolved();
  // The last line divides the strip: L * 0.5 equals 55 + (L - 110) * 0.5, the middle of the strip.
  // The first one stops at H - 66, where the line above the buttons runs.
  for (const QRectF& line : {QRectF(L, 0, 0.5, H - 66), QRectF(x0, 220, W - x0 - 24, 0.5),
                             QRectF(x0, 422, W - x0 - 24, 0.5), QRectF(0, H - 66, W, 0.5),
                             QRectF(L * 0.5, 483, 0.5, 41)}) {
    painter.fillRect(line, hairline);
  }

  const QColor symbolTint = SettingsPalette::secondaryText().resolved();
  ControlImage::symbol(QStringLiteral("photo"), 17)
      .drawTinted(painter, QRectF(65, 493, 18, 18), symbolTint);
  // Shifted by the same half strip as the estimate labels, which keeps 3 between the icon's right
  // edge and the text.
  ControlImage::symbol(QStringLiteral("doc"), 17)
      .drawTinted(painter, QRectF((L - 110) * 0.5 + 65, 493, 18, 18), symbolTint);

  // The name box: the accent edge while the name is being edited.
  QPainterPath nameBox;
  nameBox.addRoundedRect(QRectF(x0, 126, W - x0 - 24, 34), 7, 7);
  painter.fillPath(nameBox, dynamicColor(0xFFFFFF, 0x2C4162).resolved());
  painter.setPen(m_nameEditing ? QPen(EditorPalette::accent().resolved(), 1.2)
                               : QPen(EditorPalette::controlBorder().resolved(), 0.75));
  painter.drawPath(nameBox);

  // Only PNG gets this box. Its width, W - x0 - 114, is R - 90 in layoutControls, so it fills the
  // column to the right of the label.
  if (format() == RasterExportFormat::png) {
    QPainterPath qualityBox;
    qualityBox.addRoundedRect(QRectF(x0 + 90, 373, W - x0 - 114, 34), 8, 8);
    painter.fillPath(qualityBox, SettingsPalette::tileFill().resolved(0.6));
    painter.setPen(QPen(EditorPalette::controlBorder().resolved(0.45), 0.5));
    painter.drawPath(qualityBox);
  }

  AppBrandIcon::draw(painter, QRectF(x0, 25, 46, 46));
}

}  // namespace quillmark
