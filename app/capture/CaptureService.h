#pragma once

// The one object through which the application captures the screen: the
// screen-recording permission as it sees it, a cache of the shareable content
// valid for one display layout, display, rectangle and window captures, the
// area snapshot and the sources offered to assistants. Main thread only; the
// asynchronous operations suspend while the window system works, and other
// calls may run in between.

#include "app/capture/AreaCaptureSnapshot.h"
#include "app/capture/CaptureBackend.h"
#include "app/capture/CaptureError.h"
#include "app/capture/CaptureMetadataCache.h"
#include "app/capture/ShareableContent.h"
#include "platform/base/Expected.h"
#include "platform/log/Logger.h"
#include "platform/tasks/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// One of this application's own windows, as far as capture cares.
struct OwnWindow {
  // Global points.
  Rect frame;
  bool visible = false;
  double alpha = 1;
  // 25 is the status-window level.
  int level = 0;
};

class CaptureService {
 public:
  // A display or window offered to assistants.
  struct AssistantSource {
    std::optional<std::uint32_t> windowID;
    std::optional<std::int32_t> ownerPID;
    std::optional<double> launchDate;
    std::optional<std::uint32_t> displayID;
    // A display's frame in desktop points (y up); a window's as the content
    // reports it (origin top-left).
    Rect frame;
    double density = 1;
    std::string title;

    bool isWindow() const { return windowID.has_value(); }
    bool operator==(const AssistantSource&) const = default;
  };

  static constexpr std::size_t maximumAssistantSources = 512;
  static constexpr int statusWindowLevel = 25;

  // On the window system's backend.
  CaptureService();
  explicit CaptureService(std::shared_ptr<CaptureBackend> backend);
  CaptureService(const CaptureService&) = delete;
  CaptureService& operator=(const CaptureService&) = delete;

  // Replaceable closures.
  std::function<bool()> permissionCheck;
  std::function<void()> permissionRequest;
  std::function<Task<Expected<ShareableContent, CaptureFailure>>()> loadContent;
  std::function<std::vector<OwnWindow>()> ownWindows;

  CaptureMetadataCache<ShareableContent>& metadata() { return m_metadata; }
  bool verifiedThisSession() const { return m_verifiedThisSession; }
  bool requestedPermission() const { return m_requestedPermission; }
  std::int32_t processID() const { return m_processID; }

  bool hasPermission() const;
  void invalidateContent();
  void invalidateAccess();
  void requestPermissionIfNeeded();
  Task<Expected<void, CaptureFailure>> verifyPermission();
  Task<Expected<ShareableContent, CaptureFailure>> shareableContent(bool forceRefresh);
  static bool isPermissionError(const CaptureFailure& failure);
  Task<Expected<void, CaptureFailure>> prepareCapture(bool forceRefresh);
  bool cachedContentMissesOwnWindows() const;

  // Display, rectangle and window capture.
  Task<Expected<CapturedImage, CaptureFailure>> captureRect(Rect rect);
  Task<Expected<CapturedImage, CaptureFailure>> captureWindow(std::uint32_t windowID,
                                                              std::optional<std::int32_t> ownerPID);
  std::optional<std::uint32_t> frontmostWindowID();
  static std::optional<std::uint32_t> frontmostWindow(const std::vector<WindowListEntry>& list,
                                                      std::optional<std::int32_t> frontmostPID,
                                                      std::int32_t ownPID);
  static Expected<WindowCaptureRequest, CaptureFailure> windowConfiguration(double width,
                                                                            double height,
                                                                            double scale);

  // Area snapshot.
  Task<Expected<AreaCaptureSnapshot, CaptureFailure>> areaSnapshot();
  Task<Expected<std::vector<AreaCaptureSnapshot::Frame>, CaptureFailure>> captureDisplays(
      std::vector<AreaCaptureSnapshot::Display> displays, ShareableContent content);
  Task<Expected<AreaCaptureSnapshot::Frame, CaptureFailure>> captureDisplay(
      AreaCaptureSnapshot::Display display, ShareableContent content,
      CancellationToken cancellation);
  // A third of the render budget.
  static std::int64_t areaSnapshotByteLimit();

  // Sources for assistants.
  Task<Expected<std::vector<AssistantSource>, CaptureFailure>> assistantSources();
  Task<Expected<CapturedImage, CaptureFailure>> captureAssistantSource(AssistantSource source,
                                                                       std::optional<Rect> region);
  // The region check of captureAssistantSource: the global rectangle of a
  // region of a display frame, clamped to it; nothing when the region is not
  // finite, not positive or not inside the unit square.
  static std::optional<Rect> regionRect(const Rect& frame, const std::optional<Rect>& region);

 private:
  // Maps a failure by the service's rule: a permission error clears what is
  // known of access and becomes CaptureError::permission; any other empties the cache.
  CaptureFailure applyFailureRule(CaptureFailure failure);
  std::vector<std::int32_t> ownProcesses(const ShareableContent& content) const;
  // With permission known, reads the content and then takes the cached copy
  // (display when there is none).
  Task<Expected<ShareableContent, CaptureFailure>> readContent(bool forceRefresh);

  std::shared_ptr<CaptureBackend> m_backend;
  CaptureMetadataCache<ShareableContent> m_metadata;
  Logger m_areaLog{"AreaCapture"};
  bool m_verifiedThisSession = false;
  bool m_requestedPermission = false;
  std::int32_t m_processID;
};

// The window system's backend (X11), created on first use.
std::shared_ptr<CaptureBackend> makeWindowSystemCaptureBackend();

}  // namespace quillmark
