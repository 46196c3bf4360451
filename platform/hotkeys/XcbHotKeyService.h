#pragma once

// Hot keys as passive key grabs on the root windows of the X server that the
// Qt application is connected to. Each hot key is grabbed four times, with and
// without Caps Lock and Num Lock, so those locks do not disable it; presses
// arrive through a native event filter on the main thread. A grab that
// another client holds fails with BadAccess, reported as alreadyInUse.
// Holding the key down reports one press, not one per repeat, and no press
// is lost to where the previous release went (see HotKeyPressTracker.h).

#include "platform/hotkeys/HotKeyService.h"

#include <memory>

namespace quillmark {

class XcbHotKeyService final : public HotKeyService {
 public:
  XcbHotKeyService();
  ~XcbHotKeyService() override;
  XcbHotKeyService(const XcbHotKeyService&) = delete;
  XcbHotKeyService& operator=(const XcbHotKeyService&) = delete;

  bool installHandler(PressHandler handler) override;
  void removeHandler() override;
  Expected<HotKeyRef, HotKeyStatus> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                   HotKeyIdentifier identifier) override;
  void unregisterHotKey(HotKeyRef ref) override;

 private:
  class Implementation;
  std::unique_ptr<Implementation> m_implementation;
};

}  // namespace quillmark
