/*
 * Shows the sheet for refused screen capture: real labels and buttons laid over a painted
 * background, with a painted picture of a settings window. Positions are written in one design
 * space, and a single factor, width() / designWidth, maps them to the widget, in layoutNow() for
 * the children and in paintEvent() for the background. A frame changed in one of these must be
 * matched in the other. The constructor creates the children with empty or default geometry; each
 * resize then places them. The dialog around the view only reports a cancel through its callback.
 */
#include "app/capture/PermissionDeniedView.h"

#include "app/capture/PermissionAccessibility.h"
#include "app/capture/PermissionActionButton.h"
#include "app/capture/PermissionCopy.h"
#include "app/capture/PermissionPalette.h"
#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "platform/appearance/Appearance.h"

#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmark {

namespace {

const DynamicColor& warningRed() {
  static const DynamicColor color = dynamicColor(0xBB2D08, 0xFFAA75);
  return color;
}

const DynamicColor& warningFill() {
  static const DynamicColor color = dynamicColor(0xFFF1E6, 0x38291E);
  return color;
}

// Scales a design frame and rounds it to whole units: at k = 0.5 the frame (160, 28, 1032, 52)
// becomes (80, 14, 516, 26).
QRect scaled(const QRectF& design, double k) {
  return QRectF(design.x() * k, design.y() * k, design.width() * k, design.height() * k).toRect();
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
  return chrome::roundedRect(rect, radius);
}

// The round "?" button of the sheet's footer.
class HelpButton : public RedrawsOnAppearanceChange<QPushButton> {
 public:
  HelpButton() : RedrawsOnAppearanceChange(QStringLiteral("?")) {
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One unit less than the shorter side leaves half a unit all round for the outline: a 40 by 40
    // button gets a circle of 39 at (0.5, 0.5).
    const double side = std::min(width(), height()) - 1.0;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    const QColor fill = PermissionPalette::surface().resolved(isDown() ? 0.8 : 1.0);
    painter.fillPath(ovalPath(circle), fill);
    painter.strokePath(ovalPath(circle), QPen(PermissionPalette::border().resolved(), 1));
    // The mark grows with the circle, 17.55 for a side of 39, and stops shrinking at 12.
    painter.setFont(systemFont(std::max(12.0, side * 0.45), QFont::DemiBold));
    painter.setPen(PermissionPalette::secondaryText().resolved());
    painter.drawText(circle, Qt::AlignCenter, text());
  }
};

// One row of the label table: UTF-8 text, with the frame and font size in design units, before
// scaling.
struct LabelSpec {
  const char* text;
  QRectF frame;
  double size;
  QFont::Weight weight;
  enum class Colour { primary, secondary, warning } colour;
};

}  // namespace

PermissionDeniedPanel::PermissionDeniedPanel(QWidget* parent) : QDialog(parent) {
  // The desktop's cancel chord beside Escape.
  auto* cancel = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this);
  QObject::connect(cancel, &QShortcut::activated, this, [this] { reject(); });
}

// QDialog's own reject() isn't called, so Escape, the cancel chord or the window's close button
// leaves the dialog open until the callback closes it. Without a callback, a cancel does nothing.
void PermissionDeniedPanel::reject() {
  if (onCancel) onCancel();
}

PermissionDeniedIllustration::PermissionDeniedIllustration(QWidget* parent)
    : PermissionStyledView(parent) {
  // Before the name: the first query fixes the element the tools see.
  markAsImageElement(this);
  setAccessibleName(accessibilityLabel());
}

// The words inside the picture are painted and no tool can read them, so this text has to carry
// what the drawing shows; keep the two in step.
QString PermissionDeniedIllustration::accessibilityLabel() {
  return QStringLiteral(
      "Example settings window: Quillmark’s screen capture switch highlighted in orange and turned "
      "off. On X11 no permission is asked; Quillmark needs an X11 session or XWayland windows.");
}

PermissionDeniedView::PermissionDeniedView() : PermissionStyledView(nullptr) {
  openSettings =
      makePermissionButton(QStringLiteral("Open Instructions"), PermissionButtonStyle::primary);
  // The two leading spaces set the title off from the gear drawn before it; they are trimmed from
  // the accessible name below.
  stepSettings =
      makePermissionButton(QStringLiteral("  Open Instructions"), PermissionButtonStyle::primary);
  demo =
      makePermissionButton(QStringLiteral("Try the demo first"), PermissionButtonStyle::secondary);
  help = makePermissionButton(QStringLiteral("Get help →"), PermissionButtonStyle::link);
  question = new HelpButton();
  illustration = new PermissionDeniedIllustration();
  illustration->setGeometry(0, 0, 0, 0);
  setGeometry(0, 0, 0, 0);

  using Colour = LabelSpec::Colour;
  // Frames are in design units, and explicit line breaks fix where the step texts wrap at design
  // size. The step headings at y 392, 600 and 752 sit 8 below the badge tops that paintEvent()
  // uses, 384, 592 and 744.
  const LabelSpec specs[] = {
      {"Quillmark can’t capture your screen yet",
       {160, 28, 1032, 52},
       40,
       QFont::Bold,
       Colour::primary},
      {"To take screenshots, Quillmark needs an X11 session or XWayland windows.",
       {160, 88, 1032, 38},
       24,
       QFont::Normal,
       Colour::secondary},
      {"Screen access is required", {160, 158, 1032, 37}, 28, QFont::Bold, Colour::warning},
      {"Quillmark is ready, but the display refuses screen capture. X11 asks no permission.",
       {160, 198, 1032, 38},
       23,
       QFont::Normal,
       Colour::secondary},
      {"Private & local", {160, 284, 1032, 30}, 20, QFont::DemiBold, Colour::primary},
      {"Your screenshots stay on this computer. No other data is accessed.",
       {160, 316, 1032, 29},
       18,
       QFont::Normal,
       Colour::secondary},
      {"Check your session", {160, 392, 360, 32}, 26, QFont::Bold, Colour::primary},
      {"Click the button below to see\nhow to choose an X11 session.",
       {160, 432, 360, 56},
       21,
       QFont::Normal,
       Colour::secondary},
      {"Log in with X11", {160, 600, 360, 32}, 26, QFont::Bold, Colour::primary},
      {"On the login screen, choose\nan X11 session, such as\n“GNOME on Xorg”.",
       {160, 640, 360, 88},
       20,
       QFont::Normal,
       Colour::secondary},
      {"Reopen Quillmark", {160, 752, 360, 32}, 26, QFont::Bold, Colour::primary},
      {"Start Quillmark again in that\nsession to capture your screen.",
       {160, 792, 360, 56},
       20,
       QFont::Normal,
       Colour::secondary},
      {"Can’t find Quillmark?", {160, 888, 344, 24}, 20, QFont::Normal, Colour::secondary},
      {"We’ll continue after access is enabled.",
       {856, 952, 336, 24},
       17,
       QFont::Normal,
       Colour::secondary},
  };
  for (const LabelSpec& spec : specs) {
    const QString text = QString::fromUtf8(spec.text);
    // The label starts in the primary colour, and the switch recolours it, since the factory's
    // flag has no warning colour.
    ChromeLabel* label = makeCopyLabel(text, spec.size, spec.weight, false, this);
    switch (spec.colour) {
      case Colour::primary:
        break;
      case Colour::secondary:
        label->setTextColor(PermissionPalette::secondaryText());
        break;
      case Colour::warning:
        label->setTextColor(warningRed());
        break;
    }
    labels.push_back({label, spec.frame, spec.size, spec.weight});
    // The two footer labels are found by their wording, so a change to either text in the table
    // needs the same change here, or the pointer is never assigned.
    if (text == QStringLiteral("Can’t find Quillmark?")) footerHelpTitle = label;
    if (text.startsWith(QStringLiteral("We’ll continue"))) {
      footerCaption = label;
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
  }

  stepSettings->symbolName = QStringLiteral("gearshape");
  question->setAccessibleName(QStringLiteral("Help finding Quillmark"));
  for (QWidget* child : {static_cast<QWidget*>(illustration), static_cast<QWidget*>(openSettings),
                         static_cast<QWidget*>(stepSettings), static_cast<QWidget*>(demo),
                         static_cast<QWidget*>(help), static_cast<QWidget*>(question)}) {
    // From here the view owns the children. Parenting them after the labels also places them above
    // the labels where they overlap.
    child->setParent(this);
  }
  // Only one of the two instruction buttons takes Return: the same key on two buttons of a window
  // would be ambiguous, and Qt would then activate neither.
  openSettings->setKeyEquivalent(PermissionKeyEquivalent::returnKey);
  for (PermissionActionButton* button : {openSettings, stepSettings, demo, help}) {
    button->setAccessibleName(button->text().trimmed());
  }
}

// Scales the font but keeps small text readable, with a lower floor for smaller design sizes. At k
// = 0.5, size 40 gives 20, while 17 gives 10.5 instead of 8.5, 18 gives 11.5 instead of 9, and 20
// gives 13 instead of 10.
double PermissionDeniedView::labelFontSize(double designSize, double k) {
  const double minimum = designSize < 18 ? 10.5 : designSize < 20 ? 11.5 : 13;
  return std::max(k * designSize, minimum);
}

void PermissionDeniedView::resizeEvent(QResizeEvent* event) {
  PermissionStyledView::resizeEvent(event);
  layoutNow();
}

// Places the children by hand, with no QLayout. It starts again from the design frames each time,
// so rounding doesn't build up over repeated resizes.
void PermissionDeniedView::layoutNow() {
  const double k = width() / designWidth;
  for (const Label& entry : labels) {
    // The font comes before the measuring below, since neededHeight() wraps the text in the
    // label's current font.
    entry.label->setFont(systemFont(labelFontSize(entry.designSize, k), entry.weight));
    QRect frame = scaled(entry.designFrame, k);
    // Labels grow downward to fit, never below their design height.
    frame.setHeight(std::max(frame.height(), neededHeight(*entry.label, frame.width())));
    entry.label->setGeometry(frame);
  }
  illustration->setGeometry(scaled({560, 384, 632, 432}, k));
  stepSettings->setGeometry(scaled({160, 504, 360, 64}, k));
  demo->setGeometry(scaled({576, 888, 256, 56}, k));
  openSettings->setGeometry(scaled({856, 888, 336, 56}, k));
  question->setGeometry(scaled({64, 896, 40, 40}, k));
  help->setGeometry(scaled({160, 920, 344, 32}, k));
  // Left alignment without an image puts titleRect() at the 4-unit padding whatever the width or
  // font, and the shift below relies on that.
  help->textAlignment = Qt::AlignLeft;
  // The floor of 14 takes over below k = 2/3. The link is left out, as it shares the footer
  // question's font.
  const QFont buttonFont = systemFont(std::max(21 * k, 14.0), QFont::Medium);
  for (PermissionActionButton* button : {openSettings, stepSettings, demo}) {
    button->setFont(buttonFont);
  }
  if (footerHelpTitle) {
    help->setFont(footerHelpTitle->font());
    // The link's text starts 2 points right of the question's text.
    const double labelText =
        footerHelpTitle->x() + footerHelpTitle->contentsRect().x() + footerHelpTitle->margin();
    // Takes the title's offset within the button off the wanted position: with the label's text at
    // 80 and the title at 4, the button moves to 78 and its title starts at 82.
    help->move(static_cast<int>(std::lround(labelText + 2 - help->titleRect().x())), help->y());
  }
  update();
}

void PermissionDeniedView::paintEvent(QPaintEvent*) {
  // The scope has to outlive the resolved() calls below, which pick their colours by the current
  // drawing appearance.
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  // The background is filled in widget units, before the painter is scaled, so it covers the full
  // height whatever the sheet's proportions.
  QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
  gradient.setColorAt(0, PermissionPalette::surface().resolved());
  gradient.setColorAt(1, PermissionPalette::backdrop().resolved());
  painter.fillRect(bounds, gradient);

  const double k = width() / designWidth;
  // Written as a negation so that a NaN stops here as well as zero; nothing can be drawn at such a
  // scale.
  if (!(k > 0)) return;
  painter.save();
  // From here to restore() coordinates are design units, the same space as the label frames, so
  // artwork and text keep their places at any size.
  painter.scale(k, k);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  AppBrandIcon::draw(painter, QRectF(40, 24, 92, 92));

  const QColor orange = PermissionSystemColors::orange().resolved();
  const QColor blue = PermissionSystemColors::blue().resolved();
  const QPainterPath warning = roundedPath(QRectF(40, 136, 1152, 112), 16);
  painter.fillPath(warning, warningFill().resolved());
  painter.strokePath(warning, QPen(orange, 1));
  // The circle and the triangle share the centre (100, 194), and the circle ends at x 140, short
  // of the labels at 160.
  painter.fillPath(ovalPath(QRectF(60, 154, 80, 80)), chrome::withAlpha(orange, 0.12));
  drawSymbol(painter, QStringLiteral("exclamationmark.triangle.fill"), QRectF(74, 168, 52, 52),
             orange);
  // Drawn after the triangle so that the white mark lies on top of it.
  drawSymbol(painter, QStringLiteral("exclamationmark"), QRectF(94, 182, 12, 25), Qt::white);

  painter.fillPath(roundedPath(QRectF(40, 264, 1152, 88), 15),
                   PermissionPalette::tintTop().resolved());
  painter.fillPath(ovalPath(QRectF(66, 280, 62, 62)), chrome::withAlpha(blue, 0.1));
  drawSymbol(painter, QStringLiteral("shield.lefthalf.filled"), QRectF(84, 298, 27, 30), blue);

  // Tops of the step badges. Moving one means moving the step's labels in the constructor and the
  // connector ends below.
  const double markers[] = {384, 592, 744};
  for (int index = 0; index < 3; ++index) {
    const double y = markers[index];
    const bool first = index == 0;
    painter.fillPath(
        ovalPath(QRectF(52, y, 64, 64)),
        first ? chrome::withAlpha(orange, 0.12) : PermissionPalette::badgeTop().resolved());
    drawText(painter, QString::number(index + 1), QRectF(52, y + 12, 64, 42), 30, QFont::DemiBold,
             first ? orange : PermissionPalette::secondaryText().resolved(), Qt::AlignHCenter);
    if (index < 2) {
      QPen dashes(PermissionPalette::border().resolved(), 1.5);
      // Qt counts dashes in pen widths, so dividing by 1.5 gives dashes of 5 and gaps of 4 design
      // units.
      dashes.setDashPattern({5 / 1.5, 4 / 1.5});
      dashes.setDashOffset(0);
      painter.setPen(dashes);
      // The line runs down the badges' centre, x = 52 + 32, and keeps 10 units clear at both ends:
      // the first goes from 384 + 74 = 458 to 582, ahead of the badge at 592.
      painter.drawLine(QPointF(84, y + 74), QPointF(84, index == 0 ? 582 : 734));
    }
  }

  painter.fillRect(QRectF(0, 864, 1232, 1), PermissionPalette::border().resolved());
  // The divider stands between the help column, which ends at 504, and the demo button, which
  // starts at 576.
  painter.fillRect(QRectF(536, 888, 1, 64), PermissionPalette::border().resolved());
  painter.restore();
}

void PermissionDeniedIllustration::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The picture has its own space of 628 by 432, and each axis is stretched to fit. In the sheet's
  // frame of 632 by 432 the width grows by under one percent.
  painter.scale(width() / 628.0, height() / 432.0);

  namespace S = PermissionSystemColors;
  namespace P = PermissionPalette;
  const QColor orange = S::orange().resolved();

  // Moves the origin to the card's centre before rotating, so the card turns in place; positive
  // degrees turn clockwise. The save and restore keep the turn from reaching later drawing.
  auto tiltedCard = [&](const QRectF& card, const QColor& colour, double degrees) {
    painter.save();
    painter.translate(card.center());
    painter.rotate(degrees);
    painter.fillPath(
        roundedPath(QRectF(-card.width() / 2, -card.height() / 2, card.width(), card.height()), 18),
        colour);
    painter.restore();
  };
  // The cards come first so that the window covers all but their edges.
  tiltedCard(QRectF(20, 18, 576, 392), chrome::withAlpha(S::purple().resolved(), 0.1), 2);
  tiltedCard(QRectF(40, 0, 560, 424), chrome::withAlpha(S::blue().resolved(), 0.1), -4);

  // The half-unit offsets put the 1-wide outline on whole units, from 0 to 628 across.
  const QRectF window(0.5, 32.5, 627, 394);
  const QPainterPath body = roundedPath(window, 16);
  fillVerticalGradient(painter, body, window, P::surface(), P::panelTop());
  painter.strokePath(body, QPen(P::border().resolved(), 1));
  painter.fillPath(roundedPath(QRectF(1, 33, 202, 392), 16), P::panelBottom().resolved(0.75));
  drawWindowButtons(painter, 50);

  painter.fillPath(roundedPath(QRectF(12, 82, 178, 30), 8), P::border().resolved());
  drawSymbol(painter, QStringLiteral("magnifyingglass"), QRectF(22, 90, 16, 16),
             P::secondaryText().resolved());
  drawText(painter, QStringLiteral("Search"), QRectF(47, 87, 130, 25), 16, QFont::Normal,
           P::secondaryText().resolved());

  struct Item {
    const char* symbol;
    const char* label;
    QColor tile;
  };
  const Item items[] = {
      {"gearshape", "General", S::gray().resolved()},
      {"circle.lefthalf.filled", "Appearance", Qt::black},
      {"accessibility", "Accessibility", S::blue().resolved()},
      {"switch.2", "Keyboard", S::blue().resolved()},
      {"sparkles", "Notifications", S::purple().resolved()},
      {"hand.raised.fill", "Screen Capture", S::blue().resolved()},
      {"desktopcomputer", "Desktop", S::gray().resolved()},
      {"display", "Displays", S::blue().resolved()},
  };
  // The count must match the items table, and the selected index must stay on the Screen Capture
  // row. That row has y = 130 + 34 * 5 = 300, so its highlight spans 297 to 329 and ends short of
  // the next tile at 336.
  for (int index = 0; index < 8; ++index) {
    const double y = 130 + 34 * index;
    const bool selected = index == 5;
    if (selected) {
      painter.fillPath(roundedPath(QRectF(12, y - 3, 180, 32), 7), P::accent().resolved());
    }
    painter.fillPath(roundedPath(QRectF(22, y + 2, 24, 24), 5), items[index].tile);
    drawSymbol(painter, QString::fromUtf8(items[index].symbol), QRectF(25, y + 5, 18, 18),
               Qt::white);
    drawText(painter, QString::fromUtf8(items[index].label), QRectF(53, y + 3, 140, 25), 14,
             QFont::Normal, selected ? QColor(Qt::white) : P::secondaryText().resolved());
  }

  drawSymbol(painter, QStringLiteral("chevron.left"), QRectF(228, 59, 10, 18),
             P::primaryText().resolved());
  drawText(painter, QStringLiteral("Screen Capture"), QRectF(256, 57, 358, 30), 18, QFont::DemiBold,
           P::primaryText().resolved());
  drawText(painter,
           QStringLiteral("Allow the applications below to capture the content\nof your screen, "
                          "even while using\nother applications."),
           QRectF(228, 100, 384, 66), 14, QFont::Normal, P::secondaryText().resolved());

  for (double y : {180.0, 240.0, 310.0, 370.0}) {
    // Comparing doubles is exact here because y takes the very literal from the list; moving the
    // row means changing both numbers.
    const bool own = y == 240;
    if (own) {
      const QPainterPath highlight = roundedPath(QRectF(218, y - 8, 384, 61), 13);
      painter.fillPath(highlight, P::surface().resolved());
      painter.strokePath(highlight, QPen(orange, 1.5));
      AppBrandIcon::draw(painter, QRectF(232, y + 3, 42, 42));
      drawText(painter, QStringLiteral("Quillmark"), QRectF(286, y + 10, 220, 30), 23,
               QFont::Normal, P::primaryText().resolved());
    } else {
      painter.fillPath(roundedPath(QRectF(232, y + 9, 34, 34), 8), P::border().resolved());
      drawText(painter, QStringLiteral("Example App"), QRectF(286, y + 10, 220, 30), 15,
               QFont::Normal, P::secondaryText().resolved());
    }
    painter.fillPath(roundedPath(QRectF(526, y + 7, 56, 32), 16),
                     P::secondaryText().resolved(0.32));
    // The knob sits 3 units in from the track's left end, top and bottom, which reads as off; at
    // the right end its x would be 553.
    painter.fillPath(ovalPath(QRectF(529, y + 10, 26, 26)), Qt::white);
    if (own) {
      // The ring clears the 56 by 32 track by 8 units at the sides and 9 above and below.
      painter.strokePath(roundedPath(QRectF(518, y - 2, 72, 50), 22),
                         QPen(chrome::withAlpha(orange, 0.65), 4));
    }
  }

  painter.fillPath(roundedPath(QRectF(470, 142, 150, 39), 8), orange);
  drawText(painter, QStringLiteral("Turn this on"), QRectF(470, 150, 150, 27), 19, QFont::DemiBold,
           Qt::white, Qt::AlignHCenter);

  // The arrow leaves the callout, passes right of the first row's switch, which ends at 582, and
  // stops at (586, 230), just above the ring that starts at 238.
  QPainterPath arrow;
  arrow.moveTo(591, 187);
  arrow.cubicTo(602, 207, 600, 219, 586, 230);
  arrow.lineTo(600, 224);
  // Going back to the tip starts the second barb there; without it a line would join the ends of
  // the two barbs.
  arrow.moveTo(586, 230);
  arrow.lineTo(587, 214);
  QPen arrowPen(orange, 4);
  arrowPen.setCapStyle(Qt::RoundCap);
  painter.strokePath(arrow, arrowPen);
}

}  // namespace quillmark
