// Every display captured whole before the area selection opens.

#include "app/capture/CaptureService.h"

#include "app/model/RasterBudget.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace quillmark {

namespace {

std::string durationText(std::chrono::steady_clock::duration duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f seconds", std::chrono::duration<double>(duration).count());
  return text;
}

}  // namespace

std::int64_t CaptureService::areaSnapshotByteLimit() {
  return RasterBudget::maximumRenderBytes / 3;
}

// The display list read at the start is the reference for the whole capture. The coroutine can be
// suspended while the screens change, so the list is compared with the metadata's layout before
// capturing and with the live screens afterwards; a mismatch at either point fails with the
// display error.
Task<Expected<AreaCaptureSnapshot, CaptureFailure>> CaptureService::areaSnapshot() {
  using Clock = std::chrono::steady_clock;
  if (!hasPermission()) co_return unexpected(CaptureFailure(CaptureError::permission));
  const Clock::time_point start = Clock::now();
  const std::vector<AreaCaptureSnapshot::Display> displays =
      AreaCaptureSnapshot::Display::current();
  if (displays.empty()) co_return unexpected(CaptureFailure(CaptureError::display));

  // Refused before anything is read or captured.
  double bytes = 0;
  // Sums the four-byte pixels of the full images, in doubles so that huge sizes cannot overflow an
  // integer. A 1440 × 900 display at density 2 adds 2880 × 1800 × 4 = 20,736,000 bytes.
  for (const AreaCaptureSnapshot::Display& display : displays) {
    bytes += std::ceil(display.density * display.frame.width()) *
             std::ceil(display.density * display.frame.height()) * 4;
  }
  // Written as a negated comparison so that a NaN total is refused too.
  if (!(bytes <= static_cast<double>(areaSnapshotByteLimit()))) {
    co_return unexpected(CaptureFailure(RenderError::allocation));
  }

  // Worked out before the preparation below, which may replace the metadata; it serves only the
  // log line.
  const bool reused = m_metadata.value() && m_metadata.layout() &&
                      *m_metadata.layout() == displays && !cachedContentMissesOwnWindows();
  {
    Expected<void, CaptureFailure> prepared = co_await prepareCapture(false);
    if (!prepared) co_return unexpected(applyFailureRule(std::move(prepared).error()));
  }
  const Clock::time_point contentReady = Clock::now();
  if (!m_metadata.value() || !m_metadata.layout() || !(*m_metadata.layout() == displays)) {
    co_return unexpected(applyFailureRule(CaptureError::display));
  }
  Expected<std::vector<AreaCaptureSnapshot::Frame>, CaptureFailure> frames =
      co_await captureDisplays(displays, *m_metadata.value());
  if (!frames) co_return unexpected(applyFailureRule(std::move(frames).error()));
  AreaCaptureSnapshot snapshot{std::move(*frames)};
  if (!snapshot.isCurrent()) co_return unexpected(applyFailureRule(CaptureError::display));

  m_areaLog.info("Area snapshot metadata reused: {}, metadata: {}, total: {}, displays: {}", reused,
                 durationText(contentReady - start), durationText(Clock::now() - start),
                 snapshot.frames.size());
  co_return snapshot;
}

// Returns the frames in the order of the displays passed in, which the snapshot's
// position-by-position comparison needs. The first failure ends the whole capture, and frames
// already taken are dropped.
Task<Expected<std::vector<AreaCaptureSnapshot::Frame>, CaptureFailure>>
CaptureService::captureDisplays(std::vector<AreaCaptureSnapshot::Display> displays,
                                ShareableContent content) {
  using FrameResult = Expected<AreaCaptureSnapshot::Frame, CaptureFailure>;
  auto start = [this, &content](const AreaCaptureSnapshot::Display& display) {
    return startTask([this, display, content](CancellationToken token) -> Task<FrameResult> {
      co_return co_await captureDisplay(display, content, token);
    });
  };
  std::vector<AreaCaptureSnapshot::Frame> frames;
  frames.reserve(displays.size());
  // Two at a time: the pair's captures proceed together.
  for (std::size_t index = 0; index < displays.size(); index += 2) {
    // With three displays, the first round starts 0 and 1 together and the second starts 2 alone,
    // leaving the second handle invalid.
    TaskHandle<FrameResult> first = start(displays[index]);
    TaskHandle<FrameResult> second;
    if (index + 1 < displays.size()) second = start(displays[index + 1]);
    FrameResult firstFrame = co_await first.value();
    if (!firstFrame) {
      if (second.isValid()) {
        // The partner is cancelled and then awaited, so it does not go on using this service after
        // the coroutine has returned. Its own result no longer matters, as the first error is the
        // one reported.
        second.cancel();
        FrameResult ignored = co_await second.value();
        (void)ignored;
      }
      co_return unexpected(std::move(firstFrame).error());
    }
    frames.push_back(std::move(*firstFrame));
    if (second.isValid()) {
      FrameResult secondFrame = co_await second.value();
      // Nothing is left to cancel here, since the first of the pair has already finished.
      if (!secondFrame) co_return unexpected(std::move(secondFrame).error());
      frames.push_back(std::move(*secondFrame));
    }
  }
  co_return frames;
}

Task<Expected<AreaCaptureSnapshot::Frame, CaptureFailure>> CaptureService::captureDisplay(
    AreaCaptureSnapshot::Display display, ShareableContent content,
    CancellationToken cancellation) {
  // The display must also be in the shareable content, not just in the screen list.
  if (!content.display(display.id)) co_return unexpected(CaptureFailure(CaptureError::display));
  DisplayCaptureRequest request;
  request.displayID = display.id;
  // The source is in points from the display's own corner, not its desktop position, while the
  // requested width and height are in pixels, rounded up.
  request.sourceRect = Rect(0, 0, display.frame.width(), display.frame.height());
  request.width = static_cast<std::int64_t>(std::ceil(display.frame.width() * display.density));
  request.height = static_cast<std::int64_t>(std::ceil(display.frame.height() * display.density));
  request.excludedProcesses = ownProcesses(content);
  Expected<QImage, CaptureFailure> image =
      co_await m_backend->captureDisplay(request, cancellation);
  if (!image) co_return unexpected(std::move(image).error());
  // The size must match exactly, because a later crop finds its pixels by multiplying points by
  // the density; an image of another size would yield the wrong part of the screen.
  if (image->width() != request.width || image->height() != request.height) {
    co_return unexpected(CaptureFailure(CaptureError::display));
  }
  co_return AreaCaptureSnapshot::Frame{display, std::move(*image)};
}

}  // namespace quillmark
