/*
 * Keeps track of capture permission and supplies the shareable content that captures work from.
 * Reads pass through shareableContent, which asks the metadata cache, calls the loader when the
 * cache cannot serve, and checks that the displays stayed the same meanwhile. A successful read
 * marks access as verified; a failed one goes through applyFailureRule, which empties the cache
 * and, for a refused permission, also withdraws that mark. Captures that may use cached content
 * call readContent, which tests permission first.
 */
#include "app/capture/CaptureService.h"

#include "app/capture/DesktopSpace.h"
#include "app/capture/ScreenList.h"

#include <QGuiApplication>
#include <QRectF>
#include <QWindow>

#include <unistd.h>

namespace quillmark {

namespace {

std::vector<OwnWindow> qtOwnWindows() {
  std::vector<OwnWindow> windows;
  // Qt's window list belongs to a GUI application; with a plain QCoreApplication, or none, the
  // result is empty.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return windows;
  const QRectF primary = DesktopSpace::primaryGeometry();
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    OwnWindow own;
    // Converted to desktop points so that the frame can be compared with the screen frames in
    // cachedContentMissesOwnWindows.
    own.frame = DesktopSpace::fromQt(QRectF(window->frameGeometry()), primary);
    own.visible = window->isVisible() && window->visibility() != QWindow::Minimized;
    own.alpha = window->opacity();
    windows.push_back(own);
  }
  return windows;
}

}  // namespace

CaptureService::CaptureService() : CaptureService(makeWindowSystemCaptureBackend()) {}

CaptureService::CaptureService(std::shared_ptr<CaptureBackend> backend)
    : m_backend(std::move(backend)), m_processID(static_cast<std::int32_t>(getpid())) {
  // The closures are public and can be copied out of the service, so they hold the backend weakly
  // and do not prolong its life. Once it is gone, permission reads as refused and loading fails
  // with a display error.
  std::weak_ptr<CaptureBackend> weak = m_backend;
  permissionCheck = [weak] {
    auto backend = weak.lock();
    return backend && backend->permissionCheck();
  };
  permissionRequest = [weak] {
    if (auto backend = weak.lock()) backend->permissionRequest();
  };
  loadContent = [weak]() -> Task<Expected<ShareableContent, CaptureFailure>> {
    auto backend = weak.lock();
    if (!backend) co_return unexpected(CaptureFailure(CaptureError::display));
    co_return co_await backend->loadContent();
  };
  ownWindows = qtOwnWindows;
}

// A successful read proves access even where the check says no, so either is enough.
bool CaptureService::hasPermission() const {
  return (permissionCheck && permissionCheck()) || m_verifiedThisSession;
}

void CaptureService::invalidateContent() {
  m_metadata.invalidate();
}

void CaptureService::invalidateAccess() {
  m_metadata.invalidate();
  m_verifiedThisSession = false;
}

void CaptureService::requestPermissionIfNeeded() {
  if ((permissionCheck && permissionCheck()) || m_verifiedThisSession) return;
  if (m_requestedPermission) return;
  // Set before the request and not reset by invalidateAccess, so one service object asks at most
  // once.
  m_requestedPermission = true;
  if (permissionRequest) permissionRequest();
}

Task<Expected<void, CaptureFailure>> CaptureService::verifyPermission() {
  // Forced, because cached content would say nothing about access now.
  Expected<ShareableContent, CaptureFailure> content = co_await shareableContent(true);
  if (!content) co_return unexpected(std::move(content).error());
  co_return Expected<void, CaptureFailure>();
}

bool CaptureService::isPermissionError(const CaptureFailure& failure) {
  if (failure.is(CaptureError::permission)) return true;
  const auto* platform = std::get_if<PlatformCaptureError>(&failure.value);
  return platform && platform->domain == screenCaptureErrorDomain &&
         platform->code == userDeclinedCode;
}

CaptureFailure CaptureService::applyFailureRule(CaptureFailure failure) {
  if (isPermissionError(failure)) {
    // Also clears the verified mark; otherwise hasPermission would go on answering yes after a
    // refusal.
    invalidateAccess();
    return CaptureError::permission;
  }
  m_metadata.invalidate();
  return failure;
}

Task<Expected<ShareableContent, CaptureFailure>> CaptureService::shareableContent(
    bool forceRefresh) {
  // Taken before the read suspends. It is both the key under which the cache stores the content
  // and the reference for the comparison afterwards.
  const auto layout = AreaCaptureSnapshot::Display::current();
  Expected<ShareableContent, CaptureFailure> content = co_await m_metadata.load(
      forceRefresh, layout,
      [this](const ShareableContent&) { return cachedContentMissesOwnWindows(); },
      [this] { return loadContent(); });
  if (!content) co_return unexpected(applyFailureRule(std::move(content).error()));
  // The cache notices only invalidations during a load. A display change that nobody reported is
  // caught by comparing the layouts here.
  if (!(AreaCaptureSnapshot::Display::current() == layout)) {
    m_metadata.invalidate();
    co_return unexpected(applyFailureRule(CaptureError::display));
  }
  m_verifiedThisSession = true;
  co_return std::move(content);
}

Task<Expected<void, CaptureFailure>> CaptureService::prepareCapture(bool forceRefresh) {
  if (!hasPermission()) co_return unexpected(CaptureFailure(CaptureError::permission));
  Expected<ShareableContent, CaptureFailure> content = co_await shareableContent(forceRefresh);
  if (!content) co_return unexpected(std::move(content).error());
  co_return Expected<void, CaptureFailure>();
}

// Tells whether cached content predates this application's visible windows. ownProcesses excludes
// this process only if the content lists it, so with such content the application's own windows
// would end up in the image. shareableContent passes this as the cache's refresh test, and a true
// result forces a new read.
bool CaptureService::cachedContentMissesOwnWindows() const {
  const std::optional<ShareableContent>& content = m_metadata.value();
  if (!content) return false;
  if (content->application(m_processID)) return false;
  if (!ownWindows) return false;
  const std::vector<ScreenDescription> screens = ScreenList::current().screens();
  for (const OwnWindow& window : ownWindows()) {
    // Hidden, fully transparent and status-level windows do not call for a refresh.
    if (!window.visible || !(window.alpha > 0) || window.level == statusWindowLevel) continue;
    for (const ScreenDescription& screen : screens) {
      if (window.frame.intersects(screen.frame)) return true;
    }
  }
  return false;
}

Task<Expected<ShareableContent, CaptureFailure>> CaptureService::readContent(bool forceRefresh) {
  if (!hasPermission()) co_return unexpected(CaptureFailure(CaptureError::permission));
  {
    Expected<ShareableContent, CaptureFailure> read = co_await shareableContent(forceRefresh);
    if (!read) co_return unexpected(std::move(read).error());
  }
  if (!m_metadata.value()) co_return unexpected(CaptureFailure(CaptureError::display));
  // A copy, so the cache stays filled for the next capture and a later invalidation cannot change
  // what the caller holds.
  co_return ShareableContent(*m_metadata.value());
}

std::vector<std::int32_t> CaptureService::ownProcesses(const ShareableContent& content) const {
  std::vector<std::int32_t> own;
  for (const ShareableContent::Application& application : content.applications) {
    if (application.processID == m_processID) own.push_back(application.processID);
  }
  return own;
}

}  // namespace quillmark
