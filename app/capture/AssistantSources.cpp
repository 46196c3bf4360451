// The displays and windows offered to assistants, and capturing one of them
// after checking that it still denotes the same display or process.

#include "app/capture/CaptureService.h"

#include <cmath>

namespace quillmark {

namespace {

// Rounding in an assistant's fractions, not a way past the edge.
constexpr double regionTolerance = 1e-9;

// Joins the two names with a dash; when one is empty the other stands alone without the dash, and
// two empty names give an empty title.
std::string windowTitle(const std::string& applicationName, const std::string& title) {
  if (applicationName.empty()) return title;
  if (title.empty()) return applicationName;
  return applicationName + " — " + title;
}

// Finds the display that still matches the source in identifier, frame and density. A display that
// kept its identifier but moved or changed density counts as gone, because the source's frame
// would then select other pixels. The source must have a displayID, which is dereferenced
// unchecked; captureAssistantSource tests it first.
std::optional<AreaCaptureSnapshot::Display> liveDisplay(
    const CaptureService::AssistantSource& source) {
  for (const AreaCaptureSnapshot::Display& display : AreaCaptureSnapshot::Display::current()) {
    if (display.id == *source.displayID && display.frame == source.frame &&
        display.density == source.density) {
      return display;
    }
  }
  return std::nullopt;
}

}  // namespace

Task<Expected<std::vector<CaptureService::AssistantSource>, CaptureFailure>>
CaptureService::assistantSources() {
  // The forced read bypasses the cache, so the windows offered are those of this moment.
  Expected<ShareableContent, CaptureFailure> read = co_await readContent(true);
  if (!read) co_return unexpected(std::move(read).error());
  const ShareableContent content = std::move(*read);

  std::vector<AssistantSource> sources;
  for (const AreaCaptureSnapshot::Display& display : AreaCaptureSnapshot::Display::current()) {
    AssistantSource source;
    source.displayID = display.id;
    source.frame = display.frame;
    source.density = display.density;
    source.title = "Display " + std::to_string(display.id);
    sources.push_back(std::move(source));
  }
  for (const ShareableContent::Window& window : content.windows) {
    if (!window.onScreen) continue;
    // Written as negated comparisons so that a NaN size is skipped too.
    if (!(window.frame.width() >= 2) || !(window.frame.height() >= 2)) continue;
    if (window.ownerPID && *window.ownerPID == m_processID) continue;
    // Displays are added without a limit but count towards it: with 2 displays, at most 510
    // windows follow.
    if (sources.size() >= maximumAssistantSources) continue;
    if (!window.ownerPID) continue;
    // Process identifiers get reused, so the start time is kept with the identifier;
    // captureAssistantSource compares both before it captures.
    const std::optional<double> launchDate = m_backend->launchDate(*window.ownerPID);
    if (!launchDate) continue;
    const ShareableContent::Application* application = content.application(*window.ownerPID);
    AssistantSource source;
    source.windowID = window.windowID;
    source.ownerPID = window.ownerPID;
    source.launchDate = launchDate;
    source.frame = window.frame;
    source.density = 1.0;
    source.title = windowTitle(application ? application->applicationName : std::string(),
                               window.title.value_or(""));
    sources.push_back(std::move(source));
  }
  co_return sources;
}

std::optional<Rect> CaptureService::regionRect(const Rect& frame,
                                               const std::optional<Rect>& region) {
  const Rect r = region.value_or(Rect(0, 0, 1, 1));
  const double x = r.origin.x;
  const double y = r.origin.y;
  const double width = r.size.width;
  const double height = r.size.height;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) {
    return std::nullopt;
  }
  // The tolerance lets a sum such as 0.7 + 0.3 miss 1 by a rounding error; the intersection below
  // cuts off what it lets through.
  if (x < -regionTolerance || y < -regionTolerance || !(width > 0) || !(height > 0) ||
      x + width > 1 + regionTolerance || y + height > 1 + regionTolerance) {
    return std::nullopt;
  }
  // The region counts y down from the top, the frame counts it up. In a 1000 × 800 frame at the
  // origin, the region (0.1, 0.25, 0.5, 0.5) starts at x = 100 and y = 800 - 0.75 * 800 = 200, and
  // measures 500 × 400.
  const Rect global(frame.minX() + x * frame.width(), frame.maxY() - (y + height) * frame.height(),
                    width * frame.width(), height * frame.height());
  const Rect clamped = global.intersection(frame);
  if (clamped.isEmpty()) return std::nullopt;
  return clamped;
}

Task<Expected<CapturedImage, CaptureFailure>> CaptureService::captureAssistantSource(
    AssistantSource source, std::optional<Rect> region) {
  if (!source.isWindow()) {
    if (!source.displayID) co_return unexpected(CaptureFailure(CaptureError::display));
    if (!liveDisplay(source)) co_return unexpected(CaptureFailure(CaptureError::display));
    const std::optional<Rect> rect = regionRect(source.frame, region);
    if (!rect) co_return unexpected(CaptureFailure(CaptureError::display));
    Expected<CapturedImage, CaptureFailure> image = co_await captureRect(*rect);
    if (!image) co_return unexpected(std::move(image).error());
    // Checked again because the displays may have changed while the capture was suspended; the
    // image could then show something other than what the source described.
    if (!liveDisplay(source)) co_return unexpected(CaptureFailure(CaptureError::display));
    co_return std::move(image);
  }
  // Windows are captured whole, so a region is refused rather than silently ignored.
  if (region || !source.ownerPID) co_return unexpected(CaptureFailure(CaptureError::window));
  const std::optional<double> launchDate = m_backend->launchDate(*source.ownerPID);
  // For a source from assistantSources, which carries a date, a process that has ended yields no
  // date and one that reused the identifier yields another; both fail here.
  if (launchDate != source.launchDate) co_return unexpected(CaptureFailure(CaptureError::window));
  co_return co_await captureWindow(*source.windowID, source.ownerPID);
}

}  // namespace quillmark
