#pragma once

#include "app/model/Annotation.h"
#include "app/model/CaptureHistory.h"
#include "app/model/Composition.h"
#include "app/model/ImageRef.h"
#include "app/model/ImportedPDFPage.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/Size.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillmark {

class CaptureUndoManager;
class KeyedValue;
class ValueReader;
struct CaptureSnapshot;
struct LastCaptureArchive;

// The mutable document that one editor edits: an image (a capture, an
// imported picture or the rendered page of a PDF) with its density, the
// annotations drawn on it, the composition that frames it, the PDF page shown
// with the edits kept for the other pages, a revision counter, an undo manager
// with a retained history, and the callbacks through which its owners learn
// of changes.
//
// Shared by its owners through std::shared_ptr (make() is the only way to
// create one); its undo hooks and handlers hold it weakly. Main thread only,
// no locks. Every change of the image, the annotations, the composition or
// the shown page raises the revision by one and then runs onChange and
// onPersistenceChange, in that order. While an assistant holds the document
// for a commit, those changes are refused and reported through
// onAutomationMutationBlocked instead; the display name and gestures are not.
class CaptureDocument : public std::enable_shared_from_this<CaptureDocument> {
 public:
  using PageNumber = int;

  // The way an assistant's history step goes ("undo" or "redo").
  enum class HistoryDirection : int {
    undo = 0,
    redo = 1,
  };

  // The annotations and composition kept for a PDF page that is not shown.
  struct PageEdits {
    std::vector<Annotation> annotations;
    Composition composition;

    bool operator==(const PageEdits&) const = default;

    // {"annotations", "composition"}, both required.
    KeyedValue encode() const;
    static PageEdits decode(const ValueReader& reader);
  };

  using PageEditMap = std::map<PageNumber, PageEdits>;

  // Everything an image replacement swaps.
  struct Contents {
    ImageRef image;
    double density = 1;
    std::vector<Annotation> annotations;
    Composition composition;
    // Becomes isCleanReview.
    bool clean = false;
    std::optional<ImportedPDFPage> pdfPage;
    PageEditMap pdfPageEdits;
    std::optional<QString> displayName;
    bool isScreenCapture = false;
  };

  // The payload of an undoable replacement: the contents its undo reinstalls.
  // The undo handler holds it; it dies when the native stack drops the step.
  struct ContentsUndo {
    Contents contents;
  };

  // What a new document starts from.
  struct Setup {
    ImageRef image;
    double density = 1;
    Composition composition;
    Uuid id = Uuid::random();
    std::vector<Annotation> annotations;
    bool cleanReview = false;
    std::optional<ImportedPDFPage> pdfPage;
    std::optional<QString> displayName;
    // Ignored while a PDF page is shown.
    bool isScreenCapture = false;
  };

  using Callback = std::function<void()>;

  // Levels of undo of every document's manager.
  static constexpr std::size_t undoLevels = 500;
  // Above this many bytes of former images and PDF data held by the undo
  // stack (or the current and the new contents, if more), a replacement
  // clears the stack.
  static constexpr std::int64_t contentsUndoBudget = 134'217'728;

  static std::shared_ptr<CaptureDocument> make(Setup setup);
  // A document rebuilt from an archive and its image, which the caller has
  // decoded and checked (imageData is not read). Out-of-date freehand strokes
  // are processed again; a retained history that fits the archived state is
  // replayed onto the new undo manager, any other is dropped. The PDF page is
  // taken as archived, unless the three fields are incomplete or the number
  // lies outside 1...count: then the document shows the image alone. Starts
  // at revision 0 without callbacks.
  static std::shared_ptr<CaptureDocument> fromArchive(const LastCaptureArchive& archive,
                                                      ImageRef image);

  // Freehand strokes brought up to date during one rebuild, by identifier.
  using FreehandProcessingCache = std::unordered_map<Uuid, Annotation>;
  // A freehand stroke processed by an older version comes back processed
  // again, taking the result from the cache when the same stroke (points,
  // mode, smoothing and, without points, extent) was processed before. Every
  // other annotation comes back unchanged.
  static Annotation reuseFreehandProcessing(const Annotation& annotation,
                                            FreehandProcessingCache& cache);
  ~CaptureDocument();
  CaptureDocument(const CaptureDocument&) = delete;
  CaptureDocument& operator=(const CaptureDocument&) = delete;

  // Identity and flags.
  // A new random value for every instance; never archived.
  const Uuid& incarnationID() const { return m_incarnationID; }
  const Uuid& id() const { return m_id; }
  const ImageRef& image() const { return m_image; }
  double density() const { return m_density; }
  // The image in points.
  Size imageSize() const;
  bool isScreenCapture() const { return m_isScreenCapture; }
  bool isCleanReview() const { return m_isCleanReview; }
  void setCleanReview(bool cleanReview) { m_isCleanReview = cleanReview; }
  const std::optional<Uuid>& cleanReviewSourceID() const { return m_cleanReviewSourceID; }
  void setCleanReviewSourceID(std::optional<Uuid> id) { m_cleanReviewSourceID = std::move(id); }
  // Whether a clean-review copy may take over as the last capture; false
  // unless a test is installed.
  bool cleanReviewMayPromote() const;
  void setCleanReviewMayPromote(std::function<bool()> test);
  // Grows whenever the native undo stacks change.
  std::int64_t nativeHistoryGeneration() const { return m_nativeHistoryGeneration; }
  std::int64_t revision() const { return m_revision; }

  // Content.
  const std::vector<Annotation>& annotations() const { return m_annotations; }
  const Composition& composition() const { return m_composition; }
  const std::optional<QString>& displayName() const { return m_displayName; }
  const std::optional<ImportedPDFPage>& pdfPage() const { return m_pdfPage; }
  const PageEditMap& pdfPageEdits() const { return m_pdfPageEdits; }
  Contents contents() const;
  CaptureSnapshot snapshot() const;
  // One more than the largest counter number; 1 without counters.
  std::int64_t nextCounterNumber() const;

  // Callbacks; an empty function removes one. onChange runs after every change
  // of the image, annotations, composition or page; onPersistenceChange
  // whenever the stored form may have changed.
  void setOnChange(Callback callback) { m_onChange = std::move(callback); }
  void setOnPersistenceChange(Callback callback) { m_onPersistenceChange = std::move(callback); }
  void setOnAutomationMutationBlocked(Callback callback) {
    m_onAutomationMutationBlocked = std::move(callback);
  }

  // The undo manager; the window and the canvas use it as theirs.
  CaptureUndoManager& undo() const { return *m_undo; }
  std::shared_ptr<CaptureUndoManager> sharedUndo() const { return m_undo; }

  // Mutations. All but setDisplayName and markChanged are refused during an
  // assistant hold.

  // Not undoable: callers register their own undo. Assistant-made annotations
  // move with a changed crop. Marks the document changed even when the value
  // is the same.
  void setComposition(const Composition& composition);
  // One undoable step under the name; linked assistant arrows stay on their
  // targets. Stores and marks changed even when the list is the same.
  void setAnnotations(std::vector<Annotation> annotations, const QString& actionName);
  // Nothing when both equal the current ones; otherwise applyState.
  void applyIfChanged(std::vector<Annotation> annotations, const Composition& composition,
                      const QString& actionName);
  // Sets annotations and composition together as one undoable step, without
  // the assistant attachment adjustments.
  void applyState(const CaptureHistory::State& state, const QString& actionName);
  // One undoable step that swaps the whole contents.
  void replaceContents(Contents contents, const QString& actionName);
  // "Paste Image": a new image without annotations or page edits.
  void pasteImage(ImageRef image, const Composition& composition,
                  std::optional<ImportedPDFPage> pdfPage, std::optional<QString> displayName,
                  bool isScreenCapture, double density);
  // "Change PDF Page": keeps the shown page's edits and brings back the
  // requested page's (or none, with the current composition). Ignored unless
  // a page of the same PDF object is shown and the number is another one
  // within 1...pageCount. The caller renders the page image.
  void showPDFPage(ImageRef pageImage, const std::shared_ptr<const ImportedPDF>& pdf,
                   PageNumber pageNumber, double density);

  // Named annotation edits; an annotation is found by identifier (the first
  // one in list order). Each is one undo step named after the tool's title.
  // A document of AnnotationLimit::maximumAnnotations takes no more: an
  // addition to it is refused, and its caller tells the user beforehand.
  void addAnnotation(const Annotation& annotation);
  // The copy, also when the hold refuses the change; none when not found or
  // when the document is full.
  std::optional<Annotation> duplicateAnnotation(const Uuid& id);
  void bringAnnotationToFront(const Uuid& id);
  void sendAnnotationToBack(const Uuid& id);
  // Removes every annotation with the identifier.
  void deleteAnnotation(const Uuid& id);
  // Nothing when not found or equal to the stored value.
  void updateAnnotation(const Annotation& annotation, const QString& actionName);

  // Not undoable, no revision change, never refused.
  void setDisplayName(std::optional<QString> name);
  // Raises the revision and runs onChange, then onPersistenceChange.
  void markChanged();

  // A continuous change (a slider drag) that its caller registers as one
  // step at the end; the retained action spans the whole gesture.
  void beginGesture();
  void endGesture();

  // The retained history as it is to be stored or offered now, including a
  // change that is still open.
  CaptureHistory retainedHistory() const;
  // The current state as stored: imageData left empty, the retained history
  // always present. Changes nothing.
  LastCaptureArchive archive() const;
  // For each step on the native undo (redo) stack, oldest first, the state
  // that undoing (redoing) it reaches.
  const std::vector<CaptureHistory::State>& nativeUndoTargets() const {
    return m_nativeUndoTargets;
  }
  const std::vector<CaptureHistory::State>& nativeRedoTargets() const {
    return m_nativeRedoTargets;
  }

  // The assistant hold. begin takes it only when the revision is the expected
  // one and no undo, redo or undo group is under way; end releases it.
  bool beginAutomationCommit(std::int64_t expectedRevision);
  void endAutomationCommit();
  bool isAutomationCommitting() const { return m_isAutomationCommitting; }
  bool applyingAutomationCommit() const { return m_applyingAutomationCommit; }

  // The held changes. Each requires the hold and releases it. A commit of the
  // current annotations and composition changes nothing; any other is one
  // undoable step under the name, recorded as an assistant action.
  void applyAutomationCommit(std::vector<Annotation> annotations, const Composition& composition,
                             const QString& actionName);
  // One native undo or redo, marking the document changed exactly once.
  void performHistoryStep(HistoryDirection direction);
  // The editor's page switch, under the hold.
  void applyAutomationPDFPage(ImageRef pageImage, const std::shared_ptr<const ImportedPDF>& pdf,
                              PageNumber pageNumber, double density);

  // What the document will archive after the corresponding held change;
  // none of these changes the document.
  LastCaptureArchive archiveApplying(const std::vector<Annotation>& annotations,
                                     const Composition& composition,
                                     const QString& actionName) const;
  // The retained action that the next native step in that direction
  // corresponds to; none when that step would change something else (the
  // image) or nothing is retained.
  std::optional<CaptureHistory::Action> nextHistoryAction(HistoryDirection direction) const;
  // Throws AutomationFailure HISTORY_UNAVAILABLE without a next action.
  LastCaptureArchive archiveAfterHistoryStep(HistoryDirection direction) const;
  // Throws AutomationFailure INVALID_ARGUMENT unless a page of that PDF
  // object is shown. The page number is not checked here.
  LastCaptureArchive archiveForPDFPage(const std::shared_ptr<const ImportedPDF>& pdf,
                                       PageNumber pageNumber, double density) const;

 private:
  struct WeakContentsUndo {
    std::weak_ptr<const ContentsUndo> value;
  };

  // The start of an open group or gesture, or the state before a step.
  struct HistoryMark {
    std::uint64_t imageSerial = 0;
    CaptureHistory::State state;
  };

  struct PendingHistory {
    std::uint64_t imageSerial = 0;
    CaptureHistory::State before;
    QString name;
    bool documentOnly = false;
  };

  explicit CaptureDocument(Setup setup);

  CaptureHistory::State currentState() const;
  HistoryMark currentMark() const;
  // True, after reporting it, when an assistant hold refuses the mutation.
  bool refusedByHold();
  void installContents(Contents contents);
  void applyContentsUndoBudget(const Contents& current, const Contents& replacement);
  void callPersistenceChange();

  void installUndoHooks();
  void willBeginAction();
  void didEndAction(bool becameStep);
  void willTravel();
  void didTravel(bool wasUndo);
  void didClear();

  // Registers a stored action on the native stack as if it had just been
  // performed; only while a stored history is replayed.
  void registerRetainedAction(const CaptureHistory::Action& action);
  void replayHistory(const CaptureHistory& history);

  void commitPendingHistory();
  std::optional<CaptureHistory::Action> pendingHistoryAction() const;
  void resetRetainedHistory();
  void trimNativeTargets(std::vector<CaptureHistory::State>& targets) const;

  Uuid m_incarnationID;
  Uuid m_id;
  ImageRef m_image;
  double m_density;
  bool m_isScreenCapture;
  bool m_isCleanReview;
  std::optional<Uuid> m_cleanReviewSourceID;
  std::function<bool()> m_cleanReviewMayPromote;
  std::int64_t m_nativeHistoryGeneration = 0;
  std::int64_t m_revision = 0;
  std::vector<Annotation> m_annotations;
  Composition m_composition;
  bool m_isAutomationCommitting = false;
  bool m_applyingAutomationCommit = false;
  bool m_coalescingAutomationChanges = false;
  Callback m_onAutomationMutationBlocked;
  std::optional<QString> m_displayName;
  std::optional<ImportedPDFPage> m_pdfPage;
  PageEditMap m_pdfPageEdits;
  std::shared_ptr<CaptureUndoManager> m_undo;
  std::vector<CaptureHistory::State> m_nativeUndoTargets;
  std::vector<CaptureHistory::State> m_nativeRedoTargets;
  std::vector<CaptureHistory::Action> m_undoHistory;
  std::vector<CaptureHistory::Action> m_redoHistory;
  std::optional<PendingHistory> m_pendingHistory;
  bool m_documentOnlyAutomationGroup = false;
  std::optional<HistoryMark> m_groupHistory;
  std::optional<HistoryMark> m_gestureHistory;
  std::optional<HistoryMark> m_travelingHistory;
  bool m_restoringHistory = false;
  std::vector<WeakContentsUndo> m_imageHistory;
  Callback m_onChange;
  Callback m_onPersistenceChange;
};

}  // namespace quillmark
