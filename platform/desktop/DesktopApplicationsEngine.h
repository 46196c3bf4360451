#pragma once

// The one entry point of the desktop applications' module. GIO and the
// libraries it stands on are loaded with the module, when the share menu
// first asks for applications, rather than by every start of the program.
// Nothing crosses the module's edge but plain values: no exception.

#include "platform/desktop/DesktopApplications.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quillmark::DesktopApplications {

struct EngineFunctions {
  // As defaultApplication(): false when there is none.
  bool (*defaultApplication)(const QString& mimeType, Application& found);
  // As applications().
  void (*applications)(const QString& mimeType, std::vector<Application>& found);
  // As launch(): false with `error` said when it failed.
  bool (*launch)(const Application& application, const QStringList& files, QString& error);
};

inline constexpr const char* engineSymbol = "quillmarkDesktopApplications";
inline constexpr const char* engineModuleName = "libquillmark_desktop_applications.so";

}  // namespace quillmark::DesktopApplications
