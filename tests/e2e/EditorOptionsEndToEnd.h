#pragma once

// What the tool options end-to-end tests share: the editor as the shell opens
// it, over a document holding one annotation that is selected with its tool,
// and clicks into the inspector through xdotool as a user's arrive.

#include "app/canvas/AnnotationCanvas.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QScrollArea>
#include <QSize>

#include <functional>
#include <memory>
#include <string>

namespace quillmark::e2e {

inline bool moveTo(QPoint global) {
  return test::xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

inline bool clickAt(QPoint global) {
  return moveTo(global) && test::xdotool({"click", "1"});
}

inline bool clickCentre(QWidget& widget) {
  return clickAt(widget.mapToGlobal(widget.rect().center()));
}

// The first control of type T with the tag in the inspector, or null.
template <typename T = QWidget>
T* tagged(EditorToolOptionsView& view, int tag) {
  T* found = nullptr;
  walkViews(view.optionsRoot(), [&](QWidget& widget) {
    if (viewTag(widget) != tag) return true;
    if (auto* typed = dynamic_cast<T*>(&widget)) {
      found = typed;
      return false;
    }
    return true;
  });
  return found;
}

class EditorOptionsEndToEnd : public ::testing::Test {
 protected:
  explicit EditorOptionsEndToEnd(const std::string& suite) : defaults(suite), settings(defaults) {}

  struct Opening {
    QSize imageSize{1200, 800};
    QColor fill{40, 90, 160};
    // Runs on the new editor before the tool and the annotation are selected.
    std::function<void(EditorWindowController&)> prepare;
  };

  // Opens the editor on an image holding `annotation`, selects its tool and
  // it, and waits (10 s at most) until the window is active and `ready`
  // holds; then lets the first layout and paint pass. Call it under
  // ASSERT_NO_FATAL_FAILURE.
  void open(const Annotation& annotation, const std::function<bool()>& ready,
            const Opening& opening) {
    controller = std::make_unique<AppController>(&settings, nullptr,
                                                 std::make_unique<test::NullHotKeyService>());
    QImage image(opening.imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(opening.fill);
    document = CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))});
    id = annotation.id;
    tool = annotation.tool;
    document->addAnnotation(annotation);
    controller->openEditor(document);
    ASSERT_TRUE(controller->editor());
    EditorWindowController& opened = editor();
    if (opening.prepare) opening.prepare(opened);
    opened.selectTool(tool, true, true);
    opened.canvas().setSelectedID(id);
    opened.selectionDidChange();
    ASSERT_TRUE(test::waitFor([&] { return opened.window()->isActiveWindow() && ready(); }, 10000));
    test::settle(500);
  }
  void open(const Annotation& annotation, const std::function<bool()>& ready) {
    open(annotation, ready, Opening{});
  }

  // The opened annotation as the document holds it now.
  Annotation shown() const {
    for (const Annotation& annotation : document->annotations()) {
      if (annotation.id == id) return annotation;
    }
    return Annotation(tool, {}, {});
  }
  EditorWindowController& editor() const { return *controller->editor(); }
  EditorToolOptionsView& options() const { return editor().toolOptions(); }
  CaptureUndoManager& undo() const { return document->undo(); }
  // Scrolls the control into the inspector's view and clicks its centre.
  bool click(QWidget& control) {
    if (auto* scroll = options().findChild<QScrollArea*>()) {
      scroll->ensureWidgetVisible(&control, 0, 40);
    }
    test::settle(200);
    return clickCentre(control);
  }

  UserDefaults defaults;
  AppSettings settings;
  std::unique_ptr<AppController> controller;
  std::shared_ptr<CaptureDocument> document;
  Uuid id;
  Tool tool = Tool::arrow;
};

}  // namespace quillmark::e2e
