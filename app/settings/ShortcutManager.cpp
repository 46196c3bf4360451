#include "app/settings/ShortcutManager.h"

#include "app/settings/CaptureShortcut.h"

namespace quillmark {

ShortcutManager::ShortcutManager(std::unique_ptr<HotKeyService> service)
    : m_service(std::move(service)) {
  // The handler refers to the manager without owning it; the destructor
  // removes it.
  m_hasHandler = m_service && m_service->installHandler([this](HotKeyIdentifier identifier) {
    handleHotKey(identifier);
  });
}

ShortcutManager::~ShortcutManager() {
  invalidate();
}

Expected<void, ShortcutError> ShortcutManager::registerShortcuts(
    const CaptureShortcut& area, const CaptureShortcut& fullScreen) {
  if (!m_hasHandler) return unexpected(ShortcutError::handlerUnavailable());
  if (area == fullScreen) return unexpected(ShortcutError::sameShortcuts());

  unregisterAll();
  const std::pair<const CaptureShortcut*, std::uint32_t> pair[] = {
      {&area, areaHotKeyID}, {&fullScreen, fullScreenHotKeyID}};
  for (const auto& [shortcut, id] : pair) {
    auto ref = m_service->registerHotKey(shortcut->keyCode, shortcut->modifiers,
                                         HotKeyIdentifier{hotKeySignature, id});
    if (!ref) {
      unregisterAll();
      return unexpected(ShortcutError::alreadyInUse(*shortcut, static_cast<int>(ref.error())));
    }
    m_refs.push_back(*ref);
  }
  return {};
}

void ShortcutManager::unregisterAll() {
  for (HotKeyRef ref : m_refs) m_service->unregisterHotKey(ref);
  m_refs.clear();
}

void ShortcutManager::invalidate() {
  unregisterAll();
  if (m_hasHandler) m_service->removeHandler();
  m_hasHandler = false;
}

void ShortcutManager::handleHotKey(HotKeyIdentifier identifier) {
  if (onCapture) onCapture(identifier.id == areaHotKeyID);
}

}  // namespace quillmark
