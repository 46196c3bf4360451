#pragma once

// One instance per user: the first start listens on a private socket; a later
// start hands its arguments to it and ends. The socket lives in a folder only
// the user may enter, and the listener accepts only peers of its own user.
// A socket that takes a connection belongs to a live instance, stopped or
// busy as it may be, and is never removed; only one that refuses is.
// An instance is starting from listen() until its event loop first runs, and
// says so by a lock on a file beside the socket (the kernel lets it go when
// the process ends): a later start waits for it as long as that holds. It
// waits too while the instance works (its threads use the processor) and
// while it ends, whose socket it then takes; "not responding" is left for an
// instance that is stopped or answers nothing while it waits on nothing.
// An instance opens a start's arguments only once the start confirmed it
// took the answer, so a start that gave up has nothing opened later.
// A connection brings at most one start's arguments, within a byte cap and
// a time limit.
// Plain Unix sockets watched by the event loop: Qt's network library (and the
// Kerberos and proxy libraries it stands on) would be resident in every idle
// program for this alone.

#include <QObject>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

class QSocketNotifier;

namespace quillmark {

class SingleInstance : public QObject {
 public:
  // What one connection may bring: a start's arguments as a QDataStream
  // QStringList of at most `bytes`, whole within `time` of its acceptance.
  struct Limits {
    qsizetype bytes = qsizetype(4) << 20;
    std::chrono::milliseconds time{5000};
  };
  // How long a later start waits at most for an instance that is still
  // starting, works or ends: for one that hangs in any of these.
  static constexpr std::chrono::seconds startingBound{60};

  // The socket under $XDG_RUNTIME_DIR (else the temporary folder), in a
  // folder of mode 0700 named for the user.
  static std::filesystem::path defaultSocketPath();

  explicit SingleInstance(std::filesystem::path socketPath = defaultSocketPath(),
                          QObject* parent = nullptr);
  SingleInstance(std::filesystem::path socketPath, Limits limits, QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Forwarding : int {
    handedOver = 0,
    // Nothing listens: this start may become the instance.
    noInstance = 1,
    // An instance took the connection but gave no answer in time, being
    // stopped or idle; it opens nothing of this start.
    notResponding = 2,
    // The arguments are more than an instance takes from one start.
    tooLarge = 3,
  };

  // Sends the arguments to a running instance: `timeoutMilliseconds` for its
  // answer, and while it is still starting, works or ends as long as it
  // does, up to startingBound.
  Forwarding forwardToRunningInstance(const QStringList& arguments, int timeoutMilliseconds = 2000);
  // Starts listening, starting until the event loop first runs; false when
  // the socket cannot be made ours, a live instance's among them.
  bool listen();
  // Whether this instance has listened and is still starting.
  bool starting() const { return m_starting >= 0; }

  // Receives the arguments of later starts, on the main thread; those that
  // came before it was set follow on the event loop's next turn.
  void setArgumentsHandler(std::function<void(QStringList)> handler);

 private:
  void acceptConnections();
  void finishStarting();
  void closeListener();
  // Arguments a connection brought; handed on, or kept until a handler is set.
  void received(QStringList arguments);
  void deliverPending();

  std::filesystem::path m_socketPath;
  Limits m_limits;
  int m_listener = -1;
  // The locked file that says this instance is starting; -1 once it started.
  int m_starting = -1;
  // The file bound, so that only it is removed: the path may by then name
  // another instance's socket.
  dev_t m_boundDevice = 0;
  ino_t m_boundInode = 0;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::function<void(QStringList)> m_handler;
  std::vector<QStringList> m_pending;
};

}  // namespace quillmark
