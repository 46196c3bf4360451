// The stored form of a document: making an archive and rebuilding from one.

#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/FreehandSmoothing.h"
#include "app/model/LastCaptureArchive.h"
#include "platform/pdf/PDFDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quillmark {

namespace {

// The page count is the PDF's own, read here: a stored count may be anything,
// and a picker built on it would list pages that do not exist. The shown page
// stays within the document; bytes no renderer can read leave the image alone.
std::optional<ImportedPDFPage> pdfPageOf(const LastCaptureArchive& archive) {
  if (!archive.describesPDFPage()) return std::nullopt;
  const std::int64_t stored = *archive.pdfPageCount;
  const std::int64_t number = *archive.pdfPageNumber;
  // Decoding refuses these already; an archive assembled in code is held to
  // the same rule rather than showing a page that cannot exist.
  if (stored < 1 || number < 1 || number > stored) return std::nullopt;
  const std::unique_ptr<PDFDocument> document = PDFDocument::open(*archive.pdfData);
  const int count = document ? document->pageCount() : 0;
  if (count < 1) return std::nullopt;
  return ImportedPDFPage{std::make_shared<const ImportedPDF>(*archive.pdfData, count),
                         int(std::min<std::int64_t>(number, count))};
}

bool isOutOfDate(const Annotation& annotation) {
  if (annotation.tool != Tool::freehand) return false;
  const double smoothing = annotation.freehandSmoothing.value_or(0);
  if (!std::isfinite(smoothing) || smoothing <= 0) return false;
  return annotation.freehandSmoothingVersion != FreehandSmoothing::currentVersion;
}

// Absent, not finite or negative reads as 0.
double clampedSmoothing(const Annotation& annotation) {
  const double smoothing = annotation.freehandSmoothing.value_or(0);
  if (!std::isfinite(smoothing) || smoothing < 0) return 0;
  return std::min(smoothing, 1.0);
}

bool sameStroke(const Annotation& cached, const Annotation& annotation) {
  if (cached.freehandPoints != annotation.freehandPoints) return false;
  if (cached.freehandMode.value_or(FreehandMode::freehand) !=
      annotation.freehandMode.value_or(FreehandMode::freehand))
    return false;
  if (clampedSmoothing(cached) != clampedSmoothing(annotation)) return false;
  if (!annotation.freehandPoints) {
    const Point cachedExtent{cached.end.x - cached.start.x, cached.end.y - cached.start.y};
    const Point extent{annotation.end.x - annotation.start.x,
                       annotation.end.y - annotation.start.y};
    if (!(cachedExtent == extent)) return false;
  }
  return true;
}

std::vector<Annotation> processed(const std::vector<Annotation>& annotations,
                                  CaptureDocument::FreehandProcessingCache& cache) {
  std::vector<Annotation> result;
  result.reserve(annotations.size());
  for (const Annotation& annotation : annotations)
    result.push_back(CaptureDocument::reuseFreehandProcessing(annotation, cache));
  return result;
}

}  // namespace

LastCaptureArchive CaptureDocument::archive() const {
  LastCaptureArchive archive;
  archive.version = LastCaptureArchive::currentVersion;
  archive.id = m_id;
  archive.density = m_density;
  archive.annotations = m_annotations;
  archive.composition = m_composition;
  archive.displayName = m_displayName;
  if (m_pdfPage && m_pdfPage->source) {
    archive.pdfData = m_pdfPage->source->data();
    archive.pdfPageCount = m_pdfPage->source->pageCount();
    archive.pdfPageNumber = m_pdfPage->number;
  }
  archive.pageEdits = m_pdfPageEdits;
  archive.history = retainedHistory();
  archive.isScreenCapture = m_isScreenCapture;
  archive.cleanReview = m_isCleanReview;
  archive.cleanReviewSourceID = m_cleanReviewSourceID;
  return archive;
}

Annotation CaptureDocument::reuseFreehandProcessing(const Annotation& annotation,
                                                    FreehandProcessingCache& cache) {
  if (!isOutOfDate(annotation)) return annotation;
  if (const auto found = cache.find(annotation.id);
      found != cache.end() && sameStroke(found->second, annotation)) {
    Annotation reused = annotation;
    reused.freehandProcessedPoints = found->second.freehandProcessedPoints;
    reused.freehandEllipse = found->second.freehandEllipse;
    reused.freehandSmoothingVersion = FreehandSmoothing::currentVersion;
    return reused;
  }
  Annotation refreshed = annotation;
  refreshed.refreshFreehandProcessing();
  cache.insert_or_assign(refreshed.id, refreshed);
  return refreshed;
}

std::shared_ptr<CaptureDocument> CaptureDocument::fromArchive(const LastCaptureArchive& archive,
                                                              ImageRef image) {
  FreehandProcessingCache cache;
  std::optional<ImportedPDFPage> pdfPage = pdfPageOf(archive);
  const bool screenCapture = archive.isScreenCapture.value_or(false) && !pdfPage;
  const auto document = make({.image = std::move(image),
                              .density = archive.density,
                              .composition = archive.composition,
                              .id = archive.id,
                              .annotations = processed(archive.annotations, cache),
                              .cleanReview = archive.cleanReview.value_or(false),
                              .pdfPage = std::move(pdfPage),
                              .displayName = archive.displayName,
                              .isScreenCapture = screenCapture});
  document->m_cleanReviewSourceID = archive.cleanReviewSourceID;
  for (const auto& [page, edits] : archive.pageEdits)
    document->m_pdfPageEdits[page] =
        PageEdits{processed(edits.annotations, cache), edits.composition};

  if (archive.history) {
    CaptureHistory history = *archive.history;
    for (auto* list : {&history.undo, &history.redo}) {
      for (CaptureHistory::Action& action : *list) {
        action.before.annotations = processed(action.before.annotations, cache);
        action.after.annotations = processed(action.after.annotations, cache);
      }
    }
    if (CaptureHistory::isChainConsistent(history.undo, history.redo, document->m_annotations,
                                          document->m_composition))
      document->replayHistory(history);
  }
  document->m_revision = 0;
  return document;
}

void CaptureDocument::replayHistory(const CaptureHistory& history) {
  m_restoringHistory = true;
  for (const CaptureHistory::Action& action : history.undo) registerRetainedAction(action);
  for (auto action = history.redo.rbegin(); action != history.redo.rend(); ++action)
    registerRetainedAction(*action);
  if (!history.redo.empty()) {
    // Undoing from the far end of the redo list moves its actions, in order,
    // onto the redo stack and comes back to the archived state.
    m_annotations = history.redo.front().after.annotations;
    m_composition = history.redo.front().after.composition;
    for (std::size_t step = 0; step < history.redo.size(); ++step) m_undo->undo();
  }
  m_undoHistory = history.undo;
  m_redoHistory = history.redo;
  m_nativeUndoTargets.clear();
  for (const CaptureHistory::Action& action : history.undo)
    m_nativeUndoTargets.push_back(action.before);
  m_nativeRedoTargets.clear();
  for (const CaptureHistory::Action& action : history.redo)
    m_nativeRedoTargets.push_back(action.after);
  m_restoringHistory = false;
}

void CaptureDocument::registerRetainedAction(const CaptureHistory::Action& action) {
  m_undo->beginUndoGrouping();
  m_undo->registerUndo([document = weak_from_this(), before = action.before, name = action.name] {
    if (const auto target = document.lock()) target->applyState(before, name);
  });
  m_undo->setActionName(action.name.toStdString());
  m_undo->endUndoGrouping();
}

}  // namespace quillmark
