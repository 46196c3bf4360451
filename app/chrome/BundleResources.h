#pragma once

// The resources the application looks up by name in its bundle's resource
// folder, and only there.

#include "app/chrome/ControlImage.h"

#include <QImage>
#include <QString>

class QColor;

namespace quillmark::BundleResources {

// <application folder>/../Resources.
QString resourceFolder();
// The named file there, or empty when it is not a readable regular file.
QString resourcePath(const QString& fileName);

// The status item's image, "MenuBarIconTemplate": an 18 × 18-point template
// image, null when the resource is missing.
inline constexpr char menuBarIconName[] = "MenuBarIconTemplate";
ControlImage menuBarIconTemplate();
ControlImage menuBarIconTemplate(const QString& svgPath);
// The template tinted in the panel's text colour at a pixel ratio, for the
// status item.
QImage menuBarIcon(const QColor& tint, double devicePixelRatio);

}  // namespace quillmark::BundleResources
