#include "platform/desktop/DesktopApplications.h"

#include "platform/desktop/DesktopApplicationsEngine.h"
#include "platform/modules/LoadableModule.h"

namespace quillmark::DesktopApplications {

namespace {

// Loaded when first asked for, and kept.
const EngineFunctions* engine() {
  static const EngineFunctions* const functions = LoadableModule::functionTable<EngineFunctions>(
      engineModuleName, QUILLMARK_DESKTOP_APPLICATIONS_BUILD_PATH, engineSymbol);
  return functions;
}

}  // namespace

QIcon Application::icon() const {
  return iconName.isEmpty() ? QIcon() : QIcon::fromTheme(iconName);
}

std::optional<Application> defaultApplication(const QString& mimeType) {
  const EngineFunctions* functions = engine();
  Application found;
  if (!functions || !functions->defaultApplication(mimeType, found)) return std::nullopt;
  return found;
}

std::vector<Application> applications(const QString& mimeType) {
  std::vector<Application> found;
  if (const EngineFunctions* functions = engine()) functions->applications(mimeType, found);
  return found;
}

std::optional<QString> launch(const Application& application, const QStringList& files) {
  const EngineFunctions* functions = engine();
  if (!functions)
    return QStringLiteral("“%1” could not be opened: the desktop's applications are not installed.")
        .arg(application.name);
  QString error;
  if (functions->launch(application, files, error)) return std::nullopt;
  return error;
}

}  // namespace quillmark::DesktopApplications
