#pragma once

#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace quillmark::test {

inline ImageRef smallImage(int width = 40, int height = 30) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(0);
  return ImageRef::make(std::move(image));
}

inline std::shared_ptr<CaptureDocument> makeDocument(std::vector<Annotation> annotations = {},
                                                     double density = 1) {
  return CaptureDocument::make(
      {.image = smallImage(), .density = density, .annotations = annotations});
}

inline Annotation arrowAt(double x) {
  return Annotation(Tool::arrow, {x, 0}, {x + 10, 10});
}

// What the callbacks saw, in order: "change", "persist" and "blocked".
struct CallbackLog {
  std::vector<std::string> events;

  void attach(CaptureDocument& document) {
    document.setOnChange([this] { events.push_back("change"); });
    document.setOnPersistenceChange([this] { events.push_back("persist"); });
    document.setOnAutomationMutationBlocked([this] { events.push_back("blocked"); });
  }
  int count(const std::string& event) const {
    int found = 0;
    for (const std::string& entry : events) found += entry == event;
    return found;
  }
};

// What the composition panels do: register a handler that restores the former
// composition (and registers its own inverse), inside a group when none is open.
inline void registerCompositionUndo(const std::weak_ptr<CaptureDocument>& weak,
                                    const Composition& previous, const QString& name) {
  const auto document = weak.lock();
  document->undo().registerUndo([weak, previous, name] {
    const auto target = weak.lock();
    if (!target) return;
    registerCompositionUndo(weak, target->composition(), name);
    target->setComposition(previous);
  });
  document->undo().setActionName(name.toStdString());
}

inline void setCompositionUndoably(const std::shared_ptr<CaptureDocument>& document,
                                   const Composition& composition, const QString& name) {
  CaptureUndoManager& undo = document->undo();
  const bool opened = undo.groupingLevel() == 0;
  if (opened) undo.beginUndoGrouping();
  registerCompositionUndo(document, document->composition(), name);
  document->setComposition(composition);
  if (opened) undo.endUndoGrouping();
}

inline Composition paddedBy(double padding) {
  Composition composition;
  composition.padding = padding;
  return composition;
}

inline CaptureHistory::State stateOf(const CaptureDocument& document) {
  return {document.annotations(), document.composition()};
}

inline std::vector<QString> namesOf(const std::vector<CaptureHistory::Action>& actions) {
  std::vector<QString> names;
  for (const CaptureHistory::Action& action : actions) names.push_back(action.name);
  return names;
}

}  // namespace quillmark::test
