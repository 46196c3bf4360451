/*
 * Turns pointer reports from several overlay windows into one rectangle that they all display.
 * begin opens a window and a view for each screen, startDrag sets the anchor, updateDrag sends
 * every view the same rectangle in its own coordinates, and endDrag and cancel both end in finish.
 * m_windows and m_windowFrames run in parallel, one index meaning one screen, so they are filled
 * and cleared together.
 */
#include "app/capture/SelectionController.h"

#include "app/capture/DesktopSpace.h"
#include "app/capture/ScreenList.h"
#include "app/capture/SelectionView.h"
#include "app/capture/SelectionWindow.h"

#include <QCursor>
#include <QRectF>

#include <cmath>

namespace quillmark {

namespace {

// The drag from a to b, with its size made positive.
Rect dragRect(Point a, Point b) {
  // Works for any drag direction: from (50, 40) to (10, 90) the origin is (10, 40) and the size 40
  // × 50.
  return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

}  // namespace

SelectionController::SelectionController()
    : mouseLocation([] { return DesktopSpace::fromQt(QPointF(QCursor::pos())); }),
      m_link(std::make_shared<SelectionController*>(this)) {}

SelectionController::~SelectionController() {
  *m_link = nullptr;
  // deleteLater leaves the windows to the event loop, so they can outlast the controller. That is
  // why the shared link is set to null first.
  for (SelectionWindow* window : m_windows) {
    window->hide();
    window->deleteLater();
  }
}

std::vector<SelectionView*> SelectionController::views() const {
  std::vector<SelectionView*> views;
  for (SelectionWindow* window : m_windows) views.push_back(window->contentView());
  return views;
}

Expected<void, CaptureFailure> SelectionController::begin(const AreaCaptureSnapshot& snapshot,
                                                          Completion completion) {
  // Checked before anything is touched, so a stale snapshot leaves a selection that is already
  // open running.
  if (!snapshot.isCurrent()) return unexpected(CaptureFailure(CaptureError::display));
  // The old selection ends before the new one replaces its completion and windows.
  if (isOpen()) finish(std::nullopt);
  m_completion = std::move(completion);
  m_anchor.reset();
  m_displays.clear();
  for (const AreaCaptureSnapshot::Frame& frame : snapshot.frames) {
    m_displays.push_back(frame.display);
  }

  std::vector<ScreenDescription> screens;
  for (const ScreenDescription& screen : ScreenList::current().screens()) {
    if (screen.number) screens.push_back(screen);
  }
  const Point mouse = mouseLocation();
  const QRectF primary = DesktopSpace::primaryGeometry();
  // Screens and frames are paired by position, so the snapshot has to list its frames in the order
  // of the numbered screens. The smaller count keeps the index within both lists.
  const std::size_t count = std::min(screens.size(), snapshot.frames.size());
  for (std::size_t index = 0; index < count; ++index) {
    const ScreenDescription& screen = screens[index];
    const AreaCaptureSnapshot::Frame& frame = snapshot.frames[index];
    auto* window = new SelectionWindow();
    window->setGeometry(DesktopSpace::toQt(screen.frame, primary).toRect());
    auto* view = new SelectionView(screen.frame.size);
    view->setController(m_link);
    // Shared, not copied: the view scales by its own size.
    view->setBackground(frame.image);
    view->setBackingScale(screen.density);
    view->setScreenArea(screen.visibleFrame.offsetBy(-screen.frame.minX(), -screen.frame.minY()));
    view->setShowsHUD(screen.frame.contains(mouse));
    view->updateHUDs();
    window->setContentView(view);
    m_windows.push_back(window);
    m_windowFrames.push_back(screen.frame);
    window->show();
    window->raise();
  }

  // The window under the pointer gets the keyboard; if no screen contains the pointer, the first
  // one does.
  std::size_t key = 0;
  for (std::size_t index = 0; index < m_windowFrames.size(); ++index) {
    if (m_windowFrames[index].contains(mouse)) {
      key = index;
      break;
    }
  }
  if (!m_windows.empty()) {
    SelectionWindow* window = m_windows[key];
    window->activateWindow();
    // Override-redirect windows get no focus from the window manager: take the
    // keyboard so Escape arrives.
    window->takeKeyboard();
    window->contentView()->setFocus(Qt::OtherFocusReason);
  }
  return {};
}

void SelectionController::startDrag(Point point) {
  m_anchor = point;
  updateDrag(point);
}

void SelectionController::updateDrag(Point point) {
  if (!m_anchor) return;
  const Rect raw = dragRect(*m_anchor, point);
  const Rect whole = raw.integral();
  double scale = 0;
  for (const AreaCaptureSnapshot::Display& display : m_displays) {
    if (sharesArea(display.frame, whole)) {
      scale = std::max(scale, display.density);
    }
  }
  // A rectangle that touches no display counts one pixel per point. Otherwise the densest display
  // touched decides: 100 × 50 points across densities 1 and 2 give 200 × 100 pixels.
  if (scale == 0) scale = 1;
  const Size pixels{std::ceil(scale * whole.width()), std::ceil(scale * whole.height())};
  // A drag without width or height is shown as it is, not rounded to whole points.
  const Rect shown = raw.width() > 0 && raw.height() > 0 ? whole : raw;
  for (std::size_t index = 0; index < m_windows.size(); ++index) {
    SelectionView* view = m_windows[index]->contentView();
    if (!view) continue;
    const Rect& frame = m_windowFrames[index];
    view->setOutputPixels(pixels);
    view->setShowsHUD(frame.contains(point));
    view->setSelection(shown.offsetBy(-frame.minX(), -frame.minY()));
  }
}

void SelectionController::endDrag(Point point) {
  std::optional<Rect> result;
  if (m_anchor) {
    const Rect whole = dragRect(*m_anchor, point).integral();
    // Rounded as in updateDrag, so the result matches the rectangle on screen. A smaller one, or
    // an end without a start, still closes the overlay but reports nothing.
    if (whole.width() >= 2 && whole.height() >= 2) result = whole;
  }
  finish(result);
}

void SelectionController::cancel() {
  finish(std::nullopt);
}

void SelectionController::finish(std::optional<Rect> result) {
  for (SelectionWindow* window : m_windows) {
    window->releaseKeyboardGrab();
    window->hide();
    if (SelectionView* view = window->contentView()) view->setController({});
    window->setContentView(nullptr);
    window->close();
    // Deleted later: this may run inside one of the view's own event handlers.
    window->deleteLater();
  }
  m_windows.clear();
  m_windowFrames.clear();
  m_anchor.reset();
  m_displays.clear();
  // The completion is called last, from a local copy and with the state already emptied, so it may
  // call begin again. The member is reset because a moved-from std::function has no specified
  // value, and isOpen tests it.
  Completion completion = std::move(m_completion);
  m_completion = nullptr;
  if (completion) completion(result);
}

}  // namespace quillmark
