#pragma once

namespace quillmark {

class AppSettings;
struct CaptureShortcut;
struct SetupChoices;
struct ShortcutError;
class ShortcutManager;
enum class WindowAppearance : int;

}  // namespace quillmark
