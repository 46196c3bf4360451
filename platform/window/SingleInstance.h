#pragma once

// One instance per user: the first start listens on a private socket; a later
// start hands its arguments to it and ends. The socket lives in a folder only
// the user may enter, and the listener accepts only peers of its own user.
// A socket that takes a connection belongs to a live instance, stopped or
// busy as it may be, and is never removed; only one that refuses is.
// Plain Unix sockets watched by the event loop: Qt's network library (and the
// Kerberos and proxy libraries it stands on) would be resident in every idle
// program for this alone.

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>

#include <sys/types.h>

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

  enum class Forwarding : int {
    handedOver = 0,
    // Nothing listens: this start may become the instance.
    noInstance = 1,
    // An instance took the connection but gave no answer in time.
    notResponding = 2,
  };

  // Sends the arguments to a running instance.
  Forwarding forwardToRunningInstance(const QStringList& arguments, int timeoutMilliseconds = 2000);
  // Starts listening; false when the socket cannot be made ours, a live
  // instance's among them.
  bool listen();

  // Arguments of a later start, on the main thread.
  std::function<void(QStringList)> onArguments;

 private:
  void acceptConnections();
  void closeListener();

  std::filesystem::path m_socketPath;
  int m_listener = -1;
  // The file bound, so that only it is removed: the path may by then name
  // another instance's socket.
  dev_t m_boundDevice = 0;
  ino_t m_boundInode = 0;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace quillmark
