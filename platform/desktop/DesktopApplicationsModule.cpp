// Built as a module of its own: see DesktopApplicationsEngine.h.
// GIO before Qt: glib's headers use "signals" as a field name.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/desktop/DesktopApplicationsEngine.h"

#include <memory>

namespace quillmark::DesktopApplications {

namespace {

struct ObjectRelease {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPointer = std::unique_ptr<T, ObjectRelease>;

QString text(const char* value) {
  return value ? QString::fromUtf8(value) : QString();
}

Application describe(GAppInfo* info) {
  Application application;
  application.id = text(g_app_info_get_id(info));
  application.name = text(g_app_info_get_display_name(info));
  if (GIcon* icon = g_app_info_get_icon(info)) {
    if (G_IS_THEMED_ICON(icon)) {
      const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
      if (names && names[0]) application.iconName = text(names[0]);
    }
  }
  return application;
}

std::optional<Application> defaultFor(const QString& mimeType) {
  GObjectPointer<GAppInfo> info(
      g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE));
  if (!info || !g_app_info_get_id(info.get())) return std::nullopt;
  return describe(info.get());
}

std::vector<Application> allFor(const QString& mimeType) {
  std::vector<Application> found;
  if (std::optional<Application> preferred = defaultFor(mimeType)) {
    found.push_back(*preferred);
  }
  GList* all = g_app_info_get_all_for_type(mimeType.toUtf8().constData());
  for (GList* entry = all; entry; entry = entry->next) {
    auto* info = static_cast<GAppInfo*>(entry->data);
    if (!g_app_info_get_id(info)) continue;
    const Application application = describe(info);
    bool known = false;
    for (const Application& existing : found) known |= existing.id == application.id;
    if (!known) found.push_back(application);
  }
  g_list_free_full(all, g_object_unref);
  return found;
}

std::optional<QString> launchFiles(const Application& application, const QStringList& files) {
  GObjectPointer<GDesktopAppInfo> info(g_desktop_app_info_new(application.id.toUtf8().constData()));
  if (!info) return QStringLiteral("The application “%1” is not installed.").arg(application.name);
  GList* list = nullptr;
  for (const QString& file : files) {
    list = g_list_append(list, g_file_new_for_path(file.toUtf8().constData()));
  }
  GError* error = nullptr;
  // GIO splits the entry's Exec line itself and passes each file as one
  // argument; nothing goes through a shell.
  const gboolean launched = g_app_info_launch(G_APP_INFO(info.get()), list, nullptr, &error);
  g_list_free_full(list, g_object_unref);
  if (launched) return std::nullopt;
  const QString message = error ? text(error->message) : QStringLiteral("unknown error");
  if (error) g_error_free(error);
  return QStringLiteral("“%1” could not be opened: %2").arg(application.name, message);
}

void findApplications(const QString& mimeType, std::vector<Application>& found) {
  found = allFor(mimeType);
}

bool findDefault(const QString& mimeType, Application& found) {
  std::optional<Application> application = defaultFor(mimeType);
  if (application) found = std::move(*application);
  return application.has_value();
}

bool launchWith(const Application& application, const QStringList& files, QString& error) {
  const std::optional<QString> failure = launchFiles(application, files);
  if (failure) error = *failure;
  return !failure;
}

constexpr EngineFunctions functions{&findDefault, &findApplications, &launchWith};

}  // namespace

}  // namespace quillmark::DesktopApplications

extern "C" __attribute__((visibility("default"))) const quillmark::DesktopApplications::EngineFunctions*
quillmarkDesktopApplications() {
  return &quillmark::DesktopApplications::functions;
}
