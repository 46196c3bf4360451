/*
 * Keeps the grant that assistant requests work under and the document handles issued under it. The
 * constructor fills the application hooks with defaults and some tool slots, so the workspace can
 * run before an application replaces them. A tool checks its captured grant with requireAccess,
 * then turns a handle into a document with resolveDocument, which applies the per-document rights.
 * configure replaces the grant and empties the tables together, so handles, stages and receipts of
 * the old grant cannot be found afterwards. The state has no lock here and relies on the main
 * thread; only suspensions let other work in between.
 */
#include "app/automation/workspace/AutomationWorkspace.h"

#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AppStateTools.h"
#include "app/automation/workspace/SourceListing.h"
#include "app/model/CaptureDocument.h"
#include "platform/coding/DateCoding.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

#include <chrono>

namespace quillmark {

namespace {

// Committed::no tells the caller that nothing took effect, so this fits only failures raised
// before a change.
AutomationFailure unavailable(std::string message) {
  return AutomationFailure("SOURCE_UNAVAILABLE", std::move(message), Committed::no, Retryable::no);
}

AutomationFailure refusal(std::string code, std::string message) {
  return AutomationFailure(std::move(code), std::move(message), Committed::no, Retryable::no);
}

}  // namespace

// MARK: - Documents

AutomationWorkspace::Document::Document(std::shared_ptr<CaptureDocument> model_, Uuid incarnation_,
                                        std::string sourceHash_, bool owned_)
    : model(std::move(model_)),
      incarnation(incarnation_),
      sourceHash(std::move(sourceHash_)),
      owned(owned_),
      sourceImage(model->image()) {
  // Without a PDF page both fields stay empty, and sourceIsCurrent reads that emptiness as "made
  // from a plain image".
  if (const auto& page = model->pdfPage()) {
    sourcePage = page->number;
    sourcePDF = page->source;
  }
}

// Joins two counters of change: at revision 7 the result is the incarnation's text followed by
// ":7". An edit changes the second half, a remade handle the first, so a remade handle at revision
// 7 still differs from the old one.
std::string AutomationWorkspace::Document::version() const {
  return incarnation.string() + ":" + std::to_string(model->revision());
}

bool AutomationWorkspace::Document::sourceIsCurrent() const {
  if (!(model->image() == sourceImage)) return false;
  const auto& page = model->pdfPage();
  // A model without a page matches only a handle made without one; a handle made for page 3 goes
  // stale once the page is gone.
  if (!page) return !sourcePage && !sourcePDF;
  // An empty sourcePage never equals a number, so a handle made for a plain image also goes stale
  // when the model gains a page.
  return sourcePage == page->number && sourcePDF == page->source;
}

// MARK: - State

AutomationWorkspace::AutomationWorkspace(std::shared_ptr<AutomationJournal> journal_)
    : generation(Uuid::random()), journal(std::move(journal_)) {
  defaultComposition = [] { return Composition::defaults(); };
  defaultAnnotation = [](Tool) { return std::optional<Annotation>(); };
  isPresented = [](const CaptureDocument&) { return false; };
  present = [](std::shared_ptr<CaptureDocument>, CancellationToken) -> Task<> {
    throw unavailable("The native editor is unavailable.");
    // Unreachable, but it makes the lambda a coroutine, so the failure travels in the Task instead
    // of being thrown by the call itself. The other throwing Task hooks do the same.
    co_return;
  };
  isBusy = [](const CaptureDocument& document) { return document.isAutomationCommitting(); };
  confirmedSettingsReset = [](std::shared_ptr<CaptureDocument>, std::function<void()>) {
    // This hook returns no Task, so its failure is thrown straight out of the call.
    throw unavailable("The native reset service is unavailable.");
  };
  // Succeeds without doing anything, unlike the hooks that throw, so a restore is not refused
  // merely because no application has set this hook.
  prepareRestoredDocument = [](std::shared_ptr<CaptureDocument>, std::string) -> Task<> {
    co_return;
  };
  appLifecycleState = [] { return AutomationValue(AutomationValue::Object{}); };
  applicationHidden = [] { return false; };
  prepareApplicationQuit = [](std::function<void()>) -> Task<> {
    throw unavailable("Native application shutdown is unavailable.");
    co_return;
  };
  requestApplicationQuit = [](std::string, AutomationWorkspace&) {};
  connectionDiagnostics = [] { return std::optional<AutomationValue>(); };
  nativeAction = [](std::string, std::shared_ptr<CaptureDocument>, CancellationToken) -> Task<> {
    throw unavailable("Native actions are unavailable.");
    co_return;
  };
  nativeView = [](const CaptureDocument&) { return std::optional<AutomationValue>(); };
  styleContext = [](const CaptureDocument&) {
    return std::optional<AnnotationStyleEditing::Context>();
  };
  selectCommittedDuplicate = [](const CaptureDocument&, const Uuid&) { return false; };
  makeCleanCopy = [](const CaptureDocument& document) {
    // Only the fields named here carry over; whatever else Setup holds keeps its default.
    return CaptureDocument::make(CaptureDocument::Setup{
        .image = document.image(),
        .density = document.density(),
        .composition = document.composition(),
        .pdfPage = document.pdfPage(),
        .displayName = document.displayName(),
        .isScreenCapture = document.isScreenCapture(),
    });
  };
  configureView = [](std::shared_ptr<CaptureDocument>,
                     const AutomationValue::Object&) -> AutomationValue {
    throw unavailable("The native view is unavailable.");
  };
  recognizeHighlightText = &HighlightTextRecognition::recognize;
  finishDocument = [](std::shared_ptr<CaptureDocument>, std::function<void()>,
                      CancellationToken) -> Task<AutomationValue> {
    throw unavailable("The native finish service is unavailable.");
    co_return AutomationValue();
  };
  copyDocument = [](std::shared_ptr<CaptureDocument>, std::function<void()>,
                    CancellationToken) -> Task<AutomationValue> {
    throw unavailable("The native copy service is unavailable.");
    co_return AutomationValue();
  };
  // The listing needs only the workspace and its bridge, so it is answered here.
  tools.listSources = &listSources;
  tools.getAppState = &getAppState;
  tools.updatePreferences = &updatePreferences;
  // The handler uses the workspace it is passed and captures no `this`.
  tools.quitApplication = [](AutomationWorkspace& workspace, AutomationValue::Object arguments,
                             Uuid grant, CancellationToken token) {
    return workspace.quitApplication(std::move(arguments), grant, std::move(token));
  };
  tools.performNativeAction = [](AutomationWorkspace& workspace,
                                 AutomationValue::Object arguments, Uuid grant,
                                 CancellationToken token) {
    return workspace.performNativeAction(std::move(arguments), grant, std::move(token));
  };
  tools.diagnoseConnection = [](AutomationWorkspace& workspace, AutomationValue::Object arguments,
                                Uuid grant, CancellationToken token) {
    return workspace.diagnoseConnection(std::move(arguments), grant, std::move(token));
  };
  currentDate = [] { return dateFromTimePoint(std::chrono::system_clock::now()); };
  installedFontNames = &installedFontPostScriptNames;
}

AutomationWorkspace::~AutomationWorkspace() = default;

void AutomationWorkspace::requireAccess(const std::optional<Uuid>& grant,
                                        Committed committed) const {
  // Without a grant only the switch is tested; with one, it must also equal the current
  // generation, so a request begun before a grant change fails even if connections are on again.
  if (access.enabled && (!grant || *grant == generation)) return;
  throw AutomationFailure(
      "ACCESS_DENIED",
      "Enable Assistant Connections in Quillmark Settings. Revoked requests must start again "
      "under the new grant.",
      committed, Retryable::no);
}

// Returns copies, so the caller may change `documents` while walking the list; each copy still
// shares its model with the table.
std::vector<AutomationWorkspace::Document> AutomationWorkspace::ownedDocuments() const {
  std::vector<Document> owned;
  for (const auto& [id, document] : documents) {
    if (document.owned) owned.push_back(document);
  }
  return owned;
}

void AutomationWorkspace::announceActivity() {
  // Calling an empty std::function would throw, hence the test.
  if (onActivity) onActivity(active);
}

// MARK: - Grants

void AutomationWorkspace::configure(const AutomationAccess& newAccess,
                                    const std::optional<Uuid>& grant) {
  // Applying the same flags again without a grant, or with the current one, keeps all handles. The
  // same flags with a different grant go on and clear everything.
  if (newAccess == access && (!grant || *grant == generation)) return;
  access = newAccess;
  // Set before the tasks are cancelled, so a request that resumes already meets the new
  // generation. Without a given grant a fresh random one is made, which no earlier request can
  // hold.
  generation = grant ? *grant : Uuid::random();
  if (native) native->forgetSources();
  // The cancelled requests answer through their own intake path, whose grant
  // check now fails.
  for (const auto& [id, task] : requests) task.cancel();
  // Only the table is emptied. `active` is left as it is, because cancelling a task does not by
  // itself end it, and removeRetiredFiles relies on that count.
  requests.clear();
  running.clear();
  documents.clear();
  receipts.clear();
  pending.clear();
  stages.clear();
  recoveredCopies.clear();
  interrupted.clear();
  // Set last, for the new grant: there is something to restore only with connections on and a
  // journal present.
  recoveryRequired = access.enabled && journal != nullptr;
}

Task<> AutomationWorkspace::removeRetiredFiles() {
  if (active != 0 || maintenance) {
    throw refusal("DOCUMENT_BUSY",
                  "Wait for current assistant work to finish before removing retired files.");
  }
  // Set before the first suspension, so a second call arriving during the wait is refused by the
  // test above.
  maintenance = true;
  if (!journal) {
    maintenance = false;
    co_return;
  }
  // Holds the journal for the whole wait, even if the member is reassigned meanwhile.
  const std::shared_ptr<AutomationJournal> retiring = journal;
  try {
    co_await retiring->removeRetiredRecords(generation);
  } catch (...) {
    // Must be cleared on failure too, or each later call would answer DOCUMENT_BUSY.
    maintenance = false;
    throw;
  }
  maintenance = false;
}

// Checks rights to one document and returns a copy of its entry; whether connections are on and
// the grant is current is left to requireAccess. The checks run in order: known handle, unchanged
// source, ownership, then the flags for reading and editing.
AutomationWorkspace::Document AutomationWorkspace::resolveDocument(
    const AutomationValue::Object& arguments, DocumentUse use) const {
  const std::string handle = stringArgument("document_id", std::nullopt, arguments);
  const std::optional<Uuid> id = Uuid::parse(handle);
  // Text that is no UUID gets the same answer as an unknown handle.
  const auto found = id ? documents.find(*id) : documents.end();
  if (found == documents.end()) {
    throw unavailable("This document handle is unavailable under the current connection grant.");
  }
  const Document& document = found->second;
  // Comes before the ownership test, so a document made for the assistant also goes stale when its
  // source is replaced.
  if (!document.sourceIsCurrent()) {
    throw unavailable(
        "This image/PDF page was replaced in the native editor. Obtain a newly authorized source "
        "handle.");
  }
  // Documents made for the assistant need neither existing-document flag. Others need
  // existingDocuments to be read, and editExistingDocuments as well to be edited.
  if (document.owned) return document;
  if (!access.existingDocuments) {
    throw refusal("ACCESS_DENIED",
                  "Existing-document access has not been granted in Assistant Connections.");
  }
  if (use == DocumentUse::read) return document;
  if (!access.editExistingDocuments) {
    throw refusal("ACCESS_DENIED",
                  "Allow editing existing Quillmark images in Assistant Connections. Read-only "
                  "access preserves the native image.");
  }
  return document;
}

// In seconds, and negative when `created` lies ahead of the clock, for instance after the clock
// was set back.
double AutomationWorkspace::ageOf(const Date& created) const {
  return currentDate().secondsSinceReferenceDate - created.secondsSinceReferenceDate;
}

void AutomationWorkspace::expireReceipts() {
  // A receipt dated in the future counts as young.
  const auto expire = [this](std::map<std::string, AutomationReceipt>& table) {
    std::erase_if(table, [this](const auto& entry) {
      // The comparison is strict: a receipt exactly receiptLifetime old stays, one a second older
      // goes.
      return ageOf(entry.second.created) > AutomationContract::receiptLifetime;
    });
  };
  expire(receipts);
  expire(interrupted);
}

}  // namespace quillmark
