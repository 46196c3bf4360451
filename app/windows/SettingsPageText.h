#pragma once

// Texts of the settings pages that are worked out rather than written.

#include <QString>

namespace quillmark::SettingsPageText {

// The editor's dock titles in dock order, with the Background, Watermark and
// Appearance panels, joined with middle dots.
QString markupToolList();

}  // namespace quillmark::SettingsPageText
