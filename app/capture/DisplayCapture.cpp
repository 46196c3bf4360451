// Rectangle and window capture, and the frontmost window.

#include "app/capture/CaptureService.h"

#include "app/capture/ScreenList.h"
#include "app/model/DisplayCaptureGeometry.h"
#include "app/model/RasterBudget.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"

#include <cmath>
#include <limits>

namespace quillmark {

namespace {

// Off the main thread: touches only its inputs and its bitmap.
Expected<CapturedImage, CaptureFailure> compositePieces(const std::vector<CapturedPiece>& pieces,
                                                        std::int64_t width, std::int64_t height,
                                                        Rect rect, double scale,
                                                        const CancellationToken& cancellation) {
  // Cancellation is looked at once, before composing starts; composing itself gets no token.
  if (cancellation.isCancelled()) return unexpected(CaptureFailure(CaptureCancelled{}));
  Expected<QImage, CaptureFailure> image = composePieces(pieces, width, height, rect, scale);
  if (!image) return unexpected(std::move(image).error());
  return CapturedImage{std::move(*image), scale};
}

bool isNumber(const std::optional<std::int64_t>& value) {
  return value.has_value();
}

}  // namespace

// Captures each screen that the rectangle touches as its own piece, all at one scale, and joins
// the pieces in the background. The displays are captured one after another, and the first failure
// ends the whole capture.
Task<Expected<CapturedImage, CaptureFailure>> CaptureService::captureRect(Rect rect) {
  Expected<ShareableContent, CaptureFailure> read = co_await readContent(false);
  if (!read) co_return unexpected(std::move(read).error());
  const ShareableContent content = std::move(*read);

  std::vector<ScreenDescription> screens;
  for (const ScreenDescription& screen : ScreenList::current().screens()) {
    if (sharesArea(screen.frame, rect)) screens.push_back(screen);
  }
  // A rectangle beside all screens and one under 2 points in either direction count as the same
  // failure; the negations catch NaN sizes as well.
  if (screens.empty() || !(rect.width() >= 2) || !(rect.height() >= 2)) {
    co_return unexpected(CaptureFailure(CaptureError::empty));
  }
  double scale = screens.front().density;
  // The densest screen sets the scale, so its part loses no detail and the others are requested
  // larger. With densities 1 and 2, a rectangle of 300 × 200 points becomes 600 × 400 pixels.
  for (const ScreenDescription& screen : screens) scale = std::max(scale, screen.density);
  const double width = std::ceil(scale * rect.width());
  const double height = std::ceil(scale * rect.height());
  // The sides are compared while still doubles, since converting a double beyond the range of
  // int64 is undefined. The order matters: acceptsSource gets the converted values only after both
  // comparisons hold.
  if (!(width <= RasterBudget::maximumSide) || !(height <= RasterBudget::maximumSide) ||
      !RasterBudget::acceptsSource(static_cast<std::int64_t>(width),
                                   static_cast<std::int64_t>(height), 4)) {
    co_return unexpected(CaptureFailure(RenderError::allocation));
  }
  const std::vector<std::int32_t> ownApps = ownProcesses(content);

  std::vector<CapturedPiece> pieces;
  for (const ScreenDescription& screen : screens) {
    // A screen that the content does not list means the two disagree about the displays. Emptying
    // the cache makes the next attempt read afresh.
    if (!screen.number || !content.display(*screen.number)) {
      m_metadata.invalidate();
      co_return unexpected(CaptureFailure(CaptureError::display));
    }
    const Rect piece = rect.intersection(screen.frame);
    DisplayCaptureRequest request;
    request.displayID = *screen.number;
    // The piece is in desktop points with y up, but the request counts from the display's top-left
    // corner.
    request.sourceRect = DisplayCaptureGeometry::flippedRect(piece, screen.frame);
    // Uses the shared scale, not this screen's own density, so that all pieces fit one bitmap.
    request.width = static_cast<std::int64_t>(std::round(scale * piece.width()));
    request.height = static_cast<std::int64_t>(std::round(scale * piece.height()));
    request.excludedProcesses = ownApps;
    Expected<QImage, CaptureFailure> image =
        co_await m_backend->captureDisplay(request, CancellationToken());
    if (!image) co_return unexpected(applyFailureRule(std::move(image).error()));
    pieces.push_back({std::move(*image), piece});
  }
  // A rectangle wholly inside one screen needs no joining. If it reaches past the screen's edge,
  // the piece is smaller than the rectangle, so even a single piece is composed into an image of
  // the full size.
  if (pieces.size() == 1 && pieces.front().piece == rect) {
    co_return CapturedImage{std::move(pieces.front().image), scale};
  }
  CancellationToken cancellation;
  co_return co_await runInBackground(compositePieces, std::move(pieces),
                                     static_cast<std::int64_t>(width),
                                     static_cast<std::int64_t>(height), rect, scale, cancellation);
}

// Works out the pixel size of a window's image, rounding up: 300.5 × 200 points at scale 2 give
// 601 × 400. The request's windowID stays 0 until captureWindow fills it in.
Expected<WindowCaptureRequest, CaptureFailure> CaptureService::windowConfiguration(double width,
                                                                                   double height,
                                                                                   double scale) {
  // NaN fails these negated comparisons. An infinite width or height passes them and is stopped by
  // the finiteness check after scaling.
  if (!(width >= 2) || !(height >= 2) || !std::isfinite(scale) || !(scale > 0)) {
    return unexpected(CaptureFailure(CaptureError::window));
  }
  const double pixelWidth = std::ceil(width * scale);
  const double pixelHeight = std::ceil(height * scale);
  // Keeps the conversions to int64 below defined; the budget check can run only on converted
  // values.
  constexpr double limit = 9.2e18;  // below 2^63
  if (!std::isfinite(pixelWidth) || !std::isfinite(pixelHeight) || pixelWidth >= limit ||
      pixelHeight >= limit) {
    return unexpected(CaptureFailure(CaptureError::window));
  }
  WindowCaptureRequest request;
  request.width = static_cast<std::int64_t>(pixelWidth);
  request.height = static_cast<std::int64_t>(pixelHeight);
  if (!RasterBudget::acceptsSource(request.width, request.height, 4)) {
    return unexpected(CaptureFailure(RenderError::allocation));
  }
  return request;
}

Task<Expected<CapturedImage, CaptureFailure>> CaptureService::captureWindow(
    std::uint32_t windowID, std::optional<std::int32_t> ownerPID) {
  if (!hasPermission()) co_return unexpected(CaptureFailure(CaptureError::permission));
  if (!loadContent) co_return unexpected(applyFailureRule(CaptureError::display));
  // Calls the loader directly instead of the cache, because a window can move, close or change
  // owner without any change in the display layout. The result is still stored, so later captures
  // can reuse it.
  Expected<ShareableContent, CaptureFailure> content = co_await loadContent();
  if (!content) co_return unexpected(applyFailureRule(std::move(content).error()));
  m_metadata.store(*content, AreaCaptureSnapshot::Display::current());
  m_verifiedThisSession = true;

  const ShareableContent::Window* window = content->window(windowID);
  // A given ownerPID must match, and a window with unknown owner then fails; this stops a window
  // identifier that now belongs to another process. Without ownerPID, any owner passes except this
  // application itself.
  if (!window || !window->onScreen ||
      (ownerPID && (!window->ownerPID || *window->ownerPID != *ownerPID)) ||
      (window->ownerPID && *window->ownerPID == m_processID)) {
    co_return unexpected(applyFailureRule(CaptureError::window));
  }
  Expected<WindowCaptureRequest, CaptureFailure> request =
      windowConfiguration(window->frame.width(), window->frame.height(), window->pointPixelScale);
  if (!request) co_return unexpected(applyFailureRule(std::move(request).error()));
  request->windowID = windowID;
  const double scale = window->pointPixelScale;
  Expected<QImage, CaptureFailure> image =
      co_await m_backend->captureWindow(*request, CancellationToken());
  if (!image) co_return unexpected(applyFailureRule(std::move(image).error()));
  co_return CapturedImage{std::move(*image), scale};
}

std::optional<std::uint32_t> CaptureService::frontmostWindowID() {
  return frontmostWindow(m_backend->windowList(), m_backend->frontmostApplicationPID(),
                         m_processID);
}

// Relies on the list running front to back: the first entry that passes every test is the answer.
// Nothing is returned when none does.
std::optional<std::uint32_t> CaptureService::frontmostWindow(
    const std::vector<WindowListEntry>& list, std::optional<std::int32_t> frontmostPID,
    std::int32_t ownPID) {
  // When the frontmost application is unknown or is this one, the topmost suitable window of any
  // other application is taken. Otherwise only windows of the frontmost application qualify.
  const bool anyApplication = !frontmostPID || *frontmostPID == ownPID;
  for (const WindowListEntry& entry : list) {
    if (!isNumber(entry.ownerPID) || *entry.ownerPID == ownPID) continue;
    if (!anyApplication && *entry.ownerPID != *frontmostPID) continue;
    // The layer must be known and 0, whereas a missing onScreen or alpha value below does not rule
    // a window out.
    if (!entry.layer || *entry.layer != 0) continue;
    if (entry.onScreen && !*entry.onScreen) continue;
    if (entry.alpha && !(*entry.alpha > 0)) continue;
    if (!entry.bounds || !(entry.bounds->width() >= 2) || !(entry.bounds->height() >= 2)) continue;
    if (!entry.number || *entry.number == 0) continue;
    // Checked before narrowing to 32 bits, where 4294967296 would wrap to 0 and a negative number
    // would become some other window's identifier.
    if (*entry.number < 0 || *entry.number > std::numeric_limits<std::uint32_t>::max()) continue;
    return static_cast<std::uint32_t>(*entry.number);
  }
  return std::nullopt;
}

}  // namespace quillmark
