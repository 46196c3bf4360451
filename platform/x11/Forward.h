/*
 * Lets headers name these X11 types without their full definitions.
 */
#pragma once

namespace quillmark::x11 {

struct Monitor;
struct ClientWindow;
class ScreenGrabber;

}  // namespace quillmark::x11
