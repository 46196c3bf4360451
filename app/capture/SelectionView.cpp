/*
 * Shows one screen's frozen image with the selection marked on it, and passes mouse and Escape
 * input to a controller. Input does not change the selection here: setSelection() does, by
 * rebuilding the cached paths, queuing repaints for the changed bands and laying out the capsules
 * again. Painting draws the cached paths over the image. Geometry is kept y-up, so invalidate()
 * and paintEvent() convert to Qt's y-down space.
 */
#include "app/capture/SelectionView.h"

#include "app/capture/AccessibilityDisplayOptions.h"
#include "app/capture/DesktopSpace.h"
#include "app/capture/SelectionController.h"
#include "app/capture/SelectionGeometry.h"
#include "app/capture/SelectionHUD.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace quillmark {

namespace {

QPainterPath rectanglePath(const Rect& rect) {
  QPainterPath path;
  path.addRect(QRectF(rect.minX(), rect.minY(), rect.width(), rect.height()));
  return path;
}

}  // namespace

SelectionView::SelectionView(Size size, QWidget* parent)
    : QWidget(parent), m_dimensions(new SelectionHUD(this)), m_hint(new SelectionHUD(this)) {
  // Comes before updateHUDs() below, which takes the capsules' area from the widget's size.
  resize(static_cast<int>(size.width), static_cast<int>(size.height));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
  setAccessibleName("Select a screen area");
  setAccessibleDescription(
      "Drag to select an area, release to capture, or press Escape to cancel.");
  // Qt shows child widgets along with their parent unless they were hidden explicitly.
  m_dimensions->hide();
  m_hint->hide();
  updateHUDs();
  // The callback captures this view, so the handle is held as a member and released with it.
  m_observation = AccessibilityDisplayOptions::current().observe([this] { update(); });
}

SelectionView::~SelectionView() = default;

void SelectionView::setController(std::weak_ptr<SelectionController*> controller) {
  m_controller = std::move(controller);
}

SelectionController* SelectionView::controller() const {
  // The lock keeps the shared pointer cell alive, not the controller itself, and the cell may hold
  // null. Callers therefore test the result and use it at once.
  auto link = m_controller.lock();
  return link ? *link : nullptr;
}

Rect SelectionView::bounds() const {
  return Rect(0, 0, width(), height());
}

void SelectionView::setBackground(QImage image) {
  m_background = std::move(image);
  update();
}

void SelectionView::setScreenArea(std::optional<Rect> area) {
  m_screenArea = area;
  updateHUDs();
}

void SelectionView::setSelection(const Rect& selection) {
  if (!(m_selection == selection)) {
    const Rect before = m_selection;
    m_selection = selection;
    rebuildPaths();
    // Needs the old selection as well, since its outline and marks must be painted over.
    for (const Rect& rect : SelectionGeometry::invalidationRects(before, selection, bounds())) {
      invalidate(rect);
    }
  }
  // Runs for an unchanged selection too, because output pixels, backing scale and the HUD flag are
  // plain setters that refresh nothing themselves.
  updateHUDs();
}

std::vector<Rect> SelectionView::takeInvalidations() {
  // Hands over the list and leaves it empty, so each area is reported once.
  return std::exchange(m_invalidations, {});
}

void SelectionView::invalidate(const Rect& rect) {
  m_invalidations.push_back(rect);
  // Qt's widget space runs y-down; whole pixels around the band.
  const double top = height() - rect.maxY();
  // Rounds outwards so that partly covered pixels are repainted. In a view 100 high, a band from y
  // 10.5 to 20.25 has its top at 79.75 and its bottom at 89.5, which gives rows 79 up to 90, a
  // height of 11.
  update(QRect(static_cast<int>(std::floor(rect.minX())), static_cast<int>(std::floor(top)),
               static_cast<int>(std::ceil(rect.maxX()) - std::floor(rect.minX())),
               static_cast<int>(std::ceil(top + rect.height()) - std::floor(top))));
}

void SelectionView::rebuildPaths() {
  m_outline = rectanglePath(m_selection);
  // Lies 0.75 points outside the outline, so the dark edge drawn along it surrounds the light
  // line.
  m_outerEdge = rectanglePath(m_selection.insetBy(-0.75, -0.75));
  m_corners = SelectionGeometry::cornerPath(m_selection);
}

void SelectionView::updateHUDs() {
  // Hiding both first means that every early return below leaves no outdated capsule on screen.
  m_dimensions->hide();
  m_hint->hide();
  if (!m_showsHUD) return;
  Rect area = bounds().insetBy(12, 12);
  if (m_screenArea) area = area.intersection(m_screenArea->insetBy(12, 12));
  // A capsule is 34 points high, so a lower area has no room for one.
  if (area.isNull() || !(area.width() > 0) || area.height() < 34) return;
  const double viewHeight = height();

  if (SelectionGeometry::isNonEmpty(m_selection)) {
    // A selection wholly outside this view gets no capsules here.
    if (!m_selection.intersects(bounds())) return;
    Size pixels = m_outputPixels;
    // Without output pixels the size is estimated from the scale and rounded up: 101 points at
    // scale 1.5 make 151.5, shown as 152.
    if (!(pixels.width > 0)) {
      const Rect whole = m_selection.integral();
      pixels = {std::ceil(m_backingScale * whole.width()),
                std::ceil(m_backingScale * whole.height())};
    }
    const QString text =
        QString::fromStdString(SelectionGeometry::pixelReadout(pixels.width, pixels.height));
    // Must come before capsuleSize(), which depends on the text set here.
    m_dimensions->show(text, std::nullopt, true);
    m_accessibilityValue = text;
    std::optional<Rect> placed = SelectionGeometry::placeCapsule(
        m_dimensions->capsuleSize(), m_selection, area,
        SelectionGeometry::capsuleCandidates(m_dimensions->capsuleSize(), m_selection));
    if (placed) {
      m_dimensions->place(*placed, viewHeight);
      m_dimensions->QWidget::show();
    }
    m_hint->show("Release to capture", QString("Esc to cancel"), false);
    std::vector<Point> candidates =
        SelectionGeometry::capsuleCandidates(m_hint->capsuleSize(), m_selection);
    // The hint tries below the selection first, as the read-out prefers the place above it.
    // Passing `placed` also keeps the hint clear of the read-out; when that found no place, there
    // is nothing to avoid.
    std::swap(candidates[0], candidates[1]);
    std::optional<Rect> hintFrame = SelectionGeometry::placeCapsule(
        m_hint->capsuleSize(), m_selection, area, candidates, placed);
    if (hintFrame) {
      m_hint->place(*hintFrame, viewHeight);
      m_hint->QWidget::show();
    }
    return;
  }
  m_hint->show("Drag to select an area", QString("Esc to cancel"), false);
  const Size size = m_hint->capsuleSize();
  // With a capsule 34 high, the offset of 54 leaves 20 points between its top and the area's top;
  // the clamp below lowers or raises it where needed.
  Rect frame(area.midX() - size.width / 2, area.maxY() - 54, size.width, size.height);
  if (size.width <= area.width() && size.height <= area.height()) {
    frame.origin.x = std::max(area.minX(), std::min(frame.minX(), area.maxX() - size.width));
    frame.origin.y = std::max(area.minY(), std::min(frame.minY(), area.maxY() - size.height));
    m_hint->place(frame, viewHeight);
    m_hint->QWidget::show();
  }
}

void SelectionView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect().intersected(rect());
  if (!m_background.isNull() && !dirty.isEmpty()) {
    // The frozen image, copied only where the view is dirty.
    const double density = m_background.width() / std::max(1.0, double(width()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(dirty), m_background,
                      QRectF(dirty.x() * density, dirty.y() * density, dirty.width() * density,
                             dirty.height() * density));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  if (m_background.isNull()) return;

  // Everything below in the view's own points, y up.
  painter.setTransform(QTransform(1, 0, 0, -1, 0, height()));
  painter.setRenderHint(QPainter::Antialiasing);
  const bool selected = SelectionGeometry::isNonEmpty(m_selection);
  const QRectF viewBounds(0, 0, width(), height());
  const QRectF selection(m_selection.minX(), m_selection.minY(), m_selection.width(),
                         m_selection.height());

  // The dim covers what lies outside the selection: up to four bands.
  const QColor dim = QColor::fromRgbF(0, 0, 0, 0.46f);
  if (selected) {
    // The bands do not overlap, so the translucent dim is nowhere applied twice.
    for (const Rect& band : SelectionGeometry::difference(bounds(), m_selection, bounds())) {
      painter.fillRect(QRectF(band.minX(), band.minY(), band.width(), band.height()), dim);
    }
  } else {
    painter.fillRect(viewBounds, dim);
  }
  if (selected) {
    // A soft dark edge (blur 3) under the outer line, kept outside the selection.
    painter.save();
    QPainterPath outside;
    // Under the odd-even rule the selection, lying in both rectangles, becomes a hole in the clip.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(viewBounds);
    outside.addRect(selection);
    painter.setClipPath(outside);
    painter.setBrush(Qt::NoBrush);
    // Strokes 7, 5 and 3 points wide lie on top of each other with rising opacity, so the edge is
    // darkest at its centre line and fades outwards.
    for (int spread = 3; spread >= 1; --spread) {
      painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.32f * (4 - spread) / 6.0f), 1 + 2 * spread));
      painter.drawPath(m_outerEdge);
    }
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.42f), 1));
    painter.drawPath(m_outerEdge);
    // Lifts the clip, which would otherwise cut off the inner half of the outline.
    painter.restore();
  }

  if (!selected) return;
  const QRectF inside = selection.intersected(viewBounds);
  if (!inside.isEmpty()) painter.fillRect(inside, QColor::fromRgbF(1, 1, 1, 0.18f));
  const bool contrast = AccessibilityDisplayOptions::current().increaseContrast();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, contrast ? 1.0f : 0.75f), contrast ? 1 : 0.5));
  painter.drawPath(m_outline);
  // The wider dark stroke goes first and shows as a rim around the white one: (3.25 - 1.75) / 2 =
  // 0.75 points on each side, and the same with 4 and 2.5 under increased contrast.
  QPen corners(QColor::fromRgbF(0, 0, 0, 0.46f), contrast ? 4 : 3.25, Qt::SolidLine, Qt::RoundCap,
               Qt::RoundJoin);
  painter.setPen(corners);
  painter.drawPath(m_corners);
  corners.setColor(Qt::white);
  corners.setWidthF(contrast ? 2.5 : 1.75);
  painter.setPen(corners);
  painter.drawPath(m_corners);
}

void SelectionView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (SelectionController* owner = controller()) {
    // Positions are sent in desktop terms, not view points, so they do not depend on which view
    // receives the event.
    owner->startDrag(DesktopSpace::fromQt(event->globalPosition()));
  }
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
  // Qt reports no single button for a move, so the set of held buttons is tested instead.
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (SelectionController* owner = controller()) {
    owner->updateDrag(DesktopSpace::fromQt(event->globalPosition()));
  }
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (SelectionController* owner = controller()) {
    owner->endDrag(DesktopSpace::fromQt(event->globalPosition()));
  }
}

void SelectionView::keyPressEvent(QKeyEvent* event) {
  // Only Escape means something here; no key goes further.
  event->accept();
  if (event->key() != Qt::Key_Escape) return;
  if (SelectionController* owner = controller()) owner->cancel();
}

}  // namespace quillmark
