/*
 * Assembles one step of the guide and lays it out for a width and scale given by its owner. The
 * constructor creates the children and hands them to the row, while layoutRow sets fonts, measures
 * the texts and stacks the parts downwards from the title. The row sizes itself from the result.
 * The note's icon is a tinted picture, so it is rendered again when the appearance or its size
 * changes.
 */
#include "app/capture/PermissionStepRow.h"

#include "app/capture/PermissionCopy.h"
#include "app/capture/PermissionPalette.h"
#include "app/capture/PermissionSettingsIllustration.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "platform/appearance/Appearance.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {}  // namespace

PermissionStepRow::PermissionStepRow(int number, const QString& title, const QString& detail,
                                     QAbstractButton* action, QWidget* parent)
    : PermissionStyledView(parent), number(number), action(action) {
  note = makeCopyLabel(QStringLiteral("Quillmark does not record audio."), 15, QFont::Normal, true);
  notePanel = new PermissionPanel();
  noteIcon = new QLabel();
  titleLabel = makeCopyLabel(title, 28, QFont::Bold, false);
  detailLabel = makeCopyLabel(detail, 19, QFont::Normal, true);
  badge = new PermissionIcon(PermissionIcon::Artwork::step(number), 64);
  example = new PermissionSettingsIllustration(number);

  setGeometry(0, 0, 0, 0);
  badge->setParent(this);
  titleLabel->setParent(this);
  detailLabel->setParent(this);
  example->setParent(this);
  if (action) action->setParent(this);

  notePanel->tinted = true;
  // The text and icon belong to the panel, so their frames are relative to it and they hide with
  // it.
  note->setParent(notePanel);
  noteIcon->setParent(notePanel);
  notePanel->setParent(this);
  // The panel exists for each step, which spares the other methods a null check, but it shows for
  // step 2 alone.
  notePanel->setVisible(number == 2);
  updateNoteIcon();
}

void PermissionStepRow::updateNoteIcon() {
  // The symbol's picture is re-tinted for the appearance the row shows in.
  DrawingAppearanceScope scope(this);
  const int side = std::max(1, noteIcon->width());
  const double ratio = devicePixelRatioF();
  // Rendered in device pixels, then marked with the ratio, so it keeps its size in points and
  // stays sharp: 28 points at ratio 2 give 56 pixels.
  QImage image = chromeSymbols().image(
      QStringLiteral("info.circle.fill"),
      QSize(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio))),
      PermissionPalette::badgeInk().resolved());
  image.setDevicePixelRatio(ratio);
  noteIcon->setPixmap(QPixmap::fromImage(image));
}

bool PermissionStepRow::event(QEvent* event) {
  // The pixmap holds fixed colours, so a repaint alone would keep the old tint.
  if (event->type() == AppearanceChangeEvent::eventType()) updateNoteIcon();
  return PermissionStyledView::event(event);
}

double PermissionStepRow::layoutRow(double W, double s, bool stacked) {
  const double d = (number == 1 ? 338 : number == 2 ? 426 : 522) * s;
  const double exampleX = W - 26 * s - d;

  // Fonts come before any neededHeight call, because the heights depend on them. The lower limits
  // keep text readable at small scales: at 0.5 the title would be 13 but gets 20.
  titleLabel->setFont(systemFont(std::max(26 * s, 20.0), QFont::Bold));
  detailLabel->setFont(systemFont(std::max(18 * s, 15.0), QFont::Normal));
  note->setFont(systemFont(std::max(16 * s, 15.0), QFont::Normal));

  badge->setGeometry(widgetFrame(26 * s, 24 * s, 72 * s, 72 * s));

  const double textX = 130 * s;
  const double gap = (number == 3 ? 18 : 26) * s;
  // Side by side, the text stops one gap before the picture: for step 1 at width 1000 and scale 1
  // it is 480 wide, from 130 to 610, and the picture starts at 636. Stacked, it runs on to a right
  // margin of 26, so it is 844 wide.
  const double tw = stacked ? W - 156 * s : W - 26 * s - d - 130 * s - gap;

  const double titleY = (number == 3 ? 24 : 26) * s;
  const double titleHeight = neededHeight(*titleLabel, tw);
  titleLabel->setGeometry(widgetFrame(textX, titleY, tw, titleHeight));
  const double detailY = titleY + titleHeight + 8 * s;
  const double detailHeight = neededHeight(*detailLabel, tw);
  detailLabel->setGeometry(widgetFrame(textX, detailY, tw, detailHeight));
  double y = detailY + detailHeight;

  // Without a button, y stays at the end of the detail text and the parts below move up.
  if (action) {
    action->setFont(systemFont(std::max(20 * s, 16.0), QFont::Medium));
    const double buttonY = y + 14 * s;
    const double buttonHeight = std::max(60 * s, 44.0);
    action->setGeometry(widgetFrame(textX, buttonY, std::min(tw, 342 * s), buttonHeight));
    y = buttonY + buttonHeight;
  }

  double e = 144;
  if (number == 2) {
    const double h = neededHeight(*note, tw - 58 * s);
    const double panelY = y + 10 * s;
    const double panelHeight = 16 * s + h;
    notePanel->setGeometry(widgetFrame(textX, panelY, tw, panelHeight));
    note->setGeometry(widgetFrame(58 * s, 8 * s, tw - 68 * s, h));
    const QRect iconFrame = widgetFrame(16 * s, (panelHeight - 28 * s) / 2, 28 * s, 28 * s);
    // Compared before the new frame is set, since the picture is drawn at the label's width and
    // needs redoing only when the size changes.
    const bool resized = iconFrame.size() != noteIcon->size();
    noteIcon->setGeometry(iconFrame);
    if (resized) updateNoteIcon();
    y = panelY + panelHeight;
    e = 164;
  }

  // Stacked, the picture goes below the last text part but keeps its place at the right edge.
  const double exampleY = stacked ? y + 18 * s : (number == 1 ? 13 : 12) * s;
  const double exampleHeight = (number == 1 ? 188 : e) * s;
  example->setGeometry(widgetFrame(exampleX, exampleY, d, exampleHeight));

  const double minimum = (number == 1 ? 214 : e + 24) * s;
  // The tallest of text, picture and minimum wins. For step 3 at scale 1, side by side, the
  // picture ends at 156 and needs 168 with its margin, which equals the minimum of 144 + 24.
  const double height = std::max({y + 24 * s, exampleY + exampleHeight + 12 * s, minimum});
  // The widget's height is rounded up so nothing is cut, while the returned height keeps its
  // fraction and can be up to a point smaller.
  resize(static_cast<int>(std::lround(W)), static_cast<int>(std::ceil(height)));
  return height;
}

void PermissionStepRow::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = chrome::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18);
  painter.fillPath(path, PermissionPalette::surface().resolved(0.42));
  painter.strokePath(path, QPen(PermissionPalette::border().resolved(0.65), 1));
}

}  // namespace quillmark
