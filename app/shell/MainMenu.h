#pragma once

// The main menu as one model: the application menu, Capture, File, Edit,
// Tools, Window and Help, left to right. File and Tools are holders the
// editor fills with its own menus; items marked `firstResponder` act on
// whatever has the keyboard focus in the key window.

#include "app/shell/capture/StatusMenus.h"

namespace quillmark {

// `captureMenu` is the Capture menu as the status menus build it; the update
// item only appears in the website edition.
MenuModel buildMainMenu(const MenuModel& captureMenu, bool websiteEdition);

}  // namespace quillmark
