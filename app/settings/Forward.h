#pragma once

namespace quillmark {

struct CaptureShortcut;
struct ShortcutError;
class ShortcutManager;

}  // namespace quillmark
