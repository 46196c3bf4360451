#pragma once

// Forward declarations of the assistant edit commands' and style catalogue's
// types.

namespace quillmark::AutomationCommands {

struct Prepared;

}  // namespace quillmark::AutomationCommands

namespace quillmark::AutomationCatalog {

class ToolSet;
struct AnnotationSetting;
enum class FontCheck;

}  // namespace quillmark::AutomationCatalog
