#pragma once

#include "platform/hotkeys/HotKeyService.h"

#include <cstdint>

namespace quillmark::test {

// Hot keys that register nothing anywhere.
class NullHotKeyService : public HotKeyService {
 public:
  bool installHandler(PressHandler) override { return true; }
  void removeHandler() override {}
  Expected<HotKeyRef, HotKeyStatus> registerHotKey(std::uint32_t, std::uint32_t,
                                                   HotKeyIdentifier) override {
    return HotKeyRef{++m_next};
  }
  void unregisterHotKey(HotKeyRef) override {}

 private:
  std::uint64_t m_next = 0;
};

}  // namespace quillmark::test
