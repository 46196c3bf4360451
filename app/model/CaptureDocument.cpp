#include "app/model/CaptureDocument.h"

#include "app/model/AnnotationAttachments.h"
#include "app/model/AnnotationDuplication.h"
#include "app/model/AnnotationLimit.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/Tool.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <QImage>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace quillmark {

namespace {

const QString pasteImageName = QStringLiteral("Paste Image");
const QString changePDFPageName = QStringLiteral("Change PDF Page");
const QString unnamedActionName = QStringLiteral("Edit Image");

QString toolTitle(const Annotation& annotation) {
  const std::string_view text = title(annotation.tool);
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Opens a group on the manager when none is open and closes it again, so that
// a lone change is one undo step and the history hooks run around it; inside
// an open group (the caller's, or an undo's) the change joins that group.
class OwnUndoGroup {
 public:
  explicit OwnUndoGroup(CaptureUndoManager& manager)
      : m_manager(manager), m_opened(manager.groupingLevel() == 0) {
    if (m_opened) m_manager.beginUndoGrouping();
  }
  ~OwnUndoGroup() {
    if (m_opened) m_manager.endUndoGrouping();
  }
  OwnUndoGroup(const OwnUndoGroup&) = delete;
  OwnUndoGroup& operator=(const OwnUndoGroup&) = delete;

 private:
  CaptureUndoManager& m_manager;
  bool m_opened;
};

const ImportedPDF* pdfOf(const std::optional<ImportedPDFPage>& page) {
  return page ? page->source.get() : nullptr;
}

std::optional<std::size_t> indexOf(const std::vector<Annotation>& annotations, const Uuid& id) {
  const auto found =
      std::find_if(annotations.begin(), annotations.end(),
                   [&id](const Annotation& annotation) { return annotation.id == id; });
  if (found == annotations.end()) return std::nullopt;
  return std::size_t(found - annotations.begin());
}

// Every distinct image object once at bytes per row × height, every distinct
// PDF object once at its data's size.
std::int64_t estimatedBytes(const std::vector<const CaptureDocument::Contents*>& contents) {
  std::set<std::uint64_t> images;
  std::set<const ImportedPDF*> pdfs;
  std::int64_t total = 0;
  for (const CaptureDocument::Contents* entry : contents) {
    if (images.insert(entry->image.serial()).second) {
      const QImage& image = entry->image.image();
      total += std::int64_t{image.bytesPerLine()} * image.height();
    }
    if (const ImportedPDF* pdf = pdfOf(entry->pdfPage); pdf && pdfs.insert(pdf).second)
      total += pdf->data().size();
  }
  return total;
}

}  // namespace

KeyedValue CaptureDocument::PageEdits::encode() const {
  return CaptureHistory::State{annotations, composition}.encode();
}

CaptureDocument::PageEdits CaptureDocument::PageEdits::decode(const ValueReader& reader) {
  CaptureHistory::State state = CaptureHistory::State::decode(reader);
  return PageEdits{std::move(state.annotations), std::move(state.composition)};
}

std::shared_ptr<CaptureDocument> CaptureDocument::make(Setup setup) {
  std::shared_ptr<CaptureDocument> document(new CaptureDocument(std::move(setup)));
  document->installUndoHooks();
  return document;
}

CaptureDocument::CaptureDocument(Setup setup)
    : m_incarnationID(Uuid::random()),
      m_id(setup.id),
      m_image(std::move(setup.image)),
      m_density(setup.density),
      m_isScreenCapture(setup.isScreenCapture && !setup.pdfPage),
      m_isCleanReview(setup.cleanReview),
      m_annotations(std::move(setup.annotations)),
      m_composition(std::move(setup.composition)),
      m_displayName(std::move(setup.displayName)),
      m_pdfPage(std::move(setup.pdfPage)),
      m_undo(std::make_shared<CaptureUndoManager>()) {
  m_undo->setLevelsOfUndo(undoLevels);
}

CaptureDocument::~CaptureDocument() = default;

Size CaptureDocument::imageSize() const {
  return {m_image.width() / m_density, m_image.height() / m_density};
}

bool CaptureDocument::cleanReviewMayPromote() const {
  return m_cleanReviewMayPromote ? m_cleanReviewMayPromote() : false;
}

void CaptureDocument::setCleanReviewMayPromote(std::function<bool()> test) {
  m_cleanReviewMayPromote = std::move(test);
}

CaptureDocument::Contents CaptureDocument::contents() const {
  return Contents{m_image,   m_density,      m_annotations, m_composition,    m_isCleanReview,
                  m_pdfPage, m_pdfPageEdits, m_displayName, m_isScreenCapture};
}

CaptureSnapshot CaptureDocument::snapshot() const {
  return CaptureSnapshot{m_id,          m_revision,    m_image,          m_density,
                         m_annotations, m_composition, m_isScreenCapture};
}

std::int64_t CaptureDocument::nextCounterNumber() const {
  std::optional<std::int64_t> largest;
  for (const Annotation& annotation : m_annotations) {
    if (annotation.tool != Tool::counter) continue;
    if (!largest || annotation.number > *largest) largest = annotation.number;
  }
  if (!largest) return 1;
  // A counter already at the top of the range gets no larger neighbour.
  if (*largest == std::numeric_limits<std::int64_t>::max()) return *largest;
  return *largest + 1;
}

CaptureHistory::State CaptureDocument::currentState() const {
  return CaptureHistory::State{m_annotations, m_composition};
}

CaptureDocument::HistoryMark CaptureDocument::currentMark() const {
  return HistoryMark{m_image.serial(), currentState()};
}

bool CaptureDocument::refusedByHold() {
  if (!m_isAutomationCommitting || m_applyingAutomationCommit) return false;
  if (const Callback blocked = m_onAutomationMutationBlocked) blocked();
  return true;
}

void CaptureDocument::callPersistenceChange() {
  if (const Callback callback = m_onPersistenceChange) callback();
}

void CaptureDocument::markChanged() {
  if (m_coalescingAutomationChanges) return;
  ++m_revision;
  if (const Callback callback = m_onChange) callback();
  callPersistenceChange();
}

void CaptureDocument::setComposition(const Composition& composition) {
  if (refusedByHold()) return;
  if (!m_restoringHistory)
    m_annotations =
        AnnotationAttachments::remap(m_annotations, m_composition, composition, imageSize());
  m_composition = composition;
  markChanged();
}

void CaptureDocument::setAnnotations(std::vector<Annotation> annotations,
                                     const QString& actionName) {
  if (refusedByHold()) return;
  std::vector<Annotation> stored = AnnotationAttachments::reattach(m_annotations, annotations);
  OwnUndoGroup group(*m_undo);
  m_undo->registerUndo([document = weak_from_this(), previous = m_annotations, actionName] {
    if (const auto target = document.lock()) target->setAnnotations(previous, actionName);
  });
  m_undo->setActionName(actionName.toStdString());
  m_annotations = std::move(stored);
  markChanged();
}

void CaptureDocument::applyIfChanged(std::vector<Annotation> annotations,
                                     const Composition& composition, const QString& actionName) {
  if (refusedByHold()) return;
  if (annotations == m_annotations && composition == m_composition) return;
  applyState(CaptureHistory::State{std::move(annotations), composition}, actionName);
}

void CaptureDocument::applyState(const CaptureHistory::State& state, const QString& actionName) {
  if (refusedByHold()) return;
  OwnUndoGroup group(*m_undo);
  m_undo->registerUndo([document = weak_from_this(), previous = currentState(), actionName] {
    if (const auto target = document.lock()) target->applyState(previous, actionName);
  });
  m_undo->setActionName(actionName.toStdString());
  m_annotations = state.annotations;
  m_composition = state.composition;
  markChanged();
}

void CaptureDocument::replaceContents(Contents contents, const QString& actionName) {
  if (refusedByHold()) return;
  Contents current = this->contents();
  const bool replacesSource =
      !(contents.image == current.image) || pdfOf(contents.pdfPage) != pdfOf(current.pdfPage);
  if (replacesSource && !m_undo->isUndoing() && !m_undo->isRedoing())
    applyContentsUndoBudget(current, contents);

  OwnUndoGroup group(*m_undo);
  auto payload = std::make_shared<const ContentsUndo>(ContentsUndo{std::move(current)});
  m_imageHistory.push_back(WeakContentsUndo{payload});
  m_undo->registerUndo([document = weak_from_this(), payload, actionName] {
    if (const auto target = document.lock()) target->replaceContents(payload->contents, actionName);
  });
  m_undo->setActionName(actionName.toStdString());
  installContents(std::move(contents));
  markChanged();
}

void CaptureDocument::installContents(Contents contents) {
  m_image = std::move(contents.image);
  m_density = contents.density;
  m_annotations = std::move(contents.annotations);
  m_isCleanReview = contents.clean;
  m_pdfPage = std::move(contents.pdfPage);
  m_pdfPageEdits = std::move(contents.pdfPageEdits);
  m_displayName = std::move(contents.displayName);
  // Never a screen capture while a PDF page is shown.
  m_isScreenCapture = contents.isScreenCapture && !m_pdfPage;
  m_composition = std::move(contents.composition);
}

void CaptureDocument::applyContentsUndoBudget(const Contents& current,
                                              const Contents& replacement) {
  std::erase_if(m_imageHistory,
                [](const WeakContentsUndo& entry) { return entry.value.expired(); });
  // Keeps the payloads alive while they are counted.
  std::vector<std::shared_ptr<const ContentsUndo>> alive;
  std::vector<const Contents*> all;
  for (const WeakContentsUndo& entry : m_imageHistory) {
    if (auto payload = entry.value.lock()) {
      all.push_back(&payload->contents);
      alive.push_back(std::move(payload));
    }
  }
  all.push_back(&current);
  all.push_back(&replacement);
  const std::int64_t total = estimatedBytes(all);
  const std::int64_t pair = estimatedBytes({&current, &replacement});
  alive.clear();
  if (total <= std::max(pair, contentsUndoBudget)) return;
  m_undo->removeAllActions();
  m_imageHistory.clear();
}

void CaptureDocument::pasteImage(ImageRef image, const Composition& composition,
                                 std::optional<ImportedPDFPage> pdfPage,
                                 std::optional<QString> displayName, bool isScreenCapture,
                                 double density) {
  const bool screenCapture = isScreenCapture && !pdfPage;
  replaceContents(Contents{std::move(image),
                           density,
                           {},
                           composition,
                           false,
                           std::move(pdfPage),
                           {},
                           std::move(displayName),
                           screenCapture},
                  pasteImageName);
}

void CaptureDocument::showPDFPage(ImageRef pageImage, const std::shared_ptr<const ImportedPDF>& pdf,
                                  PageNumber pageNumber, double density) {
  if (!m_pdfPage || !pdf || m_pdfPage->source != pdf || m_pdfPage->number == pageNumber) return;
  if (pageNumber < 1 || pageNumber > pdf->pageCount()) return;
  if (refusedByHold()) return;

  PageEditMap kept = m_pdfPageEdits;
  kept[m_pdfPage->number] = PageEdits{m_annotations, m_composition};
  PageEdits target{{}, m_composition};
  if (const auto found = kept.find(pageNumber); found != kept.end()) target = found->second;

  replaceContents(Contents{std::move(pageImage), density, std::move(target.annotations),
                           std::move(target.composition), m_isCleanReview,
                           ImportedPDFPage{pdf, pageNumber}, std::move(kept), m_displayName, false},
                  changePDFPageName);
}

void CaptureDocument::addAnnotation(const Annotation& annotation) {
  // A full document takes no more: whoever adds tells the user beforehand.
  if (m_annotations.size() >= AnnotationLimit::maximumAnnotations) return;
  if (refusedByHold()) return;
  std::vector<Annotation> list = m_annotations;
  list.push_back(annotation);
  setAnnotations(std::move(list), "Add " + toolTitle(annotation));
}

std::optional<Annotation> CaptureDocument::duplicateAnnotation(const Uuid& id) {
  const std::optional<std::size_t> index = indexOf(m_annotations, id);
  if (!index || m_annotations.size() >= AnnotationLimit::maximumAnnotations) return std::nullopt;
  const Annotation& original = m_annotations[*index];
  Annotation copy = AnnotationDuplication::duplicate(original, nextCounterNumber(), m_density);
  if (refusedByHold()) return copy;
  std::vector<Annotation> list = m_annotations;
  list.push_back(copy);
  setAnnotations(std::move(list), "Duplicate " + toolTitle(copy));
  return copy;
}

void CaptureDocument::bringAnnotationToFront(const Uuid& id) {
  const std::optional<std::size_t> index = indexOf(m_annotations, id);
  if (!index || *index + 1 == m_annotations.size()) return;
  if (refusedByHold()) return;
  std::vector<Annotation> list = m_annotations;
  Annotation moved = std::move(list[*index]);
  list.erase(list.begin() + std::ptrdiff_t(*index));
  const QString name = "Bring " + toolTitle(moved) + " to Front";
  list.push_back(std::move(moved));
  setAnnotations(std::move(list), name);
}

void CaptureDocument::sendAnnotationToBack(const Uuid& id) {
  const std::optional<std::size_t> index = indexOf(m_annotations, id);
  if (!index || *index == 0) return;
  if (refusedByHold()) return;
  std::vector<Annotation> list = m_annotations;
  Annotation moved = std::move(list[*index]);
  list.erase(list.begin() + std::ptrdiff_t(*index));
  const QString name = "Send " + toolTitle(moved) + " to Back";
  list.insert(list.begin(), std::move(moved));
  setAnnotations(std::move(list), name);
}

void CaptureDocument::deleteAnnotation(const Uuid& id) {
  const std::optional<std::size_t> index = indexOf(m_annotations, id);
  if (!index) return;
  if (refusedByHold()) return;
  const QString name = "Delete " + toolTitle(m_annotations[*index]);
  std::vector<Annotation> list = m_annotations;
  std::erase_if(list, [&id](const Annotation& annotation) { return annotation.id == id; });
  setAnnotations(std::move(list), name);
}

void CaptureDocument::updateAnnotation(const Annotation& annotation, const QString& actionName) {
  const std::optional<std::size_t> index = indexOf(m_annotations, annotation.id);
  if (!index || m_annotations[*index] == annotation) return;
  if (refusedByHold()) return;
  std::vector<Annotation> list = m_annotations;
  list[*index] = annotation;
  setAnnotations(std::move(list), actionName);
}

void CaptureDocument::setDisplayName(std::optional<QString> name) {
  m_displayName = std::move(name);
  callPersistenceChange();
}

bool CaptureDocument::beginAutomationCommit(std::int64_t expectedRevision) {
  if (m_isAutomationCommitting || m_revision != expectedRevision) return false;
  if (m_undo->isUndoing() || m_undo->isRedoing() || m_undo->groupingLevel() != 0) return false;
  m_isAutomationCommitting = true;
  return true;
}

void CaptureDocument::endAutomationCommit() {
  m_isAutomationCommitting = false;
}

// The retained history.

void CaptureDocument::installUndoHooks() {
  const std::weak_ptr<CaptureDocument> weak = weak_from_this();
  CaptureUndoManager::Hooks hooks;
  hooks.allowsTravel = [weak] {
    const auto document = weak.lock();
    if (!document) return false;
    // The user's undo and redo wait while an assistant holds the document;
    // the holder's own history step passes.
    return !document->m_isAutomationCommitting || document->m_applyingAutomationCommit;
  };
  hooks.willBeginAction = [weak] {
    if (const auto document = weak.lock()) document->willBeginAction();
  };
  hooks.didEndAction = [weak](bool becameStep) {
    if (const auto document = weak.lock()) document->didEndAction(becameStep);
  };
  hooks.willTravel = [weak] {
    if (const auto document = weak.lock()) document->willTravel();
  };
  hooks.didTravel = [weak](bool wasUndo) {
    if (const auto document = weak.lock()) document->didTravel(wasUndo);
  };
  hooks.didClear = [weak] {
    if (const auto document = weak.lock()) document->didClear();
  };
  m_undo->setHooks(std::move(hooks));
}

void CaptureDocument::willBeginAction() {
  if (m_restoringHistory) return;
  commitPendingHistory();
  m_documentOnlyAutomationGroup = m_applyingAutomationCommit;
  m_groupHistory = m_gestureHistory ? *m_gestureHistory : currentMark();
}

void CaptureDocument::didEndAction(bool becameStep) {
  ++m_nativeHistoryGeneration;
  if (m_restoringHistory || !m_groupHistory) return;
  HistoryMark group = std::move(*m_groupHistory);
  // A discarded empty group left both native stacks as they were.
  if (becameStep) {
    m_nativeUndoTargets.push_back(group.state);
    trimNativeTargets(m_nativeUndoTargets);
    m_nativeRedoTargets.clear();
  }
  m_pendingHistory = PendingHistory{group.imageSerial, std::move(group.state),
                                    QString::fromStdString(m_undo->undoActionName()),
                                    m_documentOnlyAutomationGroup};
  m_documentOnlyAutomationGroup = false;
  m_groupHistory.reset();
  if (!m_undo->canRedo()) m_redoHistory.clear();
  callPersistenceChange();
}

void CaptureDocument::willTravel() {
  if (m_restoringHistory) return;
  commitPendingHistory();
  m_travelingHistory = currentMark();
}

void CaptureDocument::didTravel(bool wasUndo) {
  ++m_nativeHistoryGeneration;
  if (m_restoringHistory || !m_travelingHistory) return;
  const HistoryMark previous = std::move(*m_travelingHistory);
  m_travelingHistory.reset();

  std::vector<CaptureHistory::State>& from = wasUndo ? m_nativeUndoTargets : m_nativeRedoTargets;
  std::vector<CaptureHistory::State>& to = wasUndo ? m_nativeRedoTargets : m_nativeUndoTargets;
  if (!from.empty()) from.pop_back();
  to.push_back(previous.state);
  trimNativeTargets(to);

  if (previous.imageSerial != m_image.serial()) {
    // The step brought back another image: no retained action spans it.
    resetRetainedHistory();
  } else {
    const CaptureHistory::State current = currentState();
    if (previous.state == current) return;
    std::vector<CaptureHistory::Action>& source = wasUndo ? m_undoHistory : m_redoHistory;
    std::vector<CaptureHistory::Action>& target = wasUndo ? m_redoHistory : m_undoHistory;
    const bool mirrors =
        !source.empty() &&
        (wasUndo ? source.back().before == current && source.back().after == previous.state
                 : source.back().after == current && source.back().before == previous.state);
    if (mirrors) {
      target.push_back(std::move(source.back()));
      source.pop_back();
    } else {
      resetRetainedHistory();
    }
  }
  callPersistenceChange();
}

void CaptureDocument::didClear() {
  ++m_nativeHistoryGeneration;
  m_nativeUndoTargets.clear();
  m_nativeRedoTargets.clear();
  resetRetainedHistory();
  callPersistenceChange();
}

void CaptureDocument::trimNativeTargets(std::vector<CaptureHistory::State>& targets) const {
  const std::size_t levels = m_undo->levelsOfUndo();
  if (levels == 0 || targets.size() <= levels) return;
  targets.erase(targets.begin(), targets.end() - std::ptrdiff_t(levels));
}

void CaptureDocument::commitPendingHistory() {
  if (m_pendingHistory && m_pendingHistory->imageSerial != m_image.serial()) {
    resetRetainedHistory();
    return;
  }
  if (std::optional<CaptureHistory::Action> action = pendingHistoryAction()) {
    m_undoHistory.push_back(std::move(*action));
    if (m_undoHistory.size() > CaptureHistory::retainedActionLimit)
      m_undoHistory.erase(
          m_undoHistory.begin(),
          m_undoHistory.end() - std::ptrdiff_t(CaptureHistory::retainedActionLimit));
    m_redoHistory.clear();
  }
  m_pendingHistory.reset();
}

std::optional<CaptureHistory::Action> CaptureDocument::pendingHistoryAction() const {
  if (!m_pendingHistory || m_pendingHistory->imageSerial != m_image.serial()) return std::nullopt;
  CaptureHistory::State current = currentState();
  if (m_pendingHistory->before == current) return std::nullopt;
  return CaptureHistory::Action{
      m_pendingHistory->name.isEmpty() ? unnamedActionName : m_pendingHistory->name,
      m_pendingHistory->before, std::move(current),
      m_pendingHistory->documentOnly ? std::optional<bool>(true) : std::nullopt};
}

void CaptureDocument::resetRetainedHistory() {
  m_undoHistory.clear();
  m_redoHistory.clear();
  m_pendingHistory.reset();
  m_groupHistory.reset();
  m_gestureHistory.reset();
  m_documentOnlyAutomationGroup = false;
}

CaptureHistory CaptureDocument::retainedHistory() const {
  CaptureHistory history;
  history.undo = m_undoHistory;
  const std::uint64_t image = m_image.serial();
  const std::optional<HistoryMark>& open = m_gestureHistory ? m_gestureHistory : m_groupHistory;
  if (open && open->imageSerial != image) return {};
  bool appended = false;
  const CaptureHistory::State current = currentState();
  if (open && open->state != current) {
    history.undo.push_back(CaptureHistory::Action{unnamedActionName, open->state, current, {}});
    appended = true;
  } else if (std::optional<CaptureHistory::Action> pending = pendingHistoryAction()) {
    history.undo.push_back(std::move(*pending));
    appended = true;
  }
  if (m_pendingHistory && m_pendingHistory->imageSerial != image) return {};
  if (history.undo.size() > CaptureHistory::retainedActionLimit)
    history.undo.erase(history.undo.begin(),
                       history.undo.end() - std::ptrdiff_t(CaptureHistory::retainedActionLimit));
  if (!appended && m_undo->canRedo()) history.redo = m_redoHistory;
  return history;
}

void CaptureDocument::beginGesture() {
  commitPendingHistory();
  m_gestureHistory = currentMark();
}

void CaptureDocument::endGesture() {
  m_gestureHistory.reset();
  callPersistenceChange();
}

}  // namespace quillmark
