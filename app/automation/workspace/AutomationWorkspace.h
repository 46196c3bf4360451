#pragma once

// The one object in the application that serves assistant requests, on the
// main thread. It holds the grant assistants work under and everything they
// hold under it (document handles, stages, receipts, running requests), admits
// each request (handle), routes it by tool name (dispatch) and answers the
// questions about capabilities and operations itself. Every other tool is a
// slot in `tools` that the tool libraries above this one fill; an empty slot
// answers that the tool is not implemented. Every step after a suspension
// repeats requireAccess with the generation its request captured, because a
// grant change may have come in between.

#include "app/automation/commands/PreparedEdit.h"
#include "app/automation/workspace/AutomationAccess.h"
#include "app/automation/workspace/WorkspaceRecords.h"
#include "app/model/Annotation.h"
#include "app/model/AnnotationStyleEditing.h"
#include "app/model/CaptureHistory.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/ImageRef.h"
#include "app/recognition/HighlightTextRecognition.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/Uuid.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationImage.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationRequestHandler.h"
#include "shared/automation/AutomationResponse.h"
#include "shared/automation/AutomationValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmark {

class AutomationJournal;
class AutomationNative;
class CaptureDocument;
class ImportedPDF;

// What a tool answers: one JSON result and the images that go with it.
struct AutomationToolResult {
  AutomationValue result;
  std::vector<AutomationImage> images;
};

// Whether a tool resolving a document handle will change the document.
enum class DocumentUse { read = 0, edit = 1 };

class AutomationWorkspace {
 public:
  // One document an assistant holds a handle to.
  struct Document {
    // The source fields are taken from the model now.
    Document(std::shared_ptr<CaptureDocument> model, Uuid incarnation, std::string sourceHash,
             bool owned);

    std::shared_ptr<CaptureDocument> model;
    // New whenever the handle is (re)made, so that versions issued before
    // never match again.
    Uuid incarnation;
    // Lowercase hexadecimal SHA-256 of the source image's PNG.
    std::string sourceHash;
    // Made for the assistant, not a document the user had open.
    bool owned;
    ImageRef sourceImage;
    std::optional<int> sourcePage;
    std::shared_ptr<const ImportedPDF> sourcePDF;

    // "<INCARNATION>:<revision>".
    std::string version() const;
    // The model still shows the very image object (and PDF object and page)
    // the handle was made for; equal pixels do not count.
    bool sourceIsCurrent() const;
  };

  // A prepared, previewed and uncommitted edit.
  struct Stage {
    Uuid id;
    Uuid documentID;
    std::string expectedVersion;
    // An owned document of its own showing the document as the edit leaves it.
    Document candidate;
    AutomationCommands::Prepared prepared;
    Date created;
    std::string preparationKey;
  };

  // What a mark_regions request hands to the edit preparation.
  struct Marking {
    std::string fingerprint;
    AutomationValue::Array regions;
    std::string treatment;
  };

  struct RecoveredCopy {
    std::string version;
    Uuid id;
  };

  struct Timing {
    std::int64_t count = 0;
    double total = 0;
    double maximum = 0;
  };

  struct QuitAuthority {
    std::string key;
    Uuid grant;
    std::string version;
  };

  using RequestTask = TaskHandle<AutomationToolResult>;

  // Handlers take the workspace, the arguments object, the grant their request
  // started under and the request's cancellation token.
  using ToolHandler = std::function<Task<AutomationToolResult>(
      AutomationWorkspace& workspace, AutomationValue::Object arguments, Uuid grant,
      CancellationToken token)>;
  using InspectHandler = std::function<Task<AutomationToolResult>(
      AutomationWorkspace& workspace, Document document, AutomationValue::Object arguments,
      CancellationToken token)>;
  using PrepareEditHandler = std::function<Task<AutomationToolResult>(
      AutomationWorkspace& workspace, AutomationValue::Object arguments, Uuid grant,
      std::optional<Marking> marking, CancellationToken token)>;

  // The tools this library does not carry out itself.
  struct ToolSlots {
    ToolHandler getAppState;
    ToolHandler updatePreferences;
    ToolHandler getDocumentHistory;
    ToolHandler navigateHistory;
    ToolHandler setDocumentPage;
    // The three handlers of perform_native_action.
    ToolHandler diagnoseConnection;
    ToolHandler quitApplication;
    ToolHandler performNativeAction;
    ToolHandler listSources;
    ToolHandler acquireImage;
    InspectHandler inspectDocument;
    // Takes mark_regions in and calls prepareEdit with its marking.
    ToolHandler markRegions;
    PrepareEditHandler prepareEdit;
    ToolHandler commitEdit;
    ToolHandler presentDocument;
    ToolHandler exportDocument;
    ToolHandler releaseDocument;
  };

  // At most this many receipts, interrupted receipts and running keys.
  static constexpr std::size_t retainedOperationLimit = 512;
  static constexpr std::size_t maximumFonts = 8192;

  explicit AutomationWorkspace(std::shared_ptr<AutomationJournal> journal = nullptr);
  ~AutomationWorkspace();
  AutomationWorkspace(const AutomationWorkspace&) = delete;
  AutomationWorkspace& operator=(const AutomationWorkspace&) = delete;

  // ACCESS_DENIED unless connections are on and `grant`, when given, is the
  // current generation; `committed` says whether the caller's effect stands.
  void requireAccess(const std::optional<Uuid>& grant, Committed committed) const;
  std::vector<Document> ownedDocuments() const;

  // Grants.
  // Switches grants: a change of any flag, or another grant, empties every
  // table and cancels the running requests.
  void configure(const AutomationAccess& newAccess, const std::optional<Uuid>& grant);
  // Removes the journal files of earlier grants while no request runs.
  Task<> removeRetiredFiles();
  Document resolveDocument(const AutomationValue::Object& arguments, DocumentUse use) const;
  // Drops receipts and interrupted receipts older than a day.
  void expireReceipts();
  // A keyed request's fingerprint and, when its key already has a receipt for
  // the same arguments, the result to answer again.
  struct ReceiptLookup {
    std::string fingerprint;
    std::optional<AutomationValue> replay;
  };
  // Fingerprints the request off the main thread, checks the grant and the
  // cancellation again, then looks `key` up: a receipt for other arguments is
  // INVALID_ARGUMENT, and an interrupted key REQUEST_INTERRUPTED with
  // `interruptedMessage`. An empty key is looked up nowhere.
  Task<ReceiptLookup> lookUpReceipt(std::string tool, AutomationValue request, std::string key,
                                    Uuid grant, std::string interruptedMessage,
                                    CancellationToken token) const;
  double ageOf(const Date& created) const;

  // Intake: always answers. `token` is cancelled when the helper cancels.
  Task<AutomationResponse> handle(AutomationRequest request, CancellationToken token = {});
  AutomationRequestHandler requestHandler();

  Task<AutomationToolResult> dispatch(std::string tool, AutomationValue::Object arguments,
                                      Uuid grant, CancellationToken token);
  // The live stage named by "stage_id", or OPERATION_EXPIRED.
  const Stage& stageFor(const AutomationValue::Object& arguments) const;

  // Brings the current grant's journal records back before requests are served.
  Task<> restoreFromJournal(CancellationToken token = {});

  // Shared by the dispatcher and the document tools.
  // A stage exactly AutomationContract::stageLifetime old is still live.
  bool stageIsLive(const Stage& stage) const;
  // The held receipts whose result's string "document_id" names the document,
  // at most a day old, oldest first: the receipts its journal record keeps.
  std::vector<AutomationReceipt> documentReceipts(const Uuid& document) const;
  // What releasing a document does to the stages: only other documents' stay.
  void discardStages(const Uuid& document);
  // Whether `documents` has an entry under the model's identifier.
  bool holdsDocument(const CaptureDocument& model) const;
  // Hands a source reservation back to the journal in a task nobody awaits;
  // nothing without a journal.
  void releaseSourceReservationLater(const Uuid& reservation) const;

  // The tools answered here.
  AutomationValue getOperation(const AutomationValue::Object& arguments) const;
  AutomationValue cancelOperation(const AutomationValue::Object& arguments, const Uuid& grant);
  Task<AutomationValue> getCapabilities(AutomationValue::Object arguments, Uuid grant,
                                        CancellationToken token);

  // Quit coordination. The version the assistant quotes when it asks to quit:
  // the fingerprint of the application's lifecycle state.
  std::string appStateVersion() const;
  // Returns when the armed quit under `key` may go on: no request active, the
  // grant it started under still current and the app state unchanged.
  // Throws DOCUMENT_BUSY, ACCESS_DENIED or REVISION_CONFLICT; changes nothing.
  void authorizeQuit(const std::string& key) const;
  // Disarms the quit at once and rewrites its receipt as "quit_cancelled" with
  // the reason, in memory and then in the journal (whose failure is ignored).
  Task<> cancelPendingQuit(std::string key, std::string reason);
  // The grant is current, the request not cancelled and the app state still
  // the one the assistant read; REVISION_CONFLICT otherwise.
  void verifyAppState(const Uuid& grant, const std::string& version,
                      const CancellationToken& token) const;
  // perform_native_action's quit_application: arms a confirmed quit and hands
  // it to the application, which confirms it again before terminating.
  Task<AutomationToolResult> quitApplication(AutomationValue::Object arguments, Uuid grant,
                                             CancellationToken token);
  // What a native action re-checks right before its change.
  struct NativeActionState {
    Uuid grant;
    std::optional<Document> document;
    std::optional<std::string> admittedVersion;
    bool checkHistory = false;
    std::int64_t admittedGeneration = 0;
    bool documentAbsent = false;
    bool checkPreferences = false;
    std::optional<std::string> expectedPreferencesVersion;
  };
  void verifyNativeActionState(const NativeActionState& state,
                               const CancellationToken& token) const;
  // Every other perform_native_action: the application's own controls, dialog
  // handoffs, native undo and redo, the confirmed settings reset and resume.
  Task<AutomationToolResult> performNativeAction(AutomationValue::Object arguments, Uuid grant,
                                                 CancellationToken token);
  // perform_native_action's connection_diagnostics: the report in the result,
  // or also written as a file into the export folder under a key.
  Task<AutomationToolResult> diagnoseConnection(AutomationValue::Object arguments, Uuid grant,
                                                CancellationToken token);

  // Diagnostics: counts, flags and durations only.
  AutomationValue diagnosticSnapshot() const;
  void recordTiming(const std::string& key, Clock::TimePoint start);

  // State.
  AutomationAccess access;
  Uuid generation;
  std::map<Uuid, Document> documents;
  std::map<std::string, AutomationReceipt> receipts;
  std::set<std::string> pending;
  int active = 0;
  std::map<Uuid, Stage> stages;
  std::map<Uuid, RecoveredCopy> recoveredCopies;
  bool visualWork = false;
  bool recoveryRequired = false;
  bool maintenance = false;
  std::shared_ptr<AutomationJournal> journal;
  std::shared_ptr<AutomationNative> native;
  std::map<std::string, AutomationReceipt> interrupted;
  std::map<std::string, RequestTask> running;
  std::map<Uuid, RequestTask> requests;
  std::map<std::string, Timing> diagnosticTimings;

  // Hooks into the application; the defaults answer as unavailable.
  std::function<Composition()> defaultComposition;
  std::function<std::optional<Annotation>(Tool)> defaultAnnotation;
  std::function<bool(const CaptureDocument&)> isPresented;
  // The presentation hooks take the request's token: a request cancelled
  // while they wait stops before anything more is shown, copied or closed.
  std::function<Task<>(std::shared_ptr<CaptureDocument>, CancellationToken)> present;
  std::function<bool(const CaptureDocument&)> isBusy;
  // Resets every setting as one undoable step on the document, without a
  // sheet, calling `check` right before it resets.
  std::function<void(std::shared_ptr<CaptureDocument>, std::function<void()> check)>
      confirmedSettingsReset;
  std::function<Task<>(std::shared_ptr<CaptureDocument>, std::string sourceHash)>
      prepareRestoredDocument;
  std::function<AutomationValue()> appLifecycleState;
  // Whether the application is hidden; false until the application says.
  std::function<bool()> applicationHidden;
  std::function<Task<>(std::function<void()> check)> prepareApplicationQuit;
  std::function<void(std::string key, AutomationWorkspace& workspace)> requestApplicationQuit;
  std::function<std::optional<AutomationValue>()> connectionDiagnostics;
  std::function<Task<>(std::string action, std::shared_ptr<CaptureDocument> document,
                       CancellationToken token)>
      nativeAction;
  // Absent until the application wants to hear the number of active requests.
  std::function<void(int active)> onActivity;
  std::function<std::optional<AutomationValue>(const CaptureDocument&)> nativeView;
  std::function<std::optional<AnnotationStyleEditing::Context>(const CaptureDocument&)>
      styleContext;
  std::function<bool(const CaptureDocument&, const Uuid& annotation)> selectCommittedDuplicate;
  std::function<std::shared_ptr<CaptureDocument>(const CaptureDocument&)> makeCleanCopy;
  std::function<AutomationValue(std::shared_ptr<CaptureDocument>, const AutomationValue::Object&)>
      configureView;
  // Callable from any thread; the application's own recognition by default.
  HighlightRecognizer recognizeHighlightText;
  std::function<Task<AutomationValue>(std::shared_ptr<CaptureDocument>, std::function<void()> check,
                                      CancellationToken token)>
      finishDocument;
  std::function<Task<AutomationValue>(std::shared_ptr<CaptureDocument>, std::function<void()> check,
                                      CancellationToken token)>
      copyDocument;
  std::optional<QuitAuthority> quitAuthority;
  bool quitPending = false;

  ToolSlots tools;

  // The wall clock that receipts and stages age by, and the installed fonts'
  // PostScript names (called off the main thread); both replaceable in tests.
  std::function<Date()> currentDate;
  std::function<std::vector<std::string>()> installedFontNames;

 private:
  void announceActivity();
};

// The request fingerprint, hashed off the main thread. Cancelling `token`
// ends the wait at once with CancellationError and cancels the hashing.
Task<std::string> backgroundFingerprint(std::string tool, AutomationValue arguments,
                                        CancellationToken token);
// The fingerprint that names a history action: tool "history" over the action.
Task<std::string> historyActionFingerprint(CaptureHistory::Action action, CancellationToken token);

// Hands the reservation back to the journal; never fails, and runs to its end
// whatever happened to the grant meanwhile.
Task<> releaseSourceReservation(std::shared_ptr<AutomationJournal> journal, Uuid reservation);

// The edit operations of a mark_regions call, laid out off the main thread.
// Cancelling `token` cancels the layout and ends the wait at once; the
// layout's own failure passes on unchanged.
Task<AutomationValue::Array> awaitMarkupLayout(AutomationValue::Array regions,
                                               std::string treatment, bool presentation,
                                               CaptureSnapshot snapshot, CancellationToken token);

// The PostScript names of the installed font faces, each once, sorted bytewise.
std::vector<std::string> installedFontPostScriptNames();

}  // namespace quillmark
