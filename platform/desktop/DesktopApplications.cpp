// GIO before Qt: glib's headers use "signals" as a field name.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/desktop/DesktopApplications.h"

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

}  // namespace

QIcon Application::icon() const {
  return iconName.isEmpty() ? QIcon() : QIcon::fromTheme(iconName);
}

std::optional<Application> defaultApplication(const QString& mimeType) {
  GObjectPointer<GAppInfo> info(
      g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE));
  if (!info || !g_app_info_get_id(info.get())) return std::nullopt;
  return describe(info.get());
}

std::vector<Application> applications(const QString& mimeType) {
  std::vector<Application> found;
  if (std::optional<Application> preferred = defaultApplication(mimeType)) {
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

std::optional<QString> launch(const Application& application, const QStringList& files) {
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

}  // namespace quillmark::DesktopApplications
