#pragma once

namespace quillmark {

struct HotKeyIdentifier;
enum class HotKeyStatus : int;
struct HotKeyRef;
class HotKeyService;
class XcbHotKeyService;

}  // namespace quillmark
