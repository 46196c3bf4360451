/*
 * Declares native automation types by name, so headers can mention them without their definitions.
 */
#pragma once

namespace quillmark {

class AutomationNative;
struct CaptureServiceError;
struct FolderGrantError;
struct ImageImportLoadError;
struct LoginItemError;
enum class LoginItemStatus : int;

}  // namespace quillmark
