/*
 * Lets a test take a document through staging and commit with short calls. A model is first held
 * in the workspace table, edit() then sends operations against its current version, stageOf()
 * reads the stage id out of the reply, and commit() sends that id back under a key of its own.
 * With the light inspection, previews pass through a lambda that counts its runs and calls a hook,
 * so a test can act in the middle of staging.
 */
#pragma once

// The workspace harness with the document tools installed, an inspection
// that renders the candidate's preview as the real one does, and helpers
// for the documents and requests the tool tests use.

#include "app/automation/tools/DocumentTools.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "tests/app/automation/workspace/WorkspaceTestSupport.h"

#include <functional>
#include <string>

namespace quillmark::test {

inline AutomationValue json(std::string_view text) {
  return AutomationValue::fromJson(text);
}

// The text must hold a JSON object, since the result of object() is dereferenced unchecked. It
// returns a copy because the parsed value is a temporary that dies with the return statement.
inline AutomationValue::Object objectOf(std::string_view text) {
  return *AutomationValue::fromJson(text).object();
}

// A few annotations on a plain document, so that staging has something to
// keep, reorder or select.
inline std::shared_ptr<CaptureDocument> documentWithRectangles(int count, int width = 400,
                                                               int height = 300) {
  std::vector<Annotation> annotations;
  for (int index = 0; index < count; ++index) {
    // Rectangles are 15 wide and start 20 apart, so they never overlap: index 0 spans x 10 to 25,
    // index 1 spans 30 to 45. At the default width of 400, 19 fit; a twentieth would end at 405.
    annotations.emplace_back(Tool::rectangle, Point{10.0 + index * 20, 10},
                             Point{25.0 + index * 20, 30});
  }
  return CaptureDocument::make(CaptureDocument::Setup{
      .image = ImageRef::make(solidImage(width, height, QColor(230, 235, 240))),
      .annotations = std::move(annotations)});
}

// Gives one operation without the array brackets, so the caller wraps it before passing it to
// edit(). The default x yields start [0.100000,0.1] and end [0.300000,0.3], as std::to_string
// prints six decimals.
inline std::string addRectangle(double x = 0.1) {
  return R"({"op":"add","tool":"rectangle","start":[)" + std::to_string(x) + R"(,0.1],"end":[)" +
         std::to_string(x + 0.2) + R"(,0.3]})";
}

struct FailureText {
  std::string code;
  std::string message;
};

// On success the message is the whole response, so a failed comparison prints what came back
// instead of an error.
inline FailureText failureOf(const AutomationResponse& response) {
  if (!response.error) return {"(none)", response.json()};
  return {response.error->code, response.error->message};
}

// Whether staging previews through the application's own inspection or
// through the light one here, which a test can interrupt.
enum class Inspection { real = 0, light = 1 };

class EditHarness : public WorkspaceHarness {
 public:
  explicit EditHarness(std::shared_ptr<AutomationJournal> journal = nullptr,
                       Inspection inspection = Inspection::light)
      : WorkspaceHarness(journal) {
    // A workspace with a journal serves nothing before it has restored.
    if (journal) awaitTask(loop, workspace.restoreFromJournal());
    installDocumentTools(workspace);
    // Reads the busy member at the time of the call, so a test can replace it after construction.
    // The captured pointer ties the workspace to this harness object, which must stay where it is.
    workspace.isBusy = [this](const CaptureDocument& document) { return busy(document); };
    if (inspection == Inspection::real) return;
    workspace.tools.inspectDocument =
        [this](AutomationWorkspace&, AutomationWorkspace::Document document,
               AutomationValue::Object, CancellationToken) -> Task<AutomationToolResult> {
      // The hook runs before the snapshot, so an edit it makes shows in the annotation count, the
      // revision and the image.
      ++inspections;
      if (duringInspection) duringInspection();
      const CaptureSnapshot snapshot = document.model->snapshot();
      AutomationToolResult result{
          AutomationValue::Object{
              {"document_id", document.model->id().string()},
              {"incarnation", document.incarnation.string()},
              {"source_hash", document.sourceHash},
              {"annotation_count", static_cast<double>(snapshot.annotations.size())},
              {"revision", static_cast<double>(document.model->revision())},
              {"version", document.version()},
              {"busy", workspace.isBusy(*document.model)},
          },
          {}};
      // A failed render or encoding leaves images empty and still returns the values above.
      auto image = CompositionRenderer::renderImage(snapshot, 1200, RenderResolution::limited);
      if (image) {
        if (auto png = PNGCompression::pngData(image.value())) {
          result.images.emplace_back(png.value());
        }
      }
      co_return result;
    };
  }

  // An owned document in the table, with its version.
  std::string hold(std::shared_ptr<CaptureDocument> model, bool owned = true) {
    // The string is the version at this moment; after a later change, ask document() for the
    // current one.
    return WorkspaceHarness::hold(std::move(model), owned).version();
  }
  AutomationWorkspace::Document& document(const std::shared_ptr<CaptureDocument>& model) {
    // Throws for a model that was not held first.
    return workspace.documents.at(model->id());
  }

  // The pieces are pasted into the JSON unescaped: operations is a complete array, and extra must
  // begin with its own comma, as in ,"name":1. An empty version means the current one, so a test
  // of a stale version passes it explicitly.
  AutomationResponse edit(const std::shared_ptr<CaptureDocument>& model, const std::string& key,
                          const std::string& operations, std::string version = {},
                          std::string extra = {}) {
    if (version.empty()) version = document(model).version();
    return call(
        "edit_document",
        json(R"({"document_id":")" + model->id().string() + R"(","expected_version":")" + version +
             R"(","idempotency_key":")" + key + R"(","operations":)" + operations + extra + "}"));
  }

  AutomationResponse commit(const std::string& stageID, const std::string& key) {
    return call("commit_edit",
                AutomationValue::Object{{"stage_id", stageID}, {"idempotency_key", key}});
  }

  // Empty for an error, a missing id or an id that is not a string, so check the response for an
  // error before using it.
  static std::string stageOf(const AutomationResponse& response) {
    if (!response.result || !(*response.result)["stage_id"]) return {};
    const std::string* text = (*response.result)["stage_id"]->string();
    return text ? *text : std::string();
  }

  std::function<bool(const CaptureDocument&)> busy = [](const CaptureDocument&) { return false; };
  std::function<void()> duringInspection;
  int inspections = 0;
};

}  // namespace quillmark::test
