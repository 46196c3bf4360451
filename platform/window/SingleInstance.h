#pragma once

// One instance per user: the first start listens on a private socket; a later
// start hands its arguments to it and ends. The socket lives in a folder only
// the user may enter, and the listener accepts only peers of its own user.
// Plain Unix sockets watched by the event loop: Qt's network library (and the
// Kerberos and proxy libraries it stands on) would be resident in every idle
// program for this alone.

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillmark {

class SingleInstance : public QObject {
 public:
  // The socket under $XDG_RUNTIME_DIR (else the temporary folder), in a
  // folder of mode 0700 named for the user.
  static std::filesystem::path defaultSocketPath();

  explicit SingleInstance(std::filesystem::path socketPath = defaultSocketPath(),
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // Sends the arguments to a running instance: true when one took them.
  bool forwardToRunningInstance(const QStringList& arguments, int timeoutMilliseconds = 2000);
  // Starts listening; false when the socket cannot be made ours.
  bool listen();

  // Arguments of a later start, on the main thread.
  std::function<void(QStringList)> onArguments;

 private:
  void acceptConnections();
  void closeListener();

  std::filesystem::path m_socketPath;
  int m_listener = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace quillmark
