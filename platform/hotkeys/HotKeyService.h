#pragma once

// System-wide hot keys, the way the application registers them: an installed
// press handler, and hot keys given as a position key code and a modifier mask
// of the classic virtual-key convention (see CarbonKeyCodes.h), each with an
// identifier that comes back with every press. The real service grabs keys on
// the X server; tests use a fake.

#include "platform/base/Expected.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quillmark {

struct HotKeyIdentifier {
  std::uint32_t signature = 0;  // four characters, the first in the most significant byte
  std::uint32_t id = 0;

  bool operator==(const HotKeyIdentifier&) const = default;
};

// Registration statuses, with the classic event manager's values, since they
// reach the user as error codes.
enum class HotKeyStatus : int {
  noError = 0,
  alreadyInUse = -9878,  // another client holds the combination
  invalid = -9879,       // a key without a position here, or a refused request
};

// Names one registered hot key; never reused within a service.
struct HotKeyRef {
  std::uint64_t value = 0;
  bool operator==(const HotKeyRef&) const = default;
};

class HotKeyService {
 public:
  using PressHandler = std::function<void(HotKeyIdentifier)>;

  virtual ~HotKeyService() = default;

  // Installs the one press handler, called on the main thread for each press.
  // False when hot keys cannot be delivered here (no X11 display).
  virtual bool installHandler(PressHandler handler) = 0;
  // Removes the handler; registered hot keys stay registered.
  virtual void removeHandler() = 0;

  virtual Expected<HotKeyRef, HotKeyStatus> registerHotKey(std::uint32_t keyCode,
                                                           std::uint32_t modifiers,
                                                           HotKeyIdentifier identifier) = 0;
  // An unknown or already unregistered reference is ignored.
  virtual void unregisterHotKey(HotKeyRef ref) = 0;
};

// Global hot keys on the X server of the running Qt application; without one
// (the offscreen platform, Wayland) installHandler() fails.
std::unique_ptr<HotKeyService> makeSystemHotKeyService();

}  // namespace quillmark
