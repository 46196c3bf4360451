/*
 * Keeps a cached answer to whether the pasteboard holds something importable and reports the Paste
 * state from it. A repeating timer calls poll, which refreshes on screen and otherwise ends the
 * monitoring.
 */
#include "app/editor/PasteboardTracking.h"

#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/import/ImageImportSource.h"

namespace quillmark {

PasteboardTracking::PasteboardTracking(ImportPasteboard& pasteboard, Clock& clock)
    : m_pasteboard(pasteboard), m_timer(clock) {}

bool PasteboardTracking::pasteEnabled() const {
  // Without a canImport hook pasting stays disabled.
  return m_hasImage && canImport && canImport();
}

void PasteboardTracking::refresh(bool force) {
  const std::int64_t change = m_pasteboard.changeCount();
  const QStringList formats = m_pasteboard.types();
  if (force || change != m_change || formats != m_formats) {
    m_change = change;
    m_formats = formats;
    const QMimeData* contents = m_pasteboard.contents();
    m_hasImage = contents && ImageImportSource::canImportPasteboard(*contents);
    ++m_classifications;
  }
  // Reported even when the pasteboard is unchanged, since canImport may answer differently by now.
  if (setPasteEnabled) setPasteEnabled(pasteEnabled());
}

void PasteboardTracking::startMonitoring() {
  if (!isOnScreen || !isOnScreen()) {
    stopMonitoring();
    return;
  }
  // A running timer is left alone, so repeated calls do not delay the next poll.
  if (m_timer.isActive()) return;
  // Forced, because the cached answer may date from before monitoring stopped.
  refresh(true);
  m_timer.start(pollInterval, TimerMode::repeating, [this] { poll(); });
}

void PasteboardTracking::stopMonitoring() {
  m_timer.stop();
}

void PasteboardTracking::poll() {
  if (isOnScreen && isOnScreen())
    refresh(false);
  else
    startMonitoring();
}

}  // namespace quillmark
