#pragma once

// An editor over a small document with settings of its own suite.

#include "app/canvas/AnnotationCanvas.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "shared/automation/AutomationFailure.h"

#include <QCoreApplication>
#include <QImage>

#include <atomic>
#include <memory>
#include <string>

namespace quillmark {

inline std::shared_ptr<CaptureDocument> makeTestDocument(QSize size = {400, 300},
                                                         QColor fill = QColor(40, 90, 160)) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))});
}

struct EditorFixture {
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::shared_ptr<CaptureDocument> document;
  std::unique_ptr<EditorWindowController> editor;

  explicit EditorFixture(std::shared_ptr<CaptureDocument> shown = makeTestDocument()) {
    static std::atomic<int> suite{0};
    defaults = std::make_unique<UserDefaults>("editor-test-" + std::to_string(++suite));
    settings = std::make_unique<AppSettings>(*defaults);
    document = std::move(shown);
    editor = std::make_unique<EditorWindowController>(document, *settings);
  }

  EditorWindow& window() const { return *editor->window(); }
  AnnotationCanvas& canvas() const { return editor->canvas(); }
};

// Runs what closed editors left for the main thread, such as the wake-up of a
// sleep they cancelled, which reaches the test's clock: before that clock goes.
inline void runLeftoverMainThreadWork() {
  QCoreApplication::sendPostedEvents();
}

// The assistant's reset refused, as it is for a busy or closed editor; false
// when it went ahead.
inline bool refusesAssistantReset(EditorWindowController& editor) {
  try {
    editor.confirmedSettingsReset();
  } catch (const AutomationFailure& failure) {
    return failure.code == "DOCUMENT_BUSY" &&
           failure.message == "Finish current native editing before resetting settings." &&
           !failure.committed && !failure.retryable;
  }
  return false;
}

}  // namespace quillmark
