#pragma once

// Whether an editor can paste: the pasteboard is polled twice a second while
// the editor is on screen, and its content classified only when its change
// count or its list of types changed. Main thread only.

#include "platform/tasks/Timer.h"

#include <QStringList>

#include <cstdint>
#include <functional>

namespace quillmark {

class Clock;
class ImportPasteboard;

class PasteboardTracking {
 public:
  static constexpr auto pollInterval = std::chrono::milliseconds(500);

  PasteboardTracking(ImportPasteboard& pasteboard, Clock& clock);

  // The editor is visible, not closed or minimised, the application not hidden.
  std::function<bool()> isOnScreen;
  // The editor could import now: not closed, not exporting, the shell's
  // import hook installed.
  std::function<bool()> canImport;
  // The Paste button's enabled state, whenever it is worked out.
  std::function<void(bool)> setPasteEnabled;

  // Reclassifies when forced or when the pasteboard changed, then sets the
  // Paste state.
  void refresh(bool force);
  // Polls while on screen, stops otherwise; at most one timer.
  void startMonitoring();
  void stopMonitoring();

  bool isMonitoring() const { return m_timer.isActive(); }
  bool pasteboardHasImage() const { return m_hasImage; }
  bool pasteEnabled() const;
  // How many times the content was classified (each costs a read of the types).
  int classifications() const { return m_classifications; }

 private:
  void poll();

  ImportPasteboard& m_pasteboard;
  Timer m_timer;
  std::int64_t m_change = -1;
  QStringList m_formats;
  bool m_hasImage = false;
  int m_classifications = 0;
};

}  // namespace quillmark
