/*
 * Hands out short-lived handles for open documents and for windows and displays that can be
 * captured, and later turns a handle back into a document or a screenshot. Each listing prunes its
 * own table, stores one entry per new handle and returns descriptions that carry the handle.
 * Redeeming a handle checks its age again, because expired entries stay in the table until the
 * next listing. Document handles must also still match the document's image, page and open state,
 * while capture handles lead to a stored source description that goes to the capture service.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/automation/native/NativeErrors.h"
#include "app/model/CaptureDocument.h"
#include "platform/tasks/CancellationError.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"

#include <algorithm>
#include <chrono>

namespace quillmark {

namespace {

// Built from the same constant that the descriptions report as expires_in_seconds, so the
// announced and the enforced lifetime cannot drift apart.
constexpr std::chrono::seconds lifetime(AutomationNative::sourceLifetimeSeconds);

// The comparison is strict: an entry whose age equals the lifetime exactly has already expired.
bool isLive(Clock::TimePoint created, Clock::TimePoint now) {
  return now - created < lifetime;
}

// Serves both handle tables, since it needs nothing from an entry but its creation time.
template <typename Table>
void pruneExpired(Table& table, Clock::TimePoint now) {
  std::erase_if(table, [now](const auto& entry) { return !isLive(entry.second.created, now); });
}

std::string newHandle(const char* prefix) {
  return prefix + Uuid::random().string();
}

// Not retryable, because the way forward is a new listing with new handles, not the same call
// again.
AutomationFailure unavailable(const char* message) {
  return AutomationFailure("SOURCE_UNAVAILABLE", message, Committed::no, Retryable::no);
}

AutomationFailure permissionRequired(const char* message) {
  return AutomationFailure("SCREEN_PERMISSION_REQUIRED", message, Committed::no, Retryable::no);
}

// A document without a PDF page gives nullopt, which equals a stored nullopt, so such documents
// pass the page check when a handle is resolved.
std::optional<int> pageNumber(const CaptureDocument& document) {
  if (!document.pdfPage()) return std::nullopt;
  return document.pdfPage()->number;
}

}  // namespace

std::vector<AutomationValue> AutomationNative::existingDocumentSources() {
  const Clock::TimePoint now = Clock::current().now();
  pruneExpired(existingSources, now);
  // Clearing also drops handles that are still live, and their holders must list again. The limit
  // is tested before this listing is added, so the table can exceed it by up to maximumDocuments
  // entries.
  if (existingSources.size() > maximumExistingSources) existingSources.clear();

  const std::optional<Uuid> current = currentDocumentID();
  const std::optional<Uuid> lastCapture = lastCaptureDocumentID();
  std::vector<std::shared_ptr<CaptureDocument>> listed = documents();
  // Null entries must go first, because the ranking and the loop below dereference every pointer.
  std::erase(listed, nullptr);
  // A document that is both current and last captured ranks 0, as the first test wins.
  const auto rank = [&](const CaptureDocument& document) {
    if (current && document.id() == *current) return 0;
    if (lastCapture && document.id() == *lastCapture) return 1;
    return 2;
  };
  // Uuid orders as its upper-case text does.
  std::stable_sort(listed.begin(), listed.end(), [&](const auto& left, const auto& right) {
    const int leftRank = rank(*left);
    const int rightRank = rank(*right);
    if (leftRank != rightRank) return leftRank < rightRank;
    return left->id() < right->id();
  });
  const auto kept = static_cast<std::size_t>(AutomationContract::maximumDocuments);
  // Cutting after the sort makes the documents of lowest priority go first. A document that is cut
  // gets no handle.
  if (listed.size() > kept) listed.resize(kept);

  std::vector<AutomationValue> descriptions;
  descriptions.reserve(listed.size());
  for (const std::shared_ptr<CaptureDocument>& document : listed) {
    const std::string handle = newHandle("existing:");
    const std::optional<int> page = pageNumber(*document);
    // The image and page are kept as they are now, so that resolving can tell whether the document
    // has changed since. The shared pointer also keeps a closed document alive while its entry
    // remains.
    existingSources.insert_or_assign(handle,
                                     ExistingSource{document, document->image(), page, now});
    AutomationValue::Array roles;
    // Roles are tested separately from the rank, so one document can carry both.
    if (current && document->id() == *current) roles.emplace_back("current");
    if (lastCapture && document->id() == *lastCapture) roles.emplace_back("last_capture");
    const std::optional<QString>& name = document->displayName();
    descriptions.emplace_back(AutomationValue::Object{
        {"source", handle},
        {"kind", "existing_document"},
        {"title", name ? name->toStdString() : std::string("Image")},
        {"document_id", document->id().string()},
        {"roles", std::move(roles)},
        {"page", page ? AutomationValue(*page) : AutomationValue(nullptr)},
        {"expires_in_seconds", sourceLifetimeSeconds},
    });
  }
  return descriptions;
}

std::shared_ptr<CaptureDocument> AutomationNative::resolveExistingSource(
    const std::string& handle) {
  // Every check below throws this same failure, so the caller learns that the handle is stale but
  // not which check failed.
  const AutomationFailure gone = unavailable(
      "The existing document/page was closed or replaced. Request a fresh source list.");
  const auto found = existingSources.find(handle);
  if (found == existingSources.end()) throw gone;
  const ExistingSource& entry = found->second;
  // Nothing is pruned here, so an entry that was found may still be too old.
  if (!isLive(entry.created, Clock::current().now())) throw gone;
  if (!(entry.document->image() == entry.image)) throw gone;
  if (pageNumber(*entry.document) != entry.page) throw gone;
  // The image and page can still match after a close, because the entry itself holds the document.
  // Only its presence among the open documents shows that it was not closed.
  const std::vector<std::shared_ptr<CaptureDocument>> open = documents();
  if (std::find(open.begin(), open.end(), entry.document) == open.end()) throw gone;
  return entry.document;
}

Task<std::vector<AutomationValue>> AutomationNative::captureSources() {
  Expected<std::vector<CaptureService::AssistantSource>, CaptureFailure> listed =
      co_await capture.assistantSources();
  if (!listed) {
    if (CaptureService::isPermissionError(listed.error())) {
      throw permissionRequired(
          "Allow Screen Recording for this signed Quillmark installation, then request a fresh "
          "source list. The old capture will not replay.");
    }
    throw CaptureServiceError(std::move(listed).error());
  }

  // Taken after the wait, so a slow listing does not use up the lifetime of its own handles.
  const Clock::TimePoint now = Clock::current().now();
  pruneExpired(sources, now);
  // Here the new sources count before they are added: with a limit of 100, 90 held and 15 listed
  // would clear the table first. A single listing above the limit is still stored whole.
  if (sources.size() + listed->size() > maximumCaptureSources) sources.clear();

  std::vector<AutomationValue> descriptions;
  descriptions.reserve(listed->size());
  for (CaptureService::AssistantSource& source : *listed) {
    const std::string handle = newHandle("capture:");
    const bool isWindow = source.isWindow();
    const Rect& frame = source.frame;
    // A display's frame is in desktop points with the origin at the bottom
    // left; a window is described in its own top-left points.
    AutomationValue::Array numbers =
        isWindow
            ? AutomationValue::Array{0, 0, frame.width(), frame.height()}
            : AutomationValue::Array{frame.minX(), frame.minY(), frame.width(), frame.height()};
    descriptions.emplace_back(AutomationValue::Object{
        {"source", handle},
        {"kind", isWindow ? "window" : "display"},
        {"title", source.title},
        {"frame", std::move(numbers)},
        {"coordinate_space", isWindow ? "window_points_top_left" : "desktop_points_bottom_left"},
        {"expires_in_seconds", sourceLifetimeSeconds},
    });
    // The move comes last because frame refers into source, and the description above still needs
    // the title and frame.
    sources.insert_or_assign(handle, Source{std::move(source), now});
  }
  co_return descriptions;
}

// The handle and region are taken by value, so they live in the coroutine and stay valid across
// its wait.
Task<AutomationNative::Acquisition> AutomationNative::captureSource(
    std::string handle, std::optional<Rect> region, CancellationToken cancellation) {
  // The entry is not removed on use, so one handle can serve several captures until it expires.
  const auto found = sources.find(handle);
  if (found == sources.end() || !isLive(found->second.created, Clock::current().now())) {
    throw unavailable(
        "This source handle expired. List sources again; no replacement screenshot was taken.");
  }
  // Copied before the wait: the table may change meanwhile.
  const CaptureService::AssistantSource source = found->second.value;

  // Reached only with a live handle, so a stale one leaves the capture state untouched.
  beginCapture();
  captureInProgress = true;

  Expected<CapturedImage, CaptureFailure> captured =
      co_await capture.captureAssistantSource(source, region);
  if (!captured) {
    if (CaptureService::isPermissionError(captured.error())) {
      throw permissionRequired(
          "Screen Recording was denied. Request a fresh source after granting permission; this "
          "capture will not replay.");
    }
    // Cancellation is kept apart from the general failure, so a cancelled capture is not reported
    // as a source that changed.
    if (captured.error().isCancellation()) throw CancellationError();
    throw unavailable(
        "The selected window/display changed or could not be captured. No other source was "
        "substituted.");
  }
  // A cancellation that arrived during the wait discards the finished image here.
  cancellation.throwIfCancelled();

  ImportedImage image;
  image.image = std::move(captured->image);
  image.density = captured->scale;
  image.isScreenCapture = true;
  co_return Acquisition{std::move(image)};
}

}  // namespace quillmark
