/*
 * Maps the stored light or dark setting to a platform appearance and assigns it to one window; an
 * empty setting, or a value outside the enumeration, becomes no override.
 */
#include "app/chrome/StoredAppearance.h"

#include "platform/appearance/AppearanceManager.h"

namespace quillmark {

std::optional<Appearance> appearanceFor(std::optional<WindowAppearance> stored) {
  if (!stored) return std::nullopt;
  switch (*stored) {
    case WindowAppearance::light:
      return Appearance::light;
    case WindowAppearance::dark:
      return Appearance::dark;
  }
  return std::nullopt;
}

void assignWindowAppearance(QWidget& window, std::optional<WindowAppearance> stored) {
  AppearanceManager::shared().setWidgetAppearance(&window, appearanceFor(stored));
}

}  // namespace quillmark
