#include "platform/appearance/Appearance.h"

#include "platform/appearance/AppearanceManager.h"

#include <vector>

namespace quillmark {

namespace {

thread_local std::vector<Appearance> t_drawingAppearances;

}  // namespace

Appearance currentDrawingAppearance() {
  if (!t_drawingAppearances.empty()) return t_drawingAppearances.back();
  return AppearanceManager::shared().effectiveAppearance();
}

DrawingAppearanceScope::DrawingAppearanceScope(Appearance appearance) {
  t_drawingAppearances.push_back(appearance);
}

DrawingAppearanceScope::DrawingAppearanceScope(const QWidget* widget)
    : DrawingAppearanceScope(AppearanceManager::shared().effectiveAppearance(widget)) {}

DrawingAppearanceScope::~DrawingAppearanceScope() {
  t_drawingAppearances.pop_back();
}

AppearanceChangeEvent::AppearanceChangeEvent(Appearance appearance)
    : QEvent(eventType()), m_appearance(appearance) {}

QEvent::Type AppearanceChangeEvent::eventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace quillmark
