#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a service stop, the X session's end,
// a terminal's interrupt) reach the main thread's event loop. The handler
// only writes the signal's number into a socket pair; the event loop reads
// it and calls `onSignal` there. One instance at a time; while it lives the
// three signals no longer end the process on their own.
//
// With a bound, a signal also ends the process by itself once the bound has
// passed, should the main thread be stuck (waiting for a thread that never
// starts, say) and never end it: the signal's own default action then
// ends it. `boundTheEnd` gives an ending program the same bound.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quillmark {

class TerminationSignals : public QObject {
 public:
  explicit TerminationSignals(std::function<void(int signal)> onSignal,
                              std::optional<std::chrono::seconds> forcedEnd = std::nullopt,
                              QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Whether the handlers are in place.
  bool installed() const { return m_notifier != nullptr; }

  // Ends the process with `status` after `bound`, unless it has ended by
  // then: for the end of a program whose last steps (destructors waiting for
  // threads) might never finish. A signal's own bound, already running, is
  // kept.
  static void boundTheEnd(std::chrono::seconds bound, int status);

 private:
  void readSignals();

  std::function<void(int)> m_onSignal;
  int m_readEnd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace quillmark
