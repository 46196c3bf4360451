#pragma once

// Registers the two capture shortcuts as global hot keys and reports each
// press as an area (true) or full-screen (false) capture. It keeps no shortcut
// of its own: the owner passes both on every registration. Main thread only.

#include "app/settings/ShortcutError.h"
#include "platform/base/Expected.h"
#include "platform/hotkeys/HotKeyService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillmark {

struct CaptureShortcut;

class ShortcutManager {
 public:
  // "QLMK", the first character in the most significant byte.
  static constexpr std::uint32_t hotKeySignature = 0x514C4D4B;
  static constexpr std::uint32_t areaHotKeyID = 1;
  static constexpr std::uint32_t fullScreenHotKeyID = 2;

  // Installs the press handler at once; when that fails every registration
  // reports handlerUnavailable.
  explicit ShortcutManager(std::unique_ptr<HotKeyService> service = makeSystemHotKeyService());
  ~ShortcutManager();
  ShortcutManager(const ShortcutManager&) = delete;
  ShortcutManager& operator=(const ShortcutManager&) = delete;

  std::function<void(bool area)> onCapture;

  // Replaces the registered hot keys by the pair. Two equal shortcuts, or no
  // handler, fail before anything changes; a hot key the system refuses
  // leaves none registered, neither the old pair nor half of the new one.
  Expected<void, ShortcutError> registerShortcuts(const CaptureShortcut& area,
                                                  const CaptureShortcut& fullScreen);
  // The handler stays installed; a later registration works again.
  void unregisterAll();
  // Unregisters everything and removes the handler for good.
  void invalidate();

  // A press of a registered hot key: id 1 is the area shortcut, any other id
  // the full-screen one. Swallowed when onCapture is not set.
  void handleHotKey(HotKeyIdentifier identifier);

  // The hot keys registered now, area first.
  const std::vector<HotKeyRef>& refs() const { return m_refs; }
  bool hasHandler() const { return m_hasHandler; }

 private:
  std::unique_ptr<HotKeyService> m_service;
  std::vector<HotKeyRef> m_refs;
  bool m_hasHandler = false;
};

}  // namespace quillmark
