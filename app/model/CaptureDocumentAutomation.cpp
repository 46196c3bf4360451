// The assistant's held changes of a document and the archives they predict.

#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/LastCaptureArchive.h"
#include "shared/automation/AutomationFailure.h"

#include <utility>

namespace quillmark {

namespace {

// Clears the flags of one held change and releases the hold on every way out,
// an exception included, so a failed change never leaves the document locked.
class HeldChange {
 public:
  HeldChange(bool& applying, bool& hold) : m_applying(applying), m_hold(hold) { m_applying = true; }
  ~HeldChange() {
    m_applying = false;
    m_hold = false;
  }
  HeldChange(const HeldChange&) = delete;
  HeldChange& operator=(const HeldChange&) = delete;

 private:
  bool& m_applying;
  bool& m_hold;
};

}  // namespace

void CaptureDocument::applyAutomationCommit(std::vector<Annotation> annotations,
                                            const Composition& composition,
                                            const QString& actionName) {
  HeldChange held(m_applyingAutomationCommit, m_isAutomationCommitting);
  if (annotations != m_annotations || !(composition == m_composition))
    m_documentOnlyAutomationGroup = true;
  applyIfChanged(std::move(annotations), composition, actionName);
  // Inside the caller's own group the flag marks the action recorded when
  // that group closes.
  if (m_undo->groupingLevel() == 0) m_documentOnlyAutomationGroup = false;
}

void CaptureDocument::performHistoryStep(HistoryDirection direction) {
  HeldChange held(m_applyingAutomationCommit, m_isAutomationCommitting);
  m_coalescingAutomationChanges = true;
  try {
    m_undo->travel(direction == HistoryDirection::undo ? CaptureUndoManager::TravelDirection::undo
                                                       : CaptureUndoManager::TravelDirection::redo);
  } catch (...) {
    m_coalescingAutomationChanges = false;
    throw;
  }
  m_coalescingAutomationChanges = false;
  markChanged();
}

void CaptureDocument::applyAutomationPDFPage(ImageRef pageImage,
                                             const std::shared_ptr<const ImportedPDF>& pdf,
                                             PageNumber pageNumber, double density) {
  HeldChange held(m_applyingAutomationCommit, m_isAutomationCommitting);
  showPDFPage(std::move(pageImage), pdf, pageNumber, density);
}

LastCaptureArchive CaptureDocument::archiveApplying(const std::vector<Annotation>& annotations,
                                                    const Composition& composition,
                                                    const QString& actionName) const {
  LastCaptureArchive result = archive();
  const bool unchanged = annotations == m_annotations && composition == m_composition;
  if (!unchanged) {
    CaptureHistory history = result.history.value_or(CaptureHistory{});
    history.undo.push_back(CaptureHistory::Action{
        actionName, currentState(), CaptureHistory::State{annotations, composition}, true});
    if (history.undo.size() > CaptureHistory::retainedActionLimit)
      history.undo.erase(history.undo.begin(),
                         history.undo.end() - std::ptrdiff_t(CaptureHistory::retainedActionLimit));
    history.redo.clear();
    result.history = std::move(history);
  }
  result.annotations = annotations;
  result.composition = composition;
  // A copy that may take over as the last capture stops being a clean review
  // at its first real change.
  if (!m_isCleanReview)
    result.cleanReview = false;
  else
    result.cleanReview = unchanged || !cleanReviewMayPromote();
  return result;
}

std::optional<CaptureHistory::Action> CaptureDocument::nextHistoryAction(
    HistoryDirection direction) const {
  const CaptureHistory history = retainedHistory();
  const bool undoing = direction == HistoryDirection::undo;
  const std::vector<CaptureHistory::State>& targets =
      undoing ? m_nativeUndoTargets : m_nativeRedoTargets;
  // The next native step would bring back this very state: it changes
  // something else (the image), which no retained action describes.
  if (!targets.empty() && targets.back() == currentState()) return std::nullopt;
  if (undoing) {
    if (m_undo->canUndo() && !history.undo.empty()) return history.undo.back();
  } else {
    if (m_undo->canRedo() && !history.redo.empty()) return history.redo.back();
  }
  return std::nullopt;
}

LastCaptureArchive CaptureDocument::archiveAfterHistoryStep(HistoryDirection direction) const {
  const std::optional<CaptureHistory::Action> action = nextHistoryAction(direction);
  if (!action)
    throw AutomationFailure("HISTORY_UNAVAILABLE",
                            "No corresponding retained annotation/composition action is "
                            "available. Source replacements need a fresh source handle.",
                            Committed::no, Retryable::no);
  LastCaptureArchive result = archive();
  CaptureHistory history = retainedHistory();
  CaptureHistory::State state;
  if (direction == HistoryDirection::undo) {
    state = action->before;
    history.undo.pop_back();
    history.redo.push_back(*action);
  } else {
    state = action->after;
    history.redo.pop_back();
    history.undo.push_back(*action);
  }
  result.annotations = std::move(state.annotations);
  result.composition = std::move(state.composition);
  result.history = std::move(history);
  result.cleanReview = m_isCleanReview;
  return result;
}

LastCaptureArchive CaptureDocument::archiveForPDFPage(const std::shared_ptr<const ImportedPDF>& pdf,
                                                      PageNumber pageNumber, double density) const {
  if (!m_pdfPage || !pdf || m_pdfPage->source != pdf)
    throw AutomationFailure::invalid("The page does not belong to this PDF.");
  PageEditMap kept = m_pdfPageEdits;
  kept[m_pdfPage->number] = PageEdits{m_annotations, m_composition};
  PageEdits target{{}, m_composition};
  if (const auto found = kept.find(pageNumber); found != kept.end()) target = found->second;

  LastCaptureArchive result;
  result.version = LastCaptureArchive::currentVersion;
  result.id = m_id;
  result.density = density;
  result.annotations = std::move(target.annotations);
  result.composition = std::move(target.composition);
  result.displayName = m_displayName;
  result.pdfData = pdf->data();
  result.pdfPageCount = pdf->pageCount();
  result.pdfPageNumber = pageNumber;
  result.pageEdits = std::move(kept);
  result.isScreenCapture = false;
  result.cleanReview = m_isCleanReview;
  result.cleanReviewSourceID = m_cleanReviewSourceID;
  return result;
}

}  // namespace quillmark
