#pragma once

// The assistant workspace's bridge to the application's services. The
// application assigns the closures when it connects assistants; until then
// they answer that nothing is open.

#include "platform/coding/Uuid.h"
#include "shared/automation/AutomationValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmark {

class CaptureDocument;
class CaptureService;

class AutomationNative {
 public:
  // The application's capture service; none until the application installs it.
  CaptureService* capture = nullptr;
  // A capture, import or export of the application is running.
  bool captureInProgress = false;
  // The documents of the application's open editors.
  std::function<std::vector<std::shared_ptr<CaptureDocument>>()> documents = [] {
    return std::vector<std::shared_ptr<CaptureDocument>>();
  };
  // The document of the current editor.
  std::function<std::optional<Uuid>()> currentDocumentID = [] { return std::optional<Uuid>(); };
  // The document of the latest capture.
  std::function<std::optional<Uuid>()> lastCaptureDocumentID = [] { return std::optional<Uuid>(); };
  // The app preferences that get_app_state reports; none are offered yet, so
  // the object stays empty until the application installs its own.
  std::function<AutomationValue::Object()> preferences = [] { return AutomationValue::Object(); };

  // Empties the tables of capture-source and existing-document handles, so
  // that no handle outlives the grant it was listed under.
  void forgetSources();
};

}  // namespace quillmark
