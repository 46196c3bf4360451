/*
 * Sizes the inspector's segmented control and draws it in three styles. The control holds the
 * segments, their labels, images, selection and enabled state; a cell reads these afresh at each
 * drawing and stores nothing itself. Every cell paints its track first, stops there if there are
 * no segments, and then paints each segment's background below its content. The choice and
 * emphasis cells share the track and show the control's own images, while the widescreen cell
 * takes its pictures from a cache of icons.
 */
#include "app/chrome/InspectorSegmentedControl.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "app/model/Enumeration.h"
#include "platform/appearance/SystemColors.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace quillmark {

using namespace chrome;

namespace {

// A disabled control disables all its segments, whatever their own flags say.
bool segmentEnabled(const HandCursorSegmentedControl& control, int index) {
  return control.isEnabled() && control.isEnabledForSegment(index);
}

void drawTrack(QPainter& painter, const QRectF& frame) {
  const QPainterPath track = roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6);
  if (isDarkEditorAppearance()) {
    drawDarkRaisedControl(painter, track);
  } else {
    drawLightRaisedControl(painter, track);
  }
}

}  // namespace

InspectorSegmentedControl::InspectorSegmentedControl(QWidget* parent)
    : HandCursorSegmentedControl(parent) {}

// Shares the width equally after taking off 4: a control 304 wide with three segments gives each
// 100. The floor of 1 keeps the widths positive when the control is narrower than its margins.
void InspectorSegmentedControl::layoutSegments() {
  const int count = segmentCount();
  if (count == 0) return;
  const double target = std::max((width() - 4.0) / count, 1.0);
  for (int index = 0; index < count; ++index) {
    // The tolerance skips widths that are already right, so a repeated call with the same size and
    // count sets nothing.
    if (std::abs(widthForSegment(index) - target) > 0.01) setWidth(index, target);
  }
}

// Also covers the first layout, since Qt sends a resize event before a widget is first shown.
void InspectorSegmentedControl::resizeEvent(QResizeEvent* event) {
  HandCursorSegmentedControl::resizeEvent(event);
  layoutSegments();
}

// For each segment the state picks a background and one colour, which then serves both the symbol
// and the title. An unselected segment gets no background and shows the track.
void InspectorChoiceCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                        const HandCursorSegmentedControl& control) {
  drawTrack(painter, frame);
  const int count = control.segmentCount();
  if (count == 0) return;
  const bool dark = isDarkEditorAppearance();
  const QFont font = systemFont(11, QFont::Medium);
  for (int index = 0; index < count; ++index) {
    const QRectF segment = segmentRect(frame, index, count).adjusted(1, 1, -1, -1);
    const bool enabled = segmentEnabled(control, index);
    const bool selected = control.isSelectedForSegment(index);
    QColor color;
    if (selected && enabled) {
      if (dark) {
        // A deeper accent than the tint's, so the white title reads at 4.5:1.
        painter.fillPath(roundedRect(segment, 5), colorFromHex(0x0A64DC));
        color = Qt::white;
      } else {
        drawSelectionChip(painter, true, false, segment);
        color = EditorPalette::accentText().resolved();
      }
    } else if (selected) {
      // A disabled selection keeps a faint background, so the user can still see which choice is
      // set.
      if (dark) {
        painter.fillPath(roundedRect(segment, 5), EditorPalette::accent().resolved(0.12));
      } else {
        drawSelectionChip(painter, false, false, segment);
      }
      color = EditorPalette::disabledText().resolved();
    } else {
      color = enabled ? EditorPalette::primaryText().resolved()
                      : EditorPalette::disabledText().resolved();
    }
    const QString label = control.label(index);
    const ControlImage image = control.image(index);
    const double labelWidth = measureText(label, font).width();
    // The share is the 14-point symbol plus a gap of 6. With a label 40 wide and the centre at 50,
    // the symbol starts at 20 and the label at 40; without a symbol the label starts at 30.
    const double imageShare = image.isNull() ? 0 : 20;
    const double x = segment.center().x() - (labelWidth + imageShare) / 2;
    if (!image.isNull()) {
      image.drawTinted(painter, QRectF(x, segment.center().y() - 7, 14, 14), color);
    }
    drawText(painter, label, font, color,
             QPointF(x + imageShare, segment.center().y() - measureText(label, font).height() / 2));
  }
}

// With a label the image ends at the segment's middle and the text starts 3 below it: in a segment
// 48 high the image spans 8 to 24 and the text box 27 to 43. Without a label the image is centred,
// from 16 to 32.
QRectF AnnotationEmphasisCell::imageRect(const QRectF& segment, bool hasLabel) {
  return QRectF(segment.center().x() - 8, segment.center().y() - (hasLabel ? 16 : 8), 16, 16);
}

void AnnotationEmphasisCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                           const HandCursorSegmentedControl& control) {
  drawTrack(painter, frame);
  const int count = control.segmentCount();
  if (count == 0) return;
  const QFont font = systemFont(11);
  for (int index = 0; index < count; ++index) {
    const QRectF segment = segmentRect(frame, index, count);
    const bool enabled = segmentEnabled(control, index);
    QColor color;
    if (control.isSelectedForSegment(index)) {
      drawSelectionChip(painter, enabled, false, segment.adjusted(1, 1, -1, -1));
      // Disabled is tested first, so it wins over the appearance; only an enabled selection
      // differs between dark and light.
      color = !enabled                   ? EditorPalette::disabledText().resolved()
              : isDarkEditorAppearance() ? selectedTint().resolved()
                                         : EditorPalette::accentText().resolved();
    } else {
      color = enabled ? EditorPalette::primaryText().resolved()
                      : EditorPalette::disabledText().resolved();
    }
    const QString label = control.label(index);
    const ControlImage image = control.image(index);
    if (!image.isNull()) image.drawTinted(painter, imageRect(segment, !label.isEmpty()), color);
    if (!label.isEmpty()) {
      // The font and pen set here would otherwise stay on the painter for the segments that follow
      // and for the caller.
      painter.save();
      painter.setFont(font);
      painter.setPen(color);
      painter.drawText(QRectF(segment.left(), segment.center().y() + 3, segment.width(), 16),
                       Qt::AlignHCenter | Qt::AlignTop, label);
      painter.restore();
    }
  }
}

// Labels and images set on the control are not drawn by this cell; a segment's index alone decides
// its picture.
void WidescreenPositionCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                           const HandCursorSegmentedControl& control) {
  const QPainterPath track = roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7);
  painter.fillPath(track, EditorPalette::panelFill().resolved());
  painter.strokePath(track, QPen(EditorPalette::controlBorder().resolved(), 0.8));
  const int count = control.segmentCount();
  if (count == 0) return;
  const QRectF inner = frame.adjusted(2, 2, -2, -2);
  // The segments divide the inset frame directly instead of using segmentRect: a frame 304 wide
  // leaves 300, so three segments get 100 each.
  const double width = inner.width() / count;
  for (int index = 0; index < count; ++index) {
    const QRectF segment(inner.left() + width * index, inner.top(), width, inner.height());
    const bool enabled = segmentEnabled(control, index);
    const bool selected = control.isSelectedForSegment(index);
    if (selected) {
      painter.fillPath(roundedRect(segment.adjusted(0.5, 0, -0.5, 0), 5),
                       enabled ? EditorPalette::accent().resolved()
                               : SystemColors::quaternaryLabel().resolved());
    }
    // The index is cast to the alignment, so segments must be in the order of its enumerators. A
    // segment beyond the last one gets its background but no icon.
    if (index < EnumerationRange<WidescreenAlignment>::count) {
      const auto alignment = static_cast<WidescreenAlignment>(index);
      // Subtracting half of 24 by 18 from the centre puts the icon in the middle of the segment.
      WidescreenPositionIcon::image(alignment, selected, enabled)
          .draw(painter, QRectF(segment.center() - QPointF(12, 9), QSizeF(24, 18)));
    }
  }
}

namespace WidescreenPositionIcon {

namespace {

// The values index the icon lists in image(), so they must stay consecutive from 0.
enum class Tone { label = 0, white = 1, disabled = 2 };

QColor toneColor(Tone tone) {
  switch (tone) {
    case Tone::label:
      return SystemColors::label().resolved();
    case Tone::white:
      return Qt::white;
    // Leaves the switch for the final return, which also gives a value outside the enumeration a
    // colour.
    case Tone::disabled:
      break;
  }
  return SystemColors::disabledControlText().resolved();
}

ControlImage makeIcon(WidescreenAlignment alignment, Tone tone) {
  // The square is 7 wide inside a canvas drawn from 1 to 23. At 3.5 and 13.5 it keeps 2.5 from the
  // nearer side, and at 8.5 its middle is 12, the centre of the canvas. Any alignment other than
  // left or center is drawn at the right.
  const double squareX = alignment == WidescreenAlignment::left     ? 3.5
                         : alignment == WidescreenAlignment::center ? 8.5
                                                                    : 13.5;
  // The drawing function runs after makeIcon has returned, so it captures the position and tone by
  // value.
  ControlImage image =
      ControlImage::drawn(QSizeF(24, 18), [squareX, tone](QPainter& painter, const QRectF& rect) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(rect.topLeft());
        // Maps the 24 by 18 drawing grid onto the target rectangle; at 48 by 36 everything
        // doubles, the line width included.
        painter.scale(rect.width() / 24, rect.height() / 18);
        const QColor color = toneColor(tone);
        painter.strokePath(roundedRect(QRectF(1, 3, 22, 12), 2), QPen(color, 1.3));
        painter.fillPath(roundedRect(QRectF(squareX, 5.5, 7, 7), 1), color);
        painter.restore();
      });
  image.setAccessibilityDescription(accessibilityDescription(alignment));
  return image;
}

}  // namespace

QString accessibilityDescription(WidescreenAlignment alignment) {
  // The title is passed with its length, so it need not end in a null character. A title of "Left"
  // would give "Screenshot at the left of the widescreen canvas".
  return QStringLiteral("Screenshot at the ") +
         QString::fromUtf8(title(alignment).data(), static_cast<qsizetype>(title(alignment).size()))
             .toLower() +
         QStringLiteral(" of the widescreen canvas");
}

ControlImage image(WidescreenAlignment alignment, bool selected, bool enabled) {
  // One list per colour, built once; the images resolve their colour when drawn.
  static const auto lists = [] {
    // The first index is the tone, the second the alignment. A new tone or alignment needs larger
    // arrays and loop limits here, and a new alignment also a higher clamp below.
    std::array<std::array<ControlImage, 3>, 3> built;
    for (int tone = 0; tone < 3; ++tone) {
      for (int index = 0; index < 3; ++index) {
        built[tone][index] =
            makeIcon(static_cast<WidescreenAlignment>(index), static_cast<Tone>(tone));
      }
    }
    return built;
  }();
  // Disabled wins over selected, so a disabled selection gets the disabled tone and not white.
  const Tone tone = !enabled ? Tone::disabled : selected ? Tone::white : Tone::label;
  // Keeps the index inside the list: an alignment value of 5 would use entry 2.
  const int index = std::clamp(static_cast<int>(alignment), 0, 2);
  return lists[static_cast<int>(tone)][index];
}

}  // namespace WidescreenPositionIcon

}  // namespace quillmark
