#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a service stop, the X session's end,
// a terminal's interrupt) reach the main thread's event loop. The handler
// only writes the signal's number into a socket pair; the event loop reads
// it and calls `onSignal` there. One instance at a time; while it lives the
// three signals no longer end the process on their own.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillmark {

class TerminationSignals : public QObject {
 public:
  explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Whether the handlers are in place.
  bool installed() const { return m_notifier != nullptr; }

 private:
  void readSignals();

  std::function<void(int)> m_onSignal;
  int m_readEnd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace quillmark
