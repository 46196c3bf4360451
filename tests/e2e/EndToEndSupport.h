#pragma once

// What the in-process end-to-end tests share: letting the event loop run,
// xdotool as the user's hands, and hot keys that register nothing.

#include "platform/hotkeys/HotKeyService.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <chrono>

namespace quillmark::test {

inline void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(120)) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  const bool finished = process.waitForFinished(10000);
  pump();
  return finished && process.exitCode() == 0;
}

class NullHotKeyService : public HotKeyService {
 public:
  bool installHandler(PressHandler) override { return true; }
  void removeHandler() override {}
  Expected<HotKeyRef, HotKeyStatus> registerHotKey(std::uint32_t, std::uint32_t,
                                                   HotKeyIdentifier) override {
    return HotKeyRef{1};
  }
  void unregisterHotKey(HotKeyRef) override {}
};

}  // namespace quillmark::test
